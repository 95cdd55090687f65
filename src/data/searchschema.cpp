#include "searchschema.h"

namespace vd::fulltext {

namespace {

Field text(const char *column) {
    const QString name = QString::fromUtf8(column);
    return {QStringLiteral("%1\"") + name + QLatin1Char('"'), name};
}
Field caseNumber(const char *column) {
    Field f = text(column);
    f.caseNumber = true;
    return f;
}
Field longText(const char *column) {
    Field f = text(column);
    f.longText = true;
    return f;
}
Field date(const char *column) {
    Field f = text(column);
    f.date = true;
    return f;
}

Kind kind(int id, const char *name, const char *table, const char *openKey, std::vector<Field> fields) {
    Kind k;
    k.id = id;
    k.name = QString::fromUtf8(name);
    k.table = QString::fromUtf8(table);
    k.openKey = QString::fromUtf8(openKey);
    k.fields = std::move(fields);
    return k;
}

std::vector<Kind> makeKinds() {
    std::vector<Kind> kinds;
    kinds.push_back(kind(1, "clients", "clients", "%1\"GUID\"",
                         {text("NameClient"), text("Notes"), date("DateConsult"), date("DateStop")}));
    kinds.push_back(kind(2, "lawyers", "lawyers", "%1\"GUID\"", {text("NameLawyer"), text("Notes")}));
    kinds.push_back(kind(3, "cases", "job_ex", "%1\"GUID\"",
                         {
                             text("PlaintiffName"),
                             text("RespondentName"),
                             caseNumber("NumJobLayer"),
                             text("ISK_Core"),
                             text("JudgementName"),
                             text("JudgementAddress"),
                             caseNumber("NumJob"),
                             text("Judge"),
                             text("JudgeFone"),
                             text("JudgeRoom"),
                             text("JudgeFloor"),
                             text("JudgeAssistant"),
                             text("JudgeAssistantFone"),
                             text("JudgeAssistantRoom"),
                             date("ISK_date"),
                             text("ISK_sposob"),
                             text("ISK_WhoToSubmit"),
                             text("ISK_SubmitResult"),
                             date("ISK_ taking"),
                             date("DateAnnouncement"),
                             date("DateAnnouncementEnd"),
                             text("Appeal_IS"),
                             text("Appeal_Who"),
                             date("ISK_DateToSud"),
                             text("ISK_Basis"),
                             date("ISK_DateTaking"),
                             text("Appeal_Result"),
                             text("Cassation_is"),
                             text("Cassation_Who"),
                             text("Cassation_Result"),
                             text("ExecutiveList"),
                             date("ExecutiveList_Date"),
                             text("ExecutiveList_Num"),
                             date("ExecutiveList_DateTaking"),
                             date("Agreement"),
                             text("Agreement_Who"),
                             date("Agreement_SubmitDate"),
                             date("Agreement_SignatureDate"),
                             date("Agreement_Date"),
                             text("ResultCore"),
                             text("Spec_Num"),
                             text("Sud_Fax"),
                             text("ExecutiveList_result"),
                             text("ExecutiveList_Pristav"),
                             text("ExecutiveList_NumProc"),
                             text("ExecutiveList_NameOrg"),
                             date("ExecutiveList_DatePut"),
                         }));
    // A party is found by its person's name, kept in the client's row:
    // renaming the client re-indexes the parties.
    Kind parties = kind(4, "parties", "cliens_ref_jobs", "%1\"ref_job\"",
                        {{QStringLiteral("(SELECT \"NameClient\" FROM \"clients\" WHERE \"GUID\" = %1\"ref_cliens\")"),
                          QStringLiteral("NameClient")},
                         text("status")});
    parties.extraColumns = {QStringLiteral("ref_cliens")};
    parties.clientColumn = QStringLiteral("ref_cliens");
    kinds.push_back(std::move(parties));
    kinds.push_back(kind(5, "tasks", "task", "%1\"GUID\"",
                         {text("TaskType"), text("TaskResult"), text("TaskComplite"), date("TaskDate")}));
    // Many payments share payer and subject: a found one is read with its
    // date and amount.
    Kind payments =
        kind(6, "payments", "main", "%1\"GUID\"", {text("ClientPayment"), text("SubjectPayment"), text("Notes")});
    payments.titleColumns = {QStringLiteral("%1\"DatePayment\""), QStringLiteral("%1\"SummaPayment\"")};
    kinds.push_back(std::move(payments));
    // The files kept with a case: found by name and by the words of a .docx,
    // .odt or PDF (taken when the file was added); read with their case's
    // number at the lawyer, else in court, else its plaintiff.
    Kind documents = kind(7, "documents", "document", "%1\"CaseGUID\"", {text("FileName"), longText("Text")});
    documents.titleColumns = {
        QStringLiteral("(SELECT coalesce(nullif(c.\"NumJobLayer\", ''), nullif(c.\"NumJob\", ''), "
                       "c.\"PlaintiffName\") FROM \"job_ex\" AS c WHERE c.\"GUID\" = %1\"CaseGUID\")")};
    kinds.push_back(std::move(documents));
    return kinds;
}

// The ranges of the characters `in` accepts, as the inside of a
// regular-expression bracket ("a-b" ranges of the characters themselves).
QString bracketOf(bool (*in)(char32_t)) {
    QString out;
    for (char32_t c = 0x20; c <= 0x10FFFF; ++c) {
        if (!in(c))
            continue;
        char32_t last = c;
        while (last < 0x10FFFF && in(last + 1))
            ++last;
        out += QString::fromUcs4(&c, 1);
        if (last > c)
            out += QLatin1Char('-') + QString::fromUcs4(&last, 1);
        c = last;
    }
    return out;
}

Definition makeDefinition() {
    Definition def;
    def.kinds = makeKinds();
    def.folding.lookalikeLatin = kLookalikeLatin;
    def.folding.lookalikeCyrillic = kLookalikeCyrillic;
    // A server folds in SQL with the same classes, generated from the
    // program's Unicode tables, so both engines fold alike.
    def.folding.latinClass = bracketOf(isLatinLetter);
    def.folding.foldedMarkClass = bracketOf(isFoldedMark);
    def.folding.maxWordLength = int(kMaxWordLength);
    // Names the folding the index was made with: an index of another folding
    // is made anew by the upgrade.
    def.folding.version = QStringLiteral("vendrake fold 2: every script, case numbers");
    return def;
}

} // namespace

bool isLatinLetter(char32_t c) {
    return QChar::script(c) == QChar::Script_Latin;
}

bool isFoldedMark(char32_t c) {
    const QChar::Category cat = QChar::category(c);
    return cat == QChar::Mark_NonSpacing || cat == QChar::Mark_Enclosing;
}

const Definition &indexDefinition() {
    static const Definition def = makeDefinition();
    return def;
}

const Kind *indexedKind(int id) {
    for (const Kind &k : indexDefinition().kinds)
        if (k.id == id)
            return &k;
    return nullptr;
}

} // namespace vd::fulltext
