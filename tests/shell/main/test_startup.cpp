/*
 * Checks what happens before the main window opens: finding the database path in the settings,
 * judging whether that path can be used, loading the payment status list and recovering from a
 * damaged registry file. The registry is redirected to an ini file in a temporary folder, and
 * init() picks a new one for each test run. Tests prepare that file through Registry or as raw
 * bytes, call the startup functions, and often compare the bytes afterwards to show what was or
 * was not written.
 */
#include "data/error.h"
#include "platform/registry.h"
#include "platform/settings.h"
#include "shell/core/startup.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

using vd::Registry;

class TestStartup : public QObject {
    Q_OBJECT

    QTemporaryDir m_dir;
    // Shared by init() and the tests that need a path of their own, so numbers are skipped but no
    // path is used twice.
    int m_n = 0;
    QString m_registry;

    // A file that cannot be opened gives an empty array, the same as an empty file.
    QByteArray registryBytes() const {
        QFile f(m_registry);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }
    // Makes the parent folder first, as the numbered folders do not exist yet. QVERIFY needs a
    // void function and on failure returns from this helper only.
    void writeFile(const QString &path, const QByteArray &bytes) {
        QDir().mkpath(QFileInfo(path).absolutePath());
        QFile f(path);
        QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(bytes);
    }

private slots:
    void init() {
        m_registry = m_dir.filePath(QStringLiteral("reg%1/registry.ini").arg(++m_n));
        Registry::setFileForTesting(m_registry);
    }
    void cleanupTestCase() { Registry::setFileForTesting(QString()); }

    void firstStartWritesTheDefault() {
        const QString dataFolder = m_dir.filePath(QStringLiteral("data/Vendrake/"));
        Registry reg;
        QVERIFY(!reg.keyExists(Registry::kProgramKey));
        const QString path = vd::Settings::read(reg, dataFolder).databasePath();
        QCOMPARE(path, dataFolder + QStringLiteral("Vendrake.db"));
        // A new Registry object is asked, so the key must have reached the store and not just the
        // object that made it.
        QVERIFY(Registry().keyExists(Registry::kProgramKey));
        // The line breaks on both sides pin the whole line: the path stands without quotes and
        // nothing follows it.
        QVERIFY(registryBytes().contains("\nBDPath=" + path.toUtf8() + "\n"));
        // The default names no file yet: the check fails and the message
        // puts the path on a line of its own.
        QVERIFY(!vd::databaseFileUsable(path));
        QCOMPARE(vd::databaseFileMessage(path),
                 QStringLiteral("Файл не найден, либо имеет нулевой размер:\n\r") + path);
    }

    void storedPathIsKept() {
        {
            Registry reg;
            reg.openKey(Registry::kProgramKey, true);
            reg.writeString(QStringLiteral("BDPath"), QStringLiteral("/srv/law/office.db"));
        }
        const QByteArray before = registryBytes();
        Registry reg;
        // The data folder passed here differs from the stored path, so the result shows that the
        // stored path wins over the default.
        QCOMPARE(vd::Settings::read(reg, QStringLiteral("/data/Vendrake/")).databasePath(),
                 QStringLiteral("/srv/law/office.db"));
        QCOMPARE(registryBytes(), before);
    }

    void pathThatIsNotTextFailsAndWritesNothing() {
        // In the ini form %5C stands for a backslash in the key name, and @ByteArray(...) marks a
        // value stored as bytes instead of a string.
        writeFile(m_registry, "[SOFTWARE%5CHalvorsk%5CVendrake%5C1.1]\nBDPath=@ByteArray(/x.db)\n");
        const QByteArray before = registryBytes();
        Registry reg;
        try {
            // Reading the settings and asking for the path are both inside the try, so the error
            // may come from either call.
            vd::Settings::read(reg, QStringLiteral("/data/Vendrake/")).databasePath();
            QFAIL("read a path that is not text");
        } catch (const vd::Error &e) {
            QCOMPARE(e.message(), QStringLiteral("Invalid data type for 'BDPath'"));
        }
        QCOMPARE(registryBytes(), before);
    }

    void databaseFileCheck_data() {
        QTest::addColumn<int>("kind"); // 0 missing, 1 zero bytes, 2 folder, 3 content, 4 server URI
        QTest::addColumn<bool>("usable");
        QTest::newRow("missing") << 0 << false;
        QTest::newRow("zero bytes") << 1 << false;
        QTest::newRow("folder") << 2 << false;
        QTest::newRow("database") << 3 << true;
        // A server is checked by connecting, not as a file.
        QTest::newRow("server") << 4 << true;
    }
    void databaseFileCheck() {
        QFETCH(int, kind);
        QFETCH(bool, usable);
        QString path = m_dir.filePath(QStringLiteral("db%1.db").arg(++m_n));
        // Nothing has to listen on this port: the address must count as usable without a
        // connection being tried.
        if (kind == 4)
            path = QStringLiteral("postgresql://127.0.0.1:1/vendrake?user=lawyer&sslmode=disable");
        if (kind == 1)
            writeFile(path, "");
        else if (kind == 2)
            QVERIFY(QDir().mkpath(path));
        else if (kind == 3)
            writeFile(path, "SQLite format 3");
        // Kind 3 has only a short piece of text in it, so a file passes for having content, not
        // for being a database that opens. Kind 0 is never created.
        QCOMPARE(vd::databaseFileUsable(path), usable);
    }

    void statusListStartsWithAll() {
        const QString folder = m_dir.filePath(QStringLiteral("settings%1/").arg(++m_n));
        // Windows line ends and a final line break must leave neither a carriage return in an
        // entry nor an empty entry at the end.
        writeFile(folder + QStringLiteral("statuspayment.cfg"), "Оплачено\r\nНе оплачено\r\n");
        QCOMPARE(vd::statusFilterEntries(folder),
                 (QStringList{QStringLiteral("Все"), QStringLiteral("Оплачено"), QStringLiteral("Не оплачено")}));
    }

    void missingStatusListNamesTheFile() {
        const QString folder = m_dir.filePath(QStringLiteral("nosettings/"));
        try {
            vd::statusFilterEntries(folder);
            QFAIL("no error for a missing list file");
        } catch (const vd::Error &e) {
            QVERIFY2(e.message().contains(folder + QStringLiteral("statuspayment.cfg")), qPrintable(e.message()));
        }
        // A relative folder is named by its absolute path.
        try {
            vd::statusFilterEntries(QStringLiteral("nosettings/"));
            QFAIL("no error for a missing list file");
        } catch (const vd::Error &e) {
            const QString absolute = QDir::current().absoluteFilePath(QStringLiteral("nosettings/statuspayment.cfg"));
            QVERIFY2(e.message().contains(absolute), qPrintable(e.message()));
        }
    }

    // A damaged registry file is set aside with a message naming it and its
    // copy; the start goes on from the defaults.
    void damagedRegistryStartsFromDefaults() {
        // The length is given because the bytes contain a zero: 4 + 1 + 1 + 8 = 14. Without it the
        // array would end after the first four.
        writeFile(m_registry, QByteArray("\xde\xad\xbe\xef\0\x01registry", 14));
        Registry reg;
        const QString message = vd::setAsideDamagedRegistry(reg);
        QVERIFY2(message.contains(m_registry) && message.contains(m_registry + QStringLiteral(".damaged-")),
                 qPrintable(message));
        const QString dataFolder = m_dir.filePath(QStringLiteral("data/Vendrake/"));
        QCOMPARE(vd::Settings::read(reg, dataFolder).databasePath(), dataFolder + QStringLiteral("Vendrake.db"));
        // The damaged file is out of the way and the defaults are stored by now, so a second call
        // has nothing to report.
        QCOMPARE(vd::setAsideDamagedRegistry(reg), QString());
    }
};

QTEST_GUILESS_MAIN(TestStartup)
#include "test_startup.moc"
