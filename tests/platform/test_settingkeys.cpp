/*
 * Checks what Settings makes of a registry file: which text each key yields when the entry is
 * absent, usable or unusable, and what a store does to the file and to the object in memory.
 * Before every test and every data row, init points Registry at a new path where nothing exists
 * yet. A test that needs stored values calls writeFile before Settings::read, and the others start
 * from a missing file. The folder passed to read is only a string prefix for the default paths, so
 * it need not exist.
 */
#include "data/error.h"
#include "platform/registry.h"
#include "platform/registrykeys.h"
#include "platform/settings.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QtTest>

using vd::Registry;
using vd::Settings;
namespace keys = vd::registrykeys;

// The settings read from the registry file the program has always written:
// the same names, the same defaults, and a value that cannot be used
// standing for its default.
class TestSettingKeys : public QObject {
    Q_OBJECT

    QTemporaryDir m_dir;
    // Raised before each data row, so no row finds a file left by an earlier one.
    int m_n = 0;
    QString m_file;
    // The trailing slash matters: the expected defaults are made by plain joining, as in m_data +
    // "Vendrake.db".
    const QString m_data = QStringLiteral("/home/anna/.local/share/Vendrake/");

    // init only chooses the path, so the folder has to be made first. The section header writes
    // each backslash of the registry key as %5C, and the given lines fall under that section.
    void writeFile(const QByteArray &lines) {
        QDir().mkpath(QFileInfo(m_file).path());
        QFile f(m_file);
        QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write("[SOFTWARE%5CHalvorsk%5CVendrake%5C1.1]\n" + lines);
    }
    QByteArray fileBytes() const {
        QFile f(m_file);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }

private slots:
    void init() {
        m_file = m_dir.filePath(QStringLiteral("reg%1/registry.ini").arg(++m_n));
        Registry::setFileForTesting(m_file);
    }
    void cleanupTestCase() { Registry::setFileForTesting(QString()); }

    void values_data() {
        QTest::addColumn<QByteArray>("lines");
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("expected");
        const QString data = m_data;
        QTest::newRow("calendar kind, absent") << QByteArray() << QString(keys::kCalendarKind) << "ics";
        QTest::newRow("calendar file, absent") << QByteArray() << QString(keys::kCalendarFile) << data + "Vendrake.ics";
        QTest::newRow("calendar file, empty")
            << QByteArray("CalendarFile=\n") << QString(keys::kCalendarFile) << data + "Vendrake.ics";
        QTest::newRow("backup folder, absent") << QByteArray() << QString(keys::kBackupFolder) << data + "Backups/";
        QTest::newRow("backup folder, stored")
            << QByteArray("BackupFolder=/media/usb/\n") << QString(keys::kBackupFolder) << "/media/usb/";
        QTest::newRow("daily, absent") << QByteArray() << QString(keys::kBackupDaily) << "7";
        QTest::newRow("weekly, absent") << QByteArray() << QString(keys::kBackupWeekly) << "4";
        QTest::newRow("monthly, absent") << QByteArray() << QString(keys::kBackupMonthly) << "12";
        // Zero is a usable count and is kept, while 1000 and a word both give way to the default
        // of 7.
        QTest::newRow("daily, zero") << QByteArray("BackupDaily=0\n") << QString(keys::kBackupDaily) << "0";
        QTest::newRow("daily, too many") << QByteArray("BackupDaily=1000\n") << QString(keys::kBackupDaily) << "7";
        QTest::newRow("daily, no number") << QByteArray("BackupDaily=seven\n") << QString(keys::kBackupDaily) << "7";
        QTest::newRow("warning days, absent") << QByteArray() << QString(keys::kDeadlineWarningDays) << "5";
        QTest::newRow("warning days, the most")
            << QByteArray("DeadlineWarningDays=60\n") << QString(keys::kDeadlineWarningDays) << "60";
        QTest::newRow("warning days, negative")
            << QByteArray("DeadlineWarningDays=-1\n") << QString(keys::kDeadlineWarningDays) << "5";
        QTest::newRow("requisites, a semicolon kept") << QByteArray("RequisitesName=ООО \"Право; и Дело\"\n")
                                                      << QString(keys::kRequisitesName) << "ООО \"Право; и Дело\"";
        // The caldav inside the byte array notation must not be picked out; the whole value is set
        // aside for ics.
        QTest::newRow("a value of another form stands for the default")
            << QByteArray("CalendarKind=@ByteArray(caldav)\n") << QString(keys::kCalendarKind) << "ics";
    }
    void values() {
        QFETCH(QByteArray, lines);
        QFETCH(QString, name);
        QFETCH(QString, expected);
        // Each case shares the file with a good BDPath entry, which proves that an unusable
        // neighbour does not spoil the rest.
        writeFile("BDPath=/srv/office.db\n" + lines);
        const Settings s = Settings::read(m_data);
        QCOMPARE(s.text(QLatin1String(name.toLatin1())), expected);
        QCOMPARE(s.databasePath(), QStringLiteral("/srv/office.db"));
    }

    // Every key the table reads is one the program has written; a store
    // writes the same INI line the registry always held and is seen at once.
    void storeWritesTheLineAndKeepsIt() {
        Settings s = Settings::read(m_data);
        QCOMPARE(s.databasePath(), m_data + QStringLiteral("Vendrake.db"));
        s.store(keys::kBackupDaily, QStringLiteral("3"));
        QCOMPARE(s.number(keys::kBackupDaily), 3);
        // The newlines on both sides pin the whole line, so BackupDaily=30 or a quoted 3 would not
        // pass.
        QVERIFY(fileBytes().contains("\nBackupDaily=3\n"));
        // A second read goes back to the file, whereas the check on s could be met from memory
        // alone.
        QCOMPARE(Settings::read(m_data).number(keys::kBackupDaily), 3);
        QCOMPARE(s.reader()(QString(keys::kBackupDaily)), QStringLiteral("3"));
        // The reader gives only what is stored: an absent weekly count comes back empty here, not
        // as its default of 4.
        QCOMPARE(s.reader()(QString(keys::kBackupWeekly)), QString());
    }

    // A failed write keeps the value that was there, in the file and here.
    void failedStoreKeepsTheValue() {
        writeFile("BDPath=/srv/office.db\nBackupDaily=2\n");
        Settings s = Settings::read(m_data);
        // The file has to go before a folder can take its name.
        QVERIFY(QFile::remove(m_file));
        QVERIFY(QDir().mkpath(m_file)); // a folder: nothing can be written
        QVERIFY_THROWS_EXCEPTION(vd::Error, s.store(keys::kBackupDaily, QStringLiteral("9")));
        QCOMPARE(s.number(keys::kBackupDaily), 2);
    }
};

QTEST_GUILESS_MAIN(TestSettingKeys)
#include "test_settingkeys.moc"
