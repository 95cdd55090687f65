#include "backup/core/backupcopy.h"
#include "data/changelog.h"
#include "data/upgrade.h"
#include "support/testdb.h"

#include <QCoreApplication>
#include <QProcess>
#include <QRandomGenerator>
#include <QTest>
#include <QThread>

#include <csignal>
#include <sys/types.h>
#include <unistd.h>

// A program killed at any moment leaves a sound file holding every post it
// reported done, each with its record in the history.
class TestCrash : public QObject {
    Q_OBJECT
private slots:
    void killedWhilePosting() {
        vdtest::TempDb db(vdtest::TempDb::Demo);
        vd::upgradeDatabase(db.raw());
        const QString helper = QCoreApplication::applicationDirPath() + QStringLiteral("/vd_poster");
        QVERIFY(QFileInfo(helper).isExecutable());
        QRandomGenerator random(20261215);
        QStringList reported;
        for (int round = 0; round < 10; ++round) {
            QProcess child;
            child.start(helper, {db.path(), QStringLiteral("R%1").arg(round)});
            QVERIFY(child.waitForStarted());
            // Some posts done, then a kill at a random moment within the next
            // few posts.
            QVERIFY(child.waitForReadyRead(30000));
            QThread::usleep(random.bounded(1000, 40000));
            ::kill(pid_t(child.processId()), SIGKILL);
            QVERIFY(child.waitForFinished(30000));
            QCOMPARE(child.exitStatus(), QProcess::CrashExit);
            const QStringList lines =
                QString::fromUtf8(child.readAllStandardOutput()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
            QVERIFY(!lines.isEmpty());
            reported << lines;

            // Opening the file plays back a journal the kill left behind.
            db.raw().close();
            db.raw().open(db.path());
            QCOMPARE(vd::backup::integrityProblems(db.path()), QString());
            for (const QString &guid : lines) {
                QCOMPARE(db.scalar(QStringLiteral("select count(*) from main where GUID = ?"), {guid}).toLongLong(), 1);
                QVERIFY(db.scalar(QStringLiteral("select count(*) from changes where RecordGUID = ? and Action = "
                                                 "'insert'"),
                                  {guid})
                            .toLongLong() == 1);
            }
            // Nothing is recorded that did not happen: every insert in the
            // history has its payment.
            QCOMPARE(db.scalar(QStringLiteral("select count(*) from changes c where Action = 'insert' and not "
                                              "exists (select 1 from main m where m.GUID = c.RecordGUID)"))
                         .toLongLong(),
                     0);
        }
        QVERIFY(reported.size() >= 10);
    }
};

QTEST_GUILESS_MAIN(TestCrash)
#include "test_crash.moc"
