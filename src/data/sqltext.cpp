/*
 * Bridges the differences between SQLite and PostgreSQL query text. A scanner walks a query once
 * and copies it out, turning parameters into $n while recording which name each number stands for;
 * quoted parts and comments pass through whole, so a colon or question mark inside them is not
 * taken for a parameter. Beside it stand a table lookup for wordings that differ by dialect and a
 * quoting helper for identifiers.
 */
#include "sqltext.h"

namespace vd {

namespace {

bool isNameStart(QChar c) {
    return c.isLetter() || c == u'_';
}
bool isNameChar(QChar c) {
    return c.isLetterOrNumber() || c == u'_';
}

struct PhrasePair {
    SqlPhrase phrase;
    const char *sqlite;
    const char *postgres;
};

constexpr PhrasePair kPhrases[] = {
    {SqlPhrase::LawyerColumnWithoutIndex, "+\"Lawyer\"", "\"Lawyer\""},
    {SqlPhrase::Greatest, "max", "GREATEST"},
    {SqlPhrase::TableExists, "SELECT 1 FROM sqlite_master WHERE type = 'table' AND name = ?",
     "SELECT 1 WHERE to_regclass(?) IS NOT NULL"},
    {SqlPhrase::FirstRowOrder, "MIN(rowid)", "1"},
};

} // namespace

NumberedSql numberParameters(const QString &sql) {
    NumberedSql out;
    out.sql.reserve(sql.size() + 8);
    const qsizetype n = sql.size();
    qsizetype i = 0;
    // Copies the source from i up to end unchanged and moves i there, so output and read position
    // stay in step.
    auto copyUntil = [&](qsizetype end) {
        out.sql += QStringView(sql).mid(i, end - i);
        i = end;
    };
    while (i < n) {
        const QChar c = sql[i];
        if (c == u'\'' || c == u'"') {
            // A quoted text or identifier; a doubled quote stays inside.
            qsizetype j = i + 1;
            while (j < n) {
                if (sql[j] == c) {
                    if (j + 1 < n && sql[j + 1] == c) {
                        j += 2;
                        continue;
                    }
                    ++j;
                    break;
                }
                ++j;
            }
            copyUntil(std::min(j, n));
        } else if (c == u'-' && i + 1 < n && sql[i + 1] == u'-') {
            // The newline is left for the next pass; an unclosed comment runs to the end of the
            // text.
            qsizetype j = sql.indexOf(u'\n', i);
            copyUntil(j < 0 ? n : j);
        } else if (c == u'/' && i + 1 < n && sql[i + 1] == u'*') {
            const qsizetype j = sql.indexOf(QLatin1String("*/"), i + 2);
            copyUntil(j < 0 ? n : j + 2);
        } else if (c == u':' && i + 1 < n && sql[i + 1] == u':') {
            // Both colons go at once, or the second one in x::text would start a parameter named
            // text.
            copyUntil(i + 2); // a cast
        } else if (c == u':' && i + 1 < n && isNameStart(sql[i + 1])) {
            qsizetype j = i + 1;
            while (j < n && isNameChar(sql[j]))
                ++j;
            const QString name = sql.mid(i + 1, j - i - 1);
            // "a = :x AND b = ? AND c = :x" gives $1, $2, $1 and the names x and "". A parsed name
            // is never empty, so it cannot match the entry of a "?".
            qsizetype number = out.names.indexOf(name);
            if (number < 0) {
                out.names << name;
                number = out.names.size() - 1;
            }
            out.sql += QLatin1Char('$') + QString::number(number + 1);
            i = j;
        } else if (c == u'?') {
            out.names << QString();
            out.sql += QLatin1Char('$') + QString::number(out.names.size());
            ++i;
        } else {
            out.sql += c;
            ++i;
        }
    }
    return out;
}

QString sqlPhrase(SqlPhrase phrase, Dialect dialect) {
    for (const PhrasePair &p : kPhrases)
        if (p.phrase == phrase)
            return QString::fromLatin1(dialect == Dialect::PostgreSQL ? p.postgres : p.sqlite);
    return {};
}

QString quoteIdentifier(const QString &name) {
    QString q = name;
    q.replace(QLatin1Char('"'), QLatin1String("\"\""));
    return QLatin1Char('"') + q + QLatin1Char('"');
}

} // namespace vd
