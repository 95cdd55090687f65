/*
 * Fills a database with a handful of records and supplies rows whose expected strings spell out
 * the titles and field names those records give, so the data and the tables must be changed
 * together. A test's _data function calls addSearchRows() or addEditRows(). The test then runs
 * arrange() on a fresh schema, sends the row's query through a Searcher and compares what found()
 * returns. found() sorts its lines but the expected lists are kept as written, so a test has to
 * sort them first. The GUIDs are fixed and the edit rows refer to them by value.
 */
#pragma once

// The searches and the edits both engines are tested with: one small
// practice, the table of searches with what each must find, the table of
// edits the index must follow. The SQL quotes every name, so it runs on a
// file and on a server alike.
#include "data/database.h"
#include "search/core/searcher.h"
#include "search/core/searchkinds.h"

#include <QStringList>
#include <QVariantList>
#include <QtTest>

#include <vector>

namespace vdtest::search {

// A word of 3,000 letters (the query's), one of 230 (a stored text holds at
// most 255 characters on a server) and its beginning.
inline const char *longWord() {
    // The letter takes two bytes in UTF-8, so 3,000 letters make a buffer of 6,000 bytes. It is
    // static because SearchCase keeps the bare pointer, which must stay valid after this call
    // returns.
    static const QByteArray w = QByteArray("ж").repeated(3000);
    return w.constData();
}
inline const QByteArray &storedLongWord() {
    // The Greek and Georgian words that arrange() puts in front bring the note to about 246
    // characters, still within the 255 a server column takes. Lengthen either part and the insert
    // may no longer fit.
    static const QByteArray w = QByteArray("ж").repeated(230);
    return w;
}
inline const char *longWordBeginning() {
    // Shorter than the stored word and made of the same letter, so it can match only as a
    // beginning, not as a whole word.
    static const QByteArray w = QByteArray("ж").repeated(100);
    return w.constData();
}

// A small practice with one record of each kind.
inline void arrange(vd::Database &db) {
    // The values are bound as parameters, so their quotes and Cyrillic letters never become part
    // of the SQL text.
    auto exec = [&db](const char *sql, const QVariantList &params) { db.exec(QString::fromUtf8(sql), params); };
    // The name and the notes hold different words, which lets "мария раздел" succeed only if the
    // words of one query may come from two fields of one record.
    exec("INSERT INTO \"clients\" (\"GUID\", \"NameClient\", \"Notes\", \"IsClient\") VALUES (?, ?, ?, ?)",
         {QStringLiteral("{C1}"), QStringLiteral("Иванова Мария Сергеевна"), QStringLiteral("Раздел имущества"), true});
    // Both names carry ё, for the searches typed with е. This client is also the party of case
    // {J1}, so one name gives two hits, and renaming the client must change both.
    exec("INSERT INTO \"clients\" (\"GUID\", \"NameClient\", \"Notes\", \"IsClient\") VALUES (?, ?, ?, ?)",
         {QStringLiteral("{C2}"), QStringLiteral("Ёлкин Пётр"), QString(), false});
    // Ends in й, so that "андреи" can show that й is not folded to и. An edit row later makes this
    // client the party in place of {C2}.
    exec("INSERT INTO \"clients\" (\"GUID\", \"NameClient\", \"Notes\", \"IsClient\") VALUES (?, ?, ?, ?)",
         {QStringLiteral("{C3}"), QStringLiteral("Зайцев Андрей"), QString(), false});
    // Letters of other scripts, with and without diacritics, and a word
    // longer than any index keeps.
    exec("INSERT INTO \"clients\" (\"GUID\", \"NameClient\", \"Notes\", \"IsClient\") VALUES (?, ?, ?, ?)",
         {QStringLiteral("{C4}"), QStringLiteral("Šimko Łukasz Dvořák"),
          QStringLiteral("Ἀλέξανδρος ნინო ") + QString::fromUtf8(storedLongWord()), false});
    // "пётр" must find this lawyer too: ё is folded to е, and "петр" begins "Петров".
    exec("INSERT INTO \"lawyers\" (\"GUID\", \"NameLawyer\", \"Notes\") VALUES (?, ?, ?)",
         {QStringLiteral("{L1}"), QStringLiteral("Петров Алексей"), QStringLiteral("Арбитраж")});
    // The filing date is the same day as the task's and the payment's. A search for that day lists
    // the case and the task but not the payment, although the payment's title shows the date.
    exec("INSERT INTO \"job_ex\" (\"GUID\", \"NumJobLayer\", \"NumJob\", \"Judge\", \"ISK_date\") VALUES (?, ?, ?, ?, "
         "?)",
         {QStringLiteral("{J1}"), QStringLiteral("Ю-7"), QStringLiteral("А40-10233/2026"),
          QStringLiteral("Громов К. А."), QDate(2026, 10, 16)});
    exec("INSERT INTO \"cliens_ref_jobs\" (\"GUID\", \"ref_job\", \"ref_cliens\", \"status\") VALUES (?, ?, ?, ?)",
         {QStringLiteral("{P1}"), QStringLiteral("{J1}"), QStringLiteral("{C2}"), QStringLiteral("Ответчик")});
    exec("INSERT INTO \"task\" (\"GUID\", \"TaskType\", \"TaskDate\") VALUES (?, ?, ?)",
         {QStringLiteral("{T1}"), QStringLiteral("Подготовить отзыв"), QDate(2026, 10, 16)});
    // The amount is given as a number and appears in the title as "100 500,50", with two decimals
    // and a grouped thousand.
    exec("INSERT INTO \"main\" (\"GUID\", \"ClientPayment\", \"SubjectPayment\", \"Notes\", \"DatePayment\", "
         "\"SummaPayment\") VALUES (?, ?, ?, ?, ?, ?)",
         {QStringLiteral("{M1}"), QStringLiteral("ООО «Ромашка»"), QStringLiteral("Консультация"),
          QStringLiteral("Счёт № 15"), QDate(2026, 10, 16), 100500.5});
}

// "kind: title [where]" of every hit, sorted.
inline QStringList found(vd::search::Searcher &s, const QString &query) {
    QStringList out;
    // The kind's pointer is used unchecked, so every hit must carry the id of a known kind.
    // Matched fields are joined by a comma with no space, as in "[Клиент,Заметки]".
    for (const vd::search::Hit &h : s.search(query).hits)
        out << QStringLiteral("%1: %2 [%3]")
                   .arg(vd::search::kindById(h.kind)->index->name, h.title, h.where.join(QLatin1Char(',')));
    // Sorting takes the order of the hits out of the comparison, so a row checks which records are
    // found and not how they are ranked.
    out.sort();
    return out;
}

// The payment's line: payer and subject, then its date and amount (many
// payments share payer and subject).
inline QString payment(const QString &amount = QStringLiteral("100 500,50"),
                       const QString &where = QStringLiteral("Плательщик")) {
    // Callers write the amount with a plain space, but the title groups thousands with a no-break
    // space. Without the replacement the two strings would look alike and still compare unequal.
    QString a = amount;
    a.replace(QLatin1Char(' '), QChar(0x00A0));
    return QStringLiteral("payments: ООО «Ромашка» — Консультация — 16.10.2026 — %1 [%2]").arg(a, where);
}
inline QString paymentBoth() {
    // For queries that match in both fields; the payer's field comes before the subject's, and the
    // comparison depends on that order.
    return payment(QStringLiteral("100 500,50"), QStringLiteral("Плательщик,Предмет"));
}

// One search on the records of arrange(). The query is a UTF-8 pointer that is not owned, so it
// must point to a literal or to static storage. An empty expected list means that the query must
// find nothing.
struct SearchCase {
    const char *name;
    const char *query;
    QStringList expected; // as found() writes them
};

inline std::vector<SearchCase> searchCases() {
    const QString client = QStringLiteral("clients: Иванова Мария Сергеевна [Клиент]");
    const QString elkin = QStringLiteral("clients: Ёлкин Пётр [Клиент]");
    // The party takes its name from client {C2}, so each search for that name expects this line
    // next to the client's.
    const QString party = QStringLiteral("parties: Ёлкин Пётр — Ответчик [Лицо]");
    const QString lawyer = QStringLiteral("lawyers: Петров Алексей [Юрист]");
    // The local variable hides the function of the same name from its own initializer on, so the
    // call has to be qualified.
    const QString payment = vdtest::search::payment();
    const QString paymentBoth = vdtest::search::paymentBoth();
    const QString caseNum = QStringLiteral("cases: Ю-7 — А40-10233/2026 [№ дела в суде]");
    const QString caseDate = QStringLiteral("cases: Ю-7 — А40-10233/2026 [Дата подачи иска]");
    const QString task = QStringLiteral("tasks: Подготовить отзыв — 16.10.2026 [Дата]");
    const QString simko = QStringLiteral("clients: Šimko Łukasz Dvořák [Клиент]");
    const QString simkoNotes = QStringLiteral("clients: Šimko Łukasz Dvořák [Заметки]");
    // Words apart by spaces may match anywhere in a record, while words joined by punctuation must
    // follow each other: "А40-10233" is found, "10233-а40" is not. Operators lose their meaning
    // but their letters stay words, so "Ромашка AND" also needs a word beginning with "and" and
    // finds nothing, whereas the minus in "Ромашка -Консультация" simply drops out. Latin
    // look-alikes count as Cyrillic in case numbers only: "A40-10233" typed in Latin finds the
    // case, "POMAШKA" does not find the payer.
    return {
        {"lower-case Cyrillic", "иванова", {client}},
        {"upper-case word beginning", "ИВАН", {client}},
        {"е finds ё", "елкин", {elkin, party}},
        {"ё finds ё", "ЁЛКИН", {elkin, party}},
        {"ё in the query finds е and ё", "пётр", {elkin, lawyer, party}},
        {"й stays apart from и", "андреи", {}},
        {"й", "андрей", {QStringLiteral("clients: Зайцев Андрей [Клиент]")}},
        {"words over two fields",
         "мария раздел",
         {QStringLiteral("clients: Иванова Мария Сергеевна [Клиент,Заметки]")}},
        {"words in any order", "раздел мария", {QStringLiteral("clients: Иванова Мария Сергеевна [Клиент,Заметки]")}},
        {"a word missing", "мария поставка", {}},
        {"case number as typed", "А40-10233", {caseNum}},
        {"case number, beginning", "а40-102", {caseNum}},
        {"case number's words in the wrong order", "10233-а40", {}},
        {"date as shown", "16.10.2026", {caseDate, task}},
        {"date as stored", "2026-10-16", {caseDate, task}},
        {"initials", "Громов К.", {QStringLiteral("cases: Ю-7 — А40-10233/2026 [Судья]")}},
        {"payer and subject", "ромашка консультация", {paymentBoth}},
        {"injection-looking", "' OR 1=1; DROP TABLE main; --", {}},
        {"unbalanced quote", "\"Ромашка", {payment}},
        {"star", "Ромашк*", {payment}},
        {"minus is no NOT", "Ромашка -Консультация", {paymentBoth}},
        {"NEAR is a word", "NEAR(Ромашка Консультация)", {}},
        {"column filter is words", "body:Ромашка", {}},
        {"parentheses", "(Ромашка)", {payment}},
        {"AND OR NOT are words", "Ромашка AND", {}},
        {"tsquery operators", "Ромашка & !Консультация | <->", {paymentBoth}},
        {"tsquery prefix", "Ромашка:* консультация:", {paymentBoth}},
        {"quote and backslash", "Ромашка\\' '' \\", {payment}},
        {"only operators", "- * \" ( ) : & | ! <->", {}},
        {"empty", "   ", {}},
        {"Latin letters with diacritics", "Šimko", {simko}},
        {"diacritics folded", "dvorak", {simko}},
        {"a letter with no decomposition", "ŁUKASZ", {simko}},
        {"Greek with its marks", "ἀλέξανδρος", {simkoNotes}},
        {"Greek keeps its marks", "αλεξανδρος", {}},
        {"Georgian", "ნინო", {simkoNotes}},
        {"a word of 3,000 letters is cut, not refused", longWord(), {}},
        {"a long word", storedLongWord().constData(), {simkoNotes}},
        {"a long word's beginning", longWordBeginning(), {simkoNotes}},
        {"case number with Latin look-alikes", "A40-10233", {caseNum}},
        {"case number, Latin lower case", "a40-102", {caseNum}},
        {"look-alikes fold only case numbers", "POMAШKA", {}},
    };
}

// One statement run after arrange(), then a query and what it must find. The number of expected
// lines is also compared with the number of matching index rows, so each line has to stand for
// exactly one index row.
struct EditCase {
    const char *name;
    const char *sql;
    // Bound in order to the question marks in sql; empty when the statement has none.
    QVariantList params;
    const char *query;
    QStringList expected;
};

// Each row assumes the untouched data of arrange(), so the edits must not be run one after another
// on one database. The two rows that edit {C1} run the same update: one looks for the new text,
// the other for the text it replaced. The changed amount must show in the title as "1 500,00"
// although that column is not indexed.
inline std::vector<EditCase> editCases() {
    return {
        {"insert",
         "INSERT INTO \"clients\" (\"GUID\", \"NameClient\") VALUES ('{C9}', ?)",
         {QStringLiteral("Новикова Ольга")},
         "новик",
         {QStringLiteral("clients: Новикова Ольга [Клиент]")}},
        {"edit, new text",
         "UPDATE \"clients\" SET \"Notes\" = ? WHERE \"GUID\" = '{C1}'",
         {QStringLiteral("Наследство")},
         "наследство",
         {QStringLiteral("clients: Иванова Мария Сергеевна [Заметки]")}},
        {"edit, old text gone",
         "UPDATE \"clients\" SET \"Notes\" = ? WHERE \"GUID\" = '{C1}'",
         {QStringLiteral("Наследство")},
         "раздел",
         {}},
        {"edit of an unindexed column keeps the text",
         "UPDATE \"main\" SET \"SummaPayment\" = ? WHERE \"GUID\" = '{M1}'",
         {1500.0},
         "ромашка",
         {payment(QStringLiteral("1 500,00"))}},
        {"new GUID keeps the record found once",
         "UPDATE \"main\" SET \"GUID\" = '{M2}' WHERE \"GUID\" = '{M1}'",
         {},
         "ромашка",
         {payment()}},
        {"renamed client renames its party",
         "UPDATE \"clients\" SET \"NameClient\" = ? WHERE \"GUID\" = '{C2}'",
         {QStringLiteral("Елкина Полина")},
         "полина",
         {QStringLiteral("clients: Елкина Полина [Клиент]"),
          QStringLiteral("parties: Елкина Полина — Ответчик [Лицо]")}},
        {"party's new client",
         "UPDATE \"cliens_ref_jobs\" SET \"ref_cliens\" = '{C3}'",
         {},
         "зайцев",
         {QStringLiteral("clients: Зайцев Андрей [Клиент]"),
          QStringLiteral("parties: Зайцев Андрей — Ответчик [Лицо]")}},
        {"new date",
         "UPDATE \"task\" SET \"TaskDate\" = ?",
         {QDate(2027, 1, 5)},
         "05.01.2027",
         {QStringLiteral("tasks: Подготовить отзыв — 05.01.2027 [Дата]")}},
        {"delete", "DELETE FROM \"main\" WHERE \"GUID\" = '{M1}'", {}, "ромашка", {}},
        {"delete a case", "DELETE FROM \"job_ex\"", {}, "а40", {}},
    };
}

// Four more clients named alike, for a list cut at three.
inline void arrangeNamesakes(vd::Database &db) {
    // Gives {N0} to {N3}, named "Кузнецов 0" to "Кузнецов 3". They are inserted in rising order,
    // so number 3 is the newest and must head a list that puts new records first.
    for (int i = 0; i < 4; ++i)
        db.exec(QStringLiteral("INSERT INTO \"clients\" (\"GUID\", \"NameClient\") VALUES (?, ?)"),
                {QStringLiteral("{N%1}").arg(i), QStringLiteral("Кузнецов %1").arg(i)});
}

// The data rows of the searches, on the index and by a scan.
inline void addSearchRows() {
    // The column names and types have to agree with the QFETCH lines of the test that uses these
    // rows.
    QTest::addColumn<bool>("indexed");
    QTest::addColumn<QString>("query");
    QTest::addColumn<QStringList>("expected");
    // Every case is added twice, and the "index" or "scan" in front keeps the row names apart and
    // tells which engine failed.
    for (bool indexed : {true, false})
        for (const SearchCase &c : searchCases())
            QTest::newRow(qPrintable(QStringLiteral("%1 %2").arg(indexed ? "index" : "scan", c.name)))
                << indexed << QString::fromUtf8(c.query) << c.expected;
}

// The data rows of the edits the index must follow.
inline void addEditRows() {
    // There is no "indexed" column here, since these rows are only about keeping the index in step
    // with the tables.
    QTest::addColumn<QString>("sql");
    QTest::addColumn<QVariantList>("params");
    QTest::addColumn<QString>("query");
    QTest::addColumn<QStringList>("expected");
    for (const EditCase &c : editCases())
        QTest::newRow(c.name) << QString::fromUtf8(c.sql) << c.params << QString::fromUtf8(c.query) << c.expected;
}

} // namespace vdtest::search
