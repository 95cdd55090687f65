#include "data/error.h"
#include "platform/atomicfile.h"
#include "platform/calendar.h"
#include "platform/filereason.h"
#include "platform/folders.h"
#include "platform/registry.h"
#include "shell/core/layoutstore.h"
#include "support/smalldisk.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

#include <cerrno>
#include <cstring>
#include <functional>
#include <sys/stat.h>

using namespace vd;

namespace {

QByteArray bytesOf(const QString &path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

unsigned modeOf(const QString &path) {
    struct stat st {};
    return ::stat(QFile::encodeName(path).constData(), &st) == 0 ? unsigned(st.st_mode & 07777) : 0u;
}

bool put(const QString &path, const QByteArray &bytes) {
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile f(path);
    return f.open(QIODevice::WriteOnly | QIODevice::Truncate) && f.write(bytes) == bytes.size();
}

const QByteArray kCalendar = "BEGIN:VCALENDAR\r\nVERSION:2.0\r\nPRODID:-//Test//EN\r\nBEGIN:VEVENT\r\n"
                             "UID:kept@test\r\nDTSTAMP:20240101T000000Z\r\nDTSTART:20240102T100000\r\n"
                             "SUMMARY:Заседание\r\nEND:VEVENT\r\nEND:VCALENDAR\r\n";

// Every file the program writes, each written through its own writer into
// `folder` (the target's existing content given, so a failed write can be
// seen to leave it alone).
struct Writer {
    const char *name;
    QString file;       // relative to the folder
    QByteArray content; // before the write
    std::function<void(const QString &path)> write;
};

std::vector<Writer> writers() {
    const QString longPath = QStringLiteral("/opt/") + QString(3000, QLatin1Char('v'));
    return {
        {"layout", QStringLiteral("PropertiesStore.ini"), "[MainFrm: TMainFrm]\nLeft=10\n",
         [](const QString &path) {
             WindowLayout l;
             l.geometry = QRect(1, 2, 600, 400);
             LayoutFile::write(path, layoutSections(l, true));
         }},
        {"autostart entry", QStringLiteral("autostart/vendrake.desktop"), "[Desktop Entry]\nExec=/old\n",
         [longPath](const QString &path) {
             QDir config = QFileInfo(path).dir();
             config.cdUp();
             qputenv("XDG_CONFIG_HOME", QFile::encodeName(config.absolutePath()));
             QCOMPARE(platform::autostartFile(), path);
             platform::writeAutostartEntry(longPath);
         }},
        {"calendar", QStringLiteral("calendar.ics"), kCalendar,
         [](const QString &path) {
             IcsFileStore(path).add(Appointment{QDate(2024, 3, 4), QTime(9, 30), QStringLiteral("Суд"), {}});
         }},
        {"registry", QStringLiteral("registry.ini"), "[SOFTWARE%5CHalvorsk%5CVendrake%5C1.1]\nBDPath=/srv/v.db\n",
         [longPath](const QString &path) {
             Registry reg(path);
             reg.openKey(Registry::kProgramKey, false);
             reg.writeString(QStringLiteral("BDPath"), longPath);
         }},
    };
}

} // namespace

class TestAtomicFile : public QObject {
    Q_OBJECT

private slots:
    void cleanup() { platform::testing::failWritesWith(0); }

    void writesAndReplaces() {
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("f.txt"));
        platform::writeFileAtomically(path, "first");
        platform::writeFileAtomically(path, "second, longer");
        QCOMPARE(bytesOf(path), QByteArray("second, longer"));
        QCOMPARE(QDir(dir.path()).entryList(QDir::Files), QStringList{QStringLiteral("f.txt")});
    }

    // The reasons a person meets are told in Russian, whether given as an
    // errno value or as a file's own (English) error text; another stays
    // the system's.
    void reasonsInRussian_data() {
        QTest::addColumn<int>("error");
        QTest::addColumn<QString>("reason");
        QTest::newRow("no right") << EACCES << QStringLiteral("нет прав доступа");
        QTest::newRow("no such file") << ENOENT << QStringLiteral("нет такого файла или папки");
        QTest::newRow("full disk") << ENOSPC << QStringLiteral("на диске нет места");
        QTest::newRow("read-only disk") << EROFS << QStringLiteral("диск доступен только для чтения");
        QTest::newRow("another") << ECHILD << QString::fromLocal8Bit(std::strerror(ECHILD));
    }
    void reasonsInRussian() {
        QFETCH(int, error);
        QFETCH(QString, reason);
        QCOMPARE(platform::systemReason(error), reason);
    }
    void fileReasonInRussian() {
        QTemporaryDir dir;
        QFile missing(dir.filePath(QStringLiteral("нет.txt")));
        QVERIFY(!missing.open(QIODevice::ReadOnly));
        QCOMPARE(platform::fileReason(missing), QStringLiteral("нет такого файла или папки"));
        QFile folder(dir.path());
        QVERIFY(!folder.open(QIODevice::WriteOnly));
        QCOMPARE(platform::fileReason(folder), QStringLiteral("это папка, а не файл"));
    }

    void missingFolderFails() {
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("no/such/f.txt"));
        try {
            platform::writeFileAtomically(path, "x");
            QFAIL("wrote into a missing folder");
        } catch (const platform::FileWriteError &e) {
            QVERIFY2(e.message().contains(path), qPrintable(e.message()));
        }
    }

    // Every writer leaves its file private to the user (0600), also one
    // that was readable by everyone before, under the usual umask.
    void everyWriterMakesItsFilePrivate_data() { everyWriterReportsAFailedWrite_data(); }
    void everyWriterMakesItsFilePrivate() {
        QFETCH(int, index);
        const Writer w = writers().at(size_t(index));
        const mode_t oldMask = ::umask(022);
        QTemporaryDir dir;
        const QString path = dir.filePath(w.file);
        QVERIFY(put(path, w.content));
        QVERIFY(::chmod(QFile::encodeName(path).constData(), 0644) == 0);
        w.write(path);
        ::umask(oldMask);
        QCOMPARE(modeOf(path), 0600u);
    }

    // The durable-file helpers: a copy and a renamed file are 0600 whatever
    // the source's mode; a folder made for files is 0700 with every parent
    // it had to make, and an existing open one is tightened.
    void helpersMakeFilesAndFoldersPrivate() {
        const mode_t oldMask = ::umask(022);
        QTemporaryDir dir;
        const QString open = dir.filePath(QStringLiteral("open.txt"));
        QVERIFY(put(open, "data"));
        QVERIFY(::chmod(QFile::encodeName(open).constData(), 0644) == 0);
        platform::copyFileSynced(open, dir.filePath(QStringLiteral("copy.txt")));
        QCOMPARE(modeOf(dir.filePath(QStringLiteral("copy.txt"))), 0600u);
        platform::renameInto(open, dir.filePath(QStringLiteral("moved.txt")));
        QCOMPARE(modeOf(dir.filePath(QStringLiteral("moved.txt"))), 0600u);
        platform::createPrivateFile(dir.filePath(QStringLiteral("new.txt")));
        QCOMPARE(modeOf(dir.filePath(QStringLiteral("new.txt"))), 0600u);

        QVERIFY(platform::makePrivateFolder(dir.filePath(QStringLiteral("a/b/c"))));
        for (const char *f : {"a", "a/b", "a/b/c"})
            QCOMPARE(modeOf(dir.filePath(QString::fromLatin1(f))), 0700u);
        const QString existing = dir.filePath(QStringLiteral("existing"));
        QVERIFY(QDir().mkdir(existing));
        QVERIFY(::chmod(QFile::encodeName(existing).constData(), 0755) == 0);
        QVERIFY(platform::makePrivateFolder(existing));
        QCOMPARE(modeOf(existing), 0700u);
        ::umask(oldMask);
        QVERIFY(!platform::makePrivateFolder(dir.filePath(QStringLiteral("new.txt/sub"))));
    }

    // An injected failure of the data write: each writer reports it with
    // the system's reason and leaves its file as it was, with no temporary
    // file left behind.
    void everyWriterReportsAFailedWrite_data() {
        QTest::addColumn<int>("index");
        int i = 0;
        for (const Writer &w : writers())
            QTest::newRow(w.name) << i++;
    }
    void everyWriterReportsAFailedWrite() {
        QFETCH(int, index);
        const Writer w = writers().at(size_t(index));
        QTemporaryDir dir;
        const QString path = dir.filePath(w.file);
        QVERIFY(put(path, w.content));
        platform::testing::failWritesWith(ENOSPC);
        try {
            w.write(path);
            QFAIL("a failed write was taken for success");
        } catch (const Error &e) {
            QVERIFY2(e.message().contains(platform::systemReason(ENOSPC)), qPrintable(e.message()));
        }
        QCOMPARE(bytesOf(path), w.content);
        QCOMPARE(QDir(QFileInfo(path).absolutePath()).entryList(QDir::Files), QStringList{QFileInfo(path).fileName()});
        // Without the failure the same writer succeeds.
        platform::testing::failWritesWith(0);
        w.write(path);
        QVERIFY(bytesOf(path) != w.content);
    }

    // The same on a disk that is really full: the writes fail in the system
    // and the files keep their content.
    void everyWriterOnAFullDisk_data() { everyWriterReportsAFailedWrite_data(); }
    void everyWriterOnAFullDisk() {
        QFETCH(int, index);
        vdtest::SmallDisk disk;
        if (!disk.mounted())
            QSKIP("a tmpfs cannot be mounted here");
        const Writer w = writers().at(size_t(index));
        const QString path = disk.filePath(w.file);
        QVERIFY(put(path, w.content));
        QVERIFY(disk.fill());
        QVERIFY_THROWS_EXCEPTION(Error, w.write(path));
        QCOMPARE(bytesOf(path), w.content);
    }
};

QTEST_GUILESS_MAIN(TestAtomicFile)
#include "test_atomicfile.moc"
