/*
 * Connects the deadline windows to the case data and the program's menus. calculateDeadline
 * gathers the current case, its dates, the calendar and the rules for the window, then stores the
 * plan that comes back and rereads the task list. It throws on failure, and the action from
 * makeCalculateAction is what runs it inside a guard.
 */
#include "deadlinecommands.h"

#include "data/datamodule.h"
#include "data/error.h"
#include "deadlines/core/deadlinetasks.h"
#include "deadlines/frmdeadline.h"
#include "deadlines/frmprodcalendar.h"
#include "platform/registrykeys.h"
#include "platform/settings.h"
#include "widgets/dialogs.h"
#include "widgets/feature.h"
#include "widgets/guard.h"

#include <QAction>
#include <QPushButton>
#include <QToolBar>

namespace vd::deadlinecmd {

using namespace deadlines;

namespace {

// The case's dates that may be a rule's event day, by field.
QMap<QString, QDate> caseDates(Dataset &cases) {
    // Reads the two fields that eventDateFields can name. A field that is absent or holds no
    // readable date gets no entry, so each day in the result is valid.
    QMap<QString, QDate> out;
    for (const QString &field : {QStringLiteral("DateAnnouncementEnd"), QStringLiteral("DateAnnouncement")}) {
        const int index = cases.fieldIndex(field);
        if (index < 0)
            continue;
        const QVariant v = cases.value(index);
        // The value may be a date or text; when it doesn't convert directly, its first ten
        // characters are tried as "yyyy-MM-dd".
        QDate day = v.toDate();
        if (!day.isValid())
            day = QDate::fromString(v.toString().left(10), QStringLiteral("yyyy-MM-dd"));
        if (day.isValid())
            out.insert(field, day);
    }
    return out;
}

} // namespace

int warningDays(const Settings &settings) {
    return settings.number(registrykeys::kDeadlineWarningDays);
}

void calculateDeadline(QWidget *owner, TDM &dm, Settings &settings,
                       const std::function<void(const QString &)> &openTask) {
    Dataset &cases = *dm.qJob_ex;
    if (!cases.isActive() || cases.isEmpty())
        throw Error(QStringLiteral("Нет дела, для которого рассчитать срок"));
    const QString caseGuid = cases.value(QStringLiteral("GUID")).toString();
    const QString name = caseName(cases.value(QStringLiteral("NumJobLayer")).toString(),
                                  cases.value(QStringLiteral("PlaintiffName")).toString(),
                                  cases.value(QStringLiteral("RespondentName")).toString());
    Database &db = dm.Con();
    const int lead = warningDays(settings);
    TDeadlineFrm frm(owner);
    frm.setup(ProductionCalendar::forDatabase(db), allRules(db), caseGuid, name, lead);
    frm.setCaseDates(caseDates(cases));
    // Runs while the window is open, so a rule added there is stored at once and stays even if the
    // window is then cancelled. The list is read again to include it.
    frm.setRuleStore([&db](const Rule &rule) {
        addRule(db, rule);
        return allRules(db);
    });
    if (frm.exec() != 1 || !frm.plan())
        return;
    // Stored before the tasks are made, so a changed lead is kept even when the deadline turns out
    // to exist already.
    if (frm.warningDays() != lead)
        settings.store(registrykeys::kDeadlineWarningDays, QString::number(frm.warningDays()));
    // Only a duplicate is handled here, as an answer to the user; any other error goes on to the
    // caller's guard.
    try {
        createDeadlineTasks(db, *frm.plan());
    } catch (const DuplicateDeadlineError &e) {
        if (!openTask) {
            ui::dlg::message(owner, e.message(), QStringLiteral("Срок уже есть"), QMessageBox::Information);
            return;
        }
        if (ui::dlg::message(owner, e.message() + QStringLiteral(".\n\nОткрыть его задачу?"),
                             QStringLiteral("Срок уже есть"), QMessageBox::Question,
                             QMessageBox::Yes | QMessageBox::No) == QMessageBox::Yes)
            openTask(e.existing().taskGuid);
        return;
    }
    Dataset &tasks = *dm.qJobTask;
    // A list that is closed or not in the browse state is left as it is.
    if (tasks.isActive() && tasks.state() == DsState::Browse)
        tasks.refresh();
}

void showProductionCalendar(QWidget *owner, TDM *dm) {
    TProdCalendarFrm frm(owner);
    // Without a connected data module the window still opens, with no database attached.
    frm.attach(dm && dm->isConnected() ? &dm->Con() : nullptr);
    // The production calendar is kept by the Руководитель (as the lawyers
    // are): the others read it.
    const bool mayImport = ui::allows(dm ? dm->person() : nullptr, people::Right::WriteLawyers);
    frm.importButton()->setEnabled(mayImport);
    if (!mayImport)
        frm.importButton()->setToolTip(QStringLiteral("Импортирует календарь Руководитель"));
    frm.reload();
    frm.exec();
}

QAction *makeCalculateAction(QWidget *owner, TDM *dm, Settings *settings) {
    auto *a = new QAction(QStringLiteral("Рассчитать срок…"), owner);
    a->setObjectName(QStringLiteral("CalculateDeadline"));
    a->setStatusTip(QStringLiteral("Рассчитать процессуальный срок и создать задачи по делу"));
    // The pointers are captured as they are and checked only when the action is triggered, so `dm`
    // and `settings`, where given, must outlive the action.
    QObject::connect(a, &QAction::triggered, owner, [owner, dm, settings] {
        guarded(owner, [&] {
            if (!settings)
                throw Error(QStringLiteral("The settings are not available"));
            calculateDeadline(owner, requireDataModule(dm), *settings);
        });
    });
    return a;
}

void addToCaseEditor(QToolBar *toolbar, QWidget *editor, TDM *dm, Settings *settings) {
    if (!toolbar)
        return;
    toolbar->addSeparator();
    // The editor becomes the action's parent, so the action is deleted with it and its messages
    // belong to that window.
    toolbar->addAction(makeCalculateAction(editor, dm, settings));
}

} // namespace vd::deadlinecmd
