// Screenshots of the production calendar window, "Расчёт срока" and the
// page "Сроки" over the demo database. Run under xvfb-run; the PNGs go to
// docs/screenshots/deadlines-*.png.
#include "data/datamodule.h"
#include "data/upgrade.h"
#include "deadlines/core/deadlinetasks.h"
#include "deadlines/core/prodcalendar.h"
#include "deadlines/core/rules.h"
#include "deadlines/deadlinecommands.h"
#include "deadlines/deadlinespage.h"
#include "deadlines/frmdeadline.h"
#include "deadlines/frmprodcalendar.h"
#include "platform/registry.h"
#include "platform/settings.h"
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

// Calculates one deadline in a fresh demo database and pictures the windows involved: the
// calendar, the calculation dialog and the page listing the result. The order matters, as the page
// has something new to show only after the dialog has been accepted. Dates are fixed in 2027, so
// the pictures do not depend on the day of the run. save flushes each printed path at once, since
// qFatal aborts and could lose buffered output.
void save(QWidget *w, const QString &name) {
    QApplication::processEvents();
    QTest::qWait(200);
    const QString path = QStringLiteral(VENDRAKE_SOURCE_DIR "/docs/screenshots/deadlines-") + name;
    if (!w->grab().save(path))
        qFatal("cannot write %s", qPrintable(path));
    std::printf("%s\n", qPrintable(path));
    std::fflush(stdout);
}

} // namespace

int main(int argc, char **argv) {
    QApplication app(argc, argv);
    QLocale::setDefault(QLocale(QLocale::Russian, QLocale::Russia));
    QTemporaryDir home;
    Registry::setFileForTesting(home.filePath(QStringLiteral("registry.ini")));
    vdtest::TempDb db(vdtest::TempDb::Demo);
    // The upgrade runs on the raw connection before TDM opens the same file, so the data module
    // finds the schema already up to date.
    upgradeDatabase(db.raw());
    TDM dm;
    dm.setDatabasePath(db.path());
    dm.DataModuleCreate();

    // The calendar window on 2027.
    TProdCalendarFrm calendar;
    calendar.attach(&dm.Con());
    calendar.reload(2027);
    calendar.show();
    if (!QTest::qWaitForWindowExposed(&calendar)) {
        qWarning("deadlines_screenshots: no window was shown (run it under xvfb-run)");
        // Without a display nothing further can work, so the run stops here; the later exposure
        // checks merely warn and still take their picture.
        return 1;
    }
    calendar.adjustSize();
    save(&calendar, QStringLiteral("calendar.png"));
    calendar.hide();

    // "Рассчитать срок…" on the first case: an appeal from 23.01.2027.
    ui::testing::queue<TDeadlineFrm>(
        [](TDeadlineFrm &f) {
            // The rule is looked up by the key kept as item data, not by the text the user sees.
            // findData gives -1 for an unknown key, which would leave the box with no rule chosen.
            f.ruleBox()->setCurrentIndex(f.ruleBox()->findData(QStringLiteral("ГПК 321")));
            f.eventDate()->setDate(QDate(2027, 1, 23));
            f.show();
            if (!QTest::qWaitForWindowExposed(&f))
                qWarning("window not exposed");
            save(&f, QStringLiteral("calculate.png"));
            // Closes the dialog with 1, the value of QDialog::Accepted, so the command goes on to
            // store the deadline.
            f.done(1);
        },
        1);
    Settings settings = Settings::read(home.path() + QLatin1Char('/'));
    deadlinecmd::calculateDeadline(nullptr, dm, settings);

    // The page with the deadline just made.
    DeadlinesPage page;
    page.attach(&dm);
    // Stands in for the clock and is set before reload. The date is 27 days after the event of
    // 23.01.2027.
    page.setToday(QDate(2027, 2, 19));
    page.reload();
    page.resize(900, 420);
    page.show();
    if (!QTest::qWaitForWindowExposed(&page))
        qWarning("window not exposed");
    save(&page, QStringLiteral("page.png"));
    return 0;
}
