/*
 * Builds the menu items of the reports and opens their windows. A triggered item asks for the
 * database and the data module at that moment and hands them to openReport(), which brings up the
 * window already open for that kind or makes a new one, runs it and ties it to data changes.
 */
#include "reportsmenu.h"

#include "data/datamodule.h"
#include "data/error.h"
#include "platform/folders.h"
#include "platform/listfile.h"
#include "reportwindow.h"
#include "widgets/guard.h"
#include "widgets/moneygate.h"

#include <QMenu>
#include <QMenuBar>

namespace vd::reports {
namespace {

// The statuses of the list file beside the executable; a missing or
// unreadable file only leaves the ones the data holds.
QStringList listedStatuses() {
    try {
        return platform::loadListFile(platform::settingsFolder() + QStringLiteral("statuspayment.cfg"));
    } catch (const Error &) {
        return {};
    }
}

} // namespace

// The gate comes before the search for an open window, so bringing one up again has to pass it as
// well; a refusal gives null.
ReportWindow *openReport(ReportKind kind, Database *db, QWidget *owner, TDM *dm) {
    Database &con = required(db, "Нет соединения с базой данных");
    // Every report shows sums of payments or bills.
    if (!ui::passMoneyGate())
        return nullptr;
    // An owner has one window per kind; the one found runs again with the filter its user left in
    // it.
    for (ReportWindow *w : owner->findChildren<ReportWindow *>(QString(), Qt::FindDirectChildrenOnly)) {
        if (w->kind() == kind) {
            w->refresh();
            w->show();
            w->raise();
            w->activateWindow();
            return w;
        }
    }
    const QStringList statuses =
        kind == ReportKind::Debts ? billPaymentStatuses(con, listedStatuses()) : paymentStatuses(con, listedStatuses());
    auto *w = new ReportWindow(kind, &con, statuses, owner);
    // A closed window deletes itself and leaves the owner's children, so the search above no
    // longer finds it and the next opening builds a new one.
    w->setAttribute(Qt::WA_DeleteOnClose);
    if (dm) {
        w->followChanges({dm->qMain, dm->qBill});
        // The window is the connection's context: the connection ends with it, and the lambda
        // cannot reach a deleted window.
        QObject::connect(dm, &TDM::changedElsewhere, w, [w, dm](const QStringList &datasets) {
            if (datasets.contains(dm->qMain->name()) || datasets.contains(dm->qBill->name()))
                w->dataChanged();
        });
    }
    // Run before show(), so the window already has its fitted size when it appears.
    w->refresh();
    w->show();
    return w;
}

QMenu *addReportsMenu(QMenuBar *bar, QWidget *owner, std::function<Database *()> database,
                      std::function<TDM *()> dataModule) {
    QMenu *menu = bar->addMenu(QStringLiteral("Отчёты"));
    menu->setObjectName(QStringLiteral("ReportsMenu"));
    menu->menuAction()->setObjectName(QStringLiteral("ReportsMenuItem"));
    fillReportsMenu(menu, owner, std::move(database), std::move(dataModule));
    return menu;
}

void fillReportsMenu(QMenu *menu, QWidget *owner, std::function<Database *()> database,
                     std::function<TDM *()> dataModule) {
    static const struct {
        ReportKind kind;
        const char *name;
    } items[] = {{ReportKind::LawyerRevenue, "reportLawyersAction"},
                 {ReportKind::ClientRevenue, "reportClientsAction"},
                 {ReportKind::Debts, "reportDebtsAction"}};
    for (const auto &item : items) {
        QAction *a = menu->addAction(reportTitle(item.kind));
        a->setObjectName(QString::fromLatin1(item.name));
        a->setStatusTip(reportTitle(item.kind));
        const ReportKind kind = item.kind;
        // Both functions are copied into the lambda, as the parameters are gone by the time the
        // item is triggered.
        QObject::connect(a, &QAction::triggered, owner, [owner, database, dataModule, kind] {
            guarded(owner, [&] { openReport(kind, database(), owner, dataModule ? dataModule() : nullptr); });
        });
    }
}

} // namespace vd::reports
