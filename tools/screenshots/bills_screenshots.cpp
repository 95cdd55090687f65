// Screenshots of the bills page, the bill editor, an invoice's print preview
// and the requisites in the settings, with the demo database. Run under
// xvfb-run; the PNGs go to docs/screenshots/bills-*.png.
#include "app/application.h"
#include "app/forms.h"
#include "bills/billsfeature.h"
#include "bills/billspage.h"
#include "bills/core/requisites.h"
#include "bills/frmbill.h"
#include "data/datamodule.h"
#include "platform/registry.h"
#include "shell/frmsettings.h"
#include "shell/mainwindow.h"
#include "support/testdb.h"
#include "widgets/dialogs.h"
#include "widgets/modaldialog.h"

#include <QAction>
#include <QApplication>
#include <QPrintPreviewDialog>
#include <QStackedWidget>
#include <QTemporaryDir>
#include <QTimer>
#include <QTreeWidget>
#include <QtTest>

using namespace vd;

namespace {

// Drives the real main window through a scripted tour and grabs a picture at each stop. main first
// puts the database path and requisites into a temporary registry file, then creates the forms,
// which work from it. One bill is made current, and the editor and both print previews act on that
// row. Dialog handlers and timers are set up before the action that opens their dialog. save lets
// painting settle for 200 ms, and a picture that cannot be written ends the run through qFatal.
void save(QWidget *w, const QString &name) {
    QApplication::processEvents();
    QTest::qWait(200);
    const QString path = QStringLiteral(VENDRAKE_SOURCE_DIR "/docs/screenshots/bills-") + name;
    if (!w->grab().save(path))
        qFatal("cannot write %s", qPrintable(path));
    std::printf("%s\n", qPrintable(path));
}

} // namespace

int main(int argc, char **argv) {
    QApplication app(argc, argv);
    QLocale::setDefault(QLocale(QLocale::Russian, QLocale::Russia));
    QTemporaryDir home;
    // Has to come before the first Registry object, so that the settings written below land in the
    // temporary folder, which is removed at exit.
    Registry::setFileForTesting(home.filePath(QStringLiteral("registry.ini")));
    vdtest::TempDb db(vdtest::TempDb::Demo);
    {
        Registry reg;
        reg.openKey(Registry::kProgramKey, true);
        // createForms is given just the home folder, so the path of the demo database has to be in
        // the registry before it is called.
        reg.writeString(QStringLiteral("BDPath"), db.path());
        bills::Requisites r{QStringLiteral("Адвокатское бюро «Правовед»"),
                            QStringLiteral("7707083893"),
                            QStringLiteral("770101001"),
                            QStringLiteral("125009, г. Москва, ул. Тверская, д. 7, оф. 12"),
                            QStringLiteral("ПАО Сбербанк, г. Москва"),
                            QStringLiteral("044525225"),
                            QStringLiteral("30101810400000000225"),
                            QStringLiteral("40703810938000001234"),
                            QStringLiteral("Смирнова Е. А."),
                            0};
        // saveRequisites hands its name and value pairs to this callback, so they end up under the
        // key opened above.
        bills::saveRequisites(r, [&reg](const QString &n, const QString &v) { reg.writeString(n, v); });
    }
    createForms(home.path() + QLatin1Char('/'));
    TMainFrm *main = forms().MainFrm;
    main->resize(1180, 640);
    main->show();
    if (!QTest::qWaitForWindowExposed(main)) {
        qWarning("bills_screenshots: the main window was never shown (run it on a display, e.g. under xvfb-run)");
        return 1;
    }
    main->setActivePage(Page::Bills);
    Dataset &bill = *forms().DM->qBill;
    // Chooses the bill by its amount. The steps below use whichever row is current in this
    // dataset, so moving it changes the later pictures.
    bill.locate(QStringLiteral("BillSumma"), 42500.0);
    save(main, QStringLiteral("page.png"));

    // The editor on the current bill.
    ui::testing::queue<TBillFrm>([](TBillFrm &d) {
        d.show();
        save(&d, QStringLiteral("editor.png"));
        // Ends the edit without keeping anything, so the invoice printed next shows the bill as it
        // was.
        d.cancelEdit();
    });
    forms().Bills->page()->action(QStringLiteral("BillEdit"))->trigger();

    // The invoice of the current bill in the print preview.
    QTimer::singleShot(800, [] {
        // Runs from the timer started before the trigger, while the preview is open. It looks
        // through the top-level windows because the action does not hand the dialog back, and
        // reject() closes the preview so that main can go on.
        for (QWidget *w : QApplication::topLevelWidgets())
            if (auto *p = qobject_cast<QPrintPreviewDialog *>(w)) {
                p->resize(900, 900);
                save(p, QStringLiteral("invoice-preview.png"));
                p->reject();
            }
    });
    forms().Bills->page()->action(QStringLiteral("BillPrint"))->trigger();

    // The invoice of the largest amount a money column holds, with VAT.
    {
        Registry reg;
        reg.openKey(Registry::kProgramKey, true);
        // Written after the first invoice has been pictured, so this rate affects the second one
        // alone.
        reg.writeString(QStringLiteral("RequisitesVAT"), QStringLiteral("20"));
    }
    const QString guid = bill.value(QStringLiteral("GUID")).toString();
    // Thirteen digits before the point. A double of this size moves in steps of about 0.002, so
    // the .99 is still kept apart from its neighbours.
    db.raw().exec(QStringLiteral("update bills set BillSumma = 9999999999999.99 where GUID = ?"), {guid});
    bill.refresh();
    // The row was changed behind the dataset's back, hence the refresh. It is found again by GUID
    // because its amount is no longer 42500.
    bill.locate(QStringLiteral("GUID"), guid);
    QTimer::singleShot(800, [] {
        for (QWidget *w : QApplication::topLevelWidgets())
            if (auto *p = qobject_cast<QPrintPreviewDialog *>(w)) {
                p->resize(900, 900);
                save(p, QStringLiteral("invoice-13-digits.png"));
                p->reject();
            }
    });
    forms().Bills->page()->action(QStringLiteral("BillPrint"))->trigger();

    // The requisites in the settings.
    if (TSettingsFrm *s = forms().SettingsFrm) {
        s->TreeView1->setCurrentItem(s->TreeView1->topLevelItem(2));
        s->show();
        save(s, QStringLiteral("settings-requisites.png"));
        s->hide();
    }
    // The forms go while the application object and the temporary database still exist; both are
    // destroyed after main returns.
    destroyForms();
    return 0;
}
