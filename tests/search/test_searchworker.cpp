// The search box's worker reads the database file on a connection of its
// own: after a restore puts another file in its place, the next search reads
// the restored data, not the file the restore set aside.
#include "backup/core/backupcopy.h"
#include "search/searchbox.h"
#include "support/testdb.h"

#include <QFile>
#include <QtTest>

using namespace vd;

namespace {

// The GUIDs the worker finds for `query`.
QStringList found(SearchWorker &worker, const QString &path, const QString &query) {
    QStringList guids;
    QString failure;
    QObject::connect(
        &worker, &SearchWorker::finished, &worker,
        [&](quint64, const search::Results &results, const QString &error) {
            for (const search::Hit &hit : results.hits)
                guids << hit.openGuid;
            failure = error;
        },
        Qt::SingleShotConnection);
    worker.run(1, path, {}, query);
    if (!failure.isEmpty())
        qWarning("%s", qPrintable(failure));
    return guids;
}

} // namespace

class TestSearchWorker : public QObject {
    Q_OBJECT

private slots:
    void followsRestoredFile() {
        vdtest::TempDb db(vdtest::TempDb::Demo);
        const QString copy = QDir(db.dir()).filePath(QStringLiteral("copy.db"));
        QVERIFY(QFile::copy(db.path(), copy));
        db.raw().exec(QStringLiteral("INSERT INTO main (GUID, ClientPayment, SubjectPayment, DatePayment, "
                                     "SummaPayment) VALUES ('{PAY-X}', 'Зябликов', 'Оплата', '2026-12-01', 100)"));
        SearchWorker worker;
        QCOMPARE(found(worker, db.path(), QStringLiteral("Зябликов")), QStringList{QStringLiteral("{PAY-X}")});
        backup::restoreCopy(copy, db.path(), QDateTime::currentDateTime());
        QCOMPARE(found(worker, db.path(), QStringLiteral("Зябликов")), QStringList());
    }
};

QTEST_MAIN(TestSearchWorker)
#include "test_searchworker.moc"
