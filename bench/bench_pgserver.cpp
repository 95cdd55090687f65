// The datasets on a PostgreSQL server the benchmark starts for itself (as
// the tests do), over a ledger of a million payments:
// - opening qMain against its floor: a bare libpq loop over the same query
//   through a cursor, in the same batches, touching every value with
//   PQgetvalue/PQgetlength and copying nothing, the rows in the binary
//   format the dataset fetches (and, for comparison, as text);
// - the dataset's memory per row against the bytes of the values;
// - the payment filter against the same floor for its query, and against
//   psql running that query to /dev/null;
// - the time from a commit on one workstation to the refreshed grid on
//   another (a data module with the payments grid attached), median and
//   worst over 100 changes.
#include "benchdb.h"
#include "benchserver.h"

#include "data/datamodule.h"
#include "data/dataset.h"
#include "data/liverefresh.h"
#include "data/pgengine.h"
#include "data/seed.h"
#include "data/sqltext.h"
#include "payments/core/paymentfilter.h"
#include "support/pgserver.h"
#include "widgets/datagrid.h"

#include <benchmark/benchmark.h>
#include <libpq-fe.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QProcess>
#include <QTimer>

#include <memory>

#include <unistd.h>

namespace {

constexpr qint64 kRows = 1000000;
constexpr int kChanges = 100;

struct ConnFree {
    void operator()(PGconn *c) const { PQfinish(c); }
};
struct ResultFree {
    void operator()(PGresult *r) const { PQclear(r); }
};
using Conn = std::unique_ptr<PGconn, ConnFree>;
using Result = std::unique_ptr<PGresult, ResultFree>;

Result exec(PGconn *c, const QByteArray &sql, const std::vector<QByteArray> &params = {}, int resultFormat = 0) {
    std::vector<const char *> values;
    for (const QByteArray &p : params)
        values.push_back(p.constData());
    Result r(
        PQexecParams(c, sql.constData(), int(values.size()), nullptr, values.data(), nullptr, nullptr, resultFormat));
    const ExecStatusType s = PQresultStatus(r.get());
    if (s != PGRES_COMMAND_OK && s != PGRES_TUPLES_OK) {
        std::fprintf(stderr, "%s\n", PQresultErrorMessage(r.get()));
        std::exit(1);
    }
    return r;
}

// The floor: the query through a cursor in the dataset's batches, every
// value touched, nothing copied; the rows in the text or the binary format
// (the dataset's). Returns the rows.
size_t bareCursor(PGconn *c, const QByteArray &sql, const std::vector<QByteArray> &params, bool binary) {
    exec(c, "BEGIN");
    exec(c, "DECLARE bare NO SCROLL CURSOR FOR " + sql, params);
    const QByteArray fetch = "FETCH FORWARD " + QByteArray::number(vd::kServerFetchRows) + " FROM bare";
    size_t rows = 0;
    uint64_t sink = 0;
    for (;;) {
        Result r = exec(c, fetch, {}, binary ? 1 : 0);
        const int n = PQntuples(r.get());
        const int cols = PQnfields(r.get());
        for (int i = 0; i < n; ++i)
            for (int k = 0; k < cols; ++k)
                sink += uint64_t(PQgetlength(r.get(), i, k)) + uint8_t(PQgetvalue(r.get(), i, k)[0]);
        rows += size_t(n);
        if (n < vd::kServerFetchRows)
            break;
    }
    exec(c, "CLOSE bare");
    exec(c, "COMMIT");
    benchmark::DoNotOptimize(sink);
    return rows;
}

// CPU time of a server backend process so far, in seconds (utime + stime
// from /proc; the benchmark and the server run on the same machine).
double backendCpu(int pid) {
    QFile f(QStringLiteral("/proc/%1/stat").arg(pid));
    if (pid <= 0 || !f.open(QIODevice::ReadOnly))
        return 0;
    const QByteArray stat = f.readAll();
    // Fields after the command name in parentheses: state is field 3,
    // utime field 14, stime field 15.
    const QList<QByteArray> rest = stat.mid(stat.lastIndexOf(')') + 2).split(' ');
    if (rest.size() < 13)
        return 0;
    return double(rest[11].toLongLong() + rest[12].toLongLong()) / double(sysconf(_SC_CLK_TCK));
}

int backendPid(vd::Database &con) {
    return con.scalar(QStringLiteral("select pg_backend_pid()")).toInt();
}

// A run's client CPU and wall time, and the CPU its server backend spent.
struct ServerTiming {
    Timing client;
    double server = 0;
};
ServerTiming timeWithServer(const std::function<void()> &f, int pid) {
    const double s0 = backendCpu(pid);
    const Timing t = timeOnce(f);
    return {t, backendCpu(pid) - s0};
}

// The subject against both floors (rows fetched as text, and in the binary
// format the dataset fetches), the three runs alternating; medians. The
// floors run on the connection of backend `floorPid`, the subject on that
// of `subjectPid`; `untimed` runs after each subject run outside the timing.
struct ThreeWay {
    SideBySide binary;                                         // the subject against the binary floor
    Timing text;                                               // the text floor
    double serverFloor = 0, serverSubject = 0, serverText = 0; // backends' CPU
};
ThreeWay threeWay(int rounds, const std::function<void()> &textFloor, const std::function<void()> &binaryFloor,
                  const std::function<void()> &subject, int floorPid, int subjectPid,
                  const std::function<void()> &untimed = {}) {
    textFloor();
    binaryFloor();
    subject();
    if (untimed)
        untimed();
    std::vector<ServerTiming> t, b, s;
    for (int i = 0; i < rounds; ++i) {
        t.push_back(timeWithServer(textFloor, floorPid));
        b.push_back(timeWithServer(binaryFloor, floorPid));
        s.push_back(timeWithServer(subject, subjectPid));
        if (untimed)
            untimed();
    }
    auto median = [](std::vector<ServerTiming> v) {
        Timing m;
        const size_t mid = v.size() / 2;
        std::nth_element(v.begin(), v.begin() + mid, v.end(),
                         [](auto &x, auto &y) { return x.client.cpu < y.client.cpu; });
        m.cpu = v[mid].client.cpu;
        std::nth_element(v.begin(), v.begin() + mid, v.end(),
                         [](auto &x, auto &y) { return x.client.wall < y.client.wall; });
        m.wall = v[mid].client.wall;
        return m;
    };
    auto serverMedian = [](std::vector<ServerTiming> v) {
        const size_t mid = v.size() / 2;
        std::nth_element(v.begin(), v.begin() + mid, v.end(), [](auto &x, auto &y) { return x.server < y.server; });
        return v[mid].server;
    };
    return {{median(b), median(s)}, median(t), serverMedian(b), serverMedian(s), serverMedian(t)};
}

void printThreeWay(const char *subject, const ThreeWay &r) {
    printSideBySide(subject, "binary floor (same query, libpq cursor, same batches, binary rows, every value touched)",
                    r.binary, 1.5);
    std::printf("    text floor (the same rows as text): %.3f s CPU (%.3f s wall); subject / text floor %.2f CPU, "
                "%.2f wall\n",
                r.text.cpu, r.text.wall, r.binary.subject.cpu / r.text.cpu, r.binary.subject.wall / r.text.wall);
    const double subjectAll = r.binary.subject.cpu + r.serverSubject;
    const double floorAll = r.binary.floor.cpu + r.serverFloor;
    std::printf(
        "    with the server backend's CPU: subject %.3f s (server %.3f s), binary floor %.3f s (server %.3f s), "
        "ratio %.2f; text floor %.3f s (server %.3f s)\n",
        subjectAll, r.serverSubject, floorAll, r.serverFloor, subjectAll / floorAll, r.text.cpu + r.serverText,
        r.serverText);
}

QStringList allLawyers(vd::Database &con) {
    QStringList names;
    vd::Statement st(con, QStringLiteral("select \"NameLawyer\" from \"lawyers\""));
    while (st.step())
        names << st.text(0);
    return names;
}

QByteArray paramText(const QVariant &v) {
    return v.typeId() == QMetaType::QDate ? v.toDate().toString(QStringLiteral("yyyy-MM-dd")).toUtf8()
                                          : v.toString().toUtf8();
}

// The dataset asks for the row version as an extra first column.
QString withVersion(const QString &sql) {
    return QStringLiteral("select \"main\".xmin AS v, ") + sql.trimmed().mid(7);
}

void reportOpen(vd::Database &con, PGconn *bare) {
    vd::Dataset qMain(QStringLiteral("qMain"), &con);
    qMain.setSql(QStringLiteral("select * from \"main\""));
    qMain.setUpdateTable(QStringLiteral("main"));
    const QByteArray sql = withVersion(qMain.sql()).toUtf8();
    const ThreeWay run = threeWay(
        5, [&] { bareCursor(bare, sql, {}, false); }, [&] { bareCursor(bare, sql, {}, true); }, [&] { qMain.open(); },
        PQbackendPID(bare), backendPid(con), [&] { qMain.close(); });
    printThreeWay("open qMain (1,000,000 payments, server)", run);
    qMain.open();

    // Memory: the bytes of the values as the dataset keeps them (text as
    // UTF-8, a float 8 bytes, a date 4 bytes, NULL nothing).
    const double valueBytes =
        con.scalar(
               QStringLiteral("select sum(octet_length(\"GUID\") + coalesce(octet_length(\"Notes\"), 0) + "
                              "coalesce(octet_length(\"ClientPayment\"), 0) + "
                              "coalesce(octet_length(\"SubjectPayment\"), 0) + "
                              "coalesce(octet_length(\"Lawyer\"), 0) + coalesce(octet_length(\"TypePayment\"), 0) + "
                              "coalesce(octet_length(\"StatusPayment\"), 0) + "
                              "(\"DatePayment\" IS NOT NULL)::int * 4 + (\"SummaPayment\" IS NOT NULL)::int * 8) "
                              "from \"main\""))
            .toDouble();
    const double rows = qMain.rowCount();
    const double held = double(qMain.memoryUsage());
    std::printf("qMain memory (server): %.1f bytes/row held, %.1f bytes/row of values, ratio %.2f (goal <= 2.0)\n",
                held / rows, valueBytes / rows, held / valueBytes);
}

void reportFilter(vd::Database &con, PGconn *bare, const QString &uri) {
    const QStringList lawyers = allLawyers(con);
    vd::Dataset qMain(QStringLiteral("qMain"), &con);
    qMain.setSql(QStringLiteral("select * from \"main\""));
    qMain.setUpdateTable(QStringLiteral("main"));
    const vd::payments::FilterQuery q =
        vd::payments::buildFilterQuery(lawyers, std::nullopt, QString(), vd::Dialect::PostgreSQL);
    const vd::NumberedSql numbered = vd::numberParameters(q.sql);
    std::vector<QByteArray> params;
    for (const QString &name : numbered.names)
        params.push_back(paramText(q.params.value(name)));
    const QByteArray sql = withVersion(numbered.sql).toUtf8();
    const ThreeWay run = threeWay(
        5, [&] { bareCursor(bare, sql, params, false); }, [&] { bareCursor(bare, sql, params, true); },
        [&] { vd::payments::runFilter(qMain, lawyers, std::nullopt, QString()); }, PQbackendPID(bare), backendPid(con));
    printThreeWay("filter run (server)", run);

    // psql runs the filter's own text (values written in) to /dev/null.
    QString literal = numbered.sql;
    for (int i = int(params.size()); i >= 1; --i)
        literal.replace(QStringLiteral("$%1").arg(i),
                        QLatin1Char('\'') +
                            QString::fromUtf8(params[size_t(i - 1)]).replace(QLatin1Char('\''), QStringLiteral("''")) +
                            QLatin1Char('\''));
    auto psql = [&] {
        QProcess p;
        p.start(QStringLiteral("psql"),
                {QStringLiteral("-X"), QStringLiteral("-q"), QStringLiteral("-o"), QStringLiteral("/dev/null"),
                 QStringLiteral("-d"), uri, QStringLiteral("-c"), literal});
        p.waitForFinished(-1);
        if (p.exitCode() != 0)
            std::fprintf(stderr, "psql: %s\n", p.readAllStandardError().constData());
    };
    const SideBySide vsPsql =
        sideBySide(5, psql, [&] { vd::payments::runFilter(qMain, lawyers, std::nullopt, QString()); });
    std::printf("filter run (server): %.3f s wall; psql -c (same query, to /dev/null, process included): %.3f s "
                "wall; ratio %.2f (goal <= 1.0)\n",
                vsPsql.subject.wall, vsPsql.floor.wall, vsPsql.wallRatio());
}

// The plans the server picks for the ledger's queries, and what the ledger
// takes on disk: the figures the scale notes stand on.
void reportPlans(vd::Database &con) {
    const QStringList lawyers = allLawyers(con);
    struct Case {
        const char *name;
        vd::payments::FilterQuery q;
    };
    const Case cases[] = {
        {"every lawyer, all records",
         vd::payments::buildFilterQuery(lawyers, std::nullopt, QString(), vd::Dialect::PostgreSQL)},
        {"two lawyers, one month",
         vd::payments::buildFilterQuery(lawyers.mid(0, 2),
                                        vd::payments::DateRange{QDate(2024, 3, 1), QDate(2024, 3, 31)}, QString(),
                                        vd::Dialect::PostgreSQL)},
        {"one lawyer, all records",
         vd::payments::buildFilterQuery(lawyers.mid(0, 1), std::nullopt, QString(), vd::Dialect::PostgreSQL)},
    };
    for (const Case &c : cases) {
        vd::Statement st(con, QStringLiteral("EXPLAIN (ANALYZE, COSTS OFF, TIMING OFF, SUMMARY ON) ") + c.q.sql);
        for (auto it = c.q.params.cbegin(); it != c.q.params.cend(); ++it)
            st.bindNamed(it.key(), it.value());
        std::printf("plan, %s:\n", c.name);
        while (st.step())
            std::printf("    %s\n", qPrintable(st.text(0)));
    }
    vd::Statement sizes(con, QStringLiteral("select relname, pg_size_pretty(pg_total_relation_size(c.oid)) "
                                            "from pg_class c where relname in ('main', 'main_pkey', "
                                            "'main_lawyer_date')"));
    while (sizes.step())
        std::printf("size of %s: %s\n", qPrintable(sizes.text(0)), qPrintable(sizes.text(1)));
}

// Commit on one connection, the payments grid of another data module
// refreshed: median and worst over kChanges changes of one payment.
void reportLatency(const QString &uri, const char *what) {
    vd::TDM dm;
    dm.setDatabasePath(uri);
    dm.DataModuleCreate();
    vd::ui::DataGrid grid;
    grid.setDataset(dm.qMain);
    grid.setFooterSum(QStringLiteral("SummaPayment"));
    dm.qMain->first();
    vd::Database other;
    other.open(uri);
    const QString guid = dm.qMain->value(QStringLiteral("GUID")).toString();
    std::vector<double> ms;
    for (int i = 0; i < kChanges; ++i) {
        QEventLoop loop;
        QObject::connect(&dm, &vd::TDM::changedElsewhere, &loop, &QEventLoop::quit);
        QTimer::singleShot(10000, &loop, &QEventLoop::quit);
        QElapsedTimer t;
        t.start();
        other.exec(QStringLiteral("UPDATE \"main\" SET \"SummaPayment\" = ? WHERE \"GUID\" = ?"), {i + 0.5, guid});
        loop.exec();
        ms.push_back(double(t.nsecsElapsed()) / 1e6);
        benchmark::DoNotOptimize(grid.footerSum());
    }
    std::sort(ms.begin(), ms.end());
    std::printf("commit elsewhere -> refreshed payments grid (%s, %d changes): median %.0f ms, worst %.0f ms "
                "(a notice that names no rows would first wait %d ms for the rest of its burst)\n",
                what, kChanges, ms[ms.size() / 2], ms.back(), dm.liveRefresh().delay());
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
    const QString small = serverLedger(server, QStringLiteral("small"), 10000);
    reportLatency(small, "10,000 payments");
    const QString big = serverLedger(server, QStringLiteral("big"), kRows);
    vd::Database con;
    con.open(big);
    Conn bare(PQconnectdb(big.toUtf8().constData()));
    if (PQstatus(bare.get()) != CONNECTION_OK) {
        std::fprintf(stderr, "%s\n", PQerrorMessage(bare.get()));
        return 1;
    }
    PQsetClientEncoding(bare.get(), "UTF8");
    exec(bare.get(), "SET DateStyle = 'ISO, YMD'");
    reportPlans(con);
    reportOpen(con, bare.get());
    reportFilter(con, bare.get(), big);
    if (argc > 1 && QByteArray(argv[1]) == "--latency-big")
        reportLatency(big, "1,000,000 payments");
    return 0;
}
