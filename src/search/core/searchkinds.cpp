#include "searchkinds.h"

namespace vd::search {

namespace {

SearchField text(const char *column, const char *caption) {
    return {QStringLiteral("%1\"") + QString::fromUtf8(column) + QLatin1Char('"'), QString::fromUtf8(caption), false};
}
SearchField caseNumber(const char *column, const char *caption) {
    SearchField f = text(column, caption);
    f.caseNumber = true;
    return f;
}
SearchField longText(const char *column, const char *caption) {
    SearchField f = text(column, caption);
    f.longText = true;
    return f;
}
SearchField date(const char *column, const char *caption) {
    SearchField f = text(column, caption);
    f.date = true;
    return f;
}

std::vector<SearchKind> makeKinds() {
    std::vector<SearchKind> kinds;
    kinds.push_back({1,
                     QStringLiteral("clients"),
                     QStringLiteral("Клиенты и контакты"),
                     QStringLiteral("clients"),
                     Target::Client,
                     QStringLiteral("%1\"GUID\""),
                     {text("NameClient", "Клиент"), text("Notes", "Заметки"), date("DateConsult", "Дата начала"),
                      date("DateStop", "Дата окончания")},
                     {0},
                     {}});
    kinds.push_back({2,
                     QStringLiteral("lawyers"),
                     QStringLiteral("Юристы"),
                     QStringLiteral("lawyers"),
                     Target::Lawyer,
                     QStringLiteral("%1\"GUID\""),
                     {text("NameLawyer", "Юрист"), text("Notes", "Заметки")},
                     {0},
                     {}});
    kinds.push_back({3,
                     QStringLiteral("cases"),
                     QStringLiteral("Дела"),
                     QStringLiteral("job_ex"),
                     Target::Case,
                     QStringLiteral("%1\"GUID\""),
                     {
                         text("PlaintiffName", "Истец"),
                         text("RespondentName", "Ответчик"),
                         caseNumber("NumJobLayer", "№ дела у юриста"),
                         text("ISK_Core", "Суть иска"),
                         text("JudgementName", "Наименование суда"),
                         text("JudgementAddress", "Адрес суда"),
                         caseNumber("NumJob", "№ дела в суде"),
                         text("Judge", "Судья"),
                         text("JudgeFone", "Телефон судьи"),
                         text("JudgeRoom", "Кабинет"),
                         text("JudgeFloor", "Этаж"),
                         text("JudgeAssistant", "Помощник судьи"),
                         text("JudgeAssistantFone", "Телефон помощника"),
                         text("JudgeAssistantRoom", "Номер кабинета помощника"),
                         date("ISK_date", "Дата подачи иска"),
                         text("ISK_sposob", "Способ подачи иска"),
                         text("ISK_WhoToSubmit", "Кто подавал"),
                         text("ISK_SubmitResult", "Результат подачи иска"),
                         date("ISK_ taking", "Принятие иска"),
                         date("DateAnnouncement", "Дата оглашения решения"),
                         date("DateAnnouncementEnd", "Дата решения в окончательной форме"),
                         text("Appeal_IS", "Обжалование решения (апелляция)"),
                         text("Appeal_Who", "Кто обжаловал (апелляция)"),
                         date("ISK_DateToSud", "Дата подачи апелляции"),
                         text("ISK_Basis", "Основание жалобы"),
                         date("ISK_DateTaking", "Дата принятия жалобы"),
                         text("Appeal_Result", "Результат обжалования (апелляция)"),
                         text("Cassation_is", "Обжалование (кассация)"),
                         text("Cassation_Who", "Кто обжаловал (кассация)"),
                         text("Cassation_Result", "Результат кассации"),
                         text("ExecutiveList", "Исполнительный лист"),
                         date("ExecutiveList_Date", "Дата выдачи исполнительного листа"),
                         text("ExecutiveList_Num", "Номер исполнительного листа"),
                         date("ExecutiveList_DateTaking", "Дата получения исполнительного листа"),
                         date("Agreement", "Соглашение (юрист с клиентом)"),
                         text("Agreement_Who", "Кто составлял соглашение"),
                         date("Agreement_SubmitDate", "Дата передачи клиенту"),
                         date("Agreement_SignatureDate", "Дата подписания клиентом"),
                         date("Agreement_Date", "Дата соглашения"),
                         text("ResultCore", "Суть решения суда"),
                         text("Spec_Num", "Телефон специалиста"),
                         text("Sud_Fax", "Факс суда"),
                         text("ExecutiveList_result", "Результат исполнительного производства"),
                         text("ExecutiveList_Pristav", "Пристав (исполнительное производство)"),
                         text("ExecutiveList_NumProc", "№ (исполнительное производство)"),
                         text("ExecutiveList_NameOrg", "Наименование ПСП"),
                         date("ExecutiveList_DatePut", "Дата подачи исполнительного листа"),
                     },
                     {2, 6, 0, 1},
                     {}});
    kinds.push_back({4,
                     QStringLiteral("parties"),
                     QStringLiteral("Стороны дел"),
                     QStringLiteral("cliens_ref_jobs"),
                     Target::Case,
                     QStringLiteral("%1\"ref_job\""),
                     {{QStringLiteral("(SELECT \"NameClient\" FROM \"clients\" WHERE \"GUID\" = %1\"ref_cliens\")"),
                       QStringLiteral("Лицо"), false},
                      text("status", "Статус")},
                     {0, 1},
                     {QStringLiteral("ref_cliens")},
                     {},
                     QStringLiteral("ref_cliens")});
    kinds.push_back({5,
                     QStringLiteral("tasks"),
                     QStringLiteral("Задачи"),
                     QStringLiteral("task"),
                     Target::Task,
                     QStringLiteral("%1\"GUID\""),
                     {text("TaskType", "Задача"), text("TaskResult", "Результат"), text("TaskComplite", "Выполнение"),
                      date("TaskDate", "Дата")},
                     {0, 3},
                     {}});
    kinds.push_back({6,
                     QStringLiteral("payments"),
                     QStringLiteral("Платежи"),
                     QStringLiteral("main"),
                     Target::Payment,
                     QStringLiteral("%1\"GUID\""),
                     {text("ClientPayment", "Плательщик"), text("SubjectPayment", "Предмет"), text("Notes", "Заметки")},
                     {0, 1},
                     {},
                     // Many payments share payer and subject: the line tells
                     // them apart by date and amount.
                     {{QStringLiteral("%1\"DatePayment\""), TitleColumn::Date},
                      {QStringLiteral("%1\"SummaPayment\""), TitleColumn::Money}}});
    // The files kept with a case: found by name and by the words of a .docx,
    // .odt or PDF (taken when the file was added); the line names the case.
    kinds.push_back({7,
                     QStringLiteral("documents"),
                     QStringLiteral("Документы"),
                     QStringLiteral("document"),
                     Target::Documents,
                     QStringLiteral("%1\"CaseGUID\""),
                     {text("FileName", "Имя файла"), longText("Text", "Текст")},
                     {0},
                     {},
                     {{QStringLiteral("(SELECT coalesce(nullif(c.\"NumJobLayer\", ''), nullif(c.\"NumJob\", ''), "
                                      "c.\"PlaintiffName\") FROM \"job_ex\" AS c WHERE c.\"GUID\" = %1\"CaseGUID\")"),
                       TitleColumn::Case}}});
    return kinds;
}

} // namespace

const std::vector<SearchKind> &searchKinds() {
    static const std::vector<SearchKind> kinds = makeKinds();
    return kinds;
}

const SearchKind *kindById(int id) {
    for (const SearchKind &k : searchKinds())
        if (k.id == id)
            return &k;
    return nullptr;
}

} // namespace vd::search
