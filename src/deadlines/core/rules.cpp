/*
 * Supplies the procedural terms as data, from a list built into the program and from the
 * practice's table deadline_rule. allRules joins the two, built-in ones first, and findRule
 * searches such a list by a normalised name. addRule uses the same search to refuse a name already
 * taken, so lookup and uniqueness follow one notion of equality. A database without the table
 * still reads as having no rules of its own, while adding to it is an error.
 */
#include "rules.h"

#include "data/database.h"
#include "data/error.h"
#include "data/storage.h"

namespace vd::deadlines {

namespace {

// Leaves the GUID empty, which is what marks a rule as shipped for Rule::shipped().
Rule shipped(const char *code, const char *article, const char *title, int length, Unit unit, const char *event) {
    Rule r;
    r.code = QString::fromUtf8(code);
    r.article = QString::fromUtf8(article);
    r.title = QString::fromUtf8(title);
    r.term = {length, unit};
    r.event = QString::fromUtf8(event);
    return r;
}

// "гпк ст. 321" and "ГПК 321" alike.
QString normalName(const QString &name) {
    // Case and spacing are evened out first, since the replacements below expect capitals and
    // single spaces: "гпк  ст. 321" becomes "ГПК СТ. 321", then "ГПК 321". The word is dropped
    // only with a space on both sides, so "ГПК ст.321" keeps it and doesn't match.
    QString s = name.toUpper().simplified();
    s.replace(QStringLiteral(" СТ. "), QStringLiteral(" "));
    s.replace(QStringLiteral(" СТ "), QStringLiteral(" "));
    return s;
}

} // namespace

QString Rule::caption() const {
    return QStringLiteral("%1 (%2 ст. %3)").arg(title, code, article);
}

// Built on the first call and kept until the program ends, so references and pointers into this
// list stay valid. The wording of an event matters beyond display: eventDateFields recognises a
// decision by its opening words.
const QList<Rule> &shippedRules() {
    static const QList<Rule> rules{
        shipped("ГПК", "321", "Апелляционная жалоба", 1, Unit::Months, "принятие решения суда в окончательной форме"),
        shipped("ГПК", "332", "Частная жалоба", 15, Unit::Days, "вынесение определения судом первой инстанции"),
        shipped("ГПК", "376.1", "Кассационная жалоба", 3, Unit::Months,
                "вступление обжалуемого судебного постановления в законную силу"),
        shipped("ГПК", "390.3", "Кассационная жалоба в Верховный Суд", 3, Unit::Months,
                "вынесение определения кассационного суда общей юрисдикции"),
        shipped("ГПК", "391.2", "Надзорная жалоба", 3, Unit::Months,
                "вступление обжалуемого судебного постановления в законную силу"),
        shipped("ГПК", "128", "Возражения относительно исполнения судебного приказа", 10, Unit::Days,
                "получение копии судебного приказа"),
        shipped("ГПК", "237", "Заявление об отмене заочного решения", 7, Unit::Days, "вручение копии заочного решения"),
        shipped("АПК", "259", "Апелляционная жалоба", 1, Unit::Months, "принятие решения арбитражным судом"),
        shipped("АПК", "188", "Жалоба на определение", 1, Unit::Months, "вынесение определения"),
        shipped("АПК", "276", "Кассационная жалоба", 2, Unit::Months,
                "вступление обжалуемого судебного акта в законную силу"),
        shipped("АПК", "291.2", "Кассационная жалоба в Верховный Суд", 2, Unit::Months,
                "вступление обжалуемого судебного акта в законную силу"),
        shipped("КАС", "298", "Апелляционная жалоба", 1, Unit::Months, "принятие решения суда в окончательной форме"),
        shipped("КАС", "318", "Кассационная жалоба", 6, Unit::Months,
                "вступление обжалуемого судебного акта в законную силу"),
        shipped("КАС", "333", "Надзорная жалоба", 3, Unit::Months,
                "вступление обжалуемого судебного акта в законную силу"),
        shipped("КАС", "123.7", "Возражения относительно исполнения судебного приказа", 20, Unit::Days,
                "получение копии судебного приказа"),
    };
    return rules;
}

// Goes by the event's opening words and not by code or article, so a practice's own rule worded
// alike gets the fields too. ГПК 321 ("принятие решения суда…") yields both dates, ГПК 332
// ("вынесение определения…") none.
QList<CaseDateField> eventDateFields(const Rule &rule) {
    if (!rule.event.trimmed().startsWith(QStringLiteral("принятие решения"), Qt::CaseInsensitive))
        return {};
    return {{QStringLiteral("DateAnnouncementEnd"), QStringLiteral("Дата решения в окончательной форме")},
            {QStringLiteral("DateAnnouncement"), QStringLiteral("Дата оглашения решения")}};
}

// The order decides ties: findRule returns the first match, so a shipped rule wins over a stored
// one of the same name.
QList<Rule> allRules(Database &db) {
    return shippedRules() + practiceRules(db);
}

// The result points into `rules`, so the caller must keep that list alive and unchanged while
// using it.
const Rule *findRule(const QList<Rule> &rules, const QString &name) {
    const QString wanted = normalName(name);
    for (const Rule &r : rules) {
        if (normalName(r.name()) == wanted)
            return &r;
    }
    return nullptr;
}

bool hasRuleTable(Database &db) {
    return db.hasTable(QStringLiteral("deadline_rule"));
}

// Every check comes before the insert, so a refused rule leaves nothing behind.
QString addRule(Database &db, const Rule &rule) {
    if (rule.code.trimmed().isEmpty() || rule.article.trimmed().isEmpty() || rule.title.trimmed().isEmpty())
        throw Error(QStringLiteral("У правила должны быть кодекс, статья и название"));
    if (rule.term.length < 1 || rule.term.length > 10000)
        throw Error(QStringLiteral("Длина срока должна быть целым числом от 1 до 10000"));
    if (!hasRuleTable(db))
        throw Error(QStringLiteral("В базе данных нет таблицы правил сроков: обновите её (vendrake-db upgrade)"));
    // The name is compared untrimmed, but normalName evens it out: code " гпк" with article "321 "
    // still collides with the shipped ГПК 321.
    if (findRule(allRules(db), rule.name()))
        throw Error(QStringLiteral("Правило %1 уже есть").arg(rule.name()));
    const QString guid = newRecordGuid();
    db.exec(QStringLiteral("INSERT INTO \"deadline_rule\" (\"GUID\", \"Code\", \"Article\", \"Title\", \"TermLength\", "
                           "\"TermUnit\", \"FromEvent\") VALUES (?, ?, ?, ?, ?, ?, ?)"),
            {guid, rule.code.trimmed(), rule.article.trimmed(), rule.title.trimmed(), rule.term.length,
             unitKey(rule.term.unit), rule.event.trimmed()});
    return guid;
}

// Reaches stored rules only, as shipped ones have no row. A GUID that matches no row deletes
// nothing.
void removeRule(Database &db, const QString &guid) {
    db.exec(QStringLiteral("DELETE FROM \"deadline_rule\" WHERE \"GUID\" = ?"), {guid});
}

QList<Rule> practiceRules(Database &db) {
    QList<Rule> out;
    // An empty list instead of an error lets allRules still offer the shipped rules on a database
    // without the table.
    if (!hasRuleTable(db))
        return out;
    Statement st(db, QStringLiteral("SELECT \"GUID\", \"Code\", \"Article\", \"Title\", \"TermLength\", \"TermUnit\", "
                                    "\"FromEvent\" FROM \"deadline_rule\" ORDER BY \"Code\", \"Article\""));
    while (st.step()) {
        Rule r;
        r.guid = st.text(0);
        r.code = st.text(1);
        r.article = st.text(2);
        r.title = st.text(3);
        r.term.length = int(st.int64(4));
        // Keeping such a row would leave the unit at Term's default, Days, and the term would be
        // reckoned in working days.
        if (!unitFromKey(st.text(5), &r.term.unit))
            continue; // a unit this version does not know is left out
        r.event = st.text(6);
        out.append(r);
    }
    return out;
}

} // namespace vd::deadlines
