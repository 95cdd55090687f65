#include "searcher.h"

#include "searchindex.h"

#include <QLocale>

namespace vd::search {

namespace {

// The most whole words a query's word is looked up as; a word that begins
// more stays a prefix (such words tend to be rare ones: numbers, names).
constexpr int kMostWholeWords = 32;

bool isStoredDate(const QString &s) {
    return s.size() >= 10 && s.at(4) == QLatin1Char('-') && s.at(7) == QLatin1Char('-');
}

// A stored date as shown: "dd.mm.yyyy".
QString displayed(const QString &s) {
    return s.mid(8, 2) + QLatin1Char('.') + s.mid(5, 2) + QLatin1Char('.') + s.left(4);
}

// The values a kind's row is read with: its open key, fields and title
// columns.
int valueCount(const SearchKind &k) {
    return 1 + int(k.index->fields.size()) + int(k.index->titleColumns.size());
}

// A title column's value as shown: a date dd.mm.yyyy, money with two
// decimals and the thousands apart.
QString titleText(TitleKind kind, const QString &value) {
    if (value.isEmpty())
        return value;
    if (kind == TitleKind::Date)
        return isStoredDate(value) ? displayed(value) : value;
    if (kind == TitleKind::Case)
        return QStringLiteral("дело ") + value;
    bool ok = false;
    const double v = value.toDouble(&ok);
    return ok ? QLocale(QLocale::Russian, QLocale::Russia).toString(v, 'f', 2) : value;
}

} // namespace

Searcher::Searcher(Database &db) : m_db(db), m_lookup(db, indexDefinition()) {}

Searcher::~Searcher() = default;

bool Searcher::readHit(const SearchKind &k, const QStringList &values, const std::vector<Term> &terms, bool requireAll,
                       Hit &hit) {
    hit.kind = k.id;
    std::vector<bool> found(terms.size(), false);
    hit.where.clear();
    QStringList titleParts;
    const std::vector<fulltext::Field> &fields = k.index->fields;
    for (size_t f = 0; f < fields.size(); ++f) {
        const fulltext::Field &field = fields[f];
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
            hit.where << k.fieldCaptions.at(qsizetype(f));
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
        if (fields[size_t(f)].date && isStoredDate(v))
            v = displayed(v);
        if (!v.isEmpty())
            titleParts << v;
    }
    for (size_t c = 0; c < k.titles.size(); ++c) {
        const QString v = titleText(k.titles[c], values.at(qsizetype(fields.size() + 1 + c)).trimmed());
        if (!v.isEmpty())
            titleParts << v;
    }
    hit.title = titleParts.join(QStringLiteral(" — "));
    hit.openGuid = values.at(0);
    return true;
}

namespace {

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
    Results r;
    r.query = query;
    r.indexed = m_lookup.indexed();
    r.perKind = perKind;
    r.server = m_db.isServer();
    const std::vector<Term> terms = parseQuery(query);
    if (terms.empty())
        return r;
    std::vector<const fulltext::Kind *> kinds;
    for (const fulltext::Kind *k : m_lookup.kinds()) {
        const SearchKind *sk = kindById(k->id);
        if (sk && (withPayments || sk->target != Target::Payment))
            kinds.push_back(k);
    }
    // Hits come grouped by kind; each kind's list is cut to perKind.
    int kind = -1;
    size_t from = 0;
    int counted = 0;
    auto add = [&](const fulltext::Record &rec, bool requireAll) {
        const SearchKind *k = kindById(rec.kind);
        if (!k)
            return false;
        if (k->id != kind) {
            if (kind >= 0)
                keepFirst(r, from, kind);
            kind = k->id;
            from = r.hits.size();
            counted = 0;
        }
        Hit h;
        h.rowid = rec.rowid;
        // A record the index still names but whose fields no longer hold the
        // words (the table was rebuilt without the index) is left out.
        if (rec.values.size() == valueCount(*k) && readHit(*k, rec.values, terms, requireAll, h)) {
            r.hits.push_back(std::move(h));
            ++counted;
        }
        return counted <= perKind;
    };
    if (m_lookup.indexed()) {
        const fulltext::Query q{matchOf(terms), tsQueryExpression(terms)};
        for (const fulltext::Record &rec : m_lookup.find(q, kinds, perKind + 1))
            add(rec, false);
    } else {
        m_lookup.scan(kinds, [&](const fulltext::Record &rec) { return add(rec, true); });
    }
    if (kind >= 0)
        keepFirst(r, from, kind);
    return r;
}

QString Searcher::matchOf(const std::vector<Term> &terms) {
    if (!m_wholeWords || m_db.isServer())
        return matchExpression(terms);
    // A word is looked up once, however many terms and variants hold it.
    std::map<QString, std::optional<QStringList>> known;
    return matchExpression(terms, [&](const QString &word) {
        auto it = known.find(word);
        if (it == known.end())
            it = known.emplace(word, m_lookup.wordsBeginning(word, kMostWholeWords)).first;
        return it->second;
    });
}

std::vector<qint64> Searcher::bareQuery(const QString &query, int perKind) {
    // One more than listed tells whether the list is cut.
    return m_lookup.bareIds(matchOf(parseQuery(query)), perKind + 1);
}

size_t Searcher::bareQueryWithRows(const QString &query, int perKind) {
    return m_lookup.bareIdsWithRows(matchOf(parseQuery(query)), perKind + 1);
}

} // namespace vd::search
