// Screenshots of the main window's five pages, the about box and a print
// preview, with the demo database, for looking at by eye. Run under
// xvfb-run; the PNGs go to docs/screenshots/.
#include "app/application.h"
#include "app/forms.h"
#include "cases/casesfeature.h"
#include "data/datamodule.h"
#include "platform/registry.h"
#include "shell/frmabout.h"
#include "shell/frmsettings.h"

#include "shell/mainwindow.h"
#include "support/testdb.h"
#include "widgets/dialogs.h"
#include <QTreeWidget>

#include <QApplication>
#include <QPrintPreviewDialog>
#include <QScreen>
#include <QTabBar>
#include <QTemporaryDir>
#include <QTimer>
#include <QtTest>

using namespace vd;

namespace {

void save(QWidget *w, const QString &name) {
    QApplication::processEvents();
    QTest::qWait(200);
    const QString path = QStringLiteral(VENDRAKE_SOURCE_DIR "/docs/screenshots/") + name;
    w->grab().save(path);
    std::printf("%s\n", qPrintable(path));
}

} // namespace

int main(int argc, char **argv) {
    QApplication app(argc, argv);
    QLocale::setDefault(QLocale(QLocale::Russian, QLocale::Russia));
    QTemporaryDir home;
    Registry::setFileForTesting(home.filePath(QStringLiteral("registry.ini")));
    vdtest::TempDb db(vdtest::TempDb::Demo);
    {
        Registry reg;
        reg.openKey(Registry::kProgramKey, true);
        reg.writeString(QStringLiteral("BDPath"), db.path());
    }
    createForms(home.path() + QLatin1Char('/'));
    // As at a first start: no stored layout, the window fits itself to the screen.
    TMainFrm *main = forms().MainFrm;
    main->show();
    if (!QTest::qWaitForWindowExposed(main)) {
        qWarning("shot_main: the main window was never shown (run it on a display, e.g. under xvfb-run)");
        return 1;
    }
    const char *names[] = {"main-payments.png", "main-lawyers.png", "main-clients.png", "main-cases.png",
                           "main-alltasks.png"};
    for (int i = 0; i < 5; ++i) {
        main->setActivePage(Page(i));
        save(main, QString::fromLatin1(names[i]));
    }
    // The settings dialog on its calendar page.
    if (auto *settings = forms().SettingsFrm) {
        settings->TreeView1->setCurrentItem(settings->TreeView1->topLevelItem(1));
        settings->show();
        save(settings, QStringLiteral("main-settings-calendar.png"));
        settings->hide();
    }
    forms().AboutFrm->show();
    save(forms().AboutFrm, QStringLiteral("main-about.png"));
    forms().AboutFrm->hide();
    // A print preview of the task list.
    QTimer::singleShot(800, [] {
        for (QWidget *w : QApplication::topLevelWidgets())
            if (auto *p = qobject_cast<QPrintPreviewDialog *>(w)) {
                p->resize(900, 700);
                save(p, QStringLiteral("main-print-preview.png"));
                p->reject();
            }
    });
    main->setActivePage(Page::AllTasks);
    forms().Cases->dxBarButton31Click();
    destroyForms();
    return 0;
}
