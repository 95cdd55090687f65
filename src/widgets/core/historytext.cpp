/*
 * Turns a recorded change into Russian text for display: captions for tables, actions and authors,
 * and one line per field. fieldLines does the main work: it joins the field names of the before
 * and after sides, orders them by the caller's captions, falls back on knownCaptions for the
 * others, and lets valueText format the values, with isMoney choosing two decimals. Names are
 * matched to captions without regard to case, and a name with no caption is shown as it was given.
 * The lookup tables are static, built at first use and then only read.
 */
#include "historytext.h"

#include "data/displayformat.h"

#include <QDate>
#include <QJsonValue>
#include <QLocale>

#include <algorithm>

namespace vd::history {

namespace {

// The stored columns' captions, for a field the window that shows the
// history has no column of: an insert or a delete lists every field.
const QHash<QString, QString> &knownCaptions() {
    // Built once, at the first call. The reference returned stays valid for the life of the
    // program, so callers need no copy.
    static const QHash<QString, QString> captions = [] {
        const QList<QPair<QString, QString>> list{
            {QStringLiteral("GUID"), QStringLiteral("Идентификатор записи")},
            {QStringLiteral("DateTimeCreate"), QStringLiteral("Создано")},
            {QStringLiteral("DateTimeEditing"), QStringLiteral("Изменено")},
            {QStringLiteral("DatePayment"), QStringLiteral("Дата оплаты")},
            {QStringLiteral("TypePayment"), QStringLiteral("Тип платежного документа")},
            {QStringLiteral("ClientPayment"), QStringLiteral("Плательщик")},
            {QStringLiteral("SubjectPayment"), QStringLiteral("Предмет")},
            {QStringLiteral("Lawyer"), QStringLiteral("Юрист")},
            {QStringLiteral("SummaPayment"), QStringLiteral("Сумма платежа")},
            {QStringLiteral("StatusPayment"), QStringLiteral("Статус платежа")},
            {QStringLiteral("IsClient"), QStringLiteral("Клиент")},
            {QStringLiteral("TaskTime"), QStringLiteral("Время")},
            {QStringLiteral("Job_fer"), QStringLiteral("Дело")},
            {QStringLiteral("ref_job"), QStringLiteral("Дело")},
            {QStringLiteral("ref_cliens"), QStringLiteral("Лицо")},
            {QStringLiteral("ID_in_pellomir"), QStringLiteral("Номер в первой программе")},
            {QStringLiteral("ID_in_tarnquist"), QStringLiteral("Номер во второй программе")},
            {QStringLiteral("ISK_Summ"), QStringLiteral("Цена иска")},
            {QStringLiteral("ISK_GosPoshlina"), QStringLiteral("Госпошлина")},
            {QStringLiteral("Agreement_Sum"), QStringLiteral("Сумма по соглашению")},
            {QStringLiteral("BillDate"), QStringLiteral("Дата счёта")},
            {QStringLiteral("BillSubject"), QStringLiteral("Предмет счёта")},
            {QStringLiteral("BillPeriod"), QStringLiteral("Период")},
            {QStringLiteral("BillBegin"), QStringLiteral("Дата начала")},
            {QStringLiteral("BillSumma"), QStringLiteral("Сумма")},
            {QStringLiteral("BillCurrency"), QStringLiteral("Валюта")},
            {QStringLiteral("BillStatus"), QStringLiteral("Статус счёта")},
            {QStringLiteral("BillStatusPayment"), QStringLiteral("Статус оплаты")},
            {QStringLiteral("BillEvent"), QStringLiteral("Событие")},
            {QStringLiteral("Client"), QStringLiteral("Клиент")},
            {QStringLiteral("autor"), QStringLiteral("Автор")},
            {QStringLiteral("who_reply"), QStringLiteral("Кто ответил")},
            {QStringLiteral("date"), QStringLiteral("Дата")},
            {QStringLiteral("subject"), QStringLiteral("Тема")},
            {QStringLiteral("reply"), QStringLiteral("Ответ")},
            {QStringLiteral("date_reply"), QStringLiteral("Дата ответа")},
            {QStringLiteral("main_id"), QStringLiteral("Платёж")},
            {QStringLiteral("Agreement_Date"), QStringLiteral("Дата соглашения")},
            {QStringLiteral("Agreement_SignatureDate"), QStringLiteral("Дата подписания клиентом")},
            {QStringLiteral("Agreement_SubmitDate"), QStringLiteral("Дата передачи клиенту")},
            {QStringLiteral("Agreement_Who"), QStringLiteral("Кто составлял соглашение")},
            {QStringLiteral("Cassation_Result"), QStringLiteral("Результат кассации")},
            {QStringLiteral("ClientPayment"), QStringLiteral("Плательщик")},
            {QStringLiteral("DateAnnouncement"), QStringLiteral("Дата оглашения решения")},
            {QStringLiteral("DateAnnouncementEnd"), QStringLiteral("Дата решения в окончательной форме")},
            {QStringLiteral("DateConsult"), QStringLiteral("Дата начала")},
            {QStringLiteral("DateStop"), QStringLiteral("Дата окончания")},
            {QStringLiteral("ExecutiveList"), QStringLiteral("Исполнительный лист")},
            {QStringLiteral("ExecutiveList_Date"), QStringLiteral("Дата выдачи исполнительного листа")},
            {QStringLiteral("ExecutiveList_DatePut"), QStringLiteral("Дата подачи исполнительного листа")},
            {QStringLiteral("ExecutiveList_DateTaking"), QStringLiteral("Дата получения исполнительного листа")},
            {QStringLiteral("ExecutiveList_NameOrg"), QStringLiteral("Наименование ПСП")},
            {QStringLiteral("ExecutiveList_Num"), QStringLiteral("Номер исполнительного листа")},
            {QStringLiteral("ExecutiveList_result"), QStringLiteral("Результат исполнительного производства")},
            {QStringLiteral("ISK_ taking"), QStringLiteral("Принятие иска")},
            {QStringLiteral("ISK_Basis"), QStringLiteral("Основание жалобы")},
            {QStringLiteral("ISK_Core"), QStringLiteral("Суть иска")},
            {QStringLiteral("ISK_DateTaking"), QStringLiteral("Дата принятия жалобы")},
            {QStringLiteral("ISK_DateToSud"), QStringLiteral("Дата подачи апелляции")},
            {QStringLiteral("ISK_SubmitResult"), QStringLiteral("Результат подачи иска")},
            {QStringLiteral("ISK_WhoToSubmit"), QStringLiteral("Кто подавал")},
            {QStringLiteral("ISK_date"), QStringLiteral("Дата подачи иска")},
            {QStringLiteral("ISK_sposob"), QStringLiteral("Способ подачи иска")},
            {QStringLiteral("Judge"), QStringLiteral("Судья")},
            {QStringLiteral("JudgeAssistant"), QStringLiteral("Помощник судьи")},
            {QStringLiteral("JudgeAssistantFone"), QStringLiteral("Телефон помощника")},
            {QStringLiteral("JudgeAssistantRoom"), QStringLiteral("Номер кабинета помощника")},
            {QStringLiteral("JudgeFloor"), QStringLiteral("Этаж")},
            {QStringLiteral("JudgeFone"), QStringLiteral("Телефон судьи")},
            {QStringLiteral("JudgeRoom"), QStringLiteral("Кабинет")},
            {QStringLiteral("JudgementAddress"), QStringLiteral("Адрес суда")},
            {QStringLiteral("JudgementName"), QStringLiteral("Наименование суда")},
            {QStringLiteral("NameClient"), QStringLiteral("Клиент")},
            {QStringLiteral("NameLawyer"), QStringLiteral("Юрист")},
            {QStringLiteral("Notes"), QStringLiteral("Заметки")},
            {QStringLiteral("NumJob"), QStringLiteral("№ дела в суде")},
            {QStringLiteral("NumJobLayer"), QStringLiteral("№ дела у юриста")},
            {QStringLiteral("PlaintiffName"), QStringLiteral("Истец")},
            {QStringLiteral("RespondentName"), QStringLiteral("Ответчик")},
            {QStringLiteral("ResultCore"), QStringLiteral("Суть решения суда")},
            {QStringLiteral("Spec_Num"), QStringLiteral("Телефон специалиста")},
            {QStringLiteral("SubjectPayment"), QStringLiteral("Предмет")},
            {QStringLiteral("Sud_Fax"), QStringLiteral("Факс суда")},
            {QStringLiteral("TaskComplite"), QStringLiteral("Выполнение")},
            {QStringLiteral("TaskDate"), QStringLiteral("Дата")},
            {QStringLiteral("TaskResult"), QStringLiteral("Результат")},
            {QStringLiteral("TaskType"), QStringLiteral("Задача")},
            {QStringLiteral("status"), QStringLiteral("Статус")},
        };
        QHash<QString, QString> out;
        // Keys are stored in lower case, so a lookup has to lower its field name too, as
        // fieldLines does. When a field is listed twice the later caption replaces the earlier
        // one; ClientPayment and SubjectPayment repeat with the same caption, so their order does
        // not matter.
        for (const auto &[field, caption] : list)
            out.insert(field.toLower(), caption);
        return out;
    }();
    return captions;
}

// Money columns: shown with two decimals, as everywhere else.
bool isMoney(const QString &field) {
    // The names are written in lower case because the field is lowered before the comparison. A
    // new money column has to be added here in lower case as well, or its amounts are shown
    // without fixed decimals.
    static const QStringList money{QStringLiteral("summapayment"), QStringLiteral("billsumma"),
                                   QStringLiteral("agreement_sum"), QStringLiteral("isk_summ"),
                                   QStringLiteral("isk_gosposhlina")};
    return money.contains(field.toLower());
}

// Picks the format by the JSON type first and looks inside a string only afterwards, so the order
// of the tests matters. The money flag affects numbers alone: an amount stored as a string passes
// through the text branches unchanged.
QString valueText(const QJsonValue &v, bool money) {
    // An undefined value is what a JSON object gives for a key it lacks, so a field present on
    // only one side of an update shows the placeholder on the other. Zero and false are values,
    // not empty, and go on to the branches below.
    if (v.isNull() || v.isUndefined() || (v.isString() && v.toString().isEmpty()))
        return QStringLiteral("(пусто)");
    const QLocale ru(QLocale::Russian, QLocale::Russia);
    // Fixed notation with two decimals: 250.5 becomes "250,50", and a whole amount such as 100
    // becomes "100,00".
    if (v.isDouble() && money)
        return ru.toString(v.toDouble(), 'f', 2);
    // Up to 15 significant digits and no padding zeros: 250.5 stays "250,5". Fifteen digits are
    // what a double carries reliably, so 0.1 does not come out with a tail of stray digits.
    if (v.isDouble())
        return ru.toString(v.toDouble(), 'g', 15);
    if (v.isBool())
        return v.toBool() ? QStringLiteral("да") : QStringLiteral("нет");
    const QString text = v.toString();
    const QDate date = QDate::fromString(text, Qt::ISODate);
    // The length test accepts a bare date such as "2024-03-05" only. A longer text that merely
    // begins with a date must go on to the next test, or its time of day would be lost:
    // "2024-03-05 10:20:30" becomes "05.03.2024 10:20:30" there.
    if (text.size() == 10 && date.isValid())
        return date.toString(kDisplayDateFormat);
    // The pattern has to match the whole string, seconds included; a text in another layout falls
    // through and is returned as it is.
    const QDateTime dt = QDateTime::fromString(text, QStringLiteral("yyyy-MM-dd HH:mm:ss"));
    if (dt.isValid())
        return dt.toString(QStringLiteral("dd.MM.yyyy HH:mm:ss"));
    return text;
}

} // namespace

QString tableCaption(const QString &table) {
    // Keys are in lower case to match the lowered name in the lookup below; an entry added with
    // capitals would never be found.
    static const QHash<QString, QString> captions{
        {QStringLiteral("main"), QStringLiteral("Платежи")},
        {QStringLiteral("lawyers"), QStringLiteral("Юристы")},
        {QStringLiteral("clients"), QStringLiteral("Клиенты")},
        {QStringLiteral("task"), QStringLiteral("Задачи")},
        {QStringLiteral("job_ex"), QStringLiteral("Дела")},
        {QStringLiteral("cliens_ref_jobs"), QStringLiteral("Стороны дел")},
        {QStringLiteral("bills"), QStringLiteral("Счета")},
        {QStringLiteral("correspondence"), QStringLiteral("Переписка")},
        {QStringLiteral("document"), QStringLiteral("Документы")},
        {QStringLiteral("changes"), QStringLiteral("История изменений")},
    };
    // The default is the name as passed in, not its lowered form, so an unknown table keeps its
    // own spelling.
    return captions.value(table.toLower(), table);
}

QString actionText(changelog::Action action) {
    switch (action) {
    case changelog::Action::Insert:
        return QStringLiteral("Создание");
    case changelog::Action::Delete:
        return QStringLiteral("Удаление");
    // Update leaves the switch for the return at the end, which also serves a value outside the
    // three named actions, so the function has a text for any input.
    case changelog::Action::Update:
        break;
    }
    return QStringLiteral("Изменение");
}

QString authorText(const changelog::Change &change) {
    // Without a workstation the user's name stands alone, with no empty brackets after it. Both
    // strings go into one arg call, which fills the places in a single pass, so a "%2" inside the
    // user's name is not taken for a place to fill.
    return change.workstation.isEmpty() ? change.user : QStringLiteral("%1 (%2)").arg(change.user, change.workstation);
}

// Builds the lines in three steps: collect the field names, order them, format them. For an insert
// or a delete only the side that holds the record is read, while an update shows both sides. A
// change with no fields gives an empty list.
QStringList fieldLines(const changelog::Change &change, const QList<QPair<QString, QString>> &captions) {
    QStringList fields = change.after.keys();
    // Adds the fields that only the before side has. A delete may have nothing on the after side,
    // and without this step its fields would not be listed at all.
    for (const QString &f : change.before.keys())
        if (!fields.contains(f))
            fields << f;
    // The field's position among the caller's captions, or captions.size() when it has none, which
    // places such fields after the named ones. The first match wins if a field is captioned twice.
    auto rank = [&](const QString &field) {
        for (int i = 0; i < captions.size(); ++i)
            if (captions[i].first.compare(field, Qt::CaseInsensitive) == 0)
                return i;
        return int(captions.size());
    };
    // Example: with captions for Date and Sum, the fields Sum, autor, Date get the ranks 1, 2, 0
    // and are listed as Date, Sum, autor. Fields without a caption share the last rank, so the
    // name decides between them.
    std::stable_sort(fields.begin(), fields.end(), [&](const QString &a, const QString &b) {
        const int ra = rank(a), rb = rank(b);
        return ra != rb ? ra < rb : a < b;
    });
    QStringList lines;
    for (const QString &f : fields) {
        const int r = rank(f);
        // The caller's caption comes first, so a line uses the same word as the window's column.
        // The range test is also needed for safe indexing, since rank returns captions.size() for
        // a field it does not find.
        const QString name = r < captions.size() ? captions[r].second : knownCaptions().value(f.toLower(), f);
        const bool money = isMoney(f);
        // The name and both values are passed in one arg call, so percent signs inside a stored
        // value are left alone; chained calls could fill them by mistake.
        if (change.action == changelog::Action::Update)
            lines << QStringLiteral("%1: %2 → %3")
                         .arg(name, valueText(change.before.value(f), money), valueText(change.after.value(f), money));
        else
            lines << QStringLiteral("%1: %2").arg(
                name,
                valueText(change.action == changelog::Action::Delete ? change.before.value(f) : change.after.value(f),
                          money));
    }
    return lines;
}

} // namespace vd::history
