/*
 * Tests the platform's folder and file helpers against a real file system, kept inside temporary
 * folders. initTestCase() first points the XDG variables into a shared temporary folder, and the
 * tests that resolve the data folder or write the autostart entry rely on that. The path and
 * quoting rules are checked as tables of input and expected result, while file sizes are checked
 * on files that are missing, unreadable or locked.
 */
#include "platform/folders.h"

#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QtTest>

#include <sys/file.h>
#include <unistd.h>

using namespace vd::platform;

class TestFolders : public QObject {
    Q_OBJECT

    QTemporaryDir m_dir;

private slots:
    // Must run before any helper looks up a standard location; otherwise the tests would create
    // and remove entries in the real user's home.
    void initTestCase() {
        qputenv("XDG_DATA_HOME", m_dir.filePath(QStringLiteral("data")).toUtf8());
        qputenv("XDG_CONFIG_HOME", m_dir.filePath(QStringLiteral("config")).toUtf8());
    }

    // One separator is added only where the base lacks it, so the first two rows give the same
    // folder. An empty base leaves just the separator and the name: "/Vendrake/".
    void dataFolder_data() {
        QTest::addColumn<QString>("base");
        QTest::addColumn<QString>("folder");
        QTest::newRow("xdg data home") << "/home/u/.local/share"
                                       << "/home/u/.local/share/Vendrake/";
        QTest::newRow("trailing separator") << "/home/u/.local/share/"
                                            << "/home/u/.local/share/Vendrake/";
        QTest::newRow("no location: the root") << ""
                                               << "/Vendrake/";
    }
    void dataFolder() {
        QFETCH(QString, base);
        QFETCH(QString, folder);
        QCOMPARE(dataFolderFor(base), folder);
    }

    void resolveCreatesTheFolderWithParents() {
        const QString expected = m_dir.filePath(QStringLiteral("data/Vendrake/"));
        // Nothing may create this folder earlier in the run. Its parent "data" is absent too, so
        // the first call has to make both levels, and the second call must accept a folder that
        // already exists.
        QVERIFY(!QFileInfo::exists(expected));
        QCOMPARE(resolveDataFolder(), expected);
        QVERIFY(QFileInfo(expected).isDir());
        QCOMPARE(resolveDataFolder(), expected);
    }

    // Where the help, translation and list files are found: an installed
    // program's share folder, else beside the executable (a build tree).
    void programFiles_data() {
        QTest::addColumn<QStringList>("folders");
        QTest::addColumn<QString>("exe");
        QTest::addColumn<QString>("expected");
        QTest::newRow("installed") << QStringList{"usr/bin", "usr/share/vendrake/settings"} << "usr/bin"
                                   << "usr/share/vendrake/";
        QTest::newRow("installed, exe folder with separator")
            << QStringList{"opt/bin/", "opt/share/vendrake"} << "opt/bin/"
            << "opt/share/vendrake/";
        QTest::newRow("build tree") << QStringList{"build/bin/settings", "build/bin/help"} << "build/bin"
                                    << "build/bin/";
        QTest::newRow("bin without the share folder") << QStringList{"local/bin", "local/share/other"} << "local/bin"
                                                      << "local/bin/";
        // Only a folder counts: with a plain file at f/share/vendrake the result falls back to
        // f/bin/.
        QTest::newRow("share/vendrake is a file") << QStringList{"f/bin", "f/share"} << "f/bin"
                                                  << "f/bin/";
    }
    void programFiles() {
        QFETCH(QStringList, folders);
        QFETCH(QString, exe);
        QFETCH(QString, expected);
        // A fresh root for each row, so that a share folder made for one layout can't be found by
        // another.
        QTemporaryDir root;
        for (const QString &f : folders)
            QVERIFY(QDir(root.path()).mkpath(f));
        // The row's name switches this step on. Without the words "is a file" the row would still
        // pass, but would only repeat the case of a missing share folder.
        if (QByteArray(QTest::currentDataTag()).contains("is a file")) {
            QFile file(root.filePath(QStringLiteral("f/share/vendrake")));
            QVERIFY(file.open(QIODevice::WriteOnly));
        }
        QCOMPARE(programFilesFolderFor(root.filePath(exe)), root.path() + QLatin1Char('/') + expected);
    }

    // -1 means that no size could be had, which keeps such a file apart from an existing one of 0
    // bytes.
    void fileSize_data() {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QByteArray>("content");
        QTest::addColumn<qint64>("size");
        QTest::newRow("missing") << "missing.db" << QByteArray() << qint64(-1);
        QTest::newRow("folder") << "folder.db" << QByteArray() << qint64(-1);
        // QByteArray("") is empty but not null, so the test creates the file; the null
        // QByteArray() of the "missing" row creates none.
        QTest::newRow("zero bytes") << "zero.db" << QByteArray("") << qint64(0);
        QTest::newRow("five bytes") << "five.db" << QByteArray("12345") << qint64(5);
        QTest::newRow("empty name") << "" << QByteArray() << qint64(-1);
    }
    void fileSize() {
        QFETCH(QString, name);
        QFETCH(QByteArray, content);
        QFETCH(qint64, size);
        // An empty name has to stay an empty path, since m_dir.filePath() would turn it into the
        // temporary folder itself.
        QString path = name.isEmpty() ? QString() : m_dir.filePath(name);
        if (name == QLatin1String("folder.db"))
            QVERIFY(QDir().mkpath(path));
        else if (!content.isNull()) {
            // Closed at the end of this block, which writes the buffered content out before the
            // size is asked.
            QFile f(path);
            QVERIFY(f.open(QIODevice::WriteOnly));
            f.write(content);
        }
        QCOMPARE(GetFileSize(path), size);
    }

    void unreadableFileHasNoSize() {
        // Root passes permission checks, so the file would be readable and the expected -1 would
        // not come.
        if (geteuid() == 0)
            QSKIP("root reads every file");
        const QString path = m_dir.filePath(QStringLiteral("locked.db"));
        QFile f(path);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write("data");
        f.close();
        QFile::setPermissions(path, QFile::WriteOwner);
        QCOMPARE(GetFileSize(path), qint64(-1));
    }

    void lockedFileHasNoSize() {
        const QString path = m_dir.filePath(QStringLiteral("held.db"));
        QFile holder(path);
        QVERIFY(holder.open(QIODevice::ReadWrite));
        holder.write("data");
        // Without the flush the four bytes could still sit in QFile's buffer and the size would
        // read as 0.
        holder.flush();
        // Measured first with the file open but not locked, to show that the lock alone causes the
        // -1 below.
        QCOMPARE(GetFileSize(path), qint64(4));
        // Another copy of the program holding its database.
        QCOMPARE(::flock(holder.handle(), LOCK_SH | LOCK_NB), 0);
        // flock() locks belong to the open file description, so a second open conflicts even
        // within one process and the test can play both copies. The lock held is a shared one, and
        // that is already enough to refuse a size.
        QCOMPARE(GetFileSize(path), qint64(-1));
        QCOMPARE(::flock(holder.handle(), LOCK_UN), 0);
        QCOMPARE(GetFileSize(path), qint64(4));
    }

    // Two layers of escaping add up. Inside the quotes a quote, dollar, backtick or backslash gets
    // a backslash, and then each backslash is doubled for the desktop file's string value. So a"b
    // becomes a\\"b with two backslashes, and a single backslash ends as four. A percent sign
    // would start a field code and is doubled instead.
    void autostartExecQuotesThePath_data() {
        QTest::addColumn<QString>("exe");
        QTest::addColumn<QString>("exec");
        QTest::newRow("plain") << "/opt/vendrake/vendrake"
                               << "\"/opt/vendrake/vendrake\"";
        QTest::newRow("spaces") << "/opt/Vendrake 1.1/vendrake"
                                << "\"/opt/Vendrake 1.1/vendrake\"";
        QTest::newRow("quote") << "/opt/a\"b/v"
                               << "\"/opt/a\\\\\"b/v\"";
        QTest::newRow("dollar and backtick") << "/opt/$x`y/v"
                                             << "\"/opt/\\\\$x\\\\`y/v\"";
        QTest::newRow("backslash") << "/opt/a\\b/v"
                                   << "\"/opt/a\\\\\\\\b/v\"";
        QTest::newRow("percent") << "/opt/100%/v"
                                 << "\"/opt/100%%/v\"";
    }
    void autostartExecQuotesThePath() {
        QFETCH(QString, exe);
        QFETCH(QString, exec);
        QCOMPARE(autostartExec(exe), exec);
    }

    void autostartEntryIsValid_data() {
        QTest::addColumn<QString>("exe");
        QTest::newRow("plain") << "/opt/vendrake/vendrake";
        // Puts every special character of the table above into one path, along with a space.
        QTest::newRow("awkward") << "/opt/Vendrake 1.1/a\"b $c`d\\e 100%/vendrake";
    }
    void autostartEntryIsValid() {
        QFETCH(QString, exe);
        writeAutostartEntry(exe);
        const QString path = autostartFile();
        QCOMPARE(path, m_dir.filePath(QStringLiteral("config/autostart/vendrake.desktop")));
        QFile f(path);
        QVERIFY(f.open(QIODevice::ReadOnly));
        const QString text = QString::fromUtf8(f.readAll());
        // The newlines on both sides demand a whole line, so a longer value or a key merely ending
        // in Exec does not match.
        QVERIFY(text.contains(QStringLiteral("\nExec=") + autostartExec(exe) + QLatin1Char('\n')));

        const QString validator = QStandardPaths::findExecutable(QStringLiteral("desktop-file-validate"));
        if (validator.isEmpty())
            QSKIP("desktop-file-validate is not installed");
        QProcess p;
        p.start(validator, {path});
        QVERIFY(p.waitForFinished());
        const QByteArray out = p.readAllStandardOutput() + p.readAllStandardError();
        // Any output fails the test even with exit code 0, because the validator can print
        // warnings for a file that it accepts.
        QVERIFY2(p.exitCode() == 0 && out.trimmed().isEmpty(), out.constData());

        removeAutostartEntry();
        QVERIFY(!QFile::exists(path));
        removeAutostartEntry(); // absent: nothing to do
    }
};

// No widgets are used, so a QCoreApplication is enough and the tests run without a display.
QTEST_GUILESS_MAIN(TestFolders)
#include "test_folders.moc"
