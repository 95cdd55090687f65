/*
 * Checks how TDM connects to a database file and how its datasets behave once open. Typically a
 * test makes a temporary file, hands its path to setDatabasePath, calls DataModuleCreate and works
 * on the datasets through the module's members. What reached the file is read back through the
 * TempDb object, past the module, so a dataset's buffer cannot hide a lost write. A failed connect
 * throws Error and leaves open just the datasets that opened before the failure. DataModuleCreate
 * may be called again on the same object, and a query put into a dataset in between must survive
 * that.
 */
#include "data/datamodule.h"
#include "data/error.h"
#include "platform/folders.h"
#include "search/core/searchindex.h"
#include "support/testdb.h"

#include <QFile>
#include <QtTest>

using namespace vd;

namespace {

// Walks openOrder and keeps the active datasets, so the list shows both which ones opened and in
// what order. After a connect that broke off it ends at the last one that opened.
QStringList openNames(const TDM &dm) {
    QStringList names;
    for (Dataset *d : dm.openOrder())
        if (d->isActive())
            names << d->name();
    return names;
}

} // namespace

// Qt Test runs the private slots in the order they are declared, and a slot ending in _data
// supplies the rows for the test of the same name. The tests share no members, so one that fails
// leaves nothing behind for the next.
class TestDataModule : public QObject {
    Q_OBJECT
private slots:
    void opensEveryDatasetInOrder();
    void partialOpen_data();
    void partialOpen();
    void badFiles_data();
    void badFiles();
    void stamps();
    void lawyersChangedNotification();
    void reconnectKeepsReplacedQuery();
    void ledgerReadOnce();
    void convertDateForSql();
    void execBindsValues();
    void readOnlyFileRefusesPost();
    void fileInUseCountsAsMissing();
};

void TestDataModule::opensEveryDatasetInOrder() {
    vdtest::TempDb db(vdtest::TempDb::Demo);
    TDM dm;
    dm.setDatabasePath(db.path());
    dm.DataModuleCreate();
    QCOMPARE(openNames(dm).size(), 11);
    QCOMPARE(dm.qLawyers->rowCount(), 3);
    QVERIFY(dm.qClientsOnly->rowCount() < dm.qClients->rowCount());
    QCOMPARE(dm.qJobList->fieldCount(), 5);
    QCOMPARE(dm.qPerson->field(4).name.toLower(), QStringLiteral("nameclient"));
    // The parties and tasks follow the current case.
    int parties = 0;
    // Each step makes another case current, which must refill qPerson with that case's links. The
    // sum is then compared with the whole link table, so a link shown under two cases or under
    // none changes the total.
    for (int i = 0; i < dm.qJob_ex->rowCount(); ++i) {
        dm.qJob_ex->setCurrentRow(i);
        parties += dm.qPerson->rowCount();
        for (int p = 0; p < dm.qPerson->rowCount(); ++p)
            QCOMPARE(dm.qPerson->valueAt(p, 1), dm.qJob_ex->value(QStringLiteral("GUID")));
    }
    QCOMPARE(qlonglong(parties), db.scalar(QStringLiteral("select count(*) from cliens_ref_jobs")).toLongLong());
}

// Each row breaks the schema in one place and lists the datasets that must still be open
// afterwards. Without Correspondence these are the six that come before qCorrespondence; what
// follows it stays closed even if its own table is intact.
void TestDataModule::partialOpen_data() {
    QTest::addColumn<QString>("drop");
    QTest::addColumn<QStringList>("open");
    QTest::newRow("no lawyers") << "drop table lawyers" << QStringList();
    QTest::newRow("no Correspondence") << "drop table Correspondence"
                                       << QStringList{"qLawyers", "qClients", "qTask", "qJob_ex", "qPerson", "qMain"};
    // qJob_ex itself still opens without Judge. The failure comes from a later query that needs
    // the column, so the ten datasets before that one stay open.
    QTest::newRow("no column in job_ex") << "alter table job_ex drop column Judge"
                                         << QStringList{"qLawyers", "qClients", "qTask",           "qJob_ex",
                                                        "qPerson",  "qMain",    "qCorrespondence", "qClientsOnly",
                                                        "qBill",    "qJobTask"};
}

void TestDataModule::partialOpen() {
    QFETCH(QString, drop);
    QFETCH(QStringList, open);
    vdtest::TempDb db;
    // The search index's triggers name every searched column; a file made
    // without some of them has no index.
    vd::search::dropIndex(db.raw());
    db.raw().exec(drop);
    TDM dm;
    dm.setDatabasePath(db.path());
    QVERIFY_THROWS_EXCEPTION(Error, dm.DataModuleCreate());
    QCOMPARE(openNames(dm), open);
}

void TestDataModule::badFiles_data() {
    QTest::addColumn<QString>("name");
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<bool>("create");
    QTest::addColumn<QString>("message");
    QTest::newRow("missing file") << "x.db" << QByteArray() << false << "Файл базы данных не найден";
    QTest::newRow("no path") << "" << QByteArray() << false << "Файл базы данных не указан";
    // The line takes 63 bytes in UTF-8, so 200 copies make 12600 bytes. That is far more than the
    // 100-byte SQLite header, so the file is refused for its content and not for being too short.
    QTest::newRow("not a database") << "x.db" << QByteArray("Это не база данных, а просто текст.\n").repeated(200)
                                    << true << "";
}

// Opening never makes a file: a missing one stays missing and nothing opens.
void TestDataModule::badFiles() {
    QFETCH(QString, name);
    QFETCH(QByteArray, content);
    QFETCH(bool, create);
    QFETCH(QString, message);
    QTemporaryDir dir;
    const QString path = name.isEmpty() ? QString() : dir.filePath(name);
    if (create) {
        // The QFile lives only in this block; its destructor flushes and closes the file before
        // the module tries to open it.
        QFile f(path);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write(content);
    }
    TDM dm;
    dm.setDatabasePath(path);
    try {
        dm.DataModuleCreate();
        // QFAIL records the failure and returns from the test. It throws nothing, so the catch
        // below does not swallow it.
        QFAIL("connect must fail");
    } catch (const Error &e) {
        QVERIFY(!e.message().isEmpty());
        QVERIFY2(e.message().startsWith(message), qPrintable(e.message()));
    }
    QVERIFY(openNames(dm).isEmpty());
    QVERIFY(!dm.isConnected());
    // The folder must hold the given file or nothing at all. A database created by the connect, or
    // a journal left beside it, would appear here as an extra name.
    QCOMPARE(QDir(dir.path()).entryList(QDir::Files), create ? QStringList{name} : QStringList());
    if (create) {
        QFile f(path);
        QVERIFY(f.open(QIODevice::ReadOnly));
        QCOMPARE(f.readAll(), content); // nothing was changed
    }
}

void TestDataModule::stamps() {
    vdtest::TempDb db;
    TDM dm;
    dm.setDatabasePath(db.path());
    dm.DataModuleCreate();
    for (Dataset *d : dm.openOrder()) {
        // The GUID must be there straight after insert, before any post. The cancel takes the new
        // row away again, which keeps lawyers empty for the edit below.
        d->insert();
        QVERIFY2(isRecordGuid(d->value(QStringLiteral("GUID")).toString()), qPrintable(d->name()));
        d->cancel();
    }
    // An edit on an empty dataset inserts: a GUID, no edit stamp.
    dm.qLawyers->edit();
    QVERIFY(isRecordGuid(dm.qLawyers->value(QStringLiteral("GUID")).toString()));
    QVERIFY(!dm.qLawyers->value(QStringLiteral("DateTimeEditing")).isValid());
    dm.qLawyers->post();
    // The stamp must lie between two clock readings taken around the edit. Equality is allowed at
    // both ends because all three may fall within one second.
    const QDateTime before = currentDateTimeToSecond();
    dm.qLawyers->edit();
    const QDateTime stamped = dm.qLawyers->value(QStringLiteral("DateTimeEditing")).toDateTime();
    QVERIFY(stamped >= before && stamped <= currentDateTimeToSecond());
    dm.qLawyers->cancel(); // a cancelled edit leaves the stamp as it was
    QVERIFY(!dm.qLawyers->value(QStringLiteral("DateTimeEditing")).isValid());
    QVERIFY(db.scalar(QStringLiteral("select DateTimeEditing from lawyers")).isNull());
    // qMain has no edit stamp.
    dm.qMain->insert();
    dm.qMain->post();
    dm.qMain->edit();
    // A stamp set by edit would count as a change, so an unmodified buffer at this point shows
    // that none was written.
    QVERIFY(!dm.qMain->isModified());
    dm.qMain->cancel();
}

// The callback runs once for a post and once for a delete. Starting an edit, setting a field,
// inserting and cancelling do not raise the count, so it goes 1, 2 and stays at 2.
void TestDataModule::lawyersChangedNotification() {
    vdtest::TempDb db(vdtest::TempDb::Demo);
    TDM dm;
    dm.setDatabasePath(db.path());
    dm.DataModuleCreate();
    int calls = 0;
    dm.onLawyersChanged = [&] { ++calls; };
    dm.qLawyers->edit();
    dm.qLawyers->setValue(QStringLiteral("Notes"), QStringLiteral("x"));
    dm.qLawyers->post();
    QCOMPARE(calls, 1);
    dm.qLawyers->remove();
    QCOMPARE(calls, 2);
    dm.qLawyers->insert();
    dm.qLawyers->cancel();
    QCOMPARE(calls, 2);
}

void TestDataModule::reconnectKeepsReplacedQuery() {
    vdtest::TempDb first(vdtest::TempDb::Demo), second(vdtest::TempDb::Demo);
    TDM dm;
    dm.setDatabasePath(first.path());
    dm.DataModuleCreate();
    dm.qMain->close();
    dm.qMain->setSql(QStringLiteral("select * from main where SummaPayment > :s"));
    dm.qMain->setParam(QStringLiteral("s"), 30000.0);
    dm.qMain->open();
    dm.setDatabasePath(second.path());
    dm.DataModuleCreate();
    QCOMPARE(openNames(dm).size(), 11);
    // The expected count comes from the second file with the same condition written out. If the
    // connect had put back the module's own query or lost the parameter, the rows would no longer
    // follow this limit.
    QCOMPARE(qlonglong(dm.qMain->rowCount()),
             second.scalar(QStringLiteral("select count(*) from main where SummaPayment > 30000")).toLongLong());
}

// The connect step proves the ledger's query with at most its first row;
// the query that replaces it (the payment filter's) reads each of its rows
// once, also after a reconnect.
void TestDataModule::ledgerReadOnce() {
    vdtest::TempDb db(vdtest::TempDb::Demo);
    const qlonglong payments = db.scalar(QStringLiteral("select count(*) from main")).toLongLong();
    // With a single payment, reading one row and reading them all could not be told apart.
    QVERIFY(payments > 1);
    TDM dm;
    dm.setDatabasePath(db.path());
    for (int connect = 0; connect < 2; ++connect) {
        // rowsRead runs on through close and open, so each pass takes a new starting value and
        // compares differences.
        const quint64 before = dm.qMain->rowsRead();
        dm.DataModuleCreate();
        QVERIFY(dm.qMain->isActive());
        QVERIFY(dm.qMain->rowsRead() - before <= 1);
        const quint64 checked = dm.qMain->rowsRead();
        dm.qMain->close();
        dm.qMain->setSql(QStringLiteral("select * from main where GUID <> :g"));
        dm.qMain->setParam(QStringLiteral("g"), QStringLiteral("-"));
        dm.qMain->open();
        QCOMPARE(qlonglong(dm.qMain->rowCount()), payments);
        // With 5 payments the counter must rise by 5. A first row fetched on its own and then
        // again with the rest would make it 6.
        QCOMPARE(dm.qMain->rowsRead() - checked, quint64(payments));
    }
}

void TestDataModule::convertDateForSql() {
    QCOMPARE(TDM::ConvertDateForSQL(QDateTime(QDate(2013, 6, 5), QTime(14, 30))), QStringLiteral("2013-06-05"));
    // The year is padded to four digits, since dates kept as text sort in calendar order only when
    // their parts have a fixed width.
    QCOMPARE(TDM::ConvertDateForSQL(QDate(987, 1, 2)), QStringLiteral("0987-01-02"));
}

void TestDataModule::execBindsValues() {
    vdtest::TempDb db;
    // The doubled quote is SQL's way to write one quote, so the second GUID is the text x' or 1=1
    // --. Pasted into the delete statement it would end the literal and make the condition true
    // for both rows; bound as a value it matches its own row, and {A} remains.
    db.raw().exec(QStringLiteral("insert into cliens_ref_jobs (GUID) values ('{A}'), ('x'' or 1=1 --')"));
    TDM dm;
    dm.setDatabasePath(db.path());
    dm.DataModuleCreate();
    dm.ExecSQL(QStringLiteral("delete from cliens_ref_jobs where GUID = ?"), {QStringLiteral("x' or 1=1 --")});
    QCOMPARE(db.scalar(QStringLiteral("select group_concat(GUID) from cliens_ref_jobs")).toString(),
             QStringLiteral("{A}"));
}

void TestDataModule::readOnlyFileRefusesPost() {
    if (geteuid() == 0)
        QSKIP("root writes read-only files");
    vdtest::TempDb db(vdtest::TempDb::Demo);
    // The permission is taken away before the connect because on POSIX systems a file that is
    // already open keeps the rights it was opened with. The connect itself must still succeed.
    QFile::setPermissions(db.path(), QFile::ReadOwner);
    TDM dm;
    dm.setDatabasePath(db.path());
    dm.DataModuleCreate();
    dm.qLawyers->edit();
    dm.qLawyers->setValue(QStringLiteral("Notes"), QStringLiteral("x"));
    QVERIFY_THROWS_EXCEPTION(Error, dm.qLawyers->post());
    // The dataset stays in Edit after the refused write, so the typed values are not lost.
    QCOMPARE(dm.qLawyers->state(), DsState::Edit);
}

// A running copy holds its database; another copy's start-up check (the
// file size test) then finds the file in use, as if it were missing.
void TestDataModule::fileInUseCountsAsMissing() {
    vdtest::TempDb db;
    QVERIFY(platform::GetFileSize(db.path()) > 0);
    {
        // The module lives only in this block, and its destruction must release the file. The
        // positive sizes before and after show that the -1 comes from the module's hold on it.
        TDM dm;
        dm.setDatabasePath(db.path());
        dm.DataModuleCreate();
        QCOMPARE(platform::GetFileSize(db.path()), -1);
    }
    QVERIFY(platform::GetFileSize(db.path()) > 0);
}

QTEST_GUILESS_MAIN(TestDataModule)
#include "test_datamodule.moc"
