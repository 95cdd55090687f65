// The live refresh at scale, on a PostgreSQL server the benchmark starts for
// itself (as the tests do): one workstation (a data module with the payment
// filter over every lawyer, "Все записи", the payments grid with its footer
// sum shown) holds 1,000,000 payments; another inserts one payment, edits one
// and deletes one, each in its own statement. For each: the time from the
// start of the other's commit until this workstation's grid shows the change
// (the refresh is done), and the longest stall of this workstation's event
// loop from the commit until a moment after; with the changed rows read
// alone (the row notices) and, in the same run and alternating with it, with
// every notice reading the table whole (what a database without row notices
// gets, and every workstation got before). The floor: a bare libpq
// connection LISTENing on the same channel, the time until the notice of the
// same commit arrives.
#include "benchdb.h"
#include "benchserver.h"

#include "data/datamodule.h"
#include "data/dataset.h"
#include "data/liverefresh.h"
#include "data/schema.h"
#include "data/seed.h"
#include "payments/core/paymentfilter.h"
#include "support/pgserver.h"
#include "widgets/datagrid.h"

#include <libpq-fe.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QTimer>

#include <poll.h>

#include <map>
#include <memory>

namespace {

constexpr qint64 kRows = 1000000;
constexpr int kRounds = 3;

struct ConnFree {
    void operator()(PGconn *c) const { PQfinish(c); }
};

// What one change cost the workstation that hears of it, in milliseconds.
struct Seen {
    double shown = -1; // until the grid shows it (-1: never within the wait)
    double stall = 0;  // the longest gap between two turns of the event loop
};

// Runs `commit` on the other connection and waits (turning the event loop,
// a 1 ms timer measuring its gaps) until the data module says it refreshed,
// then 300 ms more for any work the refresh left queued.
Seen watch(vd::TDM &dm, const std::function<void()> &commit) {
    Seen seen;
    QElapsedTimer clock;
    QEventLoop loop;
    qint64 last = 0;
    qint64 shownAt = -1;
    QTimer tick;
    tick.setTimerType(Qt::PreciseTimer);
    tick.setInterval(1);
    QObject::connect(&tick, &QTimer::timeout, &loop, [&] {
        const qint64 now = clock.nsecsElapsed();
        seen.stall = std::max(seen.stall, double(now - last) / 1e6);
        last = now;
        if (shownAt >= 0 && now - shownAt > 300000000)
            loop.quit();
        if (now > 20000000000LL)
            loop.quit();
    });
    auto done = QObject::connect(&dm, &vd::TDM::changedElsewhere, &loop, [&] {
        if (shownAt < 0) {
            shownAt = clock.nsecsElapsed();
            seen.shown = double(shownAt) / 1e6;
        }
    });
    clock.start();
    commit();
    // The commit itself (the other workstation's) is not this loop's stall.
    last = clock.nsecsElapsed();
    tick.start();
    loop.exec();
    QObject::disconnect(done);
    return seen;
}

// The floor: a bare listener's wait for the notice of the same commit.
double bareNotice(PGconn *listener, const std::function<void()> &commit) {
    // Notices of the earlier changes are dropped first.
    PQconsumeInput(listener);
    while (PGnotify *n = PQnotifies(listener))
        PQfreemem(n);
    QElapsedTimer clock;
    clock.start();
    commit();
    for (;;) {
        PQconsumeInput(listener);
        while (PGnotify *n = PQnotifies(listener)) {
            PQfreemem(n);
            return double(clock.nsecsElapsed()) / 1e6;
        }
        pollfd p{PQsocket(listener), POLLIN, 0};
        poll(&p, 1, 1000);
    }
}

double median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

} // namespace

int main(int argc, char **argv) {
    qputenv("QT_QPA_PLATFORM",
            qgetenv("QT_QPA_PLATFORM").isEmpty() ? QByteArray("offscreen") : qgetenv("QT_QPA_PLATFORM"));
    QApplication app(argc, argv);
    vdtest::PgServer server;
    if (!server.error().isEmpty()) {
        std::fprintf(stderr, "server: %s\n", qPrintable(server.error()));
        return 1;
    }
    const QString uri = serverLedger(server, QStringLiteral("live"), kRows);

    vd::TDM dm;
    dm.setDatabasePath(uri);
    dm.DataModuleCreate();
    QStringList lawyers;
    for (int r = 0; r < dm.qLawyers->rowCount(); ++r)
        lawyers << dm.qLawyers->valueAt(r, dm.qLawyers->fieldIndexOrThrow(QStringLiteral("NameLawyer"))).toString();
    vd::payments::runFilter(*dm.qMain, lawyers, std::nullopt, std::nullopt);
    vd::ui::DataGrid grid;
    grid.setDataset(dm.qMain);
    grid.setFooterSum(QStringLiteral("SummaPayment"));
    grid.resize(1000, 700);
    grid.show();
    dm.qMain->setCurrentRow(dm.qMain->rowCount() / 2);
    QCoreApplication::processEvents();
    std::printf("qMain: %d payments open, footer %s\n", dm.qMain->rowCount(), qPrintable(grid.footerText()));

    vd::Database other;
    other.open(uri);
    std::unique_ptr<PGconn, ConnFree> bare(PQconnectdb(uri.toUtf8().constData()));
    PQclear(PQexec(bare.get(), "LISTEN vendrake_rows"));

    const int guid = dm.qMain->fieldIndexOrThrow(QStringLiteral("GUID"));
    const QString lawyer = lawyers.value(0);
    int serial = 0;
    // The three changes of one round; each returns the statement to run.
    struct Change {
        const char *name;
        std::function<void()> commit;
    };
    auto changes = [&] {
        ++serial;
        const QString fresh = QStringLiteral("{bench-%1}").arg(serial);
        // A payment read at open (so its row version is the table's own).
        const QString edited = dm.qMain->valueAt(1000 + serial, guid).toString();
        const QString deleted = dm.qMain->valueAt(2000 + serial, guid).toString();
        return std::vector<Change>{
            {"insert",
             [&other, fresh, lawyer] {
                 other.exec(QStringLiteral("INSERT INTO \"main\" (\"GUID\", \"Lawyer\", \"SummaPayment\", "
                                           "\"StatusPayment\") VALUES (?, ?, 1000.5, 'Оплачено')"),
                            {fresh, lawyer});
             }},
            {"edit",
             [&other, edited] {
                 other.exec(QStringLiteral("UPDATE \"main\" SET \"SummaPayment\" = \"SummaPayment\" + 1 "
                                           "WHERE \"GUID\" = ?"),
                            {edited});
             }},
            {"delete",
             [&other, deleted] { other.exec(QStringLiteral("DELETE FROM \"main\" WHERE \"GUID\" = ?"), {deleted}); }},
        };
    };

    // Per change kind: rows-alone, whole-table, floor.
    std::map<std::string, std::vector<Seen>> rows, whole;
    std::map<std::string, std::vector<double>> floor;
    for (int round = 0; round < kRounds; ++round) {
        for (const bool byRows : {true, false}) {
            dm.liveRefresh().setReadChangedRows(byRows);
            for (const Change &c : changes())
                (byRows ? rows : whole)[c.name].push_back(watch(dm, c.commit));
        }
        for (const Change &c : changes())
            floor[c.name].push_back(bareNotice(bare.get(), c.commit));
        // The data module hears the floor's changes too.
        dm.liveRefresh().setReadChangedRows(true);
        QElapsedTimer settle;
        settle.start();
        while (settle.elapsed() < 500)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
    }
    const double serverSum = other.scalar(QStringLiteral("select sum(\"SummaPayment\") from \"main\"")).toDouble();
    std::printf("after the run: %d payments shown, server %lld; footer sum %.2f, server %.2f\n", dm.qMain->rowCount(),
                other.scalar(QStringLiteral("select count(*) from \"main\"")).toLongLong(), grid.footerSum(),
                serverSum);
    for (const char *name : {"insert", "edit", "delete"}) {
        std::vector<double> rs, rst, ws, wst;
        for (const Seen &s : rows[name]) {
            rs.push_back(s.shown);
            rst.push_back(s.stall);
        }
        for (const Seen &s : whole[name]) {
            ws.push_back(s.shown);
            wst.push_back(s.stall);
        }
        std::printf("%-6s shown after: rows read alone %.1f ms (worst %.1f), longest stall %.1f ms (worst %.1f); "
                    "table read whole %.1f ms (worst %.1f), longest stall %.1f ms (worst %.1f); floor (bare "
                    "listener's notice) %.1f ms; rows alone / floor %.1f, rows alone / whole %.3f (medians of %d; "
                    "goal <= 50 ms shown, no stall over 50 ms)\n",
                    name, median(rs), *std::max_element(rs.begin(), rs.end()), median(rst),
                    *std::max_element(rst.begin(), rst.end()), median(ws), *std::max_element(ws.begin(), ws.end()),
                    median(wst), *std::max_element(wst.begin(), wst.end()), median(floor[name]),
                    median(rs) / median(floor[name]), median(rs) / median(ws), kRounds);
    }
    return 0;
}
