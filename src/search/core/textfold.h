#pragma once

#include <QString>
#include <QStringList>

#include <vector>

namespace vd::search {

// Text folded for comparison: lower case, "ё" as "е", accents removed from
// Latin letters (Cyrillic letters keep theirs, so "й" stays apart from "и").
QString fold(const QString &text);

// The words of a text as the full-text index splits it: runs of letters and
// digits; everything else separates. Words are folded.
QStringList words(const QString &text);

// One typed term: the words of a whitespace-separated piece of the query. A
// term matches a text when its words follow one another there, the last one
// as a word's beginning ("а40-10233" -> ["а40", "10233"]).
using Term = QStringList;
std::vector<Term> parseQuery(const QString &query);

// The full-text MATCH expression for the terms: each one a quoted phrase with
// a prefix star, all required. The phrases hold only letters and digits, so no
// operator or quote typed by the user reaches the engine. Empty for no terms.
QString matchExpression(const std::vector<Term> &terms);

// The same for a server's full-text index: a tsquery text in which each term
// is its words in a row ("<->"), the last one a prefix (":*"), all terms
// required ("&"). Every word is a quoted lexeme of letters and digits, so
// nothing typed is read as tsquery syntax. Empty for no terms.
QString tsQueryExpression(const std::vector<Term> &terms);

// True when the term occurs in the already split words of a text.
bool termMatches(const Term &term, const QStringList &textWords);

} // namespace vd::search
