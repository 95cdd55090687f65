#include "data/sqlite.h"
#include "search/core/conflict.h"
#include "search/core/searcher.h"
#include "search/core/searchindex.h"
#include "search/core/searchkinds.h"
#include "support/testdb.h"

#include <QtTest>

using namespace vd;
using namespace vd::search;

namespace {

// A small practice with one record of each kind.
void arrange(vd::Database &db) {
    auto exec = [&db](const char *sql, const QVariantList &params) { db.exec(QString::fromUtf8(sql), params); };
    exec("INSERT INTO clients (GUID, NameClient, Notes, IsClient) VALUES (?, ?, ?, 1)",
         {QStringLiteral("{C1}"), QStringLiteral("Иванова Мария Сергеевна"), QStringLiteral("Раздел имущества")});
    exec("INSERT INTO clients (GUID, NameClient, Notes, IsClient) VALUES (?, ?, ?, 0)",
         {QStringLiteral("{C2}"), QStringLiteral("Ёлкин Пётр"), QString()});
    exec("INSERT INTO clients (GUID, NameClient, Notes, IsClient) VALUES (?, ?, ?, 0)",
         {QStringLiteral("{C3}"), QStringLiteral("Зайцев Андрей"), QString()});
    exec("INSERT INTO lawyers (GUID, NameLawyer, Notes) VALUES (?, ?, ?)",
         {QStringLiteral("{L1}"), QStringLiteral("Петров Алексей"), QStringLiteral("Арбитраж")});
    exec("INSERT INTO job_ex (GUID, NumJobLayer, NumJob, Judge, ISK_date) VALUES (?, ?, ?, ?, ?)",
         {QStringLiteral("{J1}"), QStringLiteral("Ю-7"), QStringLiteral("А40-10233/2026"),
          QStringLiteral("Громов К. А."), QStringLiteral("2026-10-16")});
    exec("INSERT INTO cliens_ref_jobs (GUID, ref_job, ref_cliens, status) VALUES (?, ?, ?, ?)",
         {QStringLiteral("{P1}"), QStringLiteral("{J1}"), QStringLiteral("{C2}"), QStringLiteral("Ответчик")});
    exec("INSERT INTO task (GUID, TaskType, TaskDate) VALUES (?, ?, ?)",
         {QStringLiteral("{T1}"), QStringLiteral("Подготовить отзыв"), QStringLiteral("2026-10-16")});
    exec("INSERT INTO main (GUID, ClientPayment, SubjectPayment, Notes) VALUES (?, ?, ?, ?)",
         {QStringLiteral("{M1}"), QStringLiteral("ООО «Ромашка»"), QStringLiteral("Консультация"),
          QStringLiteral("Счёт № 15")});
}

// "kind: title [where]" of every hit, sorted.
QStringList found(Searcher &s, const QString &query) {
    QStringList out;
    for (const Hit &h : s.search(query).hits)
        out << QStringLiteral("%1: %2 [%3]").arg(kindById(h.kind)->name, h.title, h.where.join(QLatin1Char(',')));
    out.sort();
    return out;
}

} // namespace

class TestSearchCore : public QObject {
    Q_OBJECT
private slots:
    void searches_data();
    void searches();
    void indexFollowsEdits_data();
    void indexFollowsEdits();
    void matchExpressionHoldsOnlyQuotedWords_data();
    void matchExpressionHoldsOnlyQuotedWords();
    void names_data();
    void names();
    void conflicts_data();
    void conflicts();
};

void TestSearchCore::searches_data() {
    QTest::addColumn<bool>("indexed");
    QTest::addColumn<QString>("query");
    QTest::addColumn<QStringList>("expected");
    const QString client = QStringLiteral("clients: Иванова Мария Сергеевна [Клиент]");
    const QString elkin = QStringLiteral("clients: Ёлкин Пётр [Клиент]");
    const QString party = QStringLiteral("parties: Ёлкин Пётр — Ответчик [Лицо]");
    const QString lawyer = QStringLiteral("lawyers: Петров Алексей [Юрист]");
    const QString payment = QStringLiteral("payments: ООО «Ромашка» — Консультация [Плательщик]");
    const QString paymentBoth = QStringLiteral("payments: ООО «Ромашка» — Консультация [Плательщик,Предмет]");
    const QString caseNum = QStringLiteral("cases: Ю-7 — А40-10233/2026 [№ дела в суде]");
    const QString caseDate = QStringLiteral("cases: Ю-7 — А40-10233/2026 [Дата подачи иска]");
    const QString task = QStringLiteral("tasks: Подготовить отзыв — 16.10.2026 [Дата]");
    struct Row {
        const char *name, *query;
        QStringList expected;
    };
    const std::vector<Row> rows = {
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
        {"only operators", "- * \" ( ) :", {}},
        {"empty", "   ", {}},
    };
    for (bool indexed : {true, false})
        for (const Row &r : rows)
            QTest::newRow(qPrintable(QStringLiteral("%1 %2").arg(indexed ? "index" : "scan", r.name)))
                << indexed << QString::fromUtf8(r.query) << r.expected;
}

void TestSearchCore::searches() {
    QFETCH(bool, indexed);
    QFETCH(QString, query);
    QFETCH(QStringList, expected);
    vdtest::TempDb db;
    arrange(db.raw());
    if (!indexed)
        dropIndex(db.raw());
    Searcher s(db.raw());
    QCOMPARE(s.indexed(), indexed);
    expected.sort();
    QCOMPARE(found(s, query), expected);
    // No lock is left behind for another connection's writes.
    vd::Database other;
    other.open(db.path());
    other.exec(QStringLiteral("INSERT INTO lawyers (GUID) VALUES ('{AFTER}')"));
}

void TestSearchCore::indexFollowsEdits_data() {
    QTest::addColumn<QString>("sql");
    QTest::addColumn<QVariantList>("params");
    QTest::addColumn<QString>("query");
    QTest::addColumn<QStringList>("expected");
    QTest::newRow("insert") << QStringLiteral("INSERT INTO clients (GUID, NameClient) VALUES ('{C9}', ?)")
                            << QVariantList{QStringLiteral("Новикова Ольга")} << QStringLiteral("новик")
                            << QStringList{QStringLiteral("clients: Новикова Ольга [Клиент]")};
    QTest::newRow("edit, new text") << QStringLiteral("UPDATE clients SET Notes = ? WHERE GUID = '{C1}'")
                                    << QVariantList{QStringLiteral("Наследство")} << QStringLiteral("наследство")
                                    << QStringList{QStringLiteral("clients: Иванова Мария Сергеевна [Заметки]")};
    QTest::newRow("edit, old text gone") << QStringLiteral("UPDATE clients SET Notes = ? WHERE GUID = '{C1}'")
                                         << QVariantList{QStringLiteral("Наследство")} << QStringLiteral("раздел")
                                         << QStringList{};
    QTest::newRow("edit of an unindexed column keeps the text")
        << QStringLiteral("UPDATE main SET SummaPayment = ? WHERE GUID = '{M1}'") << QVariantList{1500.0}
        << QStringLiteral("ромашка")
        << QStringList{QStringLiteral("payments: ООО «Ромашка» — Консультация [Плательщик]")};
    QTest::newRow("renamed client renames its party")
        << QStringLiteral("UPDATE clients SET NameClient = ? WHERE GUID = '{C2}'")
        << QVariantList{QStringLiteral("Елкина Полина")} << QStringLiteral("полина")
        << QStringList{QStringLiteral("clients: Елкина Полина [Клиент]"),
                       QStringLiteral("parties: Елкина Полина — Ответчик [Лицо]")};
    QTest::newRow("party's new client") << QStringLiteral("UPDATE cliens_ref_jobs SET ref_cliens = '{C3}'")
                                        << QVariantList{} << QStringLiteral("зайцев")
                                        << QStringList{QStringLiteral("clients: Зайцев Андрей [Клиент]"),
                                                       QStringLiteral("parties: Зайцев Андрей — Ответчик [Лицо]")};
    QTest::newRow("delete") << QStringLiteral("DELETE FROM main WHERE GUID = '{M1}'") << QVariantList{}
                            << QStringLiteral("ромашка") << QStringList{};
    QTest::newRow("delete a case") << QStringLiteral("DELETE FROM job_ex") << QVariantList{} << QStringLiteral("а40")
                                   << QStringList{};
}

void TestSearchCore::indexFollowsEdits() {
    QFETCH(QString, sql);
    QFETCH(QVariantList, params);
    QFETCH(QString, query);
    QFETCH(QStringList, expected);
    vdtest::TempDb db;
    arrange(db.raw());
    db.raw().exec(sql, params);
    // The index itself, not only the rows read back, must hold the change.
    const QString expr = matchExpression(parseQuery(query));
    QCOMPARE(db.scalar(QStringLiteral("SELECT count(*) FROM search_index WHERE search_index MATCH ?"), {expr}).toInt(),
             expected.size());
    Searcher s(db.raw());
    expected.sort();
    QCOMPARE(found(s, query), expected);
}

void TestSearchCore::matchExpressionHoldsOnlyQuotedWords_data() {
    QTest::addColumn<QString>("query");
    QTest::addColumn<QString>("expression");
    QTest::newRow("words") << QStringLiteral("Иван  Петров") << QStringLiteral("\"иван\"* \"петров\"*");
    QTest::newRow("case number") << QStringLiteral("А40-10233") << QStringLiteral("\"а40 10233\"*");
    QTest::newRow("date") << QStringLiteral("16.10.2026") << QStringLiteral("\"16 10 2026\"*");
    QTest::newRow("syntax") << QStringLiteral("\"a\" OR b* NEAR(c d) -e f:g ^h")
                            << QStringLiteral("\"a\"* \"or\"* \"b\"* \"near c\"* \"d\"* \"e\"* \"f g\"* \"h\"*");
    QTest::newRow("nothing") << QStringLiteral("\"\" * -") << QString();
}

void TestSearchCore::matchExpressionHoldsOnlyQuotedWords() {
    QFETCH(QString, query);
    QFETCH(QString, expression);
    QCOMPARE(matchExpression(parseQuery(query)), expression);
}

void TestSearchCore::names_data() {
    QTest::addColumn<QString>("a");
    QTest::addColumn<QString>("b");
    QTest::addColumn<bool>("same");
    struct Row {
        const char *a, *b;
        bool same;
    };
    const Row rows[] = {
        {"ООО «Ромашка»", "ООО Ромашка", true},
        {"ООО «Ромашка»", "Ромашка, ООО", true},
        {"Общество с ограниченной ответственностью \"Ромашка\"", "ООО Ромашка", true},
        {"ооо  ромашка ", "ООО «РОМАШКА»", true},
        {"Ромашка", "ООО Ромашка", true},
        {"Иванов И. И.", "Иванов Иван Иванович", true},
        {"Иванов И.И.", "Иван Иванович Иванов", true},
        {"И. И. Иванов", "Иванов Иван Иванович", true},
        {"Фёдоров Артём", "ФЕДОРОВ АРТЕМ", true},
        {"ИП Морозов Сергей Андреевич", "Морозов С. А.", true},
        {"Иванов И. И.", "Иванов Пётр Иванович", false},
        {"Иванов Иван", "Иванов Иван Иванович", false},
        {"Иванова Мария", "Иванов Мария", false},
        {"И. И.", "Иван Иванович", false},
        {"ООО Ромашка", "АО Ромашка", false},
        {"ООО Ромашка", "ООО Ромашка-2", false},
        {"ООО Ромашка", "ООО Ромашка Плюс", false},
        {"Андрей Зайцев", "Андреи Зайцев", false},
        {"", "", false},
        {"ООО", "ООО", false},
    };
    for (const Row &r : rows)
        QTest::newRow(qPrintable(QStringLiteral("%1 | %2").arg(QString::fromUtf8(r.a), QString::fromUtf8(r.b))))
            << QString::fromUtf8(r.a) << QString::fromUtf8(r.b) << r.same;
}

void TestSearchCore::names() {
    QFETCH(QString, a);
    QFETCH(QString, b);
    QFETCH(bool, same);
    QCOMPARE(namesMatch(a, b), same);
    QCOMPARE(namesMatch(b, a), same);
}

void TestSearchCore::conflicts_data() {
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("clientGuid");
    QTest::addColumn<QString>("caseGuid");
    QTest::addColumn<QString>("status");
    QTest::addColumn<QStringList>("expected"); // "case: found status / client status"
    // Case J1: our client Кузнецов (Истец) against ООО «Вектор» (Ответчик);
    // a third party Администрация. Case J2: the same Кузнецов, Ответчик,
    // against a contact, Истец. Case J3 is new, with our client Лебедев
    // (Истец).
    const QString j1 = QStringLiteral("Ю-1: ООО «Вектор» Ответчик / Кузнецов Игорь Петрович Истец");
    QTest::newRow("opponent under another spelling")
        << QStringLiteral("Вектор, ООО") << QString() << QStringLiteral("{J3}") << QStringLiteral("Ответчик")
        << QStringList{j1};
    QTest::newRow("new client who was an opponent")
        << QStringLiteral("ООО \"ВЕКТОР\"") << QStringLiteral("{NEW}") << QString() << QString() << QStringList{j1};
    QTest::newRow("the opponent's own row") << QStringLiteral("ООО «Вектор»") << QStringLiteral("{V}")
                                            << QStringLiteral("{J3}") << QStringLiteral("Истец") << QStringList{j1};
    QTest::newRow("third party is no opponent")
        << QStringLiteral("Администрация района") << QStringLiteral("{A}") << QStringLiteral("{J3}")
        << QStringLiteral("Ответчик") << QStringList{};
    QTest::newRow("our client against our client")
        << QStringLiteral("Кузнецов И. П.") << QString() << QStringLiteral("{J3}") << QStringLiteral("Ответчик")
        << QStringList{QStringLiteral("Ю-1: Кузнецов Игорь Петрович Истец / Кузнецов Игорь Петрович Истец"),
                       QStringLiteral("Ю-2: Кузнецов Игорь Петрович Ответчик / Кузнецов Игорь Петрович Ответчик")};
    QTest::newRow("our client on our client's side")
        << QStringLiteral("Кузнецов И. П.") << QString() << QStringLiteral("{J3}") << QStringLiteral("Истец")
        << QStringList{};
    QTest::newRow("the same case is not another case")
        << QStringLiteral("ООО Вектор") << QString() << QStringLiteral("{J1}") << QStringLiteral("Ответчик")
        << QStringList{};
    QTest::newRow("a different person") << QStringLiteral("ООО Вектор-М") << QString() << QStringLiteral("{J3}")
                                        << QStringLiteral("Ответчик") << QStringList{};
}

void TestSearchCore::conflicts() {
    QFETCH(QString, name);
    QFETCH(QString, clientGuid);
    QFETCH(QString, caseGuid);
    QFETCH(QString, status);
    QFETCH(QStringList, expected);
    vdtest::TempDb db;
    vd::Database &d = db.raw();
    const QString addClient = QStringLiteral("INSERT INTO clients (GUID, NameClient, IsClient) VALUES (?, ?, ?)");
    d.exec(addClient, {QStringLiteral("{K}"), QStringLiteral("Кузнецов Игорь Петрович"), 1});
    d.exec(addClient, {QStringLiteral("{V}"), QStringLiteral("ООО «Вектор»"), 0});
    d.exec(addClient, {QStringLiteral("{A}"), QStringLiteral("Администрация района"), 0});
    d.exec(addClient, {QStringLiteral("{X}"), QStringLiteral("Смирнов Олег"), 0});
    d.exec(addClient, {QStringLiteral("{L}"), QStringLiteral("Лебедев Павел"), 1});
    const QString addCase = QStringLiteral("INSERT INTO job_ex (GUID, NumJobLayer, ISK_date) VALUES (?, ?, ?)");
    d.exec(addCase, {QStringLiteral("{J1}"), QStringLiteral("Ю-1"), QStringLiteral("2025-03-01")});
    d.exec(addCase, {QStringLiteral("{J2}"), QStringLiteral("Ю-2"), QStringLiteral("2025-04-01")});
    d.exec(addCase, {QStringLiteral("{J3}"), QStringLiteral("Ю-3"), QStringLiteral("2026-01-01")});
    const QString addParty = QStringLiteral("INSERT INTO cliens_ref_jobs (GUID, ref_job, ref_cliens, status) "
                                            "VALUES (lower(hex(randomblob(8))), ?, ?, ?)");
    d.exec(addParty, {QStringLiteral("{J1}"), QStringLiteral("{K}"), QStringLiteral("Истец")});
    d.exec(addParty, {QStringLiteral("{J1}"), QStringLiteral("{V}"), QStringLiteral("Ответчик")});
    d.exec(addParty, {QStringLiteral("{J1}"), QStringLiteral("{A}"), QStringLiteral("Третье лицо")});
    d.exec(addParty, {QStringLiteral("{J2}"), QStringLiteral("{X}"), QStringLiteral("Истец")});
    d.exec(addParty, {QStringLiteral("{J2}"), QStringLiteral("{K}"), QStringLiteral("Ответчик")});
    d.exec(addParty, {QStringLiteral("{J3}"), QStringLiteral("{L}"), QStringLiteral("Истец")});

    ConflictChecker checker(d);
    QStringList got;
    for (const Conflict &c : checker.check(name, clientGuid, caseGuid, status)) {
        got << QStringLiteral("%1: %2 %3 / %4 %5")
                   .arg(c.caseTitle.section(QLatin1Char(','), 0, 0), c.found, c.foundStatus, c.client, c.clientStatus);
        QVERIFY(!c.caseDate.isEmpty());
    }
    got.sort();
    QCOMPARE(got, expected);
}

QTEST_GUILESS_MAIN(TestSearchCore)
#include "test_searchcore.moc"
