// Pictures of the cases' pages and dialogs on demo data, for the
// documentation: cases_screenshots <output folder>. Run on a display (Xvfb).
#include "cases/alltaskspage.h"
#include "cases/casecommands.h"
#include "cases/casespage.h"
#include "cases/core/casecore.h"
#include "cases/frmjob.h"
#include "cases/frmperson.h"
#include "cases/frmtask.h"
#include "cases/taskcommands.h"
#include "data/datamodule.h"
#include "support/testdb.h"
#include "widgets/datagrid.h"
#include "widgets/modaldialog.h"

#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QTabWidget>
#include <QTableView>

using namespace vd;

namespace {

// Opens the pages and dialogs of the cases one after another over a temporary demo database and
// grabs each into g_out. All of them are attached to one TDM, so the current row of qJob_ex,
// chosen early in main, decides which case they show. Pages are simply shown and hidden, while
// dialogs are pictured from handlers queued before the command that opens them. main must set
// g_out before the first save.
QString g_out;

void save(QWidget *w, const QString &name) {
    // Activation and repainting arrive as events, so several rounds are run before the grab; one
    // round may itself post more events.
    w->activateWindow();
    for (int i = 0; i < 5; ++i)
        QApplication::processEvents();
    const QString path = QDir(g_out).filePath(QStringLiteral("cases-%1.png").arg(name));
    if (!w->grab().save(path))
        qFatal("cannot write %s", qPrintable(path));
}

} // namespace

int main(int argc, char **argv) {
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Vendrake"));
    QApplication::setFont(QFont(QStringLiteral("Tahoma"), 8));
    // With no argument the pictures go to the current folder.
    g_out = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QDir::currentPath();
    QDir().mkpath(g_out);

    vdtest::TempDb db(vdtest::TempDb::Demo);
    TDM dm;
    dm.setDatabasePath(db.path());
    dm.DataModuleCreate();

    // The case with the most parties, for the pictures.
    int best = 0, bestRow = 0;
    for (int i = 0; i < dm.qJob_ex->rowCount(); ++i) {
        dm.qJob_ex->setCurrentRow(i);
        // Moving the row of qJob_ex makes qPerson and qJobTask follow, so their counts belong to
        // case i. Parties and tasks are added together, and a tie keeps the earlier row: totals of
        // 3, 5 and 5 choose row 1.
        if (dm.qPerson->rowCount() + dm.qJobTask->rowCount() > best) {
            best = dm.qPerson->rowCount() + dm.qJobTask->rowCount();
            bestRow = i;
        }
    }
    // The loop leaves the last case current, so the chosen one has to be set again.
    dm.qJob_ex->setCurrentRow(bestRow);

    CasesPage cases;
    cases.attach(&dm);
    cases.resize(920, 460);
    cases.show();
    save(&cases, QStringLiteral("page"));
    cases.hide();

    AllTasksPage all;
    all.attach(&dm);
    all.resize(920, 460);
    all.show();
    save(&all, QStringLiteral("alltasks"));
    all.hide();

    TPersonFrm person;
    person.attach(&dm);
    TJobFrm job;
    job.attach(&dm);
    job.setPersonEditor(&person);
    ui::testing::queue<TJobFrm>([&](TJobFrm &f) {
        f.pages()->setCurrentIndex(0);
        save(&f, QStringLiteral("editor-main"));
        f.pages()->setCurrentIndex(1);
        save(&f, QStringLiteral("editor-extra"));
        f.pages()->setCurrentIndex(0);
        // Queued from inside the editor's handler, because the party dialog opens on top of the
        // editor when the action below is triggered.
        ui::testing::queue<TPersonFrm>([&](TPersonFrm &pf) {
            pf.clientEditor()->setCurrentIndex(2);
            save(&pf, QStringLiteral("party"));
        });
        f.action(QStringLiteral("dxBarButton2"))->trigger();
    });
    // Opens the editor on the current case, which runs the handler queued above.
    CaseCommands(&dm, &job).editCase();

    TTaskFrm task;
    ui::testing::queue<TTaskFrm>([&](TTaskFrm &d) { save(&d, QStringLiteral("task")); });
    TaskCommands(&dm, &task, nullptr).editCaseTask();
    return 0;
}
