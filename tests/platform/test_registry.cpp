#include "data/error.h"
#include "platform/registry.h"

#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

using vd::Registry;

class TestRegistry : public QObject {
    Q_OBJECT

    QTemporaryDir m_dir;
    int m_n = 0;
    QString m_file;

    QByteArray fileBytes() const {
        QFile f(m_file);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }
    void writeFile(const QByteArray &bytes) {
        QFile f(m_file);
        QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(bytes);
    }

private slots:
    void init() {
        // A new file for every case: the INI cache of the process keeps the
        // types of values written through it.
        m_file = m_dir.filePath(QStringLiteral("cfg%1/Vendrake/registry.ini").arg(++m_n));
        Registry::setFileForTesting(m_file);
    }
    void cleanupTestCase() { Registry::setFileForTesting(QString()); }

    void keysAreCreatedOnlyWhenAsked() {
        Registry reg;
        QVERIFY(!reg.keyExists(Registry::kRunKey));
        QVERIFY(!reg.openKey(Registry::kRunKey, false));
        QVERIFY(!QFile::exists(m_file));

        QVERIFY(reg.openKey(Registry::kRunKey, true));
        // The key exists for a later, independent reader, though it holds no value.
        Registry other;
        QVERIFY(other.keyExists(Registry::kRunKey));
        QVERIFY(other.openKey(Registry::kRunKey, false));
        QVERIFY(!other.valueExists(QStringLiteral("Vendrake")));
        QCOMPARE(other.readString(QStringLiteral("Vendrake")), QString());
        QVERIFY(!other.keyExists(Registry::kProgramKey));
    }

    void textRoundTrip_data() {
        QTest::addColumn<QString>("value");
        QTest::newRow("path") << QStringLiteral("/home/юрист/Vendrake/Vendrake.db");
        QTest::newRow("empty") << QString();
        QTest::newRow("comma") << QStringLiteral("/data/a,b.db");
        QTest::newRow("quotes and equals") << QStringLiteral("\"C:\\Program Files\\v.exe\" a=b;c");
        QTest::newRow("outer spaces") << QStringLiteral("  secret ");
        QTest::newRow("at sign") << QStringLiteral("@Variant(x)");
        QTest::newRow("hash form") << QStringLiteral("$argon2id$v=19$m=65536,t=2,p=1$c2FsdA$aGFzaA");
        QTest::newRow("line break") << QStringLiteral("a\nb\tc");
    }
    void textRoundTrip() {
        QFETCH(QString, value);
        {
            Registry reg;
            QVERIFY(reg.openKey(Registry::kProgramKey, true));
            reg.writeString(QStringLiteral("BDPath"), value);
        }
        Registry reg;
        QVERIFY(reg.openKey(Registry::kProgramKey, false));
        QVERIFY(reg.valueExists(QStringLiteral("BDPath")));
        QCOMPARE(reg.readString(QStringLiteral("BDPath")), value);
    }

    void pathIsOnePlainLine() {
        Registry reg;
        reg.openKey(Registry::kProgramKey, true);
        reg.writeString(QStringLiteral("BDPath"), QStringLiteral("/home/user/.local/share/Vendrake/Vendrake.db"));
        QVERIFY(fileBytes().contains("\nBDPath=/home/user/.local/share/Vendrake/Vendrake.db\n"));
    }

    void valuesOfOtherFormsAreNotText_data() {
        QTest::addColumn<QByteArray>("line");
        QTest::newRow("byte array") << QByteArray("BDPath=@ByteArray(abc)");
        QTest::newRow("list") << QByteArray("BDPath=a, b");
        QTest::newRow("serialised number") << QByteArray("BDPath=@Variant(\\0\\0\\0\\x2\\0\\0\\0\\x5)");
        QTest::newRow("invalid") << QByteArray("BDPath=@Invalid()");
    }
    void valuesOfOtherFormsAreNotText() {
        QFETCH(QByteArray, line);
        QDir().mkpath(QFileInfo(m_file).absolutePath());
        writeFile("[SOFTWARE%5CHalvorsk%5CVendrake%5C1.1]\n" + line + "\n");
        Registry reg;
        QVERIFY(reg.openKey(Registry::kProgramKey, false));
        QVERIFY(reg.valueExists(QStringLiteral("BDPath")));
        try {
            reg.readString(QStringLiteral("BDPath"));
            QFAIL("read a value that is not text");
        } catch (const vd::Error &e) {
            QCOMPARE(e.message(), QStringLiteral("Invalid data type for 'BDPath'"));
        }
    }

    void deleteValue() {
        Registry reg;
        reg.openKey(Registry::kRunKey, true);
        QVERIFY(!reg.deleteValue(QStringLiteral("Vendrake")));
        reg.writeString(QStringLiteral("Vendrake"), QStringLiteral("\"/opt/v\""));
        reg.writeString(QStringLiteral("Other"), QStringLiteral("x"));
        QVERIFY(reg.deleteValue(QStringLiteral("Vendrake")));
        QVERIFY(!reg.valueExists(QStringLiteral("Vendrake")));
        QCOMPARE(reg.readString(QStringLiteral("Other")), QStringLiteral("x"));
        // The last value gone, the key stays.
        QVERIFY(reg.deleteValue(QStringLiteral("Other")));
        QVERIFY(Registry().keyExists(Registry::kRunKey));
    }

    void operationsNeedAnOpenKey() {
        Registry reg;
        QVERIFY_THROWS_EXCEPTION(vd::Error, reg.readString(QStringLiteral("BDPath")));
        QVERIFY_THROWS_EXCEPTION(vd::Error, reg.writeString(QStringLiteral("BDPath"), QStringLiteral("x")));
        QVERIFY(!QFile::exists(m_file));
    }

    void unwritableFileFails() {
        // A folder where the file should be: neither readable nor writable.
        QVERIFY(QDir().mkpath(m_file));
        Registry reg;
        QVERIFY_THROWS_EXCEPTION(vd::Error, reg.openKey(Registry::kProgramKey, true));
    }
};

QTEST_GUILESS_MAIN(TestRegistry)
#include "test_registry.moc"
