// The search box on a server database the benchmark starts for itself (as
// the tests do), over the practice of bench_search: 1,000,000 payments,
// 100,000 clients and contacts, 10,000 cases with their parties. For each
// query, the time from the search starting (the pause after the last
// keystroke ended) to the results listed in the box, against the bare index
// lookup the search is built on (the same statement over the index, per kind
// the same tsquery and LIMIT, run through libpq on a connection of its own,
// returning the GUIDs only, nothing read from the tables), alternating in the same run. Also the index's size
// against the searched tables'.
#include "benchdb.h"

#include "data/seed.h"
#include "data/sqltext.h"
#include "search/core/searchindex.h"
#include "search/core/searchkinds.h"
#include "search/core/textfold.h"
#include "search/searchbox.h"
#include "search/searchresultsmodel.h"
#include "support/pgserver.h"

#include <libpq-fe.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QEventLoop>

#include <memory>

namespace {

struct ConnFree {
    void operator()(PGconn *c) const { PQfinish(c); }
};
using Conn = std::unique_ptr<PGconn, ConnFree>;

double median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

// The bare lookup: one statement, per kind the kinds and GUIDs of at most
// 26 records.
size_t bareQuery(PGconn *c, const QString &query) {
    const QByteArray tsquery = vd::search::tsQueryExpression(vd::search::parseQuery(query)).toUtf8();
    if (tsquery.isEmpty())
        return 0;
    static const QByteArray sql = vd::numberParameters(vd::search::bareServerSql()).sql.toUtf8();
    const char *values[] = {tsquery.constData(), "26"};
    PGresult *r = PQexecParams(c, sql.constData(), 2, nullptr, values, nullptr, nullptr, 0);
    if (PQresultStatus(r) != PGRES_TUPLES_OK)
        std::fprintf(stderr, "%s\n", PQerrorMessage(c));
    for (int i = 0; i < PQntuples(r); ++i)
        benchmark::DoNotOptimize(PQgetvalue(r, i, 1));
    const size_t rows = size_t(PQntuples(r));
    PQclear(r);
    return rows;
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
    const QString uri = server.createDatabase(QStringLiteral("search"));
    {
        vd::Database db;
        db.open(uri);
        QElapsedTimer t;
        t.start();
        db.exec(QStringLiteral("BEGIN"));
        vd::seed::createSchema(db);
        vd::seed::fillGenerated(db, 1000000, QDate(2026, 12, 1));
        vd::seed::fillGeneratedPeople(db, 100000, 10000, QDate(2026, 12, 1));
        db.exec(QStringLiteral("COMMIT"));
        const double fill = double(t.restart()) / 1e3;
        vd::search::createIndex(db);
        std::printf("filled in %.1f s, index made in %.1f s\n", fill, double(t.elapsed()) / 1e3);
        db.exec(QStringLiteral("VACUUM ANALYZE"));
        const qint64 index =
            db.scalar(QStringLiteral("SELECT sum(pg_total_relation_size(inhrelid))::bigint FROM pg_inherits "
                                     "WHERE inhparent = 'search_index'::regclass"))
                .toLongLong();
        qint64 tables = 0;
        for (const char *table : {"main", "clients", "lawyers", "job_ex", "cliens_ref_jobs", "task"})
            tables += db.scalar(QStringLiteral("SELECT pg_total_relation_size(?::regclass)"),
                                {vd::quoteIdentifier(QString::fromLatin1(table))})
                          .toLongLong();
        std::printf("index %.1f MB vs the searched tables with their indexes %.1f MB, ratio %.2f\n",
                    double(index) / 1e6, double(tables) / 1e6, double(index) / double(tables));
    }
    Conn bare(PQconnectdb(uri.toUtf8().constData()));
    if (PQstatus(bare.get()) != CONNECTION_OK) {
        std::fprintf(stderr, "%s\n", PQerrorMessage(bare.get()));
        return 1;
    }
    PQsetClientEncoding(bare.get(), "UTF8");

    // How the server answers a frequent two-letter beginning and two words
    // (the plans of the payments' part).
    for (const char *q : {"ку", "ромашка консульт"}) {
        const QByteArray sql = "EXPLAIN (ANALYZE, COSTS OFF, TIMING OFF) " +
                               vd::numberParameters(vd::search::bareServerSql()).sql.toUtf8();
        const QByteArray tsquery = vd::search::tsQueryExpression(vd::search::parseQuery(QString::fromUtf8(q))).toUtf8();
        const char *values[] = {tsquery.constData(), "26"};
        PGresult *r = PQexecParams(bare.get(), sql.constData(), 2, nullptr, values, nullptr, nullptr, 0);
        std::printf("plan for \"%s\":\n", q);
        for (int i = 0; i < PQntuples(r); ++i)
            std::printf("  %s\n", PQgetvalue(r, i, 0));
        PQclear(r);
    }

    vd::SearchBox box;
    box.setPathSource([&uri] { return uri; });
    box.resize(300, 24);
    box.show();

    const QStringList queries = {
        QStringLiteral("к"),
        QStringLiteral("ку"),
        QStringLiteral("куз"),
        QStringLiteral("кузн"),
        QStringLiteral("кузнецов"),
        QStringLiteral("кузнецов а"),
        QStringLiteral("кузнецов анд"),
        QStringLiteral("Иванов Сергей Петрович"),
        QStringLiteral("А40-10233"),
        QStringLiteral("ООО Вектор"),
        QStringLiteral("консультация"),
        QStringLiteral("Клиент № 4711"),
        QStringLiteral("Счёт № 999990"),
        QStringLiteral("16.10.2025"),
        QStringLiteral("ромашка консульт"),
        QStringLiteral("\"NEAR(x* -y)"),
    };
    const int rounds = 7;
    std::vector<double> subject, floor;
    std::printf("%-28s %10s %10s %8s  hits\n", "query", "box ms", "bare ms", "ratio");
    for (const QString &q : queries) {
        std::vector<double> s, f;
        size_t hits = 0;
        for (int r = 0; r <= rounds; ++r) {
            QElapsedTimer t;
            t.start();
            benchmark::DoNotOptimize(bareQuery(bare.get(), q));
            const double bareMs = double(t.nsecsElapsed()) / 1e6;

            box.setText(q);
            QEventLoop loop;
            QObject::connect(&box, &vd::SearchBox::resultsShown, &loop, &QEventLoop::quit);
            t.restart();
            box.searchNow();
            loop.exec();
            const double boxMs = double(t.nsecsElapsed()) / 1e6;
            hits = box.resultsModel()->results().hits.size();
            if (r == 0)
                continue; // the first round warms the caches and the connection
            f.push_back(bareMs);
            s.push_back(boxMs);
        }
        std::printf("%-28s %10.2f %10.2f %8.2f  %zu\n", qPrintable(q), median(s), median(f), median(s) / median(f),
                    hits);
        subject.insert(subject.end(), s.begin(), s.end());
        floor.insert(floor.end(), f.begin(), f.end());
    }
    std::printf("all queries: box median %.2f ms, worst %.2f ms; bare index queries median %.2f ms, worst %.2f ms; "
                "ratio of medians %.2f, of worsts %.2f (goal <= 1.5, well under 100 ms)\n",
                median(subject), *std::max_element(subject.begin(), subject.end()), median(floor),
                *std::max_element(floor.begin(), floor.end()), median(subject) / median(floor),
                *std::max_element(subject.begin(), subject.end()) / *std::max_element(floor.begin(), floor.end()));
    return 0;
}
