// Screenshots of what each role meets on a server database: a Юрист's bills
// (their own, with the lawyer column) and debt report, "Сроки" of a Юрист
// (the lawyer column, "Мои") and of the Руководитель, and the reminders of
// a Бухгалтер. Starts its own PostgreSQL server; run under xvfb-run. The
// PNGs go to docs/screenshots/roles-*.png.
#include "app/application.h"
#include "app/forms.h"
#include "data/database.h"
#include "data/datamodule.h"
#include "data/people.h"
#include "deadlines/core/deadlinetasks.h"
#include "deadlines/deadlinesfeature.h"
#include "deadlines/deadlinespage.h"
#include "deadlines/reminderservice.h"
#include "people/signin.h"
#include "platform/registry.h"
#include "platform/registrykeys.h"
#include "reports/reportsmenu.h"
#include "reports/reportwindow.h"
#include "shell/mainwindow.h"
#include "support/pgserver.h"
#include "widgets/modaldialog.h"

#include <QApplication>
#include <QLineEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QtTest>

using namespace vd;

namespace {

// Signs in to one practice database as three people in turn and saves what each role's main window
// shows. main fills the database through an admin connection first: the people, then one deadline
// per lawyer. Each role then goes through startAs, page changes, save and destroyForms, in that
// order, because the forms are global and belong to one sign-in at a time. This date stands in for
// today when the practice is created, when deadlines are planned and when reminders are checked,
// so the pictures do not shift with the clock.
const QDate kToday(2026, 12, 1);

void save(QWidget *w, const QString &name) {
    QApplication::processEvents();
    QTest::qWait(300);
    const QString path = QStringLiteral(VENDRAKE_SOURCE_DIR "/docs/screenshots/roles-") + name;
    if (!w->grab().save(path))
        qFatal("cannot write %s", qPrintable(path));
    std::printf("%s\n", qPrintable(path));
    // qFatal aborts without flushing stdout, so flushing here keeps the paths already printed when
    // a later step fails and the output goes to a pipe.
    std::fflush(stdout);
}

void showAndWait(QWidget *w) {
    w->show();
    if (!QTest::qWaitForWindowExposed(w))
        qFatal("shot_roles: no window was shown (run it under xvfb-run)");
}

// The program started as `login`, its window shown at 1200×700.
TMainFrm *startAs(const QString &home, const QString &login) {
    signin::storeLastLogin(login);
    // Queued before createForms, which does not return until the sign-in is over; the handler
    // types the password and presses the button while the dialog is up. The login was stored just
    // above, so only the password is filled in.
    ui::testing::queue<SignInDialog>([](SignInDialog &d) {
        d.passwordEdit->setText(QStringLiteral("demo-pass-1"));
        d.signInButton->click();
    });
    if (!createForms(home + QLatin1Char('/')))
        qFatal("shot_roles: %s did not sign in", qPrintable(login));
    TMainFrm *main = forms().MainFrm;
    main->beforeFirstShow();
    main->resize(1200, 700);
    showAndWait(main);
    // The page and the reminder service each keep their own today, so both are set. check() comes
    // last, so that it works with kToday and not the real date.
    forms().Deadlines->page()->setToday(kToday);
    forms().Deadlines->startReminders();
    forms().Deadlines->reminders()->setToday(kToday);
    forms().Deadlines->reminders()->check();
    return main;
}

} // namespace

int main(int argc, char **argv) {
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Vendrake"));
    QLocale::setDefault(QLocale(QLocale::Russian, QLocale::Russia));
    QTemporaryDir home;
    // Must come before anything reads or writes the registry: it moves the settings into the
    // temporary folder, so the last login and database path written below do not touch the user's
    // own.
    Registry::setFileForTesting(home.filePath(QStringLiteral("registry.ini")));
    vdtest::PgServer server;
    if (!server.error().isEmpty())
        qFatal("%s", qPrintable(server.error()));
    const QString uri = server.createPracticeDatabase(QStringLiteral("practice"), kToday);
    Database admin;
    admin.open(uri);
    const QString lawyerGuid =
        admin.scalar(QStringLiteral("select \"GUID\" from \"lawyers\" order by \"NameLawyer\" limit 1")).toString();
    const struct {
        const char *login, *name;
        people::Role role;
    } demo[] = {{"smirnova", "Смирнова Ольга Петровна", people::Role::Head},
                {"ivanova", "Иванова Мария Сергеевна", people::Role::Lawyer},
                {"buh", "Петрова Анна Викторовна", people::Role::Accountant}};
    for (const auto &d : demo) {
        people::Person p;
        p.login = QString::fromUtf8(d.login);
        p.fullName = QString::fromUtf8(d.name);
        p.role = d.role;
        // Only the Lawyer role is tied to a row of lawyers, here the first by name; the other
        // people get an empty GUID.
        p.lawyerGuid = d.role == people::Role::Lawyer ? lawyerGuid : QString();
        people::add(admin, p, QStringLiteral("demo-pass-1"));
    }
    {
        Registry reg;
        reg.openKey(Registry::kProgramKey, true);
        reg.writeString(registrykeys::kDatabasePath, uri);
    }
    // A deadline on a case of each lawyer, ending in the coming days.
    QStringList cases;
    {
        // distinct on is PostgreSQL's own: it keeps the first row of each lawyer in the sort
        // order, here the one with the lowest GUID, and requires the order by to begin with the
        // same column. The block ends the statement before tasks are written over the same
        // connection.
        Statement st(admin, QStringLiteral("select distinct on (\"Lawyer\") \"GUID\" from \"job_ex\" where "
                                           "\"Lawyer\" is not null order by \"Lawyer\", \"GUID\""));
        while (st.step())
            cases << st.text(0);
    }
    for (int i = 0; i < cases.size(); ++i) {
        deadlines::DeadlinePlan plan;
        plan.caseGuid = cases[i];
        plan.caption = QStringLiteral("Апелляционная жалоба (ГПК ст. 321)");
        // The reckoning is filled in by hand, not computed. With today at 1 December, the event is
        // 11 November; case 0 ends on 2 December with its warning on 29 November, case 1 on 5
        // December with 30 November, case 2 on 8 December with 1 December. From case 3 on, the
        // warning day is still ahead.
        plan.reckoning.event = kToday.addDays(-20);
        plan.reckoning.start = plan.reckoning.event;
        plan.reckoning.lastDay = kToday.addDays(1 + 3 * i);
        plan.warningDay = kToday.addDays(-2 + i);
        deadlines::createDeadlineTasks(admin, plan);
    }

    // A Юрист: their bills, their debt report, their "Сроки".
    TMainFrm *main = startAs(home.path(), QStringLiteral("ivanova"));
    main->setActivePage(Page::Bills);
    save(main, QStringLiteral("lawyer-bills.png"));
    // Uses the connection of the signed-in lawyer, not admin. A null window just leaves this
    // picture out. It is closed before destroyForms, since it was handed the main window and its
    // data module.
    if (reports::ReportWindow *debts =
            reports::openReport(reports::ReportKind::Debts, &forms().DM->Con(), main, forms().DM)) {
        debts->resize(900, 520);
        showAndWait(debts);
        save(debts, QStringLiteral("lawyer-debts.png"));
        debts->close();
    }
    main->setActivePage(Page::Deadlines);
    save(main, QStringLiteral("lawyer-deadlines.png"));
    destroyForms();

    // A Бухгалтер: no reminders of the practice's tasks.
    main = startAs(home.path(), QStringLiteral("buh"));
    main->setActivePage(Page::Deadlines);
    save(main, QStringLiteral("accountant-reminders.png"));
    destroyForms();

    // The Руководитель: every lawyer's deadlines.
    main = startAs(home.path(), QStringLiteral("smirnova"));
    main->setActivePage(Page::Deadlines);
    save(main, QStringLiteral("head-deadlines.png"));
    destroyForms();
    return 0;
}
