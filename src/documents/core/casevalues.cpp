/*
 * Supplies the values that fill a document template for one case, along with the list of
 * placeholder names a template may use. findCaseByNumber() turns a typed number into the case's
 * GUID, caseValues() reads the case, its parties and payments into a map keyed by placeholder
 * name, and addDeclinedForms() adds the grammatical cases of names and court. The Russian names
 * are the link between the parts: the placeholder lists, the declined names and the keys of the
 * map must be spelled alike. templateFields() works from the other side and reports which names a
 * file asks for.
 */
#include "casevalues.h"

#include "bills/core/invoice.h"
#include "bills/core/numberwords.h"
#include "data/database.h"
#include "data/displayformat.h"
#include "data/error.h"
#include "data/storage.h"
#include "namecases.h"
#include "officefile.h"

#include <QRegularExpression>

namespace vd::documents {

namespace {

// Text that does not parse and the zero date both give an empty string, so a document never shows
// a meaningless date.
QString dateText(const QString &stored) {
    const StoredDateTime d = parseStoredDateTime(stored.toUtf8());
    return d.ok && d.date != zeroDate() ? d.date.toString(kDisplayDateFormat) : QString();
}

// The names of a case's parties with one status, in the order they were
// added, joined by commas.
QString partyNames(Database &db, const QString &caseGuid, const QString &status) {
    Statement st(db, QStringLiteral("SELECT c.\"NameClient\" FROM \"cliens_ref_jobs\" r JOIN \"clients\" c ON "
                                    "c.\"GUID\" = r.\"ref_cliens\" WHERE r.\"ref_job\" = ? AND r.\"status\" = ? "
                                    "ORDER BY r.\"GUID\""));
    // Parameters are numbered from 1, result columns from 0.
    st.bind(1, caseGuid);
    st.bind(2, status);
    QStringList names;
    // Blank names are dropped so that the joined list has no empty places; repeated names stay,
    // unlike in the client list of caseValues().
    while (st.step())
        if (!st.text(0).trimmed().isEmpty())
            names << st.text(0).trimmed();
    return names.join(QStringLiteral(", "));
}

} // namespace

// Returns a GUID only when exactly one case matches. An empty number, no match and several matches
// each throw an Error with a message for the user, so the caller never gets an empty or arbitrary
// case.
QString findCaseByNumber(Database &db, const QString &number) {
    const QString n = number.trimmed();
    if (n.isEmpty())
        throw Error(QStringLiteral("не указан номер дела"));
    // Both number columns are searched in one query, so a case with the same number in both is
    // found once. If 12 is the court number of one case and the lawyer's number of another, two
    // rows come back and the number is refused as ambiguous.
    Statement st(db, QStringLiteral("SELECT \"GUID\" FROM \"job_ex\" WHERE trim(\"NumJobLayer\") = ? OR "
                                    "trim(\"NumJob\") = ?"));
    st.bind(1, n);
    st.bind(2, n);
    QStringList found;
    while (st.step())
        found << st.text(0);
    if (found.isEmpty())
        throw Error(QStringLiteral("нет дела с номером %1").arg(n));
    if (found.size() > 1)
        throw Error(QStringLiteral("номер %1 есть у %2 дел; укажите номер, который есть у одного дела")
                        .arg(n)
                        .arg(found.size()));
    return found.first();
}

namespace {

// The declined forms a template may ask for, as the suffix of a
// placeholder's name: {{Истец (род.)}}.
struct CaseForm {
    GrammarCase grammarCase;
    // The mark starts with a space because it is appended directly to the name: "Истец" becomes
    // "Истец (род.)".
    const char *mark;
    const char *question;
};
// Both placeholders() and addDeclinedForms() walk this table, so a form added here is offered and
// filled alike. The texts are UTF-8 char arrays and have to go through QString::fromUtf8().
constexpr CaseForm kCaseForms[] = {
    {GrammarCase::Genitive, " (род.)", "родительный падеж: кого? чего?"},
    {GrammarCase::Dative, " (дат.)", "дательный падеж: кому? чему?"},
    {GrammarCase::Accusative, " (вин.)", "винительный падеж: кого? что?"},
    {GrammarCase::Instrumental, " (твор.)", "творительный падеж: кем? чем?"},
    {GrammarCase::Prepositional, " (предл.)", "предложный падеж: о ком? о чём?"},
};

// The values whose declined forms templates get: the people's names and
// the court.
const QStringList &declinedNames() {
    // Each entry must be spelled like a key that caseValues() inserts; for an unknown key the map
    // would yield an empty string, and that would be declined instead.
    static const QStringList names{QStringLiteral("Истец"),  QStringLiteral("Ответчик"), QStringLiteral("Третье лицо"),
                                   QStringLiteral("Клиент"), QStringLiteral("Юрист"),    QStringLiteral("Судья"),
                                   QStringLiteral("Суд")};
    return names;
}

} // namespace

const QList<Placeholder> &placeholders() {
    // Built on the first call and kept, so the returned reference stays valid. The 19 basic names
    // are followed by 7 declined names in 5 forms each, 54 in all.
    static const QList<Placeholder> list = [] {
        QList<Placeholder> all = basicPlaceholders();
        for (const QString &name : declinedNames())
            for (const CaseForm &form : kCaseForms)
                all.append({name + QString::fromUtf8(form.mark),
                            QStringLiteral("«%1», %2").arg(name, QString::fromUtf8(form.question))});
        return all;
    }();
    return list;
}

const QList<Placeholder> &basicPlaceholders() {
    // Every name here has a matching insert in caseValues(); a name added to one side needs the
    // other, or a template is offered a field that gets no value.
    static const QList<Placeholder> list{
        {QStringLiteral("Номер дела"), QStringLiteral("№ дела в суде, а если его нет — № дела у юриста")},
        {QStringLiteral("Номер дела у юриста"), QStringLiteral("№ дела у юриста")},
        {QStringLiteral("Суд"), QStringLiteral("наименование суда")},
        {QStringLiteral("Адрес суда"), QStringLiteral("адрес суда")},
        {QStringLiteral("Судья"), QStringLiteral("судья")},
        {QStringLiteral("Истец"), QStringLiteral("истцы дела (лица со статусом «Истец»), иначе поле «Истец»")},
        {QStringLiteral("Ответчик"),
         QStringLiteral("ответчики дела (лица со статусом «Ответчик»), иначе поле «Ответчик»")},
        {QStringLiteral("Третье лицо"), QStringLiteral("третьи лица дела")},
        {QStringLiteral("Клиент"), QStringLiteral("лица дела, отмеченные как клиенты")},
        {QStringLiteral("Юрист"),
         QStringLiteral("«Кто составлял соглашение», иначе юрист последнего платежа клиента дела")},
        {QStringLiteral("Суть иска"), QStringLiteral("суть иска")},
        {QStringLiteral("Цена иска"), QStringLiteral("цена иска, руб.")},
        {QStringLiteral("Госпошлина"), QStringLiteral("госпошлина, руб.")},
        {QStringLiteral("Дата подачи иска"), QStringLiteral("дата подачи иска, ДД.ММ.ГГГГ")},
        {QStringLiteral("Дата соглашения"), QStringLiteral("дата соглашения, ДД.ММ.ГГГГ")},
        {QStringLiteral("Сумма"), QStringLiteral("сумма по соглашению, иначе цена иска, руб.")},
        {QStringLiteral("Сумма прописью"), QStringLiteral("та же сумма прописью: «Сорок две тысячи рублей 00 копеек»")},
        {QStringLiteral("Сегодня"), QStringLiteral("сегодняшняя дата, ДД.ММ.ГГГГ")},
        {QStringLiteral("Статья о правах сторон"),
         QStringLiteral("«41 АПК РФ» для арбитражного суда, иначе «35 ГПК РФ»")},
    };
    return list;
}

// Extends the map in place and reads the undeclined values from it, so those must already be
// there. The court is a name of an institution and goes through declineCourt(); the other six go
// through declineNames().
void addDeclinedForms(QMap<QString, QString> &values) {
    for (const QString &name : declinedNames()) {
        const QString value = values.value(name);
        for (const CaseForm &form : kCaseForms)
            values.insert(name + QString::fromUtf8(form.mark), name == QStringLiteral("Суд")
                                                                   ? declineCourt(value, form.grammarCase)
                                                                   : declineNames(value, form.grammarCase));
    }
}

// A QMap is ordered by key, so the result is sorted by name and not in the order of
// placeholders().
QMap<QString, QString> placeholderNames() {
    QMap<QString, QString> out;
    for (const Placeholder &p : placeholders())
        out.insert(p.name, p.meaning);
    return out;
}

QStringList templateFields(const QByteArray &file) {
    // The text is read a paragraph at a time, so a placeholder the word
    // processor split over runs reads whole here, as the fill finds it.
    static const QRegularExpression placeholder(QStringLiteral("\\{\\{\\s*([^{}]*?)\\s*\\}\\}"));
    QStringList out;
    const QString text = officeText(file);
    for (auto it = placeholder.globalMatch(text); it.hasNext();) {
        const QString name = it.next().captured(1);
        // A name used several times is listed once, at the place of its first use.
        if (!out.contains(name))
            out << name;
    }
    return out;
}

// Collects all values for one case; throws when the GUID is unknown. A field without data still
// gets its key, with an empty string, so a caller can tell an empty field from a name that does
// not exist.
QMap<QString, QString> caseValues(Database &db, const QString &caseGuid, QDate today) {
    Statement st(db, QStringLiteral("SELECT \"NumJob\", \"NumJobLayer\", \"JudgementName\", \"JudgementAddress\", "
                                    "\"Judge\", \"PlaintiffName\", \"RespondentName\", \"ISK_Core\", \"ISK_Summ\", "
                                    "\"ISK_GosPoshlina\", \"ISK_date\", \"Agreement_Date\", \"Agreement_Sum\", "
                                    "\"Agreement_Who\" FROM \"job_ex\" WHERE \"GUID\" = ?"));
    st.bind(1, caseGuid);
    if (!st.step())
        throw Error(QStringLiteral("Дело %1 не найдено").arg(caseGuid));
    auto text = [&](int c) { return st.text(c).trimmed(); };
    // An absent amount becomes an empty string, while a stored zero is still formatted as money.
    auto money = [&](int c) { return st.value(c).isValid() ? bills::formatMoney(st.real(c)) : QString(); };
    QMap<QString, QString> v;
    v.insert(QStringLiteral("Номер дела"), text(0).isEmpty() ? text(1) : text(0));
    v.insert(QStringLiteral("Номер дела у юриста"), text(1));
    v.insert(QStringLiteral("Суд"), text(2));
    v.insert(QStringLiteral("Адрес суда"), text(3));
    v.insert(QStringLiteral("Судья"), text(4));
    // Kept aside as a fallback: the parties linked to the case are read further down and take
    // precedence over these fields.
    const QString plaintiffField = text(5), respondentField = text(6);
    v.insert(QStringLiteral("Суть иска"), text(7));
    v.insert(QStringLiteral("Цена иска"), money(8));
    v.insert(QStringLiteral("Госпошлина"), money(9));
    v.insert(QStringLiteral("Дата подачи иска"), dateText(st.text(10)));
    v.insert(QStringLiteral("Дата соглашения"), dateText(st.text(11)));
    // An agreement sum of zero counts as not agreed. With an agreement sum of 0 and a claim of
    // 42000 the sum is 42000; with 5000 agreed it is 5000; with neither stored, both the figure
    // and its wording stay empty instead of showing zero.
    const bool agreed = st.value(12).isValid() && st.real(12) != 0;
    const double sum = agreed ? st.real(12) : (st.value(8).isValid() ? st.real(8) : 0);
    const bool hasSum = agreed || st.value(8).isValid();
    v.insert(QStringLiteral("Сумма"), hasSum ? bills::formatMoney(sum) : QString());
    v.insert(QStringLiteral("Сумма прописью"), hasSum ? bills::amountInWords(sum) : QString());
    // The last column is copied before the loop below steps past the row, after which the fields
    // of this case can no longer be read from st.
    QString lawyer = text(13);
    while (st.step()) {
    }

    const QString plaintiffs = partyNames(db, caseGuid, QStringLiteral("Истец"));
    const QString respondents = partyNames(db, caseGuid, QStringLiteral("Ответчик"));
    v.insert(QStringLiteral("Истец"), plaintiffs.isEmpty() ? plaintiffField : plaintiffs);
    v.insert(QStringLiteral("Ответчик"), respondents.isEmpty() ? respondentField : respondents);
    v.insert(QStringLiteral("Третье лицо"), partyNames(db, caseGuid, QStringLiteral("Третье лицо")));

    QStringList clients;
    {
        // Clients are chosen by the flag on the client record, whatever their status in the case,
        // so a plaintiff may appear here too. A client linked to the case twice is listed once.
        Statement c(db, QStringLiteral("SELECT c.\"NameClient\" FROM \"cliens_ref_jobs\" r JOIN \"clients\" c ON "
                                       "c.\"GUID\" = r.\"ref_cliens\" WHERE r.\"ref_job\" = ? AND c.\"IsClient\" "
                                       "ORDER BY r.\"GUID\""));
        c.bind(1, caseGuid);
        while (c.step())
            if (!c.text(0).trimmed().isEmpty() && !clients.contains(c.text(0).trimmed()))
                clients << c.text(0).trimmed();
    }
    v.insert(QStringLiteral("Клиент"), clients.join(QStringLiteral(", ")));
    // Used only when the case names no lawyer. Payments are looked up by the client's name, not by
    // GUID, and only for the first client in the list; the newest payment that names a lawyer
    // wins.
    if (lawyer.isEmpty() && !clients.isEmpty()) {
        Statement p(db, QStringLiteral("SELECT \"Lawyer\" FROM \"main\" WHERE \"ClientPayment\" = ? AND "
                                       "coalesce(\"Lawyer\", '') <> '' ORDER BY \"DatePayment\" DESC"));
        p.bind(1, clients.first());
        if (p.step())
            lawyer = p.text(0).trimmed();
        while (p.step()) {
        }
    }
    v.insert(QStringLiteral("Юрист"), lawyer);
    v.insert(QStringLiteral("Сегодня"), today.toString(kDisplayDateFormat));
    // The search text lacks its first letter so that both "Арбитражный" and "арбитражный" match
    // the case-sensitive contains(). A case without a court falls to the second article.
    v.insert(QStringLiteral("Статья о правах сторон"),
             v.value(QStringLiteral("Суд")).contains(QStringLiteral("рбитражн")) ? QStringLiteral("41 АПК РФ")
                                                                                 : QStringLiteral("35 ГПК РФ"));
    // Must stay after the inserts above, since the declined forms are made from the values already
    // in the map.
    addDeclinedForms(v);
    return v;
}

// Builds a file name without extension from the court number, or else the lawyer's number. Unlike
// caseValues() it does not throw for an unknown case: the stem stays empty and the result is just
// "дело".
QString caseFileStem(Database &db, const QString &caseGuid) {
    Statement st(db, QStringLiteral("SELECT \"NumJob\", \"NumJobLayer\" FROM \"job_ex\" WHERE \"GUID\" = ?"));
    st.bind(1, caseGuid);
    QString stem;
    if (st.step())
        stem = st.text(0).trimmed().isEmpty() ? st.text(1).trimmed() : st.text(0).trimmed();
    while (st.step()) {
    }
    // A slash would be taken as a folder separator in a path, so "А40-15/24" gives "дело
    // А40-15-24".
    stem.replace(QLatin1Char('/'), QLatin1Char('-'));
    return stem.isEmpty() ? QStringLiteral("дело") : QStringLiteral("дело %1").arg(stem);
}

} // namespace vd::documents
