#include "searcher.h"

#include "data/error.h"
#include "data/sqlite.h"
#include "data/sqliteengine.h"
#include "searchindex.h"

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
    return cols.join(QStringLiteral(", "));
}

} // namespace

Searcher::Searcher(Database &db) : m_db(db), m_indexed(hasIndex(db)) {
    // The index and the scan both read the file's own tables by rowid.
    if (db.isServer())
        throw Error(QStringLiteral("Поиск по базе данных на сервере пока недоступен"));
}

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

bool Searcher::readHit(const SearchKind &k, SqliteStatement &row, const std::vector<Term> &terms, bool requireAll,
                       Hit &hit) {
    sqlite3_stmt *st = row.get();
    hit.kind = k.id;
    hit.rowid = sqlite3_column_int64(st, 0);
    std::vector<bool> found(terms.size(), false);
    hit.where.clear();
    QStringList titleParts;
    for (size_t f = 0; f < k.fields.size(); ++f) {
        const SearchField &field = k.fields[f];
        QString value = columnText(st, int(f) + 2);
        if (field.date && isStoredDate(value))
            value = displayed(value) + QLatin1Char(' ') + value;
        if (value.isEmpty())
            continue;
        const QStringList w = words(value);
        bool any = false;
        for (size_t t = 0; t < terms.size(); ++t) {
            if (termMatches(terms[t], w)) {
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
        QString v = columnText(st, f + 2).simplified();
        if (k.fields[size_t(f)].date && isStoredDate(v))
            v = displayed(v);
        if (!v.isEmpty())
            titleParts << v;
    }
    hit.title = titleParts.join(QStringLiteral(" — "));
    hit.openGuid = columnText(st, 1);
    return true;
}

void Searcher::release() {
    // A statement left stepped holds a read lock, and the program's writes
    // would fail as "database is locked".
    for (auto &[kind, st] : m_rows)
        st.reset();
    if (m_match)
        m_match->reset();
}

Results Searcher::search(const QString &query, int perKind) {
    const std::unique_ptr<Searcher, void (*)(Searcher *)> released(this, [](Searcher *s) { s->release(); });
    Results r;
    r.query = query;
    r.indexed = m_indexed;
    const std::vector<Term> terms = parseQuery(query);
    if (terms.empty())
        return r;
    if (!m_indexed) {
        for (const SearchKind &k : searchKinds()) {
            SqliteStatement &row = rowStatement(k);
            row.reset();
            int n = 0;
            while (n < perKind && row.step()) {
                Hit h;
                if (readHit(k, row, terms, true, h)) {
                    r.hits.push_back(std::move(h));
                    ++n;
                }
            }
        }
        return r;
    }
    const std::vector<qint64> ids = bareQuery(query, perKind);
    for (qint64 id : ids) {
        const SearchKind *k = kindById(int(id >> kKindShift));
        if (!k)
            continue;
        SqliteStatement &row = rowStatement(*k);
        row.reset();
        row.bind(1, id & ((qint64(1) << kKindShift) - 1));
        Hit h;
        // A record the index still names but whose fields no longer hold the
        // words (the table was rebuilt without the index) is left out.
        if (row.step() && readHit(*k, row, terms, false, h))
            r.hits.push_back(std::move(h));
    }
    return r;
}

std::vector<qint64> Searcher::bareQuery(const QString &query, int perKind) {
    const std::unique_ptr<Searcher, void (*)(Searcher *)> released(this, [](Searcher *s) { s->release(); });
    std::vector<qint64> ids;
    const QString expr = matchExpression(parseQuery(query));
    if (expr.isEmpty() || !m_indexed)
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
        m.bind(4, perKind);
        while (m.step())
            ids.push_back(sqlite3_column_int64(m.get(), 0));
    }
    return ids;
}

} // namespace vd::search
