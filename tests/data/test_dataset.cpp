/*
 * Checks Dataset, an editable row buffer over one SQL query, against temporary SQLite files. open
 * runs the query; insert or edit starts a change that setValue fills in memory; post writes it to
 * the update table and cancel drops it. The tests therefore look in two places: at the dataset for
 * state and buffered values, and through the TempDb's own connection for what the file holds. The
 * query is set before open, as it can be replaced only while the dataset is closed. A failed post
 * must leave state and values in place, so that it can be tried again.
 */
#include "data/dataset.h"
#include "data/error.h"
#include "support/testdb.h"

#include <QSignalSpy>
#include <QtTest>

using namespace vd;

namespace {

// Bundles a temporary file, a connection to it and one dataset on that connection. The member
// order matters: ds holds a pointer to con, and con has the file of db open, so they must be
// destroyed in the reverse of this order, as C++ does.
struct Fixture {
    vdtest::TempDb db;
    Database con;
    Dataset ds{QStringLiteral("qLawyers"), &con};
    // Leaves the dataset closed, so a test can first put rows into the table or change the query.
    // The table name is pasted into the SQL and must be a plain identifier.
    explicit Fixture(const QString &table = QStringLiteral("lawyers")) {
        con.open(db.path());
        ds.setSql(QStringLiteral("select * from ") + table);
        ds.setUpdateTable(table);
    }
    // Writes through the TempDb's connection and not through ds. A dataset that is already open
    // does not show the row until it is refreshed or reopened.
    void addLawyer(const QVariant &guid, const QString &name) {
        db.raw().exec(QStringLiteral("insert into lawyers (GUID, NameLawyer) values (?, ?)"), {guid, name});
    }
    // Takes a piece of SQL as the condition; the default 1 is true for each row and so counts the
    // whole table. It reads over the other connection, which sees committed changes only.
    qlonglong count(const QString &where = QStringLiteral("1")) {
        return db.scalar(QStringLiteral("select count(*) from lawyers where ") + where).toLongLong();
    }
};

} // namespace

class TestDataset : public QObject {
    Q_OBJECT
private slots:
    void statesAndBuffer();
    void editOnEmptyInserts();
    void deleteOnEmptyFails();
    void insertThenCancelLeavesNothing();
    void cancelledEditKeepsStoredValues();
    void updateWritesOnlyChangedFields();
    void postAndDeleteHitTheRowRead_data();
    void postAndDeleteHitTheRowRead();
    void tableWithoutRowIdUsesGuid();
    void failedPostKeepsRowAndValues();
    void lockedFileFailsAtOnce();
    void refreshKeepsCurrentRow();
    void refreshFailureKeepsRows();
    void sqlOnlyReplacedWhileClosed();
    void fieldsByNameAndPosition();
    void locate();
    void navigation();
    void missingTableOrColumn_data();
    void missingTableOrColumn();
    void masterDetail();
    void joinPostWritesOnlyItsTable();
    void events();
    void valueOfWrongKindRefused();
    void numbersReadAsStoredOrEmpty_data();
    void numbersReadAsStoredOrEmpty();
    void readOnDemand();
    void parallelReadGivesThePlainRead_data();
    void parallelReadGivesThePlainRead();
};

void TestDataset::statesAndBuffer() {
    Fixture f;
    QCOMPARE(f.ds.state(), DsState::Inactive);
    f.ds.open();
    QCOMPARE(f.ds.state(), DsState::Browse);
    // Browse state accepts no values; a change has to begin with insert or edit.
    QVERIFY_THROWS_EXCEPTION(Error, f.ds.setValue(QStringLiteral("NameLawyer"), QStringLiteral("x")));
    f.ds.insert();
    QCOMPARE(f.ds.state(), DsState::Insert);
    f.ds.setValue(QStringLiteral("NameLawyer"), QStringLiteral("Иванов"));
    // The new row already counts in the dataset, while the file knows nothing of it until post.
    QCOMPARE(f.ds.rowCount(), 1);
    QCOMPARE(f.count(), 0);
    f.ds.post();
    QCOMPARE(f.ds.state(), DsState::Browse);
    QCOMPARE(f.count(QStringLiteral("NameLawyer = 'Иванов'")), 1);
    f.ds.edit();
    QCOMPARE(f.ds.state(), DsState::Edit);
    f.ds.setValue(QStringLiteral("NameLawyer"), QStringLiteral("Петров"));
    // Reading by row and column gives the buffered value too, before it is posted.
    QCOMPARE(f.ds.valueAt(0, f.ds.fieldIndex(QStringLiteral("NameLawyer"))).toString(), QStringLiteral("Петров"));
    f.ds.post();
    QCOMPARE(f.count(QStringLiteral("NameLawyer = 'Петров'")), 1);
    f.ds.close();
    QCOMPARE(f.ds.rowCount(), 0);
    // A closed dataset answers a read with an invalid value and does not throw. On an open one an
    // unknown field name does throw, see fieldsByNameAndPosition.
    QVERIFY(!f.ds.value(QStringLiteral("NameLawyer")).isValid());
}

void TestDataset::editOnEmptyInserts() {
    Fixture f;
    f.ds.open();
    f.ds.edit();
    QCOMPARE(f.ds.state(), DsState::Insert);
    QCOMPARE(f.ds.rowCount(), 1);
}

void TestDataset::deleteOnEmptyFails() {
    Fixture f;
    f.ds.open();
    try {
        f.ds.remove();
        QFAIL("delete on an empty dataset must fail");
    } catch (const Error &e) {
        QCOMPARE(e.message(), QStringLiteral("Cannot perform this operation on an empty dataset"));
    }
    // The refused delete must not change the state.
    QCOMPARE(f.ds.state(), DsState::Browse);
}

void TestDataset::insertThenCancelLeavesNothing() {
    Fixture f;
    f.addLawyer(QStringLiteral("{A}"), QStringLiteral("A"));
    f.addLawyer(QStringLiteral("{B}"), QStringLiteral("B"));
    f.ds.open();
    f.ds.setCurrentRow(1);
    // The new row takes position 1 and pushes {B} to position 2. Cancelling removes it, so {B} is
    // back at position 1 and is again the current row.
    f.ds.insert();
    QCOMPARE(f.ds.currentRow(), 1); // a new row goes before the current one
    QCOMPARE(f.ds.rowCount(), 3);
    f.ds.cancel();
    QCOMPARE(f.ds.rowCount(), 2);
    QCOMPARE(f.ds.currentRow(), 1);
    QCOMPARE(f.ds.value(QStringLiteral("GUID")).toString(), QStringLiteral("{B}"));
    QCOMPARE(f.count(), 2);
}

void TestDataset::cancelledEditKeepsStoredValues() {
    Fixture f;
    f.addLawyer(QStringLiteral("{A}"), QStringLiteral("A"));
    f.ds.open();
    f.ds.edit();
    f.ds.setValue(QStringLiteral("NameLawyer"), QStringLiteral("changed"));
    f.ds.cancel();
    QCOMPARE(f.ds.value(QStringLiteral("NameLawyer")).toString(), QStringLiteral("A"));
    QCOMPARE(f.count(QStringLiteral("NameLawyer = 'A'")), 1);
}

// A value that reads lossily (an unparsable date, an over-long text) must
// not be rewritten by an edit of another field.
void TestDataset::updateWritesOnlyChangedFields() {
    Fixture f(QStringLiteral("main"));
    // SQLite enforces neither the date type nor the declared length of a text column, so a file
    // can hold such values. They are put in over the other connection to get exactly this text.
    f.db.raw().exec(QStringLiteral("insert into main (GUID, DatePayment, Notes) values ('{P}', '05.06.2013', ?)"),
                    {QString(300, u'x')});
    f.ds.open();
    f.ds.edit();
    f.ds.setValue(QStringLiteral("SummaPayment"), 10.0);
    f.ds.post();
    // Read from the file and not from the dataset, because the dataset's own view of these two
    // fields may already differ from what is stored.
    QCOMPARE(f.db.scalar(QStringLiteral("select DatePayment from main")).toString(), QStringLiteral("05.06.2013"));
    QCOMPARE(f.db.scalar(QStringLiteral("select length(Notes) from main")).toLongLong(), 300);
    QCOMPARE(f.db.scalar(QStringLiteral("select SummaPayment from main")).toDouble(), 10.0);
}

// SQLite gives a row's hidden number three names: rowid, _rowid_ and oid. A real column with one
// of these names hides it, whatever its case, so a dataset must pick a name that is still free.
// With RowId and _rowid_ taken that is oid; with rowid and OID taken it is _rowid_. When all three
// are taken the GUID has to identify the row, which is why the last case needs two different
// GUIDs.
void TestDataset::postAndDeleteHitTheRowRead_data() {
    QTest::addColumn<QVariant>("guidA");
    QTest::addColumn<QVariant>("guidB");
    // Columns of the table besides GUID and Name, each holding 1 in both rows.
    QTest::addColumn<QString>("columns");
    const QVariant a(QStringLiteral("{A}")), b(QStringLiteral("{B}"));
    QTest::newRow("no GUIDs") << QVariant() << QVariant() << "";
    QTest::newRow("identical rows") << QVariant(QStringLiteral("{SAME}")) << QVariant(QStringLiteral("{SAME}")) << "";
    QTest::newRow("a column named rowid") << QVariant() << QVariant() << "rowid";
    QTest::newRow("columns rowid and _rowid_") << QVariant() << QVariant() << "RowId, _rowid_";
    QTest::newRow("rowid and oid") << QVariant() << QVariant() << "rowid, OID";
    QTest::newRow("all three names taken: GUID") << a << b << "rowid, _rowid_, oid";
}

void TestDataset::postAndDeleteHitTheRowRead() {
    QFETCH(QVariant, guidA);
    QFETCH(QVariant, guidB);
    QFETCH(QString, columns);
    // A table without a primary key, so identical rows can exist.
    vdtest::TempDb db;
    QString extra, ones;
    // For "RowId, _rowid_" this builds ", RowId INTEGER, _rowid_ INTEGER" and ", 1, 1". Both rows
    // get the same 1, so an update that mistook such a column for the row number would not single
    // out one row.
    for (const QString &c : columns.split(QLatin1Char(','), Qt::SkipEmptyParts)) {
        extra += QStringLiteral(", ") + c.trimmed() + QStringLiteral(" INTEGER");
        ones += QStringLiteral(", 1");
    }
    db.raw().exec(QStringLiteral("create table t (GUID VARCHAR(38), Name VARCHAR(20)%1)").arg(extra));
    db.raw().exec(QStringLiteral("insert into t values (?, 'same'%1)").arg(ones), {guidA});
    db.raw().exec(QStringLiteral("insert into t values (?, 'same'%1)").arg(ones), {guidB});
    Database con;
    con.open(db.path());
    Dataset ds(QStringLiteral("q"), &con);
    ds.setSql(QStringLiteral("select * from t"));
    ds.setUpdateTable(QStringLiteral("t"));
    ds.open();
    // The second row is edited so that a write to the wrong row or to both shows up.
    ds.setCurrentRow(1);
    ds.edit();
    ds.setValue(QStringLiteral("Name"), QStringLiteral("second"));
    ds.post();
    // The inner query sorts the names because group_concat promises no order by itself. An update
    // that hit both rows would give "second,second".
    QCOMPARE(
        db.scalar(QStringLiteral("select group_concat(Name, ',') from (select Name from t order by Name)")).toString(),
        QStringLiteral("same,second"));
    ds.setCurrentRow(0);
    // This removes the row that was left alone by the edit. A delete by GUID or by equal values
    // could take both rows in the cases without distinct GUIDs.
    ds.remove();
    QCOMPARE(db.scalar(QStringLiteral("select group_concat(Name, ',') from t")).toString(), QStringLiteral("second"));
    QCOMPARE(ds.rowCount(), 1);
    QCOMPARE(ds.value(QStringLiteral("Name")).toString(), QStringLiteral("second"));
}

// A table declared WITHOUT ROWID is addressed by its GUID.
void TestDataset::tableWithoutRowIdUsesGuid() {
    vdtest::TempDb db;
    // Such a table has no hidden row number under any of the three names, so the primary key is
    // what remains to address a row.
    db.raw().exec(QStringLiteral("create table t (GUID VARCHAR(38) primary key, Name VARCHAR(20)) without rowid"));
    db.raw().exec(QStringLiteral("insert into t values ('{A}', 'a'), ('{B}', 'b')"));
    Database con;
    con.open(db.path());
    Dataset ds(QStringLiteral("q"), &con);
    ds.setSql(QStringLiteral("select * from t"));
    ds.setUpdateTable(QStringLiteral("t"));
    ds.open();
    // The rows are found by GUID, so the test does not depend on the order in which the table
    // returns them.
    QVERIFY(ds.locate(QStringLiteral("GUID"), QStringLiteral("{B}")));
    ds.edit();
    ds.setValue(QStringLiteral("Name"), QStringLiteral("bb"));
    ds.post();
    QVERIFY(ds.locate(QStringLiteral("GUID"), QStringLiteral("{A}")));
    ds.remove();
    QCOMPARE(db.scalar(QStringLiteral("select group_concat(GUID || Name) from t")).toString(), QStringLiteral("{B}bb"));
}

void TestDataset::failedPostKeepsRowAndValues() {
    Fixture f;
    f.addLawyer(QStringLiteral("{A}"), QStringLiteral("A"));
    f.ds.open();
    f.ds.insert();
    f.ds.setValue(QStringLiteral("GUID"), QStringLiteral("{A}")); // primary key clash
    f.ds.setValue(QStringLiteral("NameLawyer"), QStringLiteral("B"));
    QVERIFY_THROWS_EXCEPTION(Error, f.ds.post());
    // The dataset stays in Insert with its values, so the user can correct the GUID and post
    // again. The file still holds just the first row.
    QCOMPARE(f.ds.state(), DsState::Insert);
    QCOMPARE(f.ds.value(QStringLiteral("NameLawyer")).toString(), QStringLiteral("B"));
    QCOMPARE(f.count(), 1);
}

void TestDataset::lockedFileFailsAtOnce() {
    Fixture f;
    f.addLawyer(QStringLiteral("{A}"), QStringLiteral("A"));
    f.ds.open();
    // A second connection holds the write lock.
    f.db.raw().exec(QStringLiteral("BEGIN IMMEDIATE"));
    // Starting the edit and setting the value touch memory only, so they succeed under the lock;
    // the first write comes with post.
    f.ds.edit();
    f.ds.setValue(QStringLiteral("NameLawyer"), QStringLiteral("B"));
    try {
        // The lock belongs to this same thread, so a post that waited for it could never see it
        // released.
        f.ds.post();
        QFAIL("post must fail while the file is locked");
    } catch (const Error &e) {
        QVERIFY2(e.message().contains(QStringLiteral("база данных занята")), qPrintable(e.message()));
    }
    QCOMPARE(f.ds.state(), DsState::Edit);
    QCOMPARE(f.ds.value(QStringLiteral("NameLawyer")).toString(), QStringLiteral("B"));
    // A delete is refused as well, and it must not disturb the edit in progress: the same edit is
    // posted below.
    QVERIFY_THROWS_EXCEPTION(Error, f.ds.remove());
    // With the lock gone, the values typed earlier go into the file without being entered again.
    f.db.raw().exec(QStringLiteral("ROLLBACK"));
    f.ds.post();
    QCOMPARE(f.count(QStringLiteral("NameLawyer = 'B'")), 1);
}

void TestDataset::refreshKeepsCurrentRow() {
    Fixture f;
    for (const char *n : {"A", "B", "C"})
        f.addLawyer(QStringLiteral("{%1}").arg(QLatin1String(n)), QString::fromLatin1(n));
    f.ds.open();
    // Position 2 is {C}. After the outside changes the rows are {B}, {C}, {D}, so {C} moves to
    // position 1. Keeping the bare position would land on {D}; the refresh has to find the row
    // again.
    f.ds.setCurrentRow(2);
    f.db.raw().exec(QStringLiteral("delete from lawyers where GUID = '{A}'"));
    f.addLawyer(QStringLiteral("{D}"), QStringLiteral("D"));
    f.ds.refresh();
    QCOMPARE(f.ds.rowCount(), 3);
    QCOMPARE(f.ds.value(QStringLiteral("GUID")).toString(), QStringLiteral("{C}"));
}

void TestDataset::refreshFailureKeepsRows() {
    Fixture f;
    f.addLawyer(QStringLiteral("{A}"), QStringLiteral("A"));
    f.ds.open();
    // The rename makes the query fail when it is run again. The rows already read must stay, and
    // the dataset must stay open.
    f.db.raw().exec(QStringLiteral("alter table lawyers rename to gone"));
    QVERIFY_THROWS_EXCEPTION(Error, f.ds.refresh());
    QVERIFY(f.ds.isActive());
    QCOMPARE(f.ds.rowCount(), 1);
}

void TestDataset::sqlOnlyReplacedWhileClosed() {
    Fixture f;
    f.ds.open();
    QVERIFY_THROWS_EXCEPTION(Error, f.ds.setSql(QStringLiteral("select 1")));
    f.ds.close();
    f.ds.setSql(QStringLiteral("select * from lawyers where NameLawyer = :n"));
    // The parameter is compared as one text value. No lawyer has that name, so the result is
    // empty, and the quote inside it does not end anything in the statement.
    f.ds.setParam(QStringLiteral("n"), QStringLiteral("x'); drop table lawyers; --"));
    f.ds.open();
    QCOMPARE(f.ds.rowCount(), 0);
    QCOMPARE(f.count(), 0); // the table is still there
}

void TestDataset::fieldsByNameAndPosition() {
    Fixture f(QStringLiteral("main"));
    f.ds.open();
    QCOMPARE(f.ds.field(0).name, QStringLiteral("GUID"));
    // Names are matched without regard to case, and the position returned is the one that field,
    // valueAt and setValue take. The write to position 7 below is read back under the field's
    // name.
    QCOMPARE(f.ds.fieldIndex(QStringLiteral("summapayment")), 7);
    QCOMPARE(f.ds.field(5).kind, FieldKind::Date);
    QCOMPARE(f.ds.field(1).width, 255);
    QVERIFY_THROWS_EXCEPTION(Error, f.ds.value(QStringLiteral("NoSuchField")));
    f.ds.insert();
    f.ds.setValue(7, 5.5);
    QCOMPARE(f.ds.value(QStringLiteral("SummaPayment")).toDouble(), 5.5);
}

void TestDataset::locate() {
    Fixture f;
    for (const char *n : {"A", "B", "C"})
        f.addLawyer(QStringLiteral("{%1}").arg(QLatin1String(n)), QString::fromLatin1(n));
    f.ds.open();
    QVERIFY(f.ds.locate(QStringLiteral("GUID"), QStringLiteral("{C}")));
    QCOMPARE(f.ds.currentRow(), 2);
    // The GUIDs differ only in case, which is enough for no match. A failed search leaves the
    // current row where it was.
    QVERIFY(!f.ds.locate(QStringLiteral("GUID"), QStringLiteral("{c}"))); // exact comparison
    QCOMPARE(f.ds.currentRow(), 2);
}

void TestDataset::navigation() {
    Fixture f;
    for (const char *n : {"A", "B"})
        f.addLawyer(QStringLiteral("{%1}").arg(QLatin1String(n)), QString::fromLatin1(n));
    f.ds.open();
    QStringList seen;
    f.ds.first();
    // Counts the rows and does not test eof. With two rows the first next moves from 0 to 1; the
    // second finds no further row, sets eof and stays on 1.
    for (int i = 0; i < f.ds.rowCount(); ++i) {
        seen << f.ds.text(QStringLiteral("NameLawyer"));
        f.ds.next();
    }
    QCOMPARE(seen, QStringList({QStringLiteral("A"), QStringLiteral("B")}));
    QVERIFY(f.ds.eof());
    QCOMPARE(f.ds.currentRow(), 1); // the walk ends on the last row
}

void TestDataset::missingTableOrColumn_data() {
    QTest::addColumn<QString>("sql");
    QTest::addColumn<QString>("named");
    QTest::newRow("table") << "select * from nosuch"
                           << "nosuch";
    QTest::newRow("column") << "select NoColumn from lawyers"
                            << "NoColumn";
}

// The faulty query is accepted by setSql and fails at open. The message must name the missing
// table or column, and the dataset must not be left half open.
void TestDataset::missingTableOrColumn() {
    QFETCH(QString, sql);
    QFETCH(QString, named);
    Fixture f;
    f.ds.setSql(sql);
    try {
        f.ds.open();
        QFAIL("open must fail");
    } catch (const Error &e) {
        QVERIFY2(e.message().contains(named), qPrintable(e.message()));
    }
    QVERIFY(!f.ds.isActive());
}

void TestDataset::masterDetail() {
    vdtest::TempDb db;
    // The cases have one, two and no tasks. The third case has a NULL GUID and {T4} a NULL
    // Job_fer, and these two must not be paired, just as NULL equals nothing in SQL.
    db.raw().exec(QStringLiteral("insert into job_ex (GUID) values ('{J1}'), ('{J2}'), (NULL)"));
    db.raw().exec(QStringLiteral("insert into task (GUID, Job_fer) values ('{T1}', '{J1}'), ('{T2}', '{J2}'), "
                                 "('{T3}', '{J2}'), ('{T4}', NULL)"));
    Database con;
    con.open(db.path());
    Dataset master(QStringLiteral("qJob_ex"), &con), detail(QStringLiteral("qJobTask"), &con);
    master.setSql(QStringLiteral("select * from job_ex"));
    master.setUpdateTable(QStringLiteral("job_ex"));
    detail.setSql(QStringLiteral("select * from task"));
    detail.setUpdateTable(QStringLiteral("task"));
    // The detail shows the tasks whose Job_fer equals the GUID of the master's current row. Moving
    // the master changes the detail's rows without a new open.
    detail.setMaster(&master, QStringLiteral("GUID"), QStringLiteral("Job_fer"));
    master.open();
    detail.open();
    QCOMPARE(detail.rowCount(), 1);
    master.setCurrentRow(1);
    QCOMPARE(detail.rowCount(), 2);
    master.setCurrentRow(2); // a case whose GUID is NULL has no tasks
    QCOMPARE(detail.rowCount(), 0);
    master.setCurrentRow(0);
    // The new task takes its Job_fer from the current case without being told, so it belongs to
    // {J1} and stays visible under it.
    detail.insert();
    QCOMPARE(detail.value(QStringLiteral("Job_fer")).toString(), QStringLiteral("{J1}"));
    detail.setValue(QStringLiteral("GUID"), QStringLiteral("{T5}"));
    detail.post();
    QCOMPARE(db.scalar(QStringLiteral("select Job_fer from task where GUID = '{T5}'")).toString(),
             QStringLiteral("{J1}"));
    // Without an open master there is no key to follow, so the detail has no rows.
    master.close();
    QCOMPARE(detail.rowCount(), 0);
}

void TestDataset::joinPostWritesOnlyItsTable() {
    vdtest::TempDb db;
    db.raw().exec(QStringLiteral("insert into clients (GUID, NameClient) values ('{C}', 'Клиент')"));
    Database con;
    con.open(db.path());
    Dataset ds(QStringLiteral("qPerson"), &con);
    ds.setSql(QStringLiteral("select crj.GUID, crj.ref_job, crj.ref_cliens, crj.status, c.nameclient "
                             "from cliens_ref_jobs crj LEFT JOIN clients c ON c.GUID = crj.ref_cliens"));
    // The second argument is the name the table goes by in the query. Once a table has an alias,
    // SQL accepts only the alias as a prefix for its columns.
    ds.setUpdateTable(QStringLiteral("cliens_ref_jobs"), QStringLiteral("crj"));
    ds.open();
    ds.insert();
    ds.setValue(QStringLiteral("GUID"), QStringLiteral("{P}"));
    ds.setValue(QStringLiteral("ref_cliens"), QStringLiteral("{C}"));
    ds.setValue(QStringLiteral("status"), QStringLiteral("Истец"));
    // The field belongs to clients, not to the update table. The dataset takes the value without
    // an error but leaves it out of the insert and, further down, out of the update.
    ds.setValue(QStringLiteral("NameClient"), QStringLiteral("ignored"));
    ds.post();
    ds.edit();
    ds.setValue(QStringLiteral("NameClient"), QStringLiteral("also ignored"));
    ds.setValue(QStringLiteral("status"), QStringLiteral("Ответчик"));
    ds.post();
    QCOMPARE(db.scalar(QStringLiteral("select status from cliens_ref_jobs")).toString(), QStringLiteral("Ответчик"));
    QCOMPARE(db.scalar(QStringLiteral("select NameClient from clients")).toString(), QStringLiteral("Клиент"));
    // A new read fetches the name through the join, which shows that ref_cliens was stored and the
    // client's own row was left alone.
    ds.close();
    ds.open();
    QCOMPARE(ds.value(QStringLiteral("NameClient")).toString(), QStringLiteral("Клиент"));
    // The delete takes the link row and not the client it refers to.
    ds.remove();
    QCOMPARE(db.scalar(QStringLiteral("select count(*) from cliens_ref_jobs")).toLongLong(), 0);
    QCOMPARE(db.scalar(QStringLiteral("select count(*) from clients")).toLongLong(), 1);
}

void TestDataset::events() {
    Fixture f;
    QStringList log;
    // Each handler gets its own QString through the init-capture, as the loop variables are gone
    // by the time the events occur. One shared log records the order over all five events.
    for (auto [ev, name] : {std::pair{DsEvent::AfterInsert, "insert"}, std::pair{DsEvent::AfterEdit, "edit"},
                            std::pair{DsEvent::AfterPost, "post"}, std::pair{DsEvent::AfterDelete, "delete"},
                            std::pair{DsEvent::AfterCancel, "cancel"}})
        f.ds.addHandler(ev, [&log, name = QString::fromLatin1(name)](Dataset &) { log << name; });
    f.ds.open();
    f.ds.insert();
    f.ds.post();
    f.ds.edit();
    f.ds.cancel();
    f.ds.remove();
    // One word per operation: no event may come twice, and the cancelled edit must not report a
    // post.
    QCOMPARE(log.join(QLatin1Char(' ')), QStringLiteral("insert post edit cancel delete"));
}

void TestDataset::valueOfWrongKindRefused() {
    Fixture f(QStringLiteral("main"));
    f.ds.open();
    f.ds.insert();
    // A known value goes in first, so the check at the end can tell a kept value from one that was
    // cleared or overwritten by the refused text.
    f.ds.setValue(QStringLiteral("SummaPayment"), 1.0);
    QVERIFY_THROWS_EXCEPTION(Error, f.ds.setValue(QStringLiteral("SummaPayment"), QStringLiteral("abc")));
    // Day 32 and month 13 do not exist in any calendar year, so the text cannot be read as a date
    // in either order of day and month.
    QVERIFY_THROWS_EXCEPTION(Error, f.ds.setValue(QStringLiteral("DatePayment"), QStringLiteral("32.13.2020")));
    QCOMPARE(f.ds.value(QStringLiteral("SummaPayment")).toDouble(), 1.0);
}

// The macro needs only the class declaration above, so test functions may still follow it. The moc
// file is included at the end because the Q_OBJECT class is defined in this source file.
QTEST_GUILESS_MAIN(TestDataset)
void TestDataset::numbersReadAsStoredOrEmpty_data() {
    QTest::addColumn<QString>("type");
    QTest::addColumn<QString>("stored"); // an SQL literal
    QTest::addColumn<QVariant>("read");
    // 1099511627776 is 2 to the power of 40, and its low 32 bits are all zero, so a read through a
    // 32-bit integer would give 0.
    QTest::newRow("integer beyond 32 bits") << "INTEGER"
                                            << "1099511627776" << QVariant(qlonglong(1099511627776));
    QTest::newRow("negative 64-bit integer") << "INT"
                                             << "-9223372036854775807" << QVariant(qlonglong(-9223372036854775807));
    // SQLite turns 2.0 into the integer 2 when it stores it in an INTEGER column. The 1.5 of the
    // next case cannot be turned without loss and stays a real, which an integer field must show
    // as empty.
    QTest::newRow("whole real in an integer") << "INTEGER"
                                              << "2.0" << QVariant(qlonglong(2));
    QTest::newRow("fraction in an integer") << "INTEGER"
                                            << "1.5" << QVariant();
    // Text that is not a whole number stays text in the column. Reading just its leading digits
    // would give 12, a number nobody stored.
    QTest::newRow("text in an integer") << "INTEGER"
                                        << "'12abc'" << QVariant();
    QTest::newRow("real") << "REAL"
                          << "12.5" << QVariant(12.5);
    // The comma makes this text and not a number for SQLite. A read that stopped at the comma
    // would give 1.
    QTest::newRow("comma decimal text in a real") << "REAL"
                                                  << "'1,5'" << QVariant();
    QTest::newRow("word in a real") << "REAL"
                                    << "'abc'" << QVariant();
    QTest::newRow("empty text in a real") << "REAL"
                                          << "''" << QVariant();
    QTest::newRow("blob in a real") << "REAL"
                                    << "x'01'" << QVariant();
    // The column stores the integer as a real. No digit is lost, since a double holds whole
    // numbers exactly up to 2 to the power of 53.
    QTest::newRow("large integer in a real") << "REAL"
                                             << "1099511627776" << QVariant(1099511627776.0);
}

// A number column shows what it holds, at full width, and a value that is
// not a number as empty, never as a plausible wrong number.
void TestDataset::numbersReadAsStoredOrEmpty() {
    QFETCH(QString, type);
    QFETCH(QString, stored);
    QFETCH(QVariant, read);
    vdtest::TempDb db;
    db.raw().exec(QStringLiteral("create table t (N %1)").arg(type));
    db.raw().exec(QStringLiteral("insert into t values (%1)").arg(stored));
    Database con;
    con.open(db.path());
    Dataset ds(QStringLiteral("q"), &con);
    ds.setSql(QStringLiteral("select * from t"));
    ds.setUpdateTable(QStringLiteral("t"));
    ds.open();
    const QVariant v = ds.value(0);
    QCOMPARE(v.isNull(), read.isNull());
    if (!read.isNull()) {
        // The type is compared separately, because Qt 6 treats numeric variants of different types
        // as equal: 2 and 2.0 would pass the comparison of values.
        QCOMPARE(v.typeId(), read.typeId());
        QCOMPARE(v, read);
    }
    // An integer typed into the field keeps its 64 bits on the way back.
    if (type != QLatin1String("REAL")) {
        // The typed text must become a 64-bit number both in the file and in the row kept in
        // memory. This also replaces stored values that could not be read as numbers.
        ds.edit();
        ds.setValue(0, QStringLiteral("-1099511627776"));
        ds.post();
        QCOMPARE(db.scalar(QStringLiteral("select N from t")), QVariant(qlonglong(-1099511627776)));
        QCOMPARE(ds.value(0), QVariant(qlonglong(-1099511627776)));
    }
}

// Opening reads the first row only; the rest comes when something needs it,
// and a dataset closed before that never reads it.
// A large table read as two rowid halves at once gives exactly the rows,
// order and values of a plain read; a query the halves cannot reproduce is
// read plainly.
void TestDataset::parallelReadGivesThePlainRead_data() {
    QTest::addColumn<QString>("sql");
    QTest::addColumn<bool>("inTransaction");
    QTest::addColumn<bool>("halves");
    QTest::newRow("every row") << "select * from main" << false << true;
    // An OR in the query's own condition stays one condition.
    QTest::newRow("condition with or") << "select * from main where +Lawyer = 'A' or +Lawyer = 'B'" << false << true;
    // Rows in an index's order are not rowid halves put end to end.
    QTest::newRow("through an index") << "select * from main where Lawyer = 'A' or Lawyer = 'B'" << false << false;
    // Each half would be sorted only within itself, so joining them would not give the order of
    // the whole.
    QTest::newRow("ordered") << "select * from main order by SummaPayment desc" << false << false;
    // A limit applied to each half could let through up to 1400 rows, twice what was asked for.
    QTest::newRow("limited") << "select * from main limit 700" << false << false;
    // The third flag is false: with a transaction open on its connection the dataset must fall
    // back to the plain read.
    QTest::newRow("inside a transaction") << "select * from main" << true << false;
}

void TestDataset::parallelReadGivesThePlainRead() {
    QFETCH(QString, sql);
    QFETCH(bool, inTransaction);
    QFETCH(bool, halves);
    Fixture f(QStringLiteral("main"));
    // Rowids spread over more than the span that is read in halves.
    f.db.raw().exec(QStringLiteral("BEGIN"));
    // The rowids climb in uneven steps, as the added i % 7 is at most 6 and the stride is 97: 0,
    // 98, 196 and so on up to 145404. The letters A, B and C take turns, 500 rows each, so a
    // condition on A or B selects rows all along the range.
    for (int i = 0; i < 1500; ++i)
        f.db.raw().exec(QStringLiteral("insert into main (rowid, GUID, Lawyer, ClientPayment, SummaPayment, "
                                       "DatePayment) values (?, ?, ?, ?, ?, ?)"),
                        {qlonglong(i) * 97 + (i % 7), QStringLiteral("{P%1}").arg(i),
                         QString(QLatin1Char("ABC"[i % 3])), QStringLiteral("Плательщик %1").arg(i),
                         double(i % 50) * 10.5, QDate(2026, 1, 1).addDays(i % 300)});
    f.db.raw().exec(QStringLiteral("COMMIT"));
    // The same query on the same connection, without setParallelRead, gives the rows that the
    // other dataset has to match.
    Dataset plain(QStringLiteral("plain"), &f.con);
    plain.setSql(sql);
    plain.setUpdateTable(QStringLiteral("main"));
    plain.open();
    f.ds.setSql(sql);
    f.ds.setParallelRead(true);
    if (inTransaction)
        f.con.exec(QStringLiteral("BEGIN"));
    f.ds.open();
    // The transaction ends right after the open. Left open, it would keep the edit at the end of
    // the test uncommitted and hidden from the connection that counts the rows.
    if (inTransaction)
        f.con.exec(QStringLiteral("COMMIT"));
    QCOMPARE(f.ds.lastReadInHalves(), halves);
    QCOMPARE(f.ds.rowCount(), plain.rowCount());
    // Guards against a comparison of two empty or tiny results. The limited query gives the
    // smallest set, exactly 700 rows.
    QVERIFY(plain.rowCount() >= 700);
    for (int r = 0; r < plain.rowCount(); ++r) {
        // The row numbers must match as well as the values, because later updates and deletes are
        // addressed by them.
        QCOMPARE(f.ds.rowIdAt(r), plain.rowIdAt(r));
        for (int c = 0; c < plain.fieldCount(); ++c)
            QCOMPARE(f.ds.valueAt(r, c), plain.valueAt(r, c));
    }
    // Edits address the rows read in either half.
    f.ds.setCurrentRow(f.ds.rowCount() - 1);
    // In a read by halves the last row comes from the upper one. The new text differs from the
    // numbered names in the other rows, so a count of 1 shows that exactly one row was written.
    f.ds.edit();
    f.ds.setValue(QStringLiteral("ClientPayment"), QStringLiteral("Последний"));
    f.ds.post();
    QCOMPARE(f.db.scalar(QStringLiteral("select count(*) from main where ClientPayment = 'Последний'")).toInt(), 1);
}

void TestDataset::readOnDemand() {
    Fixture f;
    for (const char *name : {"a", "b", "c"})
        f.addLawyer(QString::fromLatin1(name).toUpper(), QString::fromLatin1(name));
    f.ds.setReadOnDemand(true);
    f.ds.open();
    QCOMPARE(f.ds.rowsRead(), quint64(1));
    // Asking whether there are rows, which one is current and what it holds is answered from the
    // first row; the counter stays at 1.
    QVERIFY(!f.ds.isEmpty());
    QCOMPARE(f.ds.currentRow(), 0);
    QCOMPARE(f.ds.value(QStringLiteral("NameLawyer")).toString(), QStringLiteral("a"));
    QCOMPARE(f.ds.rowsRead(), quint64(1));
    // The number of rows cannot be known from the first one, so this call reads the whole result:
    // 1 row at open plus 3 now makes 4.
    QCOMPARE(f.ds.rowCount(), 3);
    QCOMPARE(f.ds.valueAt(2, f.ds.fieldIndex(QStringLiteral("NameLawyer"))).toString(), QStringLiteral("c"));
    QCOMPARE(f.ds.rowsRead(), quint64(4)); // the first row once more with the rest

    // Closed and reopened with another query before anything needed more.
    f.ds.close();
    // Opened and closed without a further question, this costs one row and raises the counter from
    // 4 to 5.
    f.ds.open();
    f.ds.close();
    f.ds.setSql(QStringLiteral("select * from lawyers where NameLawyer = 'b'"));
    f.ds.open();
    QCOMPARE(f.ds.rowCount(), 1);
    // Opening the new query adds one row to the 5. Its single row is the whole result, so rowCount
    // did not have to read it again.
    QCOMPARE(f.ds.rowsRead(), quint64(6));

    // An operation on the pending rows reads them first: a new row joins the
    // three, an edit of row 0 writes that row.
    f.ds.close();
    f.ds.setSql(QStringLiteral("select * from lawyers"));
    f.ds.open();
    // Starts while only the first row is in memory. The rows still to come must neither overwrite
    // the edit nor appear twice, which the count of 4 after the insert confirms: three stored rows
    // and the new one.
    f.ds.edit();
    f.ds.setValue(QStringLiteral("NameLawyer"), QStringLiteral("a2"));
    f.ds.post();
    f.ds.insert();
    QCOMPARE(f.ds.rowCount(), 4);
    f.ds.cancel();
    QCOMPARE(f.count(QStringLiteral("NameLawyer = 'a2'")), 1);
    QCOMPARE(f.ds.rowCount(), 3);

    // A query that cannot run still fails at open.
    f.ds.close();
    f.ds.setSql(QStringLiteral("select * from lawyers where NoSuchColumn = 1"));
    QVERIFY_THROWS_EXCEPTION(Error, f.ds.open());
    QVERIFY(!f.ds.isActive());
}

#include "test_dataset.moc"
