/*
 * Tests the search without any window: how a query is parsed into match expressions, how the index
 * is built, kept in step and upgraded, and how names and conflicts of interest are compared. Tests
 * that need records make their own TempDb, which comes with the schema and a working index, so no
 * test depends on another. The index is checked against a second way of getting the same answer
 * wherever there is one: a scan of the tables, a raw count of index rows, or a search by prefixes.
 */
#include "data/database.h"
#include "data/seed.h"
#include "data/upgrade.h"
#include "search/core/conflict.h"
#include "search/core/searcher.h"
#include "search/core/searchindex.h"
#include "search/core/searchkinds.h"
#include "searchcases.h"
#include "support/testdb.h"

#include <QtTest>

using namespace vd;
using namespace vd::search;
using vdtest::search::arrange;
using vdtest::search::found;

// Qt Test pairs each slot with the one of the same name ending in _data and runs it once per row,
// so the two must be renamed together.
class TestSearchCore : public QObject {
    Q_OBJECT
private slots:
    void searches_data();
    void searches();
    void indexFollowsEdits_data();
    void indexFollowsEdits();
    void matchExpressionHoldsOnlyQuotedWords_data();
    void matchExpressionHoldsOnlyQuotedWords();
    void upgradeAddsPrefixIndexes();
    void wordsBeginning_data();
    void wordsBeginning();
    void wholeWordsFindWhatPrefixesFind();
    void listIsCutPerKind_data();
    void listIsCutPerKind();
    void names_data();
    void names();
    void conflicts_data();
    void conflicts();
};

void TestSearchCore::searches_data() {
    vdtest::search::addSearchRows();
}

// Runs the same query on either engine, and both must give the same list. The index is there from
// the start, so only the scan rows have to change the database first.
void TestSearchCore::searches() {
    QFETCH(bool, indexed);
    QFETCH(QString, query);
    QFETCH(QStringList, expected);
    vdtest::TempDb db;
    arrange(db.raw());
    // Only the index goes, the records stay; the Searcher made afterwards has to notice and read
    // the tables instead.
    if (!indexed)
        dropIndex(db.raw());
    Searcher s(db.raw());
    // Without this check a scan row could pass while still using the index, and an index row while
    // scanning.
    QCOMPARE(s.indexed(), indexed);
    expected.sort();
    QCOMPARE(found(s, query), expected);
    // No lock is left behind for another connection's writes.
    vd::Database other;
    // The Searcher and its connection are still alive here, so a statement left unfinished by the
    // search could show up as a failed write.
    other.open(db.path());
    other.exec(QStringLiteral("INSERT INTO lawyers (GUID) VALUES ('{AFTER}')"));
}

void TestSearchCore::indexFollowsEdits_data() {
    vdtest::search::addEditRows();
}

// Nothing refreshes the index between the edit and the search, so the writes themselves must have
// kept it up to date.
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
    // Asks the index directly with the same expression a query is turned into. An entry left
    // behind under old text, or a second one for the same record, makes the count too high.
    // Renaming {C2} and looking for "полина" must give 2: the client and its party.
    QCOMPARE(db.scalar(QStringLiteral("SELECT count(*) FROM search_index WHERE search_index MATCH ?"), {expr}).toInt(),
             expected.size());
    Searcher s(db.raw());
    expected.sort();
    QCOMPARE(found(s, query), expected);
}

// The expected strings are compared character by character, so spacing, brackets and the order of
// the alternatives are part of what is fixed here.
void TestSearchCore::matchExpressionHoldsOnlyQuotedWords_data() {
    QTest::addColumn<QString>("query");
    QTest::addColumn<QString>("expression"); // FTS5 MATCH
    QTest::addColumn<QString>("tsquery");    // the server's
    // The words are lower-cased and the double space yields no empty term. The star stands outside
    // the quotes, where FTS5 reads it as a prefix mark and not as text.
    QTest::newRow("words") << QStringLiteral("Иван  Петров") << QStringLiteral("\"иван\"* AND \"петров\"*")
                           << QStringLiteral("'иван':* & 'петров':*");
    // The hyphen joins both parts into one phrase, and only its last word is a prefix. So "а40
    // 10233" also matches a longer number that starts with 10233, but "а40" must be matched whole.
    QTest::newRow("case number") << QStringLiteral("А40-10233") << QStringLiteral("\"а40 10233\"*")
                                 << QStringLiteral("('а40' <-> '10233':*)");
    QTest::newRow("date") << QStringLiteral("16.10.2026") << QStringLiteral("\"16 10 2026\"*")
                          << QStringLiteral("('16' <-> '10' <-> '2026':*)");
    // Every word a quoted word; a term with Latin letters that look like
    // Cyrillic ones also in its folded form (case numbers are indexed so).
    QTest::newRow("syntax") << QStringLiteral("\"a\" OR b* NEAR(c d) -e f:g ^h !i&j|k")
                            << QStringLiteral("(\"a\"* OR \"а\"*) AND (\"or\"* OR \"оr\"*) AND (\"b\"* OR \"в\"*) AND "
                                              "(\"near c\"* OR \"nеаr с\"*) AND \"d\"* AND (\"e\"* OR \"е\"*) AND "
                                              "\"f g\"* AND (\"h\"* OR \"н\"*) AND (\"i j k\"* OR \"i j к\"*)")
                            << QStringLiteral("('a':* | 'а':*) & ('or':* | 'оr':*) & ('b':* | 'в':*) & "
                                              "(('near' <-> 'c':*) | ('nеаr' <-> 'с':*)) & 'd':* & ('e':* | 'е':*) & "
                                              "('f' <-> 'g':*) & ('h':* | 'н':*) & (('i' <-> 'j' <-> 'k':*) | "
                                              "('i' <-> 'j' <-> 'к':*))");
    // With no letter or digit there is no term, and both expressions come out empty instead of as
    // broken syntax.
    QTest::newRow("nothing") << QStringLiteral("\"\" * - & | ! <-> :*") << QString() << QString();
}

void TestSearchCore::matchExpressionHoldsOnlyQuotedWords() {
    QFETCH(QString, query);
    QFETCH(QString, expression);
    QFETCH(QString, tsquery);
    // Both expressions come from the same parsed query, so the two engines cannot disagree on what
    // the words are, only on how they are written.
    QCOMPARE(matchExpression(parseQuery(query)), expression);
    QCOMPARE(tsQueryExpression(parseQuery(query)), tsquery);
}

// A file whose index was made without the prefix indexes: the upgrade makes
// it anew with them, and short words are still found.
void TestSearchCore::upgradeAddsPrefixIndexes() {
    vdtest::TempDb db;
    arrange(db.raw());
    // Makes sure that a new database has the prefix indexes, otherwise the later checks would
    // prove nothing about the upgrade.
    QVERIFY(hasPrefixIndexes(db.raw()));
    db.raw().exec(QStringLiteral("DROP TABLE search_index"));
    // The new table has no prefix option and starts empty. The search at the end can therefore
    // succeed only if the upgrade filled the index again from the records.
    db.raw().exec(QStringLiteral("CREATE VIRTUAL TABLE search_index USING fts5(body, tokenize = 'unicode61 "
                                 "remove_diacritics 2', columnsize = 0)"));
    // An index without prefixes still counts as an index, so it takes the second check to see that
    // it is outdated.
    QVERIFY(hasIndex(db.raw()));
    QVERIFY(!hasPrefixIndexes(db.raw()));
    QVERIFY(upgradeDatabase(db.raw()).contains(QStringLiteral("search index for short words (prefix indexes)")));
    QVERIFY(hasPrefixIndexes(db.raw()));
    // A second run has nothing left to report, which shows that the upgrade recognizes its own
    // result and does not rebuild the index each time.
    QVERIFY(upgradeDatabase(db.raw()).isEmpty());
    Searcher s(db.raw());
    // One letter is the shortest query there is, and it must again reach both the client and the
    // party.
    QCOMPARE(found(s, QStringLiteral("ё")), (QStringList{QStringLiteral("clients: Ёлкин Пётр [Клиент]"),
                                                         QStringLiteral("parties: Ёлкин Пётр — Ответчик [Лицо]")}));
}

// The index's words a query's word begins, which the search looks up as
// whole words instead of the prefix; none where the prefix is kept.
void TestSearchCore::wordsBeginning_data() {
    // Two outcomes look alike but differ: an empty list says that the index has no such word,
    // while "kept" says that the lookup gives no list and the word has to be searched as a prefix.
    QTest::addColumn<QString>("prefix");
    QTest::addColumn<int>("limit");
    QTest::addColumn<bool>("kept"); // the word stays a prefix
    QTest::addColumn<QStringList>("words");
    // In the index's own order, because the test compares the list without sorting it.
    const QStringList clients = {QStringLiteral("клиент"), QStringLiteral("клиента"), QStringLiteral("клиентом")};
    QTest::newRow("the words a prefix begins") << QStringLiteral("клиен") << 32 << false << clients;
    QTest::newRow("a whole word begins itself and longer ones") << QStringLiteral("клиент") << 32 << false << clients;
    QTest::newRow("the last one") << QStringLiteral("клиентом") << 32 << false
                                  << QStringList{QStringLiteral("клиентом")};
    QTest::newRow("numbers") << QStringLiteral("471") << 32 << false
                             << QStringList{QStringLiteral("4711"), QStringLiteral("47110")};
    // Longer than any stored word with the same beginning: the answer is an empty list, not a
    // return to the prefix.
    QTest::newRow("no word begins so") << QStringLiteral("клиентура") << 32 << false << QStringList{};
    QTest::newRow("past every word") << QStringLiteral("яяя") << 32 << false << QStringList{};
    // Three words begin with "клиен", one more than the limit of 2, so no list is given; a
    // shortened one would lose records. The next row has a limit of 3 and gets all three.
    QTest::newRow("more words than the limit") << QStringLiteral("клиен") << 2 << true << QStringList{};
    QTest::newRow("as many as the limit") << QStringLiteral("клиен") << 3 << false << clients;
    QTest::newRow("two letters: a prefix index") << QStringLiteral("кл") << 32 << true << QStringList{};
    // The lookup also declines letters of this script and leaves the word a prefix, although
    // arrange() stores a name that begins so.
    QTest::newRow("another script") << QStringLiteral("ἀλέ") << 32 << true << QStringList{};
    // "abc²": the index's tokenizer keeps the digit in the word.
    QTest::newRow("a word with another character") << QStringLiteral("abc") << 32 << true << QStringList{};
}

void TestSearchCore::wordsBeginning() {
    QFETCH(QString, prefix);
    QFETCH(int, limit);
    QFETCH(bool, kept);
    QFETCH(QStringList, words);
    vdtest::TempDb db;
    arrange(db.raw());
    // Adds two clients whose names and notes hold the words the rows expect. "клиент" is stored
    // twice in different case but must be listed once.
    db.raw().exec(QStringLiteral("INSERT INTO clients (GUID, NameClient, Notes) VALUES ('{W1}', ?, ?), ('{W2}', ?, ?)"),
                  {QStringLiteral("Клиент № 4711"), QStringLiteral("клиента abc²"), QStringLiteral("Клиентом 47110"),
                   QStringLiteral("КЛИЕНТ")});
    fulltext::Lookup lookup(db.raw(), indexDefinition());
    const std::optional<QStringList> got = lookup.wordsBeginning(prefix, limit);
    // No value means that the word stays a prefix. In those rows the words column is not looked
    // at.
    QCOMPARE(!got, kept);
    if (got)
        QCOMPARE(*got, words);
}

// Whole words find exactly what the prefixes find, on a generated practice
// with edits and deletes after the index was filled (its words then lie in
// several segments), for words of every length, numbers, case numbers with
// look-alike letters and words found nowhere.
void TestSearchCore::wholeWordsFindWhatPrefixesFind() {
    // Sends each query through two searchers on the same data, one with whole words and one with
    // prefixes only, and expects identical results. No expected list is written down, so the
    // generated data may change freely as long as enough queries still take the whole-word path.
    vdtest::TempDb db;
    Database &d = db.raw();
    d.exec(QStringLiteral("BEGIN"));
    seed::fillGenerated(d, 3000, QDate(2026, 12, 1));
    seed::fillGeneratedPeople(d, 600, 120, QDate(2026, 12, 1));
    d.exec(QStringLiteral("COMMIT"));
    // The edits run after the commit, each as its own transaction. They remove words, put a new
    // word in front of existing names and replace payers with numbered ones, so that words left
    // over from old text would show up as a difference.
    d.exec(QStringLiteral("DELETE FROM main WHERE rowid % 7 = 0"));
    d.exec(QStringLiteral("UPDATE clients SET NameClient = 'Клиентов ' || NameClient WHERE rowid % 5 = 0"));
    d.exec(QStringLiteral("UPDATE main SET ClientPayment = 'Клиентка № ' || rowid WHERE rowid % 11 = 0"));
    const QStringList queries = {
        QStringLiteral("клиент"),     QStringLiteral("Клиент № 4711"), QStringLiteral("клиен 12"),
        QStringLiteral("кли"),        QStringLiteral("клиентк"),       QStringLiteral("Счёт № 99"),
        QStringLiteral("кузнецов а"), QStringLiteral("кузн"),          QStringLiteral("консульт"),
        QStringLiteral("А40-1001"),   QStringLiteral("a40-1001"),      QStringLiteral("ю-11"),
        QStringLiteral("16.10.20"),   QStringLiteral("01.12.2025"),    QStringLiteral("2025"),
        QStringLiteral("ооо ромашк"), QStringLiteral("иванов серг"),   QStringLiteral("100"),
        QStringLiteral("клиентура"),  QStringLiteral("zzz клиент"),    QStringLiteral("ё"),
    };
    Searcher whole(d), prefixes(d);
    // Only this searcher is switched over; the other keeps its default, which is the whole-word
    // path being tested.
    prefixes.setWholeWords(false);
    int differing = 0; // queries whose expressions differ: whole words were used
    for (const QString &q : queries) {
        // Writes hits in the order they came, with kind, row, title and fields, then the kinds
        // that were cut. Since nothing is sorted, the order must agree as well.
        auto lines = [&q](Searcher &s) {
            const Results r = s.search(q, 10);
            QStringList out;
            for (const Hit &h : r.hits)
                out << QStringLiteral("%1/%2 %3 [%4]").arg(h.kind).arg(h.rowid).arg(h.title, h.where.join(u','));
            for (int k : r.cut)
                out << QStringLiteral("cut %1").arg(k);
            return out;
        };
        const QStringList expected = lines(prefixes);
        QCOMPARE(lines(whole), expected);
        // The index's own answer, before any record is checked.
        QCOMPARE(whole.bareQuery(q), prefixes.bareQuery(q));
        // The callback makes the second expression use whole words where the lookup returns a
        // list. The comparison yields 0 or 1, so the sum counts the queries that this changes.
        differing += matchExpression(parseQuery(q)) != matchExpression(parseQuery(q), [&](const QString &w) {
                         return fulltext::Lookup(d, indexDefinition()).wordsBeginning(w, 32);
                     });
    }
    // Guards against an empty success: if the lookup always declined, both searchers would take
    // the same path and agree on everything. At least 10 of the 21 queries must really differ.
    QVERIFY(differing >= 10);
}

// At most perKind records of a kind are listed, newest first, and a kind
// with more says so.
void TestSearchCore::listIsCutPerKind_data() {
    QTest::addColumn<bool>("indexed");
    QTest::newRow("index") << true;
    QTest::newRow("scan") << false;
}

// Four clients share the surname. With a limit of 3 the list holds numbers 3, 2 and 1, and number
// 0 is left out.
void TestSearchCore::listIsCutPerKind() {
    QFETCH(bool, indexed);
    vdtest::TempDb db;
    arrange(db.raw());
    vdtest::search::arrangeNamesakes(db.raw());
    if (!indexed)
        dropIndex(db.raw());
    Searcher s(db.raw());
    Results cut = s.search(QStringLiteral("кузнецов"), 3);
    QCOMPARE(cut.hits.size(), size_t(3));
    QCOMPARE(cut.hits.front().title, QStringLiteral("Кузнецов 3"));
    // The only kind with too many hits is clients, whose id is 1.
    QCOMPARE(cut.cut, std::vector<int>{1});
    // Four hits with a limit of 4 are complete, so reaching the limit exactly must not be reported
    // as a cut.
    QCOMPARE(s.search(QStringLiteral("кузнецов"), 4).cut, std::vector<int>{});
}

void TestSearchCore::names_data() {
    QTest::addColumn<QString>("a");
    QTest::addColumn<QString>("b");
    QTest::addColumn<bool>("same");
    struct Row {
        const char *a, *b;
        bool same;
    };
    // The legal form may stand at either end, be written out or be absent on one side, but two
    // different forms do not match. Initials stand for full names in either order if the surname
    // is whole and the count of names agrees: "Иванов Иван" is not "Иванов Иван Иванович".
    // Initials without a surname, an empty name and a bare legal form identify nobody, so they do
    // not even match themselves.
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
    // The order of the arguments must not matter, so each row is also tried the other way round.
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
    // Neither the case nor the status is known yet, as for a client just being entered; a past
    // opponent must be reported all the same.
    QTest::newRow("new client who was an opponent")
        << QStringLiteral("ООО \"ВЕКТОР\"") << QStringLiteral("{NEW}") << QString() << QString() << QStringList{j1};
    // Here the name belongs to a stored client who would join J3 on the same side as our client.
    // The conflict comes from J1, so the status in the new case does not remove it.
    QTest::newRow("the opponent's own row") << QStringLiteral("ООО «Вектор»") << QStringLiteral("{V}")
                                            << QStringLiteral("{J3}") << QStringLiteral("Истец") << QStringList{j1};
    QTest::newRow("third party is no opponent")
        << QStringLiteral("Администрация района") << QStringLiteral("{A}") << QStringLiteral("{J3}")
        << QStringLiteral("Ответчик") << QStringList{};
    // J3 already has our client Лебедев as Истец, so Кузнецов as Ответчик would stand against him.
    // Each case in which Кузнецов is our client is listed, with him as both the person found and
    // the client.
    QTest::newRow("our client against our client")
        << QStringLiteral("Кузнецов И. П.") << QString() << QStringLiteral("{J3}") << QStringLiteral("Ответчик")
        << QStringList{QStringLiteral("Ю-1: Кузнецов Игорь Петрович Истец / Кузнецов Игорь Петрович Истец"),
                       QStringLiteral("Ю-2: Кузнецов Игорь Петрович Ответчик / Кузнецов Игорь Петрович Ответчик")};
    // The same name in the same case, but with Лебедев's own status: both are on one side, so
    // there is nothing to report.
    QTest::newRow("our client on our client's side")
        << QStringLiteral("Кузнецов И. П.") << QString() << QStringLiteral("{J3}") << QStringLiteral("Истец")
        << QStringList{};
    // Вектор takes part in J1 only, and J1 is the case being checked, so no other case remains.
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
    // The last value marks our own clients. Only Кузнецов and Лебедев have it, and it decides
    // whose opponents count.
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
    // SQLite makes up the GUID of each party, since no row refers to a party by it.
    const QString addParty = QStringLiteral("INSERT INTO cliens_ref_jobs (GUID, ref_job, ref_cliens, status) "
                                            "VALUES (lower(hex(randomblob(8))), ?, ?, ?)");
    d.exec(addParty, {QStringLiteral("{J1}"), QStringLiteral("{K}"), QStringLiteral("Истец")});
    d.exec(addParty, {QStringLiteral("{J1}"), QStringLiteral("{V}"), QStringLiteral("Ответчик")});
    d.exec(addParty, {QStringLiteral("{J1}"), QStringLiteral("{A}"), QStringLiteral("Третье лицо")});
    d.exec(addParty, {QStringLiteral("{J2}"), QStringLiteral("{X}"), QStringLiteral("Истец")});
    d.exec(addParty, {QStringLiteral("{J2}"), QStringLiteral("{K}"), QStringLiteral("Ответчик")});
    // J3 gets only our client. The person checked is not stored as a party of it, so the checker
    // must work from the status passed in.
    d.exec(addParty, {QStringLiteral("{J3}"), QStringLiteral("{L}"), QStringLiteral("Истец")});

    ConflictChecker checker(d);
    QStringList got;
    for (const Conflict &c : checker.check(name, clientGuid, caseGuid, status)) {
        // Only the part of the title before the first comma is kept, which leaves the case's own
        // number, such as "Ю-1".
        got << QStringLiteral("%1: %2 %3 / %4 %5")
                   .arg(c.caseTitle.section(QLatin1Char(','), 0, 0), c.found, c.foundStatus, c.client, c.clientStatus);
        QVERIFY(!c.caseDate.isEmpty());
    }
    // Only the result is sorted here, so a row that expects several lines must list them in sorted
    // order, as the one with Ю-1 and Ю-2 does.
    got.sort();
    QCOMPARE(got, expected);
}

// Runs without a GUI application object, so no display is needed.
QTEST_GUILESS_MAIN(TestSearchCore)
#include "test_searchcore.moc"
