/*
 * Runs the deadline form, the production calendar window and the deadlines page as a user would,
 * then checks labels, cells and the stored tasks. A test builds a Fixture, queues a function that
 * will fill in and check the TDeadlineFrm, and then calls the command that opens that form; the
 * order matters, because the step has to be waiting when the form appears. Outcomes are read back
 * from the database through fx.count() and fx.db.scalar(). The registry file and the queues of
 * steps and answers are shared between tests, so init() sets them up afresh and cleanup() removes
 * the file. Expected dates depend on Russian working days, including moved days off.
 */
#include "cases/frmjob.h"
#include "data/error.h"
#include "data/upgrade.h"
#include "deadlines/core/rules.h"
#include "deadlines/deadlinecommands.h"
#include "deadlines/deadlinespage.h"
#include "deadlines/frmdeadline.h"
#include "deadlines/frmprodcalendar.h"
#include "platform/registry.h"
#include "platform/registrykeys.h"
#include "platform/settings.h"
#include "support/dmfixture.h"
#include "widgets/dialogs.h"
#include "widgets/modaldialog.h"

#include <QAction>
#include <QComboBox>
#include <QDateEdit>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QTableWidget>
#include <QToolBar>
#include <QtTest>

using namespace vd;
namespace dlgt = vd::ui::dlg::testing;

namespace {

// Two cases, the first current; the database made as the tool makes it;
// the settings as the program reads them at start-up.
struct Fixture : vdtest::DataModuleFixture {
    // Read while the members are initialised, before the constructor body. A Fixture therefore has
    // to be made inside a test function, after init() has pointed Registry at the test file.
    Settings settings = Settings::read(QDir::tempPath() + QLatin1Char('/'));

    Fixture() {
        // The schema has to exist before the rows go in, and the rows go in before connect(). That
        // is why locate() finds {C1} here without the refresh() that eventDayFromTheCase() needs
        // after its raw updates.
        upgradeDatabase(db.raw());
        db.raw().exec(QStringLiteral("INSERT INTO job_ex (GUID, NumJobLayer, PlaintiffName, RespondentName) "
                                     "VALUES ('{C1}', '1', 'Иванов', 'ООО «Ромашка»'), ('{C2}', '2', '', '')"));
        connect();
        // A failed QVERIFY returns from the constructor only; the test body would still run, with
        // another case current or none.
        QVERIFY(dm.qJob_ex->locate(QStringLiteral("GUID"), QStringLiteral("{C1}")));
    }
};

// Picks a rule by its key, the code and article joined by a space, such as "ГПК 321", which the
// box keeps as item data. Going by key keeps the tests independent of the shown wording and the
// order of the list. Changing the index makes the form recalculate, just as a user's choice does.
void chooseRule(TDeadlineFrm &f, const QString &name) {
    const int i = f.ruleBox()->findData(name);
    QVERIFY2(i >= 0, qPrintable(name));
    f.ruleBox()->setCurrentIndex(i);
}

// Finds the cell of a day in a month grid of seven columns starting on Monday. For 7 January 2027
// the 1st is a Friday (5), so cell = 5 - 1 + 7 - 1 = 10, which is row 1, column 3, a Thursday. The
// window must already show the year of d: month() takes just the month number, and another year
// would shift the weekdays.
QTableWidgetItem *dayCell(TProdCalendarFrm &f, QDate d) {
    const int cell = QDate(d.year(), d.month(), 1).dayOfWeek() - 1 + d.day() - 1;
    return f.month(d.month())->item(cell / 7, cell % 7);
}

} // namespace

// Qt Test runs the private slots as tests, with init() before and cleanup() after each one. A new
// test needs only a slot declared here and its body below.
class TestDeadlinesWindows : public QObject {
    Q_OBJECT
private slots:
    void init() {
        Registry::setFileForTesting(m_home.filePath(QStringLiteral("registry.ini")));
        ui::testing::reset();
        dlgt::reset();
    }
    void cleanup() {
        // m_home lives as long as the test object, so the file has to be deleted between tests.
        // Otherwise the warning lead of 3 stored by calculateCreatesTheTasks() would still be
        // there for the tests that follow.
        QFile::remove(m_home.filePath(QStringLiteral("registry.ini")));
        Registry::setFileForTesting(QString());
    }
    void calculateCreatesTheTasks();
    void unknownYearShownNotCreated();
    void ownLengthKeptAsRule();
    void eventDayFromTheCase();
    void caseEditorOffersTheCommand();
    void calendarWindowMarksAndImports();
    void deadlinesPage();

private:
    QTemporaryDir m_home;
};

// A rule, the event's day: the last day and the reasoning show; "Создать
// задачи" stores the deadline and its warning on the case, and the changed
// lead of the warning is kept.
void TestDeadlinesWindows::calculateCreatesTheTasks() {
    Fixture fx;
    ui::testing::queue<TDeadlineFrm>([](TDeadlineFrm &f) {
        QCOMPARE(f.findChild<QLabel *>(QStringLiteral("CaseLabel"))->text(),
                 QStringLiteral("№ 1 Иванов — ООО «Ромашка»"));
        // Nothing is stored in the new registry file yet, so this is the default lead.
        QCOMPARE(f.warningBox()->value(), 5);
        chooseRule(f, QStringLiteral("ГПК 321"));
        // A listed rule fixes its own length; the box opens for editing only with "Свой срок", as
        // the next two tests show.
        QVERIFY(!f.lengthBox()->isEnabled());
        // One month from 23 January ends on 23 February, a public holiday, so the last day moves
        // on to Wednesday the 24th. The reasoning has to name that holiday.
        f.eventDate()->setDate(QDate(2027, 1, 23));
        QCOMPARE(f.lastDayLabel()->text(), QStringLiteral("Последний день: 24.02.2027 (среда)"));
        QVERIFY(f.reasoning()->toPlainText().contains(QStringLiteral("День защитника Отечества")));
        f.warningBox()->setValue(3);
        QVERIFY(f.createButton()->isEnabled());
        f.createButton()->click();
    });
    deadlinecmd::calculateDeadline(nullptr, fx.dm, fx.settings);
    // Shows that the queued step really ran. If the form had never opened, the checks inside the
    // step would have been skipped without a failure.
    QCOMPARE(ui::testing::pendingSteps(), 0);
    // Two rows: the deadline itself and its warning.
    QCOMPARE(fx.count(QStringLiteral("task"), QStringLiteral("Job_fer = '{C1}'")), 2);
    QCOMPARE(fx.db.scalar(QStringLiteral("SELECT TaskType FROM task WHERE TaskDate = '2027-02-24'")).toString(),
             QStringLiteral("Апелляционная жалоба (ГПК ст. 321): последний день 24.02.2027"));
    // Three working days before Wednesday 24 February: 22 and 23 are off.
    QCOMPARE(fx.db.scalar(QStringLiteral("SELECT TaskDate FROM task WHERE TaskType LIKE 'Предупреждение%'")).toString(),
             QStringLiteral("2027-02-18"));
    // The data module's own task list must show both rows without the test refreshing it.
    QCOMPARE(fx.dm.qJobTask->rowCount(), 2);
    // Kept for this run and stored for the next.
    QCOMPARE(deadlinecmd::warningDays(fx.settings), 3);
    QCOMPARE(deadlinecmd::warningDays(Settings::read(QDir::tempPath() + QLatin1Char('/'))), 3);

    // The same rule from the same day again makes nothing: the deadline
    // made before is named and, when the user agrees, its task opened.
    for (const int answer : {int(QMessageBox::No), int(QMessageBox::Yes)}) {
        ui::testing::queue<TDeadlineFrm>([](TDeadlineFrm &f) {
            chooseRule(f, QStringLiteral("ГПК 321"));
            f.eventDate()->setDate(QDate(2027, 1, 23));
            f.createButton()->click();
        });
        // Queued before the call, because the question is asked while calculateDeadline() is still
        // running.
        dlgt::queueMessageAnswer(answer);
        QStringList opened;
        deadlinecmd::calculateDeadline(nullptr, fx.dm, fx.settings, [&](const QString &guid) { opened << guid; });
        // Taking the messages also clears them, so the second pass again finds exactly one.
        const QStringList shown = dlgt::takeShownMessages();
        QCOMPARE(shown.size(), 1);
        QVERIFY2(shown[0].contains(QStringLiteral("уже рассчитан")), qPrintable(shown[0]));
        QCOMPARE(fx.count(QStringLiteral("task")), 2);
        // With "No" the callback must not be called; with "Yes" it gets the GUID of the deadline's
        // task, not that of the warning, which has a different TaskDate.
        QCOMPARE(opened, answer == QMessageBox::Yes
                             ? QStringList{fx.db
                                               .scalar(QStringLiteral("SELECT GUID FROM task WHERE TaskDate = "
                                                                      "'2027-02-24'"))
                                               .toString()}
                             : QStringList());
    }

    // "Отмена" stores nothing.
    ui::testing::queue<TDeadlineFrm>(
        [](TDeadlineFrm &f) { f.findChild<QPushButton *>(QStringLiteral("Cancel"))->click(); });
    deadlinecmd::calculateDeadline(nullptr, fx.dm, fx.settings);
    QCOMPARE(fx.count(QStringLiteral("task")), 2);
}

void TestDeadlinesWindows::unknownYearShownNotCreated() {
    Fixture fx;
    ui::testing::queue<TDeadlineFrm>([](TDeadlineFrm &f) {
        f.ruleBox()->setCurrentIndex(f.ruleBox()->count() - 1); // "Свой срок"
        QCOMPARE(f.ruleBox()->currentText(), QStringLiteral("Свой срок"));
        QVERIFY(f.lengthBox()->isEnabled());
        f.lengthBox()->setValue(10);
        // Ten units from 20 December 2027, in the unit the form opens with, run into 2028, a year
        // without a calendar. The form then shows the message where the last day would be and
        // keeps the button disabled, so no task can be made from a guessed date.
        f.eventDate()->setDate(QDate(2027, 12, 20));
        QCOMPARE(f.lastDayLabel()->text(), deadlines::unknownYearMessage(2028));
        QVERIFY(!f.createButton()->isEnabled());
        f.createButton()->click(); // a disabled button does nothing
    });
    deadlinecmd::calculateDeadline(nullptr, fx.dm, fx.settings);
    QCOMPARE(fx.count(QStringLiteral("task")), 0);
}

void TestDeadlinesWindows::ownLengthKeptAsRule() {
    Fixture fx;
    ui::testing::queue<TDeadlineFrm>([](TDeadlineFrm &f) {
        f.ruleBox()->setCurrentIndex(f.ruleBox()->count() - 1);
        // The unit's word agrees with the length.
        f.lengthBox()->setValue(1);
        // Entry 2 is the month. Russian needs one form for 1, another for 2 to 4 and a third for
        // numbers such as 30, so the entry's text changes with the length while its index stays
        // the same.
        QCOMPARE(f.unitBox()->itemText(2), QStringLiteral("месяц"));
        f.lengthBox()->setValue(3);
        QCOMPARE(f.unitBox()->itemText(2), QStringLiteral("месяца"));
        f.lengthBox()->setValue(30);
        QCOMPARE(f.unitBox()->itemText(2), QStringLiteral("месяцев"));
        f.unitBox()->setCurrentIndex(1); // calendar days
        QCOMPARE(f.unitBox()->currentText(), QStringLiteral("календарных дней (ГК)"));
        f.ruleEventEdit()->setText(QStringLiteral("получение решения налогового органа"));
        f.codeEdit()->setText(QStringLiteral("НК"));
        f.articleEdit()->setText(QStringLiteral("139.1"));
        f.titleEdit()->setText(QStringLiteral("Жалоба в налоговый орган"));
        f.saveRuleButton()->click();
        // The key is built from the code and the article, "НК" and "139.1". The new rule becomes
        // the current one at once, and its length is locked like that of any listed rule.
        QCOMPARE(f.ruleBox()->currentData().toString(), QStringLiteral("НК 139.1"));
        QVERIFY(!f.lengthBox()->isEnabled());
    });
    deadlinecmd::calculateDeadline(nullptr, fx.dm, fx.settings);
    // Read back from the database, not from the form. The rule is stored by its own button;
    // "Создать задачи" was never pressed.
    const QList<deadlines::Rule> own = deadlines::practiceRules(fx.dm.Con());
    QCOMPARE(own.size(), 1);
    QCOMPARE(own[0].term.length, 30);
    QCOMPARE(own[0].term.unit, deadlines::Unit::CalendarDays);
    QCOMPARE(own[0].event, QStringLiteral("получение решения налогового органа"));
}

// A rule that runs from the decision takes the event's day from the case
// card: the decision in its final form, else (marked to check) the day it
// was announced; the reasoning cites the rule's code and says when the
// term has expired.
void TestDeadlinesWindows::eventDayFromTheCase() {
    Fixture fx;
    fx.db.raw().exec(QStringLiteral("UPDATE job_ex SET DateAnnouncement = '2026-06-01', DateAnnouncementEnd = "
                                    "'2026-06-05' WHERE GUID = '{C1}'"));
    // The update went past the dataset, so it must be read again, and locate() then makes {C1}
    // current once more. The form takes the event's day from the current case.
    fx.dm.qJob_ex->refresh();
    QVERIFY(fx.dm.qJob_ex->locate(QStringLiteral("GUID"), QStringLiteral("{C1}")));
    ui::testing::queue<TDeadlineFrm>([](TDeadlineFrm &f) {
        chooseRule(f, QStringLiteral("ГПК 321"));
        QCOMPARE(f.eventDate()->date(), QDate(2026, 6, 5));
        QVERIFY2(
            f.eventKindLabel()->text().contains(QStringLiteral("«Дата решения в окончательной форме», 05.06.2026")),
            qPrintable(f.eventKindLabel()->text()));
        // A month from 5 June 2026 ends on 5 July, a Sunday, so the last day is Monday 6 July, the
        // date the expiry check below compares with today.
        const QString reasons = f.reasoning()->toPlainText();
        QVERIFY2(reasons.contains(QStringLiteral("ГПК ст. 107 ч. 3")) && !reasons.contains(QStringLiteral("АПК")),
                 qPrintable(reasons));
        // 06.07.2026 has passed by the clock of this test run's day.
        if (QDate::currentDate() > QDate(2026, 7, 6))
            QVERIFY2(reasons.contains(QStringLiteral("Срок истёк")), qPrintable(reasons));
        chooseRule(f, QStringLiteral("ГПК 332")); // from a ruling: the card keeps no day for it
        QVERIFY(!f.eventKindLabel()->text().contains(QStringLiteral("взята из дела")));
    });
    deadlinecmd::calculateDeadline(nullptr, fx.dm, fx.settings);
    QCOMPARE(ui::testing::pendingSteps(), 0);

    // With the final-form date gone, the form has to fall back on the announcement date, 1 June,
    // and ask the user to check it.
    fx.db.raw().exec(QStringLiteral("UPDATE job_ex SET DateAnnouncementEnd = NULL WHERE GUID = '{C1}'"));
    fx.dm.qJob_ex->refresh();
    QVERIFY(fx.dm.qJob_ex->locate(QStringLiteral("GUID"), QStringLiteral("{C1}")));
    ui::testing::queue<TDeadlineFrm>([](TDeadlineFrm &f) {
        chooseRule(f, QStringLiteral("АПК 259"));
        QCOMPARE(f.eventDate()->date(), QDate(2026, 6, 1));
        QVERIFY2(f.eventKindLabel()->text().contains(QStringLiteral("«Дата оглашения решения», 01.06.2026")) &&
                     f.eventKindLabel()->text().contains(QStringLiteral("проверьте")),
                 qPrintable(f.eventKindLabel()->text()));
    });
    deadlinecmd::calculateDeadline(nullptr, fx.dm, fx.settings);
    QCOMPARE(ui::testing::pendingSteps(), 0);
}

void TestDeadlinesWindows::caseEditorOffersTheCommand() {
    Fixture fx;
    TJobFrm editor;
    editor.attach(&fx.dm);
    // The command is given pointers to the data module and settings. fx is declared before the
    // editor and so is destroyed after it, which keeps them valid for the editor's whole life.
    deadlinecmd::addToCaseEditor(editor.toolbar(), &editor, &fx.dm, &fx.settings);
    // Looked up by object name, so renaming the action breaks this test even if the menu text
    // stays the same.
    QAction *calc = editor.findChild<QAction *>(QStringLiteral("CalculateDeadline"));
    QVERIFY(calc);
    QVERIFY(editor.toolbar()->actions().contains(calc));
    QCOMPARE(calc->text(), QStringLiteral("Рассчитать срок…"));
    // While the editor holds the case in edit, the deadline is still its.
    fx.dm.qJob_ex->edit();
    ui::testing::queue<TDeadlineFrm>([](TDeadlineFrm &f) {
        chooseRule(f, QStringLiteral("ГПК 237"));
        // Seven working days after Monday 15 June 2026: 16 to 19 June make four, then 22, 23 and
        // 24 June, with the weekend skipped.
        f.eventDate()->setDate(QDate(2026, 6, 15));
        f.createButton()->click();
    });
    calc->trigger();
    QCOMPARE(ui::testing::pendingSteps(), 0);
    // Dropping the edit of the case must not take the new task with it; the count below is made
    // after the cancel.
    fx.dm.qJob_ex->cancel();
    QCOMPARE(fx.count(QStringLiteral("task"), QStringLiteral("Job_fer = '{C1}' AND TaskDate = '2026-06-24'")), 1);
}

void TestDeadlinesWindows::calendarWindowMarksAndImports() {
    Fixture fx;
    TProdCalendarFrm f;
    f.attach(&fx.dm.Con());
    f.reload(2027);
    QCOMPARE(f.yearBox()->currentText(), QStringLiteral("2027"));
    QCOMPARE(f.infoLabel()->text(), QStringLiteral("Встроенный календарь · нерабочих дней: 118"));
    QCOMPARE(dayCell(f, QDate(2027, 1, 7))->toolTip(), QStringLiteral("Рождество Христово"));
    // Saturday 20 February gives its day off to Monday the 22nd. The Saturday carries a mark and
    // the Monday's tooltip names the day it came from.
    QCOMPARE(dayCell(f, QDate(2027, 2, 20))->text(), QStringLiteral("20*"));
    QCOMPARE(dayCell(f, QDate(2027, 2, 22))->toolTip(), QStringLiteral("выходной, перенесённый с 20.02"));
    QCOMPARE(dayCell(f, QDate(2027, 2, 27))->toolTip(), QStringLiteral("выходной"));
    // An ordinary working day has no tooltip. A Saturday turned into a working day does get one,
    // as 28 December 2024 shows below.
    QVERIFY(dayCell(f, QDate(2027, 2, 24))->toolTip().isEmpty());
    // The cell shows a bare day number, so a screen reader is given the full date together with
    // the reason for the day off.
    QCOMPARE(dayCell(f, QDate(2027, 1, 7))->data(Qt::AccessibleTextRole).toString(),
             QStringLiteral("7 января 2027: Рождество Христово"));
    f.yearBox()->setCurrentIndex(f.yearBox()->findData(2024));
    QCOMPARE(f.shownYear(), 2024);
    QCOMPARE(dayCell(f, QDate(2024, 12, 28))->toolTip(), QStringLiteral("рабочий день"));

    // A damaged file is refused naming its line; a sound one is imported.
    QTemporaryDir dir;
    const QString bad = dir.filePath(QStringLiteral("bad.xml"));
    QFile b(bad);
    QVERIFY(b.open(QIODevice::WriteOnly));
    // The day element stands on the third line of the file, the number the error message must
    // give.
    b.write("<calendar year=\"2028\">\n<days>\n<day d=\"01.01\" t=\"7\"/>\n</days>\n</calendar>\n");
    // Closing writes the buffered text to disk before importFile() opens the file by name.
    b.close();
    dlgt::queueFileAnswer(bad);
    try {
        f.importFile();
        QFAIL("a damaged file was imported");
    } catch (const Error &e) {
        QVERIFY2(e.message().contains(QStringLiteral("строка 3")), qPrintable(e.message()));
    }
    // A refused file must leave nothing behind, not even the year in the list.
    QCOMPARE(f.yearBox()->findData(2028), -1);
    const QString good = dir.filePath(QStringLiteral("good.xml"));
    QFile g(good);
    QVERIFY(g.open(QIODevice::WriteOnly));
    g.write("<calendar year=\"2028\">\n<days>\n<day d=\"01.03\" t=\"1\"/>\n</days>\n</calendar>\n");
    g.close();
    dlgt::queueFileAnswer(good);
    f.importFile();
    QCOMPARE(f.shownYear(), 2028);
    // 2028 has 53 Saturdays and 53 Sundays, 106 in all, and the file's single entry falls on a
    // weekday, which makes 107. Weekends count although the file does not list them.
    QCOMPARE(f.infoLabel()->text(), QStringLiteral("Импортированный календарь · нерабочих дней: 107"));
}

// The open deadlines by their last day with the working days left, overdue
// ones in red; the cases with none below; a double click asks for the task.
void TestDeadlinesWindows::deadlinesPage() {
    Fixture fx;
    ui::testing::queue<TDeadlineFrm>([](TDeadlineFrm &f) {
        chooseRule(f, QStringLiteral("ГПК 237"));
        f.eventDate()->setDate(QDate(2026, 6, 15)); // last day Wednesday 24 June 2026
        f.createButton()->click();
    });
    deadlinecmd::calculateDeadline(nullptr, fx.dm, fx.settings);
    DeadlinesPage page;
    page.attach(&fx.dm);
    // A fixed day keeps the counts independent of the date of the run. Today is left out of the
    // days remaining and the last day is counted, hence 3.
    page.setToday(QDate(2026, 6, 19)); // Friday: 22, 23, 24 left
    page.reload();
    QTableWidget *t = page.deadlinesTable();
    QCOMPARE(t->rowCount(), 1);
    QCOMPARE(t->item(0, 0)->text(), QStringLiteral("24.06.2026"));
    QCOMPARE(t->item(0, 1)->text(), QStringLiteral("3"));
    QCOMPARE(t->item(0, 2)->text(), QStringLiteral("№ 1 Иванов — ООО «Ромашка»"));
    QVERIFY(t->item(0, 3)->text().startsWith(QStringLiteral("Заявление об отмене заочного решения (ГПК ст. 237)")));
    QCOMPARE(page.casesTable()->rowCount(), 1);
    // The second case has neither plaintiff nor respondent, so its label is the number alone.
    QCOMPARE(page.casesTable()->item(0, 0)->text(), QStringLiteral("№ 2"));

    page.setToday(QDate(2026, 6, 26)); // Friday after: 25 and 26 have passed
    page.reload();
    // t is still the page's table: reload() refills it in place, so items have to be fetched again
    // after it rather than kept.
    QCOMPARE(t->item(0, 1)->text(), QStringLiteral("просрочен на 2 дня"));
    QCOMPARE(t->item(0, 0)->foreground().color(), QColor(0xc0, 0, 0));

    QSignalSpy open(&page, &DeadlinesPage::openTaskRequested);
    // Emitting the table's signal stands in for the mouse. The click is on the case column, yet
    // the page must pass on the GUID of the task in that row.
    emit t->cellDoubleClicked(0, 2);
    QCOMPARE(open.count(), 1);
    QCOMPARE(open[0][0].toString(),
             fx.db.scalar(QStringLiteral("SELECT GUID FROM task WHERE TaskDate = '2026-06-24'")).toString());
}

// Supplies main() with the QApplication that widgets need. The moc include below is required
// because the Q_OBJECT class is declared in a .cpp file.
QTEST_MAIN(TestDeadlinesWindows)
#include "test_deadlineswindows.moc"
