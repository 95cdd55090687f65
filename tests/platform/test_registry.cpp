/*
 * Checks Registry, which keeps keys and text values in an INI file: a key is a section, a value is
 * a line in it. Before each test init() points the class at a path not used before, so the tests
 * share neither files nor state. Some tests go through Registry alone; others write the file by
 * hand or read its bytes, to fix the format on disk and its agreement with QSettings. The rest
 * cover failure: full disks, damaged content, keys not opened and a path that cannot be written.
 * In these the file must keep its old content or not come into being.
 */
#include "data/error.h"
#include "platform/atomicfile.h"
#include "platform/registry.h"
#include "support/smalldisk.h"

#include <QFile>
#include <QSettings>
#include <QTemporaryDir>
#include <QtTest>

#include <cerrno>

using vd::Registry;

class TestRegistry : public QObject {
    Q_OBJECT

    QTemporaryDir m_dir;
    int m_n = 0;
    // Set by init() and used by both helpers below, so they act on the file that a default
    // Registry uses.
    QString m_file;

    // A file that cannot be opened gives an empty array, so a contains() check on it fails instead
    // of passing by accident.
    QByteArray fileBytes() const {
        QFile f(m_file);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }
    // Does not create folders: a test that has not yet let Registry make the file calls mkpath
    // first.
    void writeFile(const QByteArray &bytes) {
        QFile f(m_file);
        QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(bytes);
    }

private slots:
    // QtTest runs this before each test function and again before each data row. The folders in
    // the path are not made here, so the first openKey that creates a key has to make them.
    void init() {
        m_file = m_dir.filePath(QStringLiteral("cfg%1/Vendrake/registry.ini").arg(++m_n));
        Registry::setFileForTesting(m_file);
    }
    // The path is static state of the class and would otherwise go on naming a file in a folder
    // that is deleted with this object.
    void cleanupTestCase() { Registry::setFileForTesting(QString()); }

    void keysAreCreatedOnlyWhenAsked() {
        Registry reg;
        QVERIFY(!reg.keyExists(Registry::kRunKey));
        // Without the create flag a missing key is reported by the result, not by an exception,
        // and asking leaves no trace on the disk.
        QVERIFY(!reg.openKey(Registry::kRunKey, false));
        QVERIFY(!QFile::exists(m_file));

        QVERIFY(reg.openKey(Registry::kRunKey, true));
        // The key exists for a later, independent reader, though it holds no value.
        Registry other;
        QVERIFY(other.keyExists(Registry::kRunKey));
        QVERIFY(other.openKey(Registry::kRunKey, false));
        QVERIFY(!other.valueExists(QStringLiteral("Vendrake")));
        // A missing value reads as an empty string, so only valueExists can tell it from a value
        // stored empty.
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
        // Unprotected, this would be taken for a serialised QSettings value. The text must be
        // stored with the at sign doubled.
        QTest::newRow("at sign") << QStringLiteral("@Variant(x)");
        QTest::newRow("hash form") << QStringLiteral("$argon2id$v=19$m=65536,t=2,p=1$c2FsdA$aGFzaA");
        QTest::newRow("line break") << QStringLiteral("a\nb\tc");
        // Split so that the compiler does not read "a" as part of the escape. The file has the
        // same trap: an escape \x1 followed by a plain "a" would come back as the single character
        // 1A.
        QTest::newRow("control and hex digit") << QStringLiteral("\x01"
                                                                 "a\x7f");
        // QSettings drops one of two leading at signs, so this text stored as it is would come
        // back as "@x".
        QTest::newRow("doubled at sign") << QStringLiteral("@@x");
    }
    void textRoundTrip() {
        QFETCH(QString, value);
        {
            Registry reg;
            QVERIFY(reg.openKey(Registry::kProgramKey, true));
            reg.writeString(QStringLiteral("BDPath"), value);
        }
        // A second object has nothing in memory from the first and has to take the value from the
        // file.
        Registry reg;
        QVERIFY(reg.openKey(Registry::kProgramKey, false));
        QVERIFY(reg.valueExists(QStringLiteral("BDPath")));
        QCOMPARE(reg.readString(QStringLiteral("BDPath")), value);
        // The file stays in the form of QSettings: it reads the same value.
        QSettings settings(m_file, QSettings::IniFormat);
        settings.beginGroup(Registry::kProgramKey);
        QCOMPARE(settings.value(QStringLiteral("BDPath")).toString(), value);
    }

    void pathIsOnePlainLine() {
        Registry reg;
        reg.openKey(Registry::kProgramKey, true);
        reg.writeString(QStringLiteral("BDPath"), QStringLiteral("/home/user/.local/share/Vendrake/Vendrake.db"));
        // The line breaks in the pattern prove that the path is stored with no quotes or escapes,
        // easy to read and edit by hand.
        QVERIFY(fileBytes().contains("\nBDPath=/home/user/.local/share/Vendrake/Vendrake.db\n"));
    }

    void valuesOfOtherFormsAreNotText_data() {
        QTest::addColumn<QByteArray>("line");
        QTest::newRow("byte array") << QByteArray("BDPath=@ByteArray(abc)");
        // The doubled backslashes put the characters \0 into the file, not zero bytes, which would
        // make the whole file count as damaged.
        QTest::newRow("serialised number") << QByteArray("BDPath=@Variant(\\0\\0\\0\\x2\\0\\0\\0\\x5)");
        QTest::newRow("invalid") << QByteArray("BDPath=@Invalid()");
    }
    void valuesOfOtherFormsAreNotText() {
        QFETCH(QByteArray, line);
        QDir().mkpath(QFileInfo(m_file).absolutePath());
        // %5C is the percent code of a backslash, so the whole key path is the name of one
        // section.
        writeFile("[SOFTWARE%5CHalvorsk%5CVendrake%5C1.1]\n" + line + "\n");
        Registry reg;
        QVERIFY(reg.openKey(Registry::kProgramKey, false));
        // Such a value counts as present; only reading it as text fails, with an error that names
        // it.
        QVERIFY(reg.valueExists(QStringLiteral("BDPath")));
        try {
            reg.readString(QStringLiteral("BDPath"));
            QFAIL("read a value that is not text");
        } catch (const vd::Error &e) {
            QCOMPARE(e.message(), QStringLiteral("Invalid data type for 'BDPath'"));
        }
    }

    // A value is read whole from its line, as a user writing it by hand
    // means it; the quoted and escaped forms QSettings writes read as text.
    void linesReadWhole_data() {
        QTest::addColumn<QByteArray>("line");
        QTest::addColumn<QString>("value");
        QTest::newRow("semicolon") << QByteArray("pass=abc;def") << QStringLiteral("abc;def");
        // QSettings would split this into a list at the comma. Here the comma is part of the text.
        QTest::newRow("comma and space") << QByteArray("pass=x, y") << QStringLiteral("x, y");
        QTest::newRow("hash sign") << QByteArray("pass=a#b") << QStringLiteral("a#b");
        QTest::newRow("outer spaces trimmed") << QByteArray("pass =  abc  ") << QStringLiteral("abc");
        QTest::newRow("quoted") << QByteArray("pass=\"a;b, c\"") << QStringLiteral("a;b, c");
        QTest::newRow("quoted with escapes") << QByteArray("pass=\"a\\\"b\\\\c\\n\"") << QStringLiteral("a\"b\\c\n");
        // Quotes are taken off only when one pair encloses the whole value; here they stay as
        // typed.
        QTest::newRow("two quoted parts") << QByteArray("pass=\"a\", \"b\"") << QStringLiteral("\"a\", \"b\"");
        QTest::newRow("unknown escape kept") << QByteArray("pass=C:\\Users") << QStringLiteral("C:\\Users");
        QTest::newRow("UTF-8") << QByteArray("pass=пароль") << QStringLiteral("пароль");
        QTest::newRow("at sign doubled") << QByteArray("pass=@@Variant(x)") << QStringLiteral("@Variant(x)");
        QTest::newRow("at sign of no form") << QByteArray("pass=@home") << QStringLiteral("@home");
        QTest::newRow("empty") << QByteArray("pass=") << QString();
    }
    void linesReadWhole() {
        QFETCH(QByteArray, line);
        QFETCH(QString, value);
        QDir().mkpath(QFileInfo(m_file).absolutePath());
        // The comment line and the CR LF ends stand for a file edited by hand, perhaps on another
        // system.
        writeFile("; comment\n[SOFTWARE%5CHalvorsk%5CVendrake%5C1.1]\r\n" + line + "\r\nBDPath=/x.db\r\n");
        Registry reg;
        QVERIFY(reg.openKey(Registry::kProgramKey, false));
        QCOMPARE(reg.readString(QStringLiteral("pass")), value);
        // A write of another value keeps the line as it was.
        reg.writeString(QStringLiteral("BDPath"), QStringLiteral("/y.db"));
        QCOMPARE(reg.readString(QStringLiteral("pass")), value);
        // Only the space around the key and value and the CR are lost in rewriting: "pass =  abc
        // " becomes "pass=abc" after the replace and the trim, while quotes and escapes must stay
        // exactly as they were.
        QVERIFY(fileBytes().contains(line.replace(" =  ", "=").trimmed() + "\n"));
    }

    // Every operation sees the file as it is on the disk now, whoever
    // changed it, even within the same second and at the same size.
    void changesOnDiskAreSeen() {
        Registry reg;
        reg.openKey(Registry::kProgramKey, true);
        reg.writeString(QStringLiteral("BDPath"), QStringLiteral("/a.db"));
        QCOMPARE(reg.readString(QStringLiteral("BDPath")), QStringLiteral("/a.db"));
        QByteArray bytes = fileBytes();
        // Same length on purpose, so a reader that compared only size and time could miss the
        // change.
        bytes.replace("/a.db", "/b.db");
        writeFile(bytes);
        QCOMPARE(reg.readString(QStringLiteral("BDPath")), QStringLiteral("/b.db"));
        // Writing another value must start from the file as it is now. From a remembered copy it
        // would put /a.db back.
        reg.writeString(QStringLiteral("pass"), QStringLiteral("p"));
        QVERIFY(fileBytes().contains("BDPath=/b.db\n"));
    }

    // A write that fails leaves the file as it was, and a later write that
    // succeeds keeps every other value.
    void failedWriteLosesNothing() {
        Registry reg;
        reg.openKey(Registry::kProgramKey, true);
        reg.writeString(QStringLiteral("BDPath"), QStringLiteral("/srv/law.db"));
        reg.writeString(QStringLiteral("pass"), QStringLiteral("секрет"));
        const QByteArray before = fileBytes();
        // The error stays in force for later writes until it is set to 0, so both calls below meet
        // it.
        vd::platform::testing::failWritesWith(ENOSPC);
        QVERIFY_THROWS_EXCEPTION(vd::Error, reg.writeString(QStringLiteral("BDPath"), QStringLiteral("/new.db")));
        QVERIFY_THROWS_EXCEPTION(vd::Error, reg.deleteValue(QStringLiteral("pass")));
        vd::platform::testing::failWritesWith(0);
        QCOMPARE(fileBytes(), before);
        // Shows that the object is still usable after the failures and that neither failed change
        // is carried along into this write.
        reg.writeString(QStringLiteral("Other"), QStringLiteral("x"));
        Registry fresh;
        QVERIFY(fresh.openKey(Registry::kProgramKey, false));
        QCOMPARE(fresh.readString(QStringLiteral("BDPath")), QStringLiteral("/srv/law.db"));
        QCOMPARE(fresh.readString(QStringLiteral("pass")), QStringLiteral("секрет"));
        QCOMPARE(fresh.readString(QStringLiteral("Other")), QStringLiteral("x"));
    }

    // The same on a disk that is really full.
    void fullDiskLosesNothing() {
        vdtest::SmallDisk disk;
        if (!disk.mounted())
            QSKIP("a tmpfs cannot be mounted here");
        // The path given here takes the place of the one set by init(), which lies on the ordinary
        // disk.
        Registry reg(disk.filePath(QStringLiteral("registry.ini")));
        reg.openKey(Registry::kProgramKey, true);
        reg.writeString(QStringLiteral("BDPath"), QStringLiteral("/srv/law.db"));
        reg.writeString(QStringLiteral("pass"), QStringLiteral("секрет"));
        QVERIFY(disk.fill());
        // With 9000 characters the new content is far larger than the old and cannot fit into what
        // the full disk has left.
        QVERIFY_THROWS_EXCEPTION(vd::Error, reg.writeString(QStringLiteral("BDPath"), QString(9000, QLatin1Char('x'))));
        // Gives the space back, so that the next write can succeed and show what survived.
        QFile::remove(disk.filePath(QStringLiteral(".filler")));
        reg.writeString(QStringLiteral("Other"), QStringLiteral("x"));
        QCOMPARE(reg.readString(QStringLiteral("BDPath")), QStringLiteral("/srv/law.db"));
        QCOMPARE(reg.readString(QStringLiteral("pass")), QStringLiteral("секрет"));
    }

    // A file that is no INI text is reported as damaged by every operation
    // and can be moved aside, after which the registry starts from nothing.
    void damagedFileIsSetAside() {
        QDir().mkpath(QFileInfo(m_file).absolutePath());
        // The size is given because the data holds zero bytes, at which a plain C string would
        // end.
        const QByteArray garbage("\x89PNG\r\n\x1a\n\0\0\0\rIHDR\xff\xfe", 18);
        writeFile(garbage);
        Registry reg;
        try {
            reg.openKey(Registry::kProgramKey, true);
            QFAIL("a damaged file was read");
        } catch (const vd::Error &e) {
            QVERIFY2(e.message().contains(QStringLiteral("повреждён")), qPrintable(e.message()));
        }
        // Even opening with the create flag must not replace a damaged file, as it may be the only
        // copy of the user's settings.
        QCOMPARE(fileBytes(), garbage);
        // The result is the new path of the file, or empty when nothing was moved. The content
        // goes along byte for byte under a name that starts with the old one.
        const std::optional<QString> copy = Registry::setAsideDamagedFile(m_file);
        QVERIFY(copy);
        QVERIFY(copy->startsWith(m_file + QStringLiteral(".damaged-")));
        QVERIFY(!QFile::exists(m_file));
        QFile kept(*copy);
        QVERIFY(kept.open(QIODevice::ReadOnly));
        QCOMPARE(kept.readAll(), garbage);
        // The same object works again without being rebuilt, since the damaged file is out of its
        // way.
        QVERIFY(reg.openKey(Registry::kProgramKey, true));
        reg.writeString(QStringLiteral("BDPath"), QStringLiteral("/x.db"));
        // A sound file and a missing one stay where they are.
        QVERIFY(!Registry::setAsideDamagedFile(m_file));
        QVERIFY(QFile::exists(m_file));
        QVERIFY(!Registry::setAsideDamagedFile(m_file + QStringLiteral(".none")));
    }

    void damagedForms_data() {
        QTest::addColumn<QByteArray>("bytes");
        QTest::newRow("not UTF-8") << QByteArray("[a]\nx=\xff\xfe\n");
        // The 9 bytes are 4 for the section line, 3 for "x=1", the zero and the line feed.
        QTest::newRow("NUL byte") << QByteArray("[a]\nx=1\0\n", 9);
        QTest::newRow("line without equals") << QByteArray("[a]\nnonsense\n");
        QTest::newRow("unclosed section") << QByteArray("[a\nx=1\n");
    }
    void damagedForms() {
        QFETCH(QByteArray, bytes);
        QDir().mkpath(QFileInfo(m_file).absolutePath());
        writeFile(bytes);
        // The damage lies in section [a], not in the key asked for: one bad line anywhere makes
        // the whole file unreadable, instead of the key being reported as missing.
        QVERIFY_THROWS_EXCEPTION(vd::Error, Registry().keyExists(Registry::kProgramKey));
    }

    void deleteValue() {
        Registry reg;
        reg.openKey(Registry::kRunKey, true);
        // Deleting a value that is not there is no error; the result tells whether something was
        // removed.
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
        // The refused write must not have created the file as a side effect.
        QVERIFY(!QFile::exists(m_file));
    }

    void unwritableFileFails() {
        // A folder where the file should be: neither readable nor writable.
        QVERIFY(QDir().mkpath(m_file));
        Registry reg;
        QVERIFY_THROWS_EXCEPTION(vd::Error, reg.openKey(Registry::kProgramKey, true));
    }
};

// Runs on QCoreApplication, so no display is needed. The moc file is included below because a
// class with Q_OBJECT is defined in this source and not in a header.
QTEST_GUILESS_MAIN(TestRegistry)
#include "test_registry.moc"
