// Screenshots of the production calendar window, "Расчёт срока" and the
// page "Сроки" over the demo database. Run under xvfb-run; the PNGs go to
// docs/screenshots/deadlines-*.png.
#include "app/application.h"
#include "app/forms.h"
#include "data/datamodule.h"
#include "data/upgrade.h"
#include "deadlines/core/deadlinetasks.h"
#include "deadlines/core/prodcalendar.h"
#include "deadlines/core/rules.h"
#include "deadlines/frmdeadline.h"
#include "deadlines/frmprodcalendar.h"
#include "platform/registry.h"
#include "shell/core/appstate.h"
#include "shell/mainwindow.h"
#include "support/testdb.h"
#include "widgets/modaldialog.h"

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QDateEdit>
#include <QTemporaryDir>
#include <QtTest>

using namespace vd;

namespace {

void save(QWidget *w, const QString &name) {
    QApplication::processEvents();
    QTest::qWait(200);
    const QString path = QStringLiteral(VENDRAKE_SOURCE_DIR "/docs/screenshots/deadlines-") + name;
    if (!w->grab().save(path))
        qFatal("cannot write %s", qPrintable(path));
    std::printf("%s\n", qPrintable(path));
}

} // namespace

int main(int argc, char **argv) {
    QApplication app(argc, argv);
    QLocale::setDefault(QLocale(QLocale::Russian, QLocale::Russia));
    QTemporaryDir home;
    Registry::setFileForTesting(home.filePath(QStringLiteral("registry.ini")));
    vdtest::TempDb db(vdtest::TempDb::Demo);
    upgradeDatabase(db.raw());
    {
        Registry reg;
        reg.openKey(Registry::kProgramKey, true);
        reg.writeString(QStringLiteral("BDPath"), db.path());
    }
    appState().dataFolder = home.path() + QLatin1Char('/');
    createForms();
    TMainFrm *main = forms().MainFrm;
    main->resize(1180, 640);
    main->show();
    if (!QTest::qWaitForWindowExposed(main)) {
        qWarning("deadlines_screenshots: the main window was never shown (run it under xvfb-run)");
        return 1;
    }

    // The calendar window on 2027.
    ui::testing::queue<TProdCalendarFrm>([](TProdCalendarFrm &f) {
        f.reload(2027);
        f.adjustSize();
        f.show();
        save(&f, QStringLiteral("calendar.png"));
    });
    main->action(QStringLiteral("ProductionCalendar"))->trigger();

    // "Рассчитать срок…" on the first case: an appeal from 23.01.2027.
    main->setActivePage(Page::Cases);
    ui::testing::queue<TDeadlineFrm>(
        [](TDeadlineFrm &f) {
            f.ruleBox()->setCurrentIndex(f.ruleBox()->findData(QStringLiteral("ГПК 321")));
            f.eventDate()->setDate(QDate(2027, 1, 23));
            f.show();
            save(&f, QStringLiteral("calculate.png"));
            f.done(1);
        },
        1);
    main->action(QStringLiteral("CalculateDeadline"))->trigger();

    // The page with the deadline just made.
    main->setActivePage(Page::Deadlines);
    save(main, QStringLiteral("page.png"));
    destroyForms();
    return 0;
}
