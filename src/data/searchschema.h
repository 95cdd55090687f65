#pragma once

#include "fulltext.h"

#include <QString>

namespace vd::fulltext {

// The program's full-text index: which tables it covers, which of their
// fields it holds, and how their text is folded into words. The index, its
// triggers on both engines, the upgrade steps that make it anew and a
// server's policies over it are all made from this one definition. The
// search reads found records by it and gives its kinds and fields the names
// the person sees (search/core/searchkinds).
//
// A kind's id is part of every index row (a file's rowid holds it above
// kKindShift): an id is never given to another kind.
const Definition &indexDefinition();
// The kind with this id, or nullptr.
const Kind *indexedKind(int id);

// The folding: the longest word kept, in characters (a longer one is cut to
// its beginning, in the index and in a query alike; a server's full-text
// search refuses longer words).
inline constexpr qsizetype kMaxWordLength = 255;
// Case numbers are typed with Latin or Cyrillic letters that look alike
// ("A40-10233", "А40-10233"): these Latin letters are read as the Cyrillic
// ones at the same place, upper and lower case.
inline const QString kLookalikeLatin = QStringLiteral("ABCEHKMOPTXYabcehkmoptxy");
inline const QString kLookalikeCyrillic = QStringLiteral("АВСЕНКМОРТХУавсенкмортху");
// A Latin letter loses its diacritics; other scripts keep theirs ("й" stays
// apart from "и"), as the file's tokenizer does.
bool isLatinLetter(char32_t c);
// The diacritics dropped: non-spacing and enclosing marks.
bool isFoldedMark(char32_t c);

} // namespace vd::fulltext
