#include "textfold.h"

#include <QRegularExpression>

namespace vd::search {

namespace {

bool isCyrillic(QChar c) {
    return c.unicode() >= 0x0400 && c.unicode() <= 0x04FF;
}

} // namespace

QString fold(const QString &text) {
    QString out;
    out.reserve(text.size());
    for (QChar c : text) {
        if (c == QChar(0x0451) || c == QChar(0x0401)) { // ё Ё
            out += QChar(0x0435);                       // е
            continue;
        }
        if (c.unicode() < 0x80 || isCyrillic(c)) {
            out += c.toLower();
            continue;
        }
        const QString d = c.decomposition();
        if (c.decompositionTag() == QChar::Canonical && !d.isEmpty())
            out += d.at(0).toLower(); // the base letter of "é" and the like
        else
            out += c.toLower();
    }
    return out;
}

QStringList words(const QString &text) {
    QStringList out;
    const QString f = fold(text);
    qsizetype start = -1;
    for (qsizetype i = 0; i <= f.size(); ++i) {
        const bool inWord = i < f.size() && f.at(i).isLetterOrNumber();
        if (inWord && start < 0)
            start = i;
        else if (!inWord && start >= 0) {
            out << f.mid(start, i - start);
            start = -1;
        }
    }
    return out;
}

std::vector<Term> parseQuery(const QString &query) {
    std::vector<Term> terms;
    for (const QString &piece : query.split(QRegularExpression(QStringLiteral("\\s+")), Qt::SkipEmptyParts)) {
        Term t = words(piece);
        if (!t.isEmpty())
            terms.push_back(std::move(t));
    }
    return terms;
}

QString matchExpression(const std::vector<Term> &terms) {
    QStringList phrases;
    for (const Term &t : terms)
        phrases << QLatin1Char('"') + t.join(QLatin1Char(' ')) + QStringLiteral("\"*");
    return phrases.join(QLatin1Char(' '));
}

QString tsQueryExpression(const std::vector<Term> &terms) {
    QStringList parts;
    for (const Term &t : terms) {
        QStringList lexemes;
        for (QString w : t) {
            // Words hold letters and digits only; quoting is kept exact anyway.
            w.replace(QLatin1Char('\\'), QLatin1String("\\\\"));
            w.replace(QLatin1Char('\''), QLatin1String("''"));
            lexemes << QLatin1Char('\'') + w + QLatin1Char('\'');
        }
        lexemes.last() += QStringLiteral(":*");
        parts << (lexemes.size() > 1 ? QLatin1Char('(') + lexemes.join(QStringLiteral(" <-> ")) + QLatin1Char(')')
                                     : lexemes.first());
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
