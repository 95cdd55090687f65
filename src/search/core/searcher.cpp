#include "searcher.h"

#include "data/error.h"
#include "data/sqlite.h"
#include "data/sqliteengine.h"
#include "data/sqltext.h"
#include "searchindex.h"
#include "serverindex.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QLocale>

#include <sqlite3.h>

namespace vd::search {

namespace {

QString columnText(sqlite3_stmt *st, int i) {
    const auto *p = reinterpret_cast<const char *>(sqlite3_column_text(st, i));
    return p ? QString::fromUtf8(p, sqlite3_column_bytes(st, i)) : QString();
}

bool isStoredDate(const QString &s) {
    return s.size() >= 10 && s.at(4) == QLatin1Char('-') && s.at(7) == QLatin1Char('-');
}

// A stored date as shown: "dd.mm.yyyy".
QString displayed(const QString &s) {
    return s.mid(8, 2) + QLatin1Char('.') + s.mid(5, 2) + QLatin1Char('.') + s.left(4);
}

QString selectList(const SearchKind &k) {
    QStringList cols{QStringLiteral("t.rowid"), k.openKey.arg(QStringLiteral("t."))};
    for (const SearchField &f : k.fields)
        cols << f.sql.arg(QStringLiteral("t."));
    for (const TitleColumn &c : k.titleColumns)
        cols << c.sql.arg(QStringLiteral("t."));
    return cols.join(QStringLiteral(", "));
}

// The values a kind's row is read with: its open key, fields and title
// columns.
int valueCount(const SearchKind &k) {
    return 1 + int(k.fields.size()) + int(k.titleColumns.size());
}

// A title column's value as shown: a date dd.mm.yyyy, money with two
// decimals and the thousands apart.
QString titleText(const TitleColumn &c, const QString &value) {
    if (value.isEmpty())
        return value;
    if (c.kind == TitleColumn::Date)
        return isStoredDate(value) ? displayed(value) : value;
    if (c.kind == TitleColumn::Case)
        return QStringLiteral("дело ") + value;
    bool ok = false;
    const double v = value.toDouble(&ok);
    return ok ? QLocale(QLocale::Russian, QLocale::Russia).toString(v, 'f', 2) : value;
}

} // namespace

Searcher::Searcher(Database &db) : m_db(db), m_indexed(hasIndex(db)), m_kinds(presentKinds(db)) {}

Searcher::~Searcher() = default;

SqliteStatement &Searcher::rowStatement(const SearchKind &k) {
    auto it = m_rows.find(k.id);
    if (it == m_rows.end()) {
        const QString sql = m_indexed ? QStringLiteral("SELECT %1 FROM \"%2\" AS t WHERE t.rowid = ?")
                                      : QStringLiteral("SELECT %1 FROM \"%2\" AS t ORDER BY t.rowid DESC");
        it = m_rows.emplace(k.id, SqliteStatement(m_db.handle(), sql.arg(selectList(k), k.table))).first;
    }
    return it->second;
}

bool Searcher::readHit(const SearchKind &k, const QStringList &values, const std::vector<Term> &terms, bool requireAll,
                       Hit &hit) {
    hit.kind = k.id;
    std::vector<bool> found(terms.size(), false);
    hit.where.clear();
    QStringList titleParts;
    for (size_t f = 0; f < k.fields.size(); ++f) {
        const SearchField &field = k.fields[f];
        QString value = values.at(qsizetype(f) + 1);
        if (field.date && isStoredDate(value))
            value = displayed(value) + QLatin1Char(' ') + value;
        if (value.isEmpty())
            continue;
        QStringList w = words(value);
        if (field.caseNumber)
            for (QString &x : w)
                x = foldLookalikes(x);
        bool any = false;
        for (size_t t = 0; t < terms.size(); ++t) {
            Term term = terms[t];
            if (field.caseNumber)
                for (QString &x : term)
                    x = foldLookalikes(x);
            if (termMatches(term, w)) {
                found[t] = true;
                any = true;
            }
        }
        if (any)
            hit.where << field.caption;
    }
    if (hit.where.isEmpty())
        return false;
    if (requireAll) {
        for (bool b : found)
            if (!b)
                return false;
    }
    for (int f : k.titleFields) {
        QString v = values.at(f + 1).simplified();
        if (k.fields[size_t(f)].date && isStoredDate(v))
            v = displayed(v);
        if (!v.isEmpty())
            titleParts << v;
    }
    for (size_t c = 0; c < k.titleColumns.size(); ++c) {
        const QString v = titleText(k.titleColumns[c], values.at(qsizetype(k.fields.size() + 1 + c)).trimmed());
        if (!v.isEmpty())
            titleParts << v;
    }
    hit.title = titleParts.join(QStringLiteral(" — "));
    hit.openGuid = values.at(0);
    return true;
}

void Searcher::release() {
    // A statement left stepped holds a read lock (on a server a cursor), and
    // the program's writes would fail as "database is locked".
    for (auto &[kind, st] : m_rows)
        st.reset();
    if (m_match)
        m_match->reset();
    for (auto &[kind, st] : m_server)
        st.reset();
    if (m_serverSearch)
        m_serverSearch->reset();
}

namespace {

QStringList rowValues(sqlite3_stmt *st, int first, int n) {
    QStringList values;
    values.reserve(n);
    for (int c = first; c < first + n; ++c)
        values << columnText(st, c);
    return values;
}

// Keeps at most `perKind` hits of the kind that starts at `from`, noting
// when there were more.
void keepFirst(Results &r, size_t from, int kind) {
    if (r.hits.size() - from > size_t(r.perKind)) {
        r.hits.resize(from + size_t(r.perKind));
        r.cut.push_back(kind);
    }
}

} // namespace

Results Searcher::search(const QString &query, int perKind, bool withPayments) {
    const std::unique_ptr<Searcher, void (*)(Searcher *)> released(this, [](Searcher *s) { s->release(); });
    m_withPayments = withPayments;
    Results r;
    r.query = query;
    r.indexed = m_indexed;
    r.perKind = perKind;
    r.server = m_db.isServer();
    const std::vector<Term> terms = parseQuery(query);
    if (terms.empty())
        return r;
    if (m_db.isServer()) {
        searchServer(terms, r);
        return r;
    }
    if (!m_indexed) {
        for (const SearchKind *kind : m_kinds) {
            const SearchKind &k = *kind;
            if (!withPayments && k.target == Target::Payment)
                continue;
            SqliteStatement &row = rowStatement(k);
            row.reset();
            const size_t from = r.hits.size();
            int n = 0;
            while (n <= perKind && row.step()) {
                Hit h;
                h.rowid = sqlite3_column_int64(row.get(), 0);
                if (readHit(k, rowValues(row.get(), 1, valueCount(k)), terms, true, h)) {
                    r.hits.push_back(std::move(h));
                    ++n;
                }
            }
            keepFirst(r, from, k.id);
        }
        return r;
    }
    const std::vector<qint64> ids = bareQuery(query, perKind);
    int kind = -1;
    size_t from = 0;
    for (qint64 id : ids) {
        const SearchKind *k = kindById(int(id >> kKindShift));
        if (!k || (!withPayments && k->target == Target::Payment))
            continue;
        if (k->id != kind) {
            if (kind >= 0)
                keepFirst(r, from, kind);
            kind = k->id;
            from = r.hits.size();
        }
        SqliteStatement &row = rowStatement(*k);
        row.reset();
        row.bind(1, id & ((qint64(1) << kKindShift) - 1));
        Hit h;
        // A record the index still names but whose fields no longer hold the
        // words (the table was rebuilt without the index) is left out.
        if (row.step()) {
            h.rowid = sqlite3_column_int64(row.get(), 0);
            if (readHit(*k, rowValues(row.get(), 1, valueCount(*k)), terms, false, h))
                r.hits.push_back(std::move(h));
        }
    }
    if (kind >= 0)
        keepFirst(r, from, kind);
    return r;
}

void Searcher::searchServer(const std::vector<Term> &terms, Results &r) {
    try {
        searchServerIn(terms, r);
    } catch (...) {
        if (m_db.inTransaction()) {
            try {
                m_db.exec(QStringLiteral("ROLLBACK"));
            } catch (const Error &) {
                // The connection ended the transaction itself.
            }
        }
        throw;
    }
}

void Searcher::searchServerIn(const std::vector<Term> &terms, Results &r) {
    if (m_indexed) {
        if (!m_serverSearch || m_serverSearchPayments != m_withPayments) {
            m_serverSearch.reset();
            m_serverSearch = std::make_unique<Statement>(m_db, server::searchSql(m_kinds, m_withPayments));
            m_serverSearchPayments = m_withPayments;
        }
        Statement &st = *m_serverSearch;
        st.reset();
        // The rows are read through a cursor, which the planner would plan
        // for a first few rows (a walk of the newest records that may read a
        // whole kind); the search reads all that its limits let through.
        m_db.exec(QStringLiteral("BEGIN READ ONLY"));
        m_db.exec(QStringLiteral("SET LOCAL cursor_tuple_fraction = 1"));
        st.bindNamed(QStringLiteral("query"), tsQueryExpression(terms));
        st.bindNamed(QStringLiteral("limit"), r.perKind + 1);
        int kind = -1;
        size_t from = 0;
        while (st.step()) {
            const SearchKind *k = kindById(int(st.int64(0)));
            if (!k)
                continue;
            if (k->id != kind) {
                if (kind >= 0)
                    keepFirst(r, from, kind);
                kind = k->id;
                from = r.hits.size();
            }
            QStringList values;
            for (const QJsonValue &v : QJsonDocument::fromJson(st.text(1).toUtf8()).array())
                values << v.toString();
            Hit h;
            if (values.size() == valueCount(*k) && readHit(*k, values, terms, false, h))
                r.hits.push_back(std::move(h));
        }
        st.reset();
        m_db.exec(QStringLiteral("COMMIT"));
        if (kind >= 0)
            keepFirst(r, from, kind);
        return;
    }
    // One snapshot for every kind.
    m_db.exec(QStringLiteral("BEGIN READ ONLY"));
    for (const SearchKind *kind : m_kinds) {
        const SearchKind &k = *kind;
        if (!m_withPayments && k.target == Target::Payment)
            continue;
        auto it = m_server.find(k.id);
        if (it == m_server.end()) {
            QStringList cols{QStringLiteral("(%1)::text").arg(k.openKey.arg(QStringLiteral("t.")))};
            for (const SearchField &f : k.fields)
                cols << QStringLiteral("(%1)::text").arg(f.sql.arg(QStringLiteral("t.")));
            for (const TitleColumn &c : k.titleColumns)
                cols << QStringLiteral("(%1)::text").arg(c.sql.arg(QStringLiteral("t.")));
            it =
                m_server
                    .emplace(k.id, Statement(m_db, QStringLiteral("SELECT %1 FROM %2 AS t")
                                                       .arg(cols.join(QStringLiteral(", ")), quoteIdentifier(k.table))))
                    .first;
        }
        Statement &st = it->second;
        st.reset();
        const size_t from = r.hits.size();
        const int columns = valueCount(k);
        int n = 0;
        while (n <= r.perKind && st.step()) {
            QStringList values;
            values.reserve(columns);
            for (int c = 0; c < columns; ++c)
                values << st.text(c);
            Hit h;
            if (readHit(k, values, terms, true, h)) {
                r.hits.push_back(std::move(h));
                ++n;
            }
        }
        st.reset();
        keepFirst(r, from, k.id);
    }
    m_db.exec(QStringLiteral("COMMIT"));
}

std::vector<qint64> Searcher::bareQuery(const QString &query, int perKind) {
    const std::unique_ptr<Searcher, void (*)(Searcher *)> released(this, [](Searcher *s) { s->release(); });
    std::vector<qint64> ids;
    const QString expr = matchExpression(parseQuery(query));
    if (expr.isEmpty() || !m_indexed || m_db.isServer())
        return ids;
    if (!m_match)
        m_match = std::make_unique<SqliteStatement>(
            m_db.handle(), QStringLiteral("SELECT rowid FROM %1 WHERE %1 MATCH ? AND rowid >= ? AND rowid < ? "
                                          "ORDER BY rowid DESC LIMIT ?")
                               .arg(QString::fromLatin1(kIndexTable)));
    for (const SearchKind &k : searchKinds()) {
        SqliteStatement &m = *m_match;
        m.reset();
        m.bind(1, expr);
        m.bind(2, indexRowid(k.id, 0));
        m.bind(3, indexRowid(k.id + 1, 0));
        // One more than listed tells whether the list is cut.
        m.bind(4, perKind + 1);
        while (m.step())
            ids.push_back(sqlite3_column_int64(m.get(), 0));
    }
    return ids;
}

size_t Searcher::bareQueryWithRows(const QString &query, int perKind) {
    const std::vector<qint64> ids = bareQuery(query, perKind);
    const std::unique_ptr<Searcher, void (*)(Searcher *)> released(this, [](Searcher *s) { s->release(); });
    size_t read = 0;
    uint64_t sink = 0;
    for (qint64 id : ids) {
        const SearchKind *k = kindById(int(id >> kKindShift));
        if (!k)
            continue;
        SqliteStatement &row = rowStatement(*k);
        row.reset();
        row.bind(1, id & ((qint64(1) << kKindShift) - 1));
        if (!row.step())
            continue;
        sqlite3_stmt *st = row.get();
        for (int c = 0, n = sqlite3_column_count(st); c < n; ++c) {
            const unsigned char *t = sqlite3_column_text(st, c);
            sink += uint64_t(sqlite3_column_bytes(st, c)) + (t ? t[0] : 0);
        }
        ++read;
    }
    // Kept, so that the reads are not optimised away.
    [[maybe_unused]] static volatile uint64_t touched;
    touched = sink;
    return read;
}

} // namespace vd::search
