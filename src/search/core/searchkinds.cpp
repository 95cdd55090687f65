/*
 * Joins the index's own definition of each searched kind with what a person sees of it: captions,
 * the fields that name a record and the place it opens. A constant table is matched to the index
 * by kind id and field name, and the result is built on the first request and then shared by later
 * callers. Lookup by id goes through that same list, so either entry point may be called first. A
 * mismatch between the two tables throws std::logic_error out of whichever call triggered the
 * build.
 */
#include "searchkinds.h"

#include "data/searchschema.h"

#include <algorithm>
#include <stdexcept>
#include <utility>

namespace vd::search {

namespace {

// A kind as the results show it: its fields' captions by the fields' names,
// the fields that name a record, how the columns read with it are shown.
struct Shown {
    // Must equal the id of the indexed kind. Should two entries share an id, makeKinds() uses the
    // later one, since its search does not stop at the first match.
    int id;
    const char *caption;
    // Kinds may share a target: ids 3 and 4 both open a case.
    Target target;
    std::vector<std::pair<const char *, const char *>> fields;
    // Names from the index's fields, in the order the result line uses them; a name that is not
    // indexed stops the build.
    std::vector<const char *> title;
    // Needs one entry for each of the index's titleColumns, in the same order. The empty default
    // suits a kind without such columns.
    std::vector<TitleKind> titles = {};
};

const std::vector<Shown> &shownKinds() {
    static const std::vector<Shown> shown{
        {1,
         "Клиенты и контакты",
         Target::Client,
         {{"NameClient", "Клиент"},
          {"Notes", "Заметки"},
          {"DateConsult", "Дата начала"},
          {"DateStop", "Дата окончания"}},
         {"NameClient"}},
        {2, "Юристы", Target::Lawyer, {{"NameLawyer", "Юрист"}, {"Notes", "Заметки"}}, {"NameLawyer"}},
        {3,
         "Дела",
         Target::Case,
         {
             {"PlaintiffName", "Истец"},
             {"RespondentName", "Ответчик"},
             {"NumJobLayer", "№ дела у юриста"},
             {"ISK_Core", "Суть иска"},
             {"JudgementName", "Наименование суда"},
             {"JudgementAddress", "Адрес суда"},
             {"NumJob", "№ дела в суде"},
             {"Judge", "Судья"},
             {"JudgeFone", "Телефон судьи"},
             {"JudgeRoom", "Кабинет"},
             {"JudgeFloor", "Этаж"},
             {"JudgeAssistant", "Помощник судьи"},
             {"JudgeAssistantFone", "Телефон помощника"},
             {"JudgeAssistantRoom", "Номер кабинета помощника"},
             {"ISK_date", "Дата подачи иска"},
             {"ISK_sposob", "Способ подачи иска"},
             {"ISK_WhoToSubmit", "Кто подавал"},
             {"ISK_SubmitResult", "Результат подачи иска"},
             {"ISK_ taking", "Принятие иска"},
             {"DateAnnouncement", "Дата оглашения решения"},
             {"DateAnnouncementEnd", "Дата решения в окончательной форме"},
             {"Appeal_IS", "Обжалование решения (апелляция)"},
             {"Appeal_Who", "Кто обжаловал (апелляция)"},
             {"ISK_DateToSud", "Дата подачи апелляции"},
             {"ISK_Basis", "Основание жалобы"},
             {"ISK_DateTaking", "Дата принятия жалобы"},
             {"Appeal_Result", "Результат обжалования (апелляция)"},
             {"Cassation_is", "Обжалование (кассация)"},
             {"Cassation_Who", "Кто обжаловал (кассация)"},
             {"Cassation_Result", "Результат кассации"},
             {"ExecutiveList", "Исполнительный лист"},
             {"ExecutiveList_Date", "Дата выдачи исполнительного листа"},
             {"ExecutiveList_Num", "Номер исполнительного листа"},
             {"ExecutiveList_DateTaking", "Дата получения исполнительного листа"},
             {"Agreement", "Соглашение (юрист с клиентом)"},
             {"Agreement_Who", "Кто составлял соглашение"},
             {"Agreement_SubmitDate", "Дата передачи клиенту"},
             {"Agreement_SignatureDate", "Дата подписания клиентом"},
             {"Agreement_Date", "Дата соглашения"},
             {"ResultCore", "Суть решения суда"},
             {"Spec_Num", "Телефон специалиста"},
             {"Sud_Fax", "Факс суда"},
             {"ExecutiveList_result", "Результат исполнительного производства"},
             {"ExecutiveList_Pristav", "Пристав (исполнительное производство)"},
             {"ExecutiveList_NumProc", "№ (исполнительное производство)"},
             {"ExecutiveList_NameOrg", "Наименование ПСП"},
             {"ExecutiveList_DatePut", "Дата подачи исполнительного листа"},
         },
         {"NumJobLayer", "NumJob", "PlaintiffName", "RespondentName"}},
        {4, "Стороны дел", Target::Case, {{"NameClient", "Лицо"}, {"status", "Статус"}}, {"NameClient", "status"}},
        {5,
         "Задачи",
         Target::Task,
         {{"TaskType", "Задача"}, {"TaskResult", "Результат"}, {"TaskComplite", "Выполнение"}, {"TaskDate", "Дата"}},
         {"TaskType", "TaskDate"}},
        {6,
         "Платежи",
         Target::Payment,
         {{"ClientPayment", "Плательщик"}, {"SubjectPayment", "Предмет"}, {"Notes", "Заметки"}},
         {"ClientPayment", "SubjectPayment"},
         {TitleKind::Date, TitleKind::Money}},
        {7,
         "Документы",
         Target::Documents,
         {{"FileName", "Имя файла"}, {"Text", "Текст"}},
         {"FileName"},
         {TitleKind::Case}},
    };
    return shown;
}

// Compares names exactly, including case and spaces, and returns the first match, or -1 when there
// is none.
int fieldIndex(const fulltext::Kind &k, const QString &name) {
    for (size_t i = 0; i < k.fields.size(); ++i)
        if (k.fields[i].name == name)
            return int(i);
    return -1;
}

// Joins each indexed kind with how it is shown; a kind, field or column
// shown nowhere is a fault of these tables, refused at once.
std::vector<SearchKind> makeKinds() {
    std::vector<SearchKind> kinds;
    // Walking the index's kinds gives the result their order. An entry of shownKinds() whose id
    // the index lacks is passed over without an error.
    for (const fulltext::Kind &k : fulltext::indexDefinition().kinds) {
        const Shown *shown = nullptr;
        for (const Shown &s : shownKinds())
            if (s.id == k.id)
                shown = &s;
        // Only the number of title columns is compared: kind 6 lists Date and Money, so exactly
        // two columns pass, but swapping them would go unnoticed here. The null test must come
        // first, as the second operand reads through shown.
        if (!shown || qsizetype(shown->titles.size()) != k.titleColumns.size())
            throw std::logic_error("search kind " + k.name.toStdString() + " is not shown as the index reads it");
        SearchKind out;
        // Keeps a pointer, not a copy, so the index definition must outlive this list and its
        // kinds must stay where they are.
        out.index = &k;
        out.id = k.id;
        out.caption = QString::fromUtf8(shown->caption);
        out.target = shown->target;
        out.titles = shown->titles;
        // Captions are appended in the index's field order, whatever their order in the table, so
        // fieldCaptions[i] belongs to index->fields[i].
        for (const fulltext::Field &f : k.fields) {
            const auto c = std::find_if(shown->fields.begin(), shown->fields.end(),
                                        [&](const auto &p) { return f.name == QString::fromUtf8(p.first); });
            if (c == shown->fields.end())
                throw std::logic_error("search field " + f.name.toStdString() + " has no caption");
            out.fieldCaptions << QString::fromUtf8(c->second);
        }
        for (const char *name : shown->title) {
            // Names become positions in the index's fields. If kind 5 were indexed as TaskType,
            // TaskResult, TaskComplite, TaskDate, its title would become {0, 3}.
            const int i = fieldIndex(k, QString::fromUtf8(name));
            if (i < 0)
                throw std::logic_error(std::string("search title field ") + name + " is not indexed");
            out.titleFields.push_back(i);
        }
        kinds.push_back(std::move(out));
    }
    return kinds;
}

} // namespace

const std::vector<SearchKind> &searchKinds() {
    // Initialised once, even with several threads calling. If makeKinds() throws, nothing is
    // stored and the next call builds again.
    static const std::vector<SearchKind> kinds = makeKinds();
    return kinds;
}

// Returns null for an unknown id, such as 8, so callers must test the result. The pointer refers
// into the shared list, stays valid until program exit and must not be deleted.
const SearchKind *kindById(int id) {
    for (const SearchKind &k : searchKinds())
        if (k.id == id)
            return &k;
    return nullptr;
}

} // namespace vd::search
