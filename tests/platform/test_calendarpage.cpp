/*
 * Tests the calendar settings page through its real widgets: settings go in with load() and come
 * out with settings(), and a signal spy on changed() tells a user's edit from a programmatic load.
 * File dialogs are replaced by a queue of prepared answers, which is global state and so is reset
 * around every test. The last test reads the names that a screen reader would get.
 */
#include "shell/calendarpage.h"
#include "widgets/dialogs.h"

#include <QAccessible>
#include <QLabel>
#include <QLineEdit>
#include <QRadioButton>
#include <QSignalSpy>
#include <QToolButton>
#include <QtTest>

using namespace vd;

class TestCalendarPage : public QObject {
    Q_OBJECT
private slots:
    // Runs before each test function and each data row; with cleanup() it keeps an answer left
    // unused by a failed row from reaching the next.
    void init() { ui::dlg::testing::reset(); }
    void cleanup() { ui::dlg::testing::reset(); }

    void loadAndRead_data();
    void loadAndRead();
    void userChanges();
    void browse_data();
    void browse();
    void accessibleUnderCaptions();
};

void TestCalendarPage::loadAndRead_data() {
    QTest::addColumn<int>("kind");
    QTest::newRow("file") << int(CalendarSettings::IcsFile);
    QTest::newRow("caldav") << int(CalendarSettings::CalDav);
}

void TestCalendarPage::loadAndRead() {
    QFETCH(int, kind);
    CalendarSettingsPage page;
    QSignalSpy changed(&page, &CalendarSettingsPage::changed);
    // Both the path and the address are filled in whichever kind is chosen, so the comparison also
    // proves that the field not in use survives the round trip.
    const CalendarSettings s{CalendarSettings::Kind(kind), QStringLiteral("/home/u/Vendrake.ics"),
                             QStringLiteral("https://dav.example.org/u/cal/")};
    page.load(s);
    QCOMPARE(page.settings(), s);
    QCOMPARE(changed.count(), 0); // loading is not a user's change

    // Only the editor of the chosen kind is open for input.
    const bool ics = kind == CalendarSettings::IcsFile;
    QCOMPARE(page.pathEdit()->isEnabled(), ics);
    QCOMPARE(page.browseButton()->isEnabled(), ics);
    QCOMPARE(page.urlEdit()->isEnabled(), !ics);
}

void TestCalendarPage::userChanges() {
    CalendarSettingsPage page;
    page.load(CalendarSettings{CalendarSettings::IcsFile, QStringLiteral("/d/Vendrake.ics"), QString()});
    // Attached after load(), so the counts below start from the user's first action.
    QSignalSpy changed(&page, &CalendarSettingsPage::changed);

    page.calDavButton()->click();
    QCOMPARE(changed.count(), 1);
    QVERIFY(page.urlEdit()->isEnabled());
    QTest::keyClicks(page.urlEdit(), QStringLiteral(" https://dav.example.org/cal/ "));
    // Only a lower bound: the click gave 1, and typing must add at least one more signal.
    QVERIFY(changed.count() > 1);

    const CalendarSettings s = page.settings();
    QCOMPARE(s.kind, CalendarSettings::CalDav);
    QCOMPARE(s.calDavUrl, QStringLiteral("https://dav.example.org/cal/")); // trimmed
    QCOMPARE(s.icsPath, QStringLiteral("/d/Vendrake.ics"));                // kept for a switch back
}

void TestCalendarPage::browse_data() {
    QTest::addColumn<QString>("answer"); // empty: the dialog is cancelled
    QTest::newRow("chosen") << QStringLiteral("/home/u/work.ics");
    QTest::newRow("cancelled") << QString();
}

// The answer has to be queued before the click, because the dialog is asked inside click(). A
// chosen file replaces the path with exactly one changed(); a cancelled dialog keeps the old path
// and sends none.
void TestCalendarPage::browse() {
    QFETCH(QString, answer);
    CalendarSettingsPage page;
    page.load(CalendarSettings{CalendarSettings::IcsFile, QStringLiteral("/d/Vendrake.ics"), QString()});
    QSignalSpy changed(&page, &CalendarSettingsPage::changed);
    ui::dlg::testing::queueFileAnswer(answer);
    page.browseButton()->click();
    QVERIFY(!ui::dlg::testing::hooked()); // the dialog was asked
    QCOMPARE(page.settings().icsPath, answer.isEmpty() ? QStringLiteral("/d/Vendrake.ics") : answer);
    QCOMPARE(changed.count(), answer.isEmpty() ? 0 : 1);
}

void TestCalendarPage::accessibleUnderCaptions() {
    CalendarSettingsPage page;
    page.show();
    const struct {
        const char *objectName;
        QString name;
    } expected[] = {
        {"rbCalendarIcs", QStringLiteral("Файл iCalendar (.ics)")},
        {"rbCalendarCalDav", QStringLiteral("Календарь CalDAV")},
        {"edCalendarFile", QStringLiteral("Файл календаря")},
        {"btnCalendarFile", QStringLiteral("Выбрать файл календаря")},
        {"edCalendarUrl", QStringLiteral("Адрес календаря")},
    };
    for (const auto &e : expected) {
        QWidget *w = page.findChild<QWidget *>(QLatin1String(e.objectName));
        // The object name is the failure message, so a missing widget is identified by its row.
        QVERIFY2(w, e.objectName);
        QAccessibleInterface *iface = QAccessible::queryAccessibleInterface(w);
        QVERIFY(iface);
        QCOMPARE(iface->text(QAccessible::Name), e.name);
    }
    // The hint about credentials is there to be read.
    auto *hint = page.findChild<QLabel *>(QStringLiteral("lblCalendarHint"));
    QVERIFY(hint);
    QVERIFY(hint->text().contains(QLatin1String("~/.netrc")));
}

// Widgets need a full QApplication, which this macro creates.
QTEST_MAIN(TestCalendarPage)
#include "test_calendarpage.moc"
