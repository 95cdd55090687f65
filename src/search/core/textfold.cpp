#include "textfold.h"

#include <QRegularExpression>

#include <algorithm>

namespace vd::search {

namespace {

using fulltext::isFoldedMark;
using fulltext::isLatinLetter;

bool isWordChar(char32_t c) {
    return QChar::isLetter(c) || QChar::category(c) == QChar::Number_DecimalDigit;
}

QString fromUcs4(const std::vector<char32_t> &v, size_t from, size_t n) {
    return QString::fromUcs4(v.data() + from, qsizetype(n));
}

} // namespace

QString fold(const QString &text) {
    // Lower case, then the marks of a decomposed Latin letter dropped, then
    // composed again.
    const QList<uint> decomposed = text.toLower().normalized(QString::NormalizationForm_D).toUcs4();
    std::vector<char32_t> kept;
    kept.reserve(size_t(decomposed.size()));
    bool stripAfter = false; // the last char that is no mark is Latin
    bool any = false;
    for (uint u : decomposed) {
        const char32_t c = char32_t(u);
        if (isFoldedMark(c)) {
            if (any && stripAfter)
                continue;
        } else {
            stripAfter = isLatinLetter(c);
            any = true;
        }
        kept.push_back(c);
    }
    QString out = fromUcs4(kept, 0, kept.size()).normalized(QString::NormalizationForm_C);
    out.replace(QChar(0x0451), QChar(0x0435)); // ё -> е
    return out;
}

QString foldLookalikes(const QString &word) {
    // The same letters the index folds case numbers by.
    QString out = word;
    for (QChar &c : out) {
        const qsizetype i = fulltext::kLookalikeLatin.indexOf(c);
        if (i >= 0)
            c = fulltext::kLookalikeCyrillic.at(i);
    }
    return out;
}

QStringList words(const QString &text) {
    QStringList out;
    const QList<uint> f = fold(text).toUcs4();
    std::vector<char32_t> v(f.begin(), f.end());
    size_t start = 0;
    bool in = false;
    for (size_t i = 0; i <= v.size(); ++i) {
        const bool inWord = i < v.size() && isWordChar(v[i]);
        if (inWord && !in) {
            start = i;
            in = true;
        } else if (!inWord && in) {
            // A very long word is cut, as the server's index cuts it.
            out << fromUcs4(v, start, std::min<size_t>(i - start, kMaxWordLength));
            in = false;
        }
    }
    return out;
}

std::vector<Term> parseQuery(const QString &query) {
    std::vector<Term> terms;
    for (const QString &piece : query.split(QRegularExpression(QStringLiteral("\\s+")), Qt::SkipEmptyParts)) {
        Term t = words(piece);
        // After a word that was cut only its beginning is known: the term
        // ends there, as a prefix.
        for (qsizetype i = 0; i + 1 < t.size(); ++i)
            if (t.at(i).toUcs4().size() >= kMaxWordLength) {
                t.resize(i + 1);
                break;
            }
        if (!t.isEmpty())
            terms.push_back(std::move(t));
    }
    return terms;
}

namespace {

// The term and, when the look-alike letters of case numbers change it, its
// folded form: either may match.
QList<Term> variants(const Term &t) {
    Term folded;
    for (const QString &w : t)
        folded << foldLookalikes(w);
    return folded == t ? QList<Term>{t} : QList<Term>{t, folded};
}

// The most whole words the last word of a phrase of several words is
// searched as.
constexpr qsizetype kMostPhraseWords = 8;

} // namespace

QString matchExpression(const std::vector<Term> &terms) {
    return matchExpression(terms, {});
}

QString matchExpression(const std::vector<Term> &terms, const WordsBeginning &whole) {
    QStringList groups;
    for (const Term &term : terms) {
        QStringList phrases;
        for (const Term &t : variants(term)) {
            const std::optional<QStringList> words = whole ? whole(t.last()) : std::nullopt;
            // A phrase's earlier words narrow it already: each whole word
            // would be a phrase of its own to match (a year's beginning
            // begins many longer numbers), so its last word stays a prefix
            // unless it begins only a few.
            if (!words || (t.size() > 1 && words->size() > kMostPhraseWords)) {
                phrases << QLatin1Char('"') + t.join(QLatin1Char(' ')) + QStringLiteral("\"*");
                continue;
            }
            const Term head = t.first(t.size() - 1);
            for (const QString &w : *words)
                phrases << QLatin1Char('"') + (head + Term{w}).join(QLatin1Char(' ')) + QLatin1Char('"');
        }
        // No word of the index begins so: no record holds the term.
        if (phrases.isEmpty())
            return {};
        phrases.removeDuplicates();
        groups << (phrases.size() > 1 ? QLatin1Char('(') + phrases.join(QStringLiteral(" OR ")) + QLatin1Char(')')
                                      : phrases.first());
    }
    // FTS5 takes no implicit AND after a parenthesised group.
    return groups.join(QStringLiteral(" AND "));
}

QString tsQueryExpression(const std::vector<Term> &terms) {
    QStringList parts;
    for (const Term &term : terms) {
        QStringList alternatives;
        for (const Term &t : variants(term)) {
            QStringList lexemes;
            for (QString w : t) {
                // Words hold letters and digits only; quoting is kept exact anyway.
                w.replace(QLatin1Char('\\'), QLatin1String("\\\\"));
                w.replace(QLatin1Char('\''), QLatin1String("''"));
                lexemes << QLatin1Char('\'') + w + QLatin1Char('\'');
            }
            lexemes.last() += QStringLiteral(":*");
            alternatives << (lexemes.size() > 1
                                 ? QLatin1Char('(') + lexemes.join(QStringLiteral(" <-> ")) + QLatin1Char(')')
                                 : lexemes.first());
        }
        parts << (alternatives.size() > 1
                      ? QLatin1Char('(') + alternatives.join(QStringLiteral(" | ")) + QLatin1Char(')')
                      : alternatives.first());
    }
    return parts.join(QStringLiteral(" & "));
}

bool termMatches(const Term &term, const QStringList &textWords) {
    const qsizetype n = term.size();
    if (n == 0)
        return false;
    for (qsizetype i = 0; i + n <= textWords.size(); ++i) {
        bool ok = true;
        for (qsizetype j = 0; j < n && ok; ++j)
            ok = j + 1 < n ? textWords.at(i + j) == term.at(j) : textWords.at(i + j).startsWith(term.at(j));
        if (ok)
            return true;
    }
    return false;
}

} // namespace vd::search
