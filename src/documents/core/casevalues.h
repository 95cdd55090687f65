#pragma once

#include <QDate>
#include <QMap>
#include <QString>
#include <QStringList>

namespace vd {
class Database;
}

namespace vd::documents {

// The case whose number (at the court or the lawyer's own) is `number`;
// throws naming the number when no case or more than one has it.
QString findCaseByNumber(Database &db, const QString &number);

// The placeholders a template may hold, with what each stands for, in the
// order the help lists them.
struct Placeholder {
    QString name;
    QString meaning;
};
const QList<Placeholder> &placeholders();
// The same without the declined forms ({{Истец (род.)}} …), for the help.
const QList<Placeholder> &basicPlaceholders();
// Adds to `values` the declined forms of the people's names and the court
// (genitive, dative, accusative, instrumental, prepositional) made from
// their nominatives; run again after a nominative was corrected.
void addDeclinedForms(QMap<QString, QString> &values);
// The names of placeholders(), each with its meaning, for lookups.
QMap<QString, QString> placeholderNames();

// The placeholders a .docx or .odt holds, each once, in the order first met
// (body, then headers and footers); a placeholder split over runs counts.
// Throws like officeText for a file that is no such container.
QStringList templateFields(const QByteArray &file);

// The value of every placeholder for one case as of `today`: its number,
// court, parties, client, lawyer, amounts, and the declined forms of the
// names and the court. A field the case leaves empty gives an empty value. Throws when there is no such case.
QMap<QString, QString> caseValues(Database &db, const QString &caseGuid, QDate today);

// A short name of the case for file names and titles: its number, else
// "дело".
QString caseFileStem(Database &db, const QString &caseGuid);

} // namespace vd::documents
