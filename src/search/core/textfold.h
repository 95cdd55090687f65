#pragma once

#include "data/searchschema.h"

#include <QString>
#include <QStringList>

#include <functional>
#include <optional>
#include <vector>

namespace vd::search {

// Text folded for comparison: lower case, "ё" as "е", the diacritics
// (non-spacing and enclosing marks of the decomposed text) removed from
// Latin letters; other scripts keep theirs ("й" stays apart from "и"), as
// the file's full-text tokenizer does. The index folds its text the same
// way, by the letters and marks data/searchschema.h names.
QString fold(const QString &text);

// The longest word kept, in characters: a longer one is cut to its
// beginning, in the index and in a query alike (the server's full-text
// search refuses longer words).
using fulltext::kMaxWordLength;

// The words of a text as the full-text index splits it: runs of letters (of
// any script) and decimal digits; everything else separates. Words are
// folded and cut to kMaxWordLength.
QStringList words(const QString &text);

// Case numbers are typed with Latin or Cyrillic letters that look alike
// ("A40-10233", "А40-10233"): a folded word with each such Latin letter
// replaced by its Cyrillic twin (a b c e h k m o p t x y).
QString foldLookalikes(const QString &word);

// One typed term: the words of a whitespace-separated piece of the query. A
// term matches a text when its words follow one another there, the last one
// as a word's beginning ("а40-10233" -> ["а40", "10233"]).
using Term = QStringList;
std::vector<Term> parseQuery(const QString &query);

// The full-text MATCH expression for the terms: each one a quoted phrase with
// a prefix star (or, when foldLookalikes() changes it, either of the two
// phrases), all required. The phrases hold only letters and digits, so no
// operator or quote typed by the user reaches the engine. Empty for no terms.
QString matchExpression(const std::vector<Term> &terms);

// The index's words that begin with a word of the query
// (fulltext::Lookup::wordsBeginning), or std::nullopt to search the word as
// a prefix.
using WordsBeginning = std::function<std::optional<QStringList>(const QString &word)>;

// The same expression with the last word of each phrase, where `whole` gives
// the index's words beginning with it (for a phrase of several words, a
// few), searched as each of those whole words instead of as a prefix: the
// same records are found. Empty also when a
// term begins no word of the index (nothing can match).
QString matchExpression(const std::vector<Term> &terms, const WordsBeginning &whole);

// The same for a server's full-text index: a tsquery text in which each term
// is its words in a row ("<->"), the last one a prefix (":*"), all terms
// required ("&"). Every word is a quoted lexeme of letters and digits, so
// nothing typed is read as tsquery syntax. Empty for no terms.
QString tsQueryExpression(const std::vector<Term> &terms);

// True when the term occurs in the already split words of a text.
bool termMatches(const Term &term, const QStringList &textWords);

} // namespace vd::search
