#pragma once

#include <QString>

namespace vd::documents {

// The grammatical cases a document needs besides the nominative.
enum class GrammarCase { Genitive, Dative, Accusative, Instrumental, Prepositional };

// A person's name in a case: "Фамилия Имя Отчество", "Фамилия Имя" or
// "Фамилия И. О." (initials stay as they are). The declension follows the
// rules of Russian last names, first names and patronymics the program
// ships as data (namecases/rules.json, the petrovich project's, MIT); the
// sex is taken from the patronymic, else from the last name's ending. A
// value that is no person's name (an organisation, words in quotes, digits,
// more than three words) is returned as it is, as is one whose sex cannot
// be told: the person filling a template corrects such a form by hand.
QString declinePerson(const QString &name, GrammarCase grammarCase);

// Several names joined by ", " (a case's parties), each declined.
QString declineNames(const QString &names, GrammarCase grammarCase);

// A court's name: the words up to its head ("суд", "судья") declined, the
// rest ("г. Новоградска", "Новоградской области", "судебного участка № 5")
// kept: "Центральный районный суд г. Новоградска" gives "Центрального
// районного суда г. Новоградска". A name without such a head is returned as
// it is.
QString declineCourt(const QString &court, GrammarCase grammarCase);

} // namespace vd::documents
