#pragma once

#include "reckoning.h"

#include <QList>
#include <QString>

namespace vd {
class Database;
}

namespace vd::deadlines {

// A procedural term as data: which code and article set it, how long it is
// and from which event it runs.
struct Rule {
    QString guid;    // the practice's own rule's record; empty for a shipped one
    QString code;    // "ГПК", "АПК", "КАС", or the practice's own text
    QString article; // "321", "376.1"
    QString title;   // "Апелляционная жалоба"
    Term term;
    QString event; // "решение в окончательной форме"

    // "ГПК 321": how the tool and the lists name the rule.
    QString name() const { return code + QLatin1Char(' ') + article; }
    // "Апелляционная жалоба (ГПК ст. 321)": the start of its task's text.
    QString caption() const;
    bool shipped() const { return guid.isEmpty(); }
};

// The rules shipped with the program, in their order.
const QList<Rule> &shippedRules();

// A field of the case card that may give the day a rule's term runs from.
struct CaseDateField {
    QString field;   // "DateAnnouncementEnd"
    QString caption; // "Дата решения в окончательной форме"
};
// The case card's fields for the rule's event, best first: for a term from
// the decision (in its final form) that day, else the day it was
// announced; empty when the card keeps no such day.
QList<CaseDateField> eventDateFields(const Rule &rule);

// The shipped rules followed by the practice's own (those of the database,
// by code and article).
QList<Rule> allRules(Database &db);
// The rule of that name ("ГПК 321", also "гпк ст. 321"), or null.
const Rule *findRule(const QList<Rule> &rules, const QString &name);

// --- the practice's own rules (table deadline_rule) ------------------------

// The table is made by an upgrade step (data/schema.h).
bool hasRuleTable(Database &db);
// Stores a new rule (a fresh GUID); a rule without code, article or title,
// with a length below 1, or whose name a shipped or stored rule already has,
// is refused. Returns the GUID.
QString addRule(Database &db, const Rule &rule);
void removeRule(Database &db, const QString &guid);
QList<Rule> practiceRules(Database &db);

} // namespace vd::deadlines
