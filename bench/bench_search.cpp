// The search box over a large practice: 1,000,000 payments, 100,000 clients
// and contacts, 10,000 cases with their parties. For each query, the time
// from the search starting (the moment the pause after the last keystroke
// ends) to the results listed in the box, against the bare full-text query
// the search is built on (the same MATCH statements stepped, nothing read
// from the tables), alternating, on the same file in the same run. Also the
// size of the index against the searched tables. The bare statements carry
// the same LIMIT (one more than listed) and use the same prefix indexes; the
// search looks a query's longer words up as the index's whole words that
// begin with them (see fulltext::Lookup::wordsBeginning), and so do the bare
// statements. The bare statements with every word a prefix (the search's
// earlier way) are measured beside them.
#include "benchdb.h"
#include "search/core/searcher.h"
#include "search/core/searchindex.h"
#include "search/searchbox.h"
#include "search/searchresultsmodel.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QEventLoop>

namespace {

QString searchDatabase() {
    const QString path = QDir::temp().filePath(QStringLiteral("vendrake-bench-search-1000000.db"));
    if (QFile::exists(path))
        return path;
    const QString part = path + QStringLiteral(".part");
    QFile::remove(part);
    {
        vd::Database db;
        db.create(part);
        db.exec(QStringLiteral("PRAGMA journal_mode = OFF"));
        db.exec(QStringLiteral("BEGIN"));
        vd::seed::createSchema(db);
        vd::seed::fillGenerated(db, 1000000, QDate(2026, 12, 1));
        vd::seed::fillGeneratedPeople(db, 100000, 10000, QDate(2026, 12, 1));
        vd::search::createIndex(db);
        db.exec(QStringLiteral("COMMIT"));
    }
    QFile::rename(part, path);
    return path;
}

double median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

} // namespace

int main(int argc, char **argv) {
    QApplication app(argc, argv);
    const QString path = searchDatabase();

    vd::Database db;
    db.open(path);
    if (!vd::search::hasPrefixIndexes(db)) {
        // A file cached by an earlier run: its index without the prefix
        // indexes, measured, then made anew as the upgrade does.
        const vd::search::IndexSize old = vd::search::indexSize(db);
        std::printf("index without prefix indexes %.1f MB\n", double(old.index) / 1e6);
        vd::search::createIndex(db);
        db.exec(QStringLiteral("VACUUM"));
    }
    const vd::search::IndexSize size = vd::search::indexSize(db);
    std::printf("index %.1f MB vs the searched tables with their indexes %.1f MB, ratio %.2f\n",
                double(size.index) / 1e6, double(size.tables) / 1e6, double(size.index) / double(size.tables));
    vd::search::Searcher bare(db);
    vd::search::Searcher barePrefixes(db);
    barePrefixes.setWholeWords(false);

    vd::SearchBox box;
    box.setPathSource([&path] { return path; });
    box.resize(300, 24);
    box.show();

    // Words as typed, a keystroke at a time for the first ones.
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
    std::vector<double> subject, floor, floorRows, floorPrefixes;
    QString worstQuery;
    double worstMs = 0;
    std::printf("%-28s %10s %10s %8s %12s %8s %14s %8s  hits\n", "query", "box ms", "bare ms", "ratio", "bare+rows ms",
                "ratio", "bare prefix ms", "ratio");
    for (const QString &q : queries) {
        std::vector<double> s, f, fr, fp;
        size_t hits = 0;
        for (int r = 0; r <= rounds; ++r) {
            QElapsedTimer t;
            t.start();
            const std::vector<qint64> ids = bare.bareQuery(q);
            const double bareMs = double(t.nsecsElapsed()) / 1e6;
            benchmark::DoNotOptimize(ids.data());
            t.restart();
            const std::vector<qint64> prefixIds = barePrefixes.bareQuery(q);
            const double barePrefixMs = double(t.nsecsElapsed()) / 1e6;
            benchmark::DoNotOptimize(prefixIds.data());
            if (prefixIds != ids) {
                std::fprintf(stderr, "%s: whole words and prefixes found different records\n", qPrintable(q));
                return 1;
            }
            t.restart();
            const size_t read = bare.bareQueryWithRows(q);
            const double bareRowsMs = double(t.nsecsElapsed()) / 1e6;
            benchmark::DoNotOptimize(read);

            box.setText(q);
            QEventLoop loop;
            QObject::connect(&box, &vd::SearchBox::resultsShown, &loop, &QEventLoop::quit);
            t.restart();
            box.searchNow();
            loop.exec();
            const double boxMs = double(t.nsecsElapsed()) / 1e6;
            hits = box.resultsModel()->results().hits.size();
            if (r == 0)
                continue; // the first round warms the caches
            f.push_back(bareMs);
            fr.push_back(bareRowsMs);
            fp.push_back(barePrefixMs);
            s.push_back(boxMs);
        }
        std::printf("%-28s %10.2f %10.2f %8.2f %12.2f %8.2f %14.2f %8.2f  %zu\n", qPrintable(q), median(s), median(f),
                    median(s) / median(f), median(fr), median(s) / median(fr), median(fp), median(s) / median(fp),
                    hits);
        if (*std::max_element(s.begin(), s.end()) > worstMs) {
            worstMs = *std::max_element(s.begin(), s.end());
            worstQuery = q;
        }
        subject.insert(subject.end(), s.begin(), s.end());
        floor.insert(floor.end(), f.begin(), f.end());
        floorRows.insert(floorRows.end(), fr.begin(), fr.end());
        floorPrefixes.insert(floorPrefixes.end(), fp.begin(), fp.end());
    }
    std::printf("all queries: box median %.2f ms, worst %.2f ms; bare FTS5 median %.2f ms, worst %.2f ms; "
                "ratio of medians %.2f, of worsts %.2f (goal <= 1.5, well under 100 ms)\n",
                median(subject), *std::max_element(subject.begin(), subject.end()), median(floor),
                *std::max_element(floor.begin(), floor.end()), median(subject) / median(floor),
                *std::max_element(subject.begin(), subject.end()) / *std::max_element(floor.begin(), floor.end()));
    std::printf(
        "bare FTS5 with the listed records read (every value touched): median %.2f ms, worst %.2f ms; "
        "box / that: ratio of medians %.2f, of worsts %.2f\n",
        median(floorRows), *std::max_element(floorRows.begin(), floorRows.end()), median(subject) / median(floorRows),
        *std::max_element(subject.begin(), subject.end()) / *std::max_element(floorRows.begin(), floorRows.end()));
    std::printf("bare FTS5 with every word a prefix (the earlier statements): median %.2f ms, worst %.2f ms; "
                "box / that: ratio of medians %.2f, of worsts %.2f\n",
                median(floorPrefixes), *std::max_element(floorPrefixes.begin(), floorPrefixes.end()),
                median(subject) / median(floorPrefixes),
                *std::max_element(subject.begin(), subject.end()) /
                    *std::max_element(floorPrefixes.begin(), floorPrefixes.end()));
    std::printf("slowest query \"%s\": %.2f ms (any round); every query under 100 ms: %s\n", qPrintable(worstQuery),
                worstMs, worstMs < 100 ? "yes" : "no");
    return 0;
}
