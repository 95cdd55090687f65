/*
 * Drives the backup, restore, start-up check, change history and settings windows against
 * temporary files and checks what reaches the disk, the registry file and the user. The commands
 * under test open modal windows and message boxes, so a test first queues the steps and answers
 * and only then runs the command. Those steps hold checks of their own, made while the window is
 * open. Afterwards the test compares database bytes, row counts, copies on disk and the messages
 * taken from the dialog recorder. The queues, the registry file and the grid's history handler are
 * shared by the whole process, so they are reset around each test.
 */
#include "backup/backupcommands.h"
#include "backup/backupsettingspage.h"
#include "backup/core/backupcopy.h"
#include "backup/frmrestore.h"
#include "data/error.h"
#include "data/filedb.h"
#include "data/seed.h"
#include "data/upgrade.h"
#include "payments/frmpayment.h"
#include "platform/registry.h"
#include "platform/registrykeys.h"
#include "platform/settings.h"
#include "support/dmfixture.h"
#include "widgets/datagrid.h"
#include "widgets/dialogs.h"
#include "widgets/frmhistory.h"
#include "widgets/modaldialog.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QSpinBox>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QToolBar>
#include <QTreeWidget>
#include <QtTest>

#include <atomic>
#include <thread>

using namespace vd;
namespace dlg = vd::ui::dlg;
namespace keys = vd::registrykeys;

namespace {

// A file that can't be opened gives an empty array, not a failure, so a database that went missing
// shows up as a mismatch against its earlier bytes.
QByteArray bytesOf(const QString &path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// Overwrites 200 bytes, from offset 8, in each 4096-byte block but the first. The first block
// holds the SQLite header, so the file still looks like a database and only a check of its
// contents finds the damage. For a 20480-byte file p runs from 1 to 4 and the writes start at
// 4104, 8200, 12296 and 16392; the size stays the same.
void damagePages(const QString &path) {
    QFile f(path);
    QVERIFY(f.open(QIODevice::ReadWrite));
    for (qint64 p = 1; p < f.size() / 4096; ++p) {
        f.seek(p * 4096 + 8);
        f.write(QByteArray(200, '\x5a'));
    }
}

void writeValue(const QString &name, const QString &value) {
    Registry reg;
    reg.openKey(Registry::kProgramKey, true);
    reg.writeString(name, value);
}

// "<absent>" tells a value that was never written from one stored as an empty string.
QString readValue(const QString &name) {
    Registry reg;
    reg.openKey(Registry::kProgramKey, true);
    return reg.valueExists(name) ? reg.readString(name) : QStringLiteral("<absent>");
}

// Returns bare names sorted by name, without the folder, so callers join them to it again before
// reading a file.
QStringList filesLike(const QString &folder, const QString &pattern) {
    return QDir(folder).entryList({pattern}, QDir::Files, QDir::Name);
}

} // namespace

// Qt Test runs the private slots as tests, with init() and cleanup() around each one, and around
// each row where a slot has a matching _data function.
class TestBackupWindows : public QObject {
    Q_OBJECT
    QTemporaryDir m_dir;
    // Where the current test's copies go; init() picks a new one each time and writes it to the
    // registry, from where the commands learn it through Settings.
    QString m_folder;
    // Ends with a slash, since settingsPage() appends "Backups/" to it directly.
    QString m_dataFolder;

private slots:
    void initTestCase() {
        QApplication::setApplicationName(QStringLiteral("Vendrake"));
        // Points Registry at a file in the temporary folder before anything is written, so the
        // tests neither read nor change the user's own settings.
        Registry::setFileForTesting(m_dir.filePath(QStringLiteral("registry.ini")));
        m_dataFolder = m_dir.filePath(QStringLiteral("data")) + QLatin1Char('/');
    }
    void cleanupTestCase() { Registry::setFileForTesting(QString()); }
    void init() {
        // Dropping the whole file clears every value an earlier test wrote, such as the time of
        // the last copy, which would change what copyOnExit() does.
        QFile::remove(Registry::defaultFile());
        // The counter outlives the call, so rows of one data-driven test get copies1, copies2 and
        // so on, and none of them lists copies made by another.
        static int n = 0;
        m_folder = m_dir.filePath(QStringLiteral("copies%1").arg(++n));
        writeValue(keys::kBackupFolder, m_folder);
        dlg::testing::reset();
        ui::testing::reset();
    }
    void cleanup() {
        // A step still queued means the window it was meant for never opened. Without this check
        // the comparisons inside that step would be skipped and the test would still pass.
        QCOMPARE(ui::testing::pendingSteps(), 0);
        dlg::testing::reset();
        // The handler is static, shared by all grids, so the one set in gridHistoryAndBringBack()
        // has to be removed here.
        ui::DataGrid::setRowHistoryHandler({});
    }

    // "Создать сейчас" puts a checked copy in both folders and records it;
    // the end of the run then copies only when the data changed and no copy
    // was made today.
    void copyNowAndOnExit() {
        vdtest::DataModuleFixture f(vdtest::TempDb::Demo);
        f.connect();
        const QString second = m_dir.filePath(QStringLiteral("usb"));
        writeValue(keys::kBackupSecondFolder, second);
        // No one is there to press a button, so message boxes without a queued answer must be
        // answered automatically or the run would stop at them.
        dlg::testing::setAutoAnswer(true);
        // Settings are read afresh for each command, because the test changes registry values
        // between the calls.
        backupui::makeCopyNow(nullptr, f.dm, vd::Settings::read(m_dataFolder));
        const QStringList shown = dlg::testing::takeShownMessages();
        QCOMPARE(shown.size(), 1);
        QVERIFY2(shown.front().contains(QStringLiteral("создана")), qPrintable(shown.front()));
        QCOMPARE(backup::listCopies(m_folder).size(), size_t(1));
        QCOMPARE(backup::listCopies(second).size(), size_t(1));
        QVERIFY(readValue(keys::kBackupLastTime) != QLatin1String("<absent>"));

        // Same day, data changed: no second copy today.
        f.dm.qMain->edit();
        // The data has to differ from the copy here; otherwise "nothing changed" would also
        // explain the missing copy and the once-a-day rule would go untested.
        f.dm.qMain->setValue(QStringLiteral("Notes"), QStringLiteral("после копии"));
        f.dm.qMain->post();
        const QString first = backup::listCopies(m_folder).front().path;
        backupui::copyOnExit(nullptr, f.dm, vd::Settings::read(m_dataFolder));
        // listCopies() puts the newest copy first, so an unchanged front path means that no newer
        // copy was added.
        QCOMPARE(backup::listCopies(m_folder).front().path, first);

        // The last copy yesterday, data changed since: a new copy. The one
        // made by hand stays beside it (and would even if made by the run).
        writeValue(keys::kBackupLastTime, QDateTime::currentDateTime().addDays(-1).toString(Qt::ISODate));
        QTest::qWait(1100); // copies are named to the second
        backupui::copyOnExit(nullptr, f.dm, vd::Settings::read(m_dataFolder));
        const std::vector<backup::CopyInfo> copies = backup::listCopies(m_folder);
        QCOMPARE(copies.size(), size_t(2));
        QVERIFY(copies.front().path != first);
        QVERIFY(!copies.front().byHand);
        QCOMPARE(copies.back().path, first);
        QVERIFY(copies.back().byHand);
        // Compares the row counts in the copy file with those of the open database, so the copy
        // must include the edit posted above.
        QCOMPARE(backup::rowCounts(copies.front().path), backup::rowCounts(f.dm.Con()));

        // Yesterday again, but nothing changed since that copy: none.
        writeValue(keys::kBackupLastTime, QDateTime::currentDateTime().addDays(-1).toString(Qt::ISODate));
        // Waiting into a new second means an unwanted copy would get a name of its own and come to
        // the front, where the next comparison would catch it.
        QTest::qWait(1100);
        backupui::copyOnExit(nullptr, f.dm, vd::Settings::read(m_dataFolder));
        QCOMPARE(backup::listCopies(m_folder).front().path, copies.front().path);
        // The messages of makeCopyNow() were taken earlier, so the empty list covers all three
        // copyOnExit() calls: they work silently.
        QCOMPARE(dlg::testing::takeShownMessages(), QStringList());
    }

    // The restore list shows each copy with its size and the rows of the
    // practice's tables, in Russian. Cancel in the list or "Нет" at the
    // question changes nothing; "Да" puts the chosen copy in place, keeps the
    // current file beside it and the data module shows the restored rows. A
    // file that is not the program's database, named as a copy, is refused
    // by the check `vendrake-db check` makes and replaces nothing.
    void restore_data() {
        QTest::addColumn<QString>("choice");
        QTest::newRow("cancel in the list") << QStringLiteral("cancel");
        QTest::newRow("no at the question") << QStringLiteral("no");
        QTest::newRow("restore the older copy") << QStringLiteral("yes");
        QTest::newRow("a foreign file") << QStringLiteral("foreign");
    }
    // Builds three different states: the copy of 1 March has everything, that of 2 March has no
    // payments, and the live file has neither payments nor lawyers. Restoring the older copy is
    // therefore the only way to get both back, and the choice decides which row is selected, how
    // the question is answered and what must be left on disk.
    void restore() {
        QFETCH(QString, choice);
        vdtest::DataModuleFixture f(vdtest::TempDb::Demo);
        f.connect();
        const qint64 payments = f.count(QStringLiteral("main"));
        backup::copyDatabase(f.dm.Con(), m_folder, QDateTime(QDate(2026, 3, 1), QTime(10, 0)));
        f.db.raw().exec(QStringLiteral("DELETE FROM main"));
        backup::copyDatabase(f.dm.Con(), m_folder, QDateTime(QDate(2026, 3, 2), QTime(10, 0)));
        f.db.raw().exec(QStringLiteral("DELETE FROM lawyers"));
        if (choice == QLatin1String("foreign")) {
            Database foreign;
            // A valid database with a proper copy name, dated last, so it is listed first and only
            // the check of its tables can turn it down.
            foreign.create(QDir(m_folder).filePath(backup::copyFileName(QDateTime(QDate(2026, 3, 3), QTime(10, 0)))));
            foreign.exec(QStringLiteral("CREATE TABLE notes (t TEXT)"));
            foreign.exec(QStringLiteral("INSERT INTO notes VALUES ('x')"));
        }
        f.connect();
        // Taken after connecting, so that the comparison below covers just what the restore
        // command does to the file.
        const QByteArray current = bytesOf(f.db.path());

        // Row of the 1 March copy in a list sorted newest first. Normally 2 March is row 0 and 1
        // March row 1; with the foreign file of 3 March on top they move to rows 1 and 2. The 2
        // March copy is thus at older - 1 in both cases.
        const int older = choice == QLatin1String("foreign") ? 2 : 1;
        // Must be queued before restoreFromCopy(), which doesn't return until its window is
        // closed. The step captures locals by reference, which works because it runs inside that
        // call.
        ui::testing::queue<TRestoreFrm>(
            [&](TRestoreFrm &d) {
                QCOMPARE(d.list()->rowCount(), older + 1);
                QCOMPARE(d.list()->item(older - 1, 0)->text(), QStringLiteral("02.03.2026 10:00:00"));
                QVERIFY(d.list()->item(older - 1, 2)->text().contains(QStringLiteral("Платежи: 0")));
                QVERIFY(d.list()->item(older, 2)->text().contains(QStringLiteral("Платежи: %1").arg(payments)));
                for (int r = 0; r < d.list()->rowCount(); ++r) {
                    const QString size = d.list()->item(r, 1)->text();
                    QVERIFY2(size.endsWith(QStringLiteral(" КБ")) || size.endsWith(QStringLiteral(" МБ")) ||
                                 size.endsWith(QStringLiteral(" байт")),
                             qPrintable(size));
                    // Only the practice's tables, under their captions.
                    const QString rows = d.list()->item(r, 2)->text();
                    QVERIFY2(!rows.contains(QLatin1String("search_index")) && !rows.contains(QLatin1String("main")) &&
                                 !rows.contains(QLatin1String("notes")),
                             qPrintable(rows));
                }
                d.list()->selectRow(choice == QLatin1String("foreign") ? 0 : older);
                (choice == QLatin1String("cancel") ? d.cancelButton() : d.restoreButton())->click();
            },
            QDialog::Rejected);
        // Cancelling the list leads to no question, so an answer is queued only for the other
        // choices.
        if (choice != QLatin1String("cancel"))
            dlg::testing::queueMessageAnswer(choice == QLatin1String("no") ? QMessageBox::No : QMessageBox::Yes);
        dlg::testing::setAutoAnswer(true);
        if (choice == QLatin1String("foreign")) {
            try {
                backupui::restoreFromCopy(nullptr, f.dm, vd::Settings::read(m_dataFolder));
                // Reached only if restoreFromCopy() returns normally; a refusal has to arrive as
                // an Error that names the missing table.
                QFAIL("a foreign file replaced the database");
            } catch (const Error &e) {
                QVERIFY2(e.message().contains(QStringLiteral("не является базой данных программы")) &&
                             e.message().contains(QStringLiteral("таблица main")),
                         qPrintable(e.message()));
            }
        } else {
            backupui::restoreFromCopy(nullptr, f.dm, vd::Settings::read(m_dataFolder));
        }
        // Holds for every choice: after a cancel, a refusal or a replaced file the data module
        // must be left with an open database.
        QVERIFY(f.dm.isConnected());
        const QStringList kept = filesLike(QFileInfo(f.db.path()).path(), QStringLiteral("*до восстановления*"));
        const QStringList shown = dlg::testing::takeShownMessages();
        if (choice != QLatin1String("yes")) {
            QCOMPARE(bytesOf(f.db.path()), current);
            QCOMPARE(kept, QStringList());
            // "Нет" and the foreign file each leave one message, the question itself; the refusal
            // of the foreign file comes as an exception and not as a second message.
            QCOMPARE(shown.size(), choice == QLatin1String("cancel") ? 0 : 1);
            return;
        }
        QCOMPARE(shown.size(), 2);
        QVERIFY2(shown.front().contains(QStringLiteral("из копии от 01.03.2026 10:00:00")) &&
                     shown.front().contains(QStringLiteral("пропадут")),
                 qPrintable(shown.front()));
        QCOMPARE(kept.size(), 1);
        // The file set aside must be the replaced one byte for byte, since it is the way back from
        // a mistaken restore.
        QCOMPARE(bytesOf(QFileInfo(f.db.path()).dir().filePath(kept.front())), current);
        // The test doesn't reconnect or reopen anything here, so the restore itself must have
        // refreshed the data sets.
        QCOMPARE(f.dm.qMain->rowCount(), int(payments));
        QVERIFY(f.dm.qLawyers->rowCount() > 0);
    }

    // The copy a restore kept of the data it replaced is listed with the
    // others and its kind, and counts every table of the practice,
    // documents too, payments first; any copy is removed from the list after
    // a Yes ("Нет" keeps it).
    void keptAndRemovedCopies() {
        vdtest::DataModuleFixture f(vdtest::TempDb::Demo);
        f.connect();
        // The last argument marks the copy as made by hand, which the list shows as "вручную".
        const QString manual =
            backup::copyDatabase(f.dm.Con(), m_folder, QDateTime(QDate(2026, 4, 1), QTime(10, 0)), {}, true).path;
        // Only builds the name a restore would give the file it sets aside; the copy on the next
        // line puts a file there without running a restore. It lies beside the database and not in
        // m_folder, so the list has to gather both places.
        const QString kept = backup::beforeRestorePath(f.db.path(), QDateTime(QDate(2026, 4, 2), QTime(9, 30)));
        QVERIFY(QFile::copy(f.db.path(), kept));
        ui::testing::queue<TRestoreFrm>([&](TRestoreFrm &d) {
            QCOMPARE(d.list()->rowCount(), 2);
            QCOMPARE(d.list()->item(0, 0)->text(), QStringLiteral("02.04.2026 09:30:00"));
            QCOMPARE(d.list()->item(0, 3)->text(), QStringLiteral("до восстановления"));
            QCOMPARE(d.list()->item(1, 3)->text(), QStringLiteral("вручную"));
            const QString rows = d.list()->item(0, 2)->text();
            QVERIFY2(rows.startsWith(QStringLiteral("Платежи: ")) && rows.contains(QStringLiteral("Документы: 0")),
                     qPrintable(rows));
            d.list()->selectRow(1);
            // The click asks its question and waits for the reply before returning, so the answer
            // has to be queued first.
            dlg::testing::queueMessageAnswer(QMessageBox::No);
            d.deleteButton()->click();
            QVERIFY(QFile::exists(manual));
            d.list()->selectRow(1);
            dlg::testing::queueMessageAnswer(QMessageBox::Yes);
            d.deleteButton()->click();
            QVERIFY(!QFile::exists(manual));
            QCOMPARE(d.list()->rowCount(), 1);
            // Leaves the window without choosing a copy, so restoreFromCopy() returns and the two
            // delete questions are the only messages recorded.
            d.cancelButton()->click();
        });
        backupui::restoreFromCopy(nullptr, f.dm, vd::Settings::read(m_dataFolder));
        const QStringList asked = dlg::testing::takeShownMessages();
        QCOMPARE(asked.size(), 2);
        QVERIFY2(asked[1].contains(QStringLiteral("01.04.2026 10:00:00")) && asked[1].contains(manual),
                 qPrintable(asked[1]));
        QVERIFY(QFile::exists(kept));
    }

    // Start-up with a damaged file offers the newest good copy: refused,
    // nothing changes; accepted, the copy is in place and the damaged file
    // kept. A file that is no database is reported and never replaced.
    // The check runs on a thread once the window shows; a file that is no
    // database is told before.
    void startupCheck_data() {
        QTest::addColumn<bool>("notADatabase");
        QTest::addColumn<int>("answer");
        QTest::newRow("damaged, refused") << false << int(QMessageBox::No);
        QTest::newRow("damaged, restored") << false << int(QMessageBox::Yes);
        // Yes is queued on purpose: even a user who agrees to everything must not have such a file
        // replaced.
        QTest::newRow("not a database") << true << int(QMessageBox::Yes);
    }
    void startupCheck() {
        QFETCH(bool, notADatabase);
        QFETCH(int, answer);
        vdtest::TempDb db(vdtest::TempDb::Demo);
        const qint64 payments = db.scalar(QStringLiteral("select count(*) from main")).toLongLong();
        QString good;
        {
            // The connection lives in a block of its own, so it is gone before the pages of the
            // database and the copy are overwritten.
            Database con;
            con.open(db.path());
            backup::copyDatabase(con, m_folder, QDateTime(QDate(2026, 3, 1), QTime(10, 0)));
            good = backup::copyDatabase(con, m_folder, QDateTime(QDate(2026, 3, 2), QTime(10, 0))).path;
            // The newest copy is bad: the one before it is offered.
            backup::copyDatabase(con, m_folder, QDateTime(QDate(2026, 3, 3), QTime(10, 0)));
        }
        // The front is the newest copy, 3 March, which leaves the one of 2 March, kept in good, as
        // the newest usable one.
        damagePages(backup::listCopies(m_folder).front().path);
        if (notADatabase) {
            QFile f(db.path());
            QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
            f.write("Клиент;Сумма\nИванов;100\n");
        } else {
            damagePages(db.path());
        }
        const QByteArray before = bytesOf(db.path());
        dlg::testing::queueMessageAnswer(answer);
        dlg::testing::setAutoAnswer(true);
        const vd::Settings settings = vd::Settings::read(m_dataFolder);
        // prepare() returns null when the file is no database, having already told the user;
        // otherwise it returns a check that is still to be started. The settings are declared
        // before it and so outlive it, which matters because start() is given a pointer to them.
        const std::unique_ptr<backupui::StartupCheck> check = backupui::StartupCheck::prepare(nullptr, db.path());
        QCOMPARE(!check, notADatabase);
        if (check) {
            QVERIFY(dlg::testing::takeShownMessages().isEmpty());
            bool restored = false;
            check->start(nullptr, &settings, [&restored] { restored = true; });
            // Keeps processing events while it waits, up to 30 seconds, so that the thread's
            // result and the question that follows can be handled on this thread.
            QTRY_VERIFY_WITH_TIMEOUT(check->finished(), 30000);
            // The callback must fire when a copy was put in place and stay silent after a refusal.
            QCOMPARE(restored, answer == QMessageBox::Yes);
        }
        const QStringList shown = dlg::testing::takeShownMessages();
        QVERIFY(!shown.isEmpty());
        if (notADatabase) {
            QVERIFY2(shown.front().contains(QStringLiteral("не является базой данных")), qPrintable(shown.front()));
            QCOMPARE(bytesOf(db.path()), before);
            return;
        }
        QVERIFY2(shown.front().contains(QStringLiteral("повреждён")) &&
                     shown.front().contains(QStringLiteral("02.03.2026 10:00:00")),
                 qPrintable(shown.front()));
        const QStringList kept = filesLike(db.dir(), QStringLiteral("*до восстановления*"));
        if (answer == QMessageBox::No) {
            QCOMPARE(shown.size(), 1);
            QCOMPARE(bytesOf(db.path()), before);
            QCOMPARE(kept, QStringList());
            return;
        }
        // The restored file equals the 2 March copy byte for byte, so the damaged newer copy was
        // passed over.
        QCOMPARE(bytesOf(db.path()), bytesOf(good));
        QCOMPARE(db.scalar(QStringLiteral("select count(*) from main")).toLongLong(), payments);
        QCOMPARE(kept.size(), 1);
        QCOMPARE(bytesOf(QDir(db.dir()).filePath(kept.front())), before);
    }

    // While start-up's check reads the file on its thread, the program's
    // writes wait for it instead of failing as "database is locked"; a
    // stopped check leaves the file unchecked.
    void writesWaitForTheStartupCheck() {
        vdtest::TempDb db(vdtest::TempDb::Demo);
        {
            Database con;
            con.open(db.path());
            con.exec(QStringLiteral("BEGIN"));
            // The large fill makes the check last long enough for the write to run into it. One
            // transaction around it spares SQLite a commit for each statement.
            seed::fillGenerated(con, 40000, QDate(2026, 12, 1));
            con.exec(QStringLiteral("COMMIT"));
        }
        Database writer;
        writer.open(db.path());
        filedb::LiveCheck check(db.path());
        // Written by the thread and read only after join(), so it needs no lock. It stays empty if
        // the check was stopped, which tells "not checked" from a result.
        std::optional<QStringList> lines;
        // Ends the waiting loop if the check finishes between two polls; without it the loop would
        // then spin forever.
        std::atomic<bool> done{false};
        std::thread t([&] {
            lines = check.run();
            done = true;
        });
        // Once the check holds its read, a write waits for it and succeeds.
        while (!filedb::liveCheckRunning() && !done)
            QThread::msleep(1);
        // Remembers whether the write really met a running check; if not, its success would prove
        // nothing. The value is verified only after join(), because a failed QVERIFY returns from
        // the function and destroying a thread that was not joined ends the program.
        const bool held = filedb::liveCheckRunning();
        try {
            writer.exec(QStringLiteral("UPDATE lawyers SET Notes = 'после проверки' WHERE rowid = 1"));
        } catch (const Error &e) {
            // The thread is joined before QFAIL returns, for the same reason.
            t.join();
            QFAIL(qPrintable(e.message()));
        }
        t.join();
        QVERIFY(held);
        QVERIFY(lines);
        QCOMPARE(*lines, QStringList{QStringLiteral("ok")});
        filedb::LiveCheck stopped(db.path());
        // stop() comes before run() here, so a stop requested early must still count and run()
        // must give no result.
        stopped.stop();
        QVERIFY(!stopped.run());
    }

    // "История изменений" from a grid's context menu: the row's changes with
    // the grid's captions; a deleted payment brought back appears again.
    void gridHistoryAndBringBack() {
        vdtest::DataModuleFixture f(vdtest::TempDb::Demo);
        upgradeDatabase(f.db.raw());
        f.connect();
        ui::DataGrid grid;
        // The captions differ from the field names, so the dialog's text shows which of the two
        // the history uses.
        grid.addColumn(
            ui::GridColumn::of(QStringLiteral("v"), QStringLiteral("SummaPayment"), QStringLiteral("Сумма"), 80));
        grid.addColumn(
            ui::GridColumn::of(QStringLiteral("v"), QStringLiteral("ClientPayment"), QStringLiteral("Плательщик"), 80));
        grid.setDataset(f.dm.qMain);
        ui::DataGrid::setRowHistoryHandler([](ui::DataGrid &g) { showRowHistory(g); });
        // An owner that shows its own menu gets the action added.
        QMenu ownerMenu;
        connect(&grid, &ui::DataGrid::contextMenuRequested, this,
                [&](const QPoint &) { ui::DataGrid::addHistoryAction(ownerMenu); });
        auto *view = grid.findChild<QAbstractItemView *>();
        QVERIFY(view);
        // Emitting the view's signal stands in for a right click and takes the same path through
        // the grid to the owner's handler.
        emit view->customContextMenuRequested(QPoint(5, 5));
        QCOMPARE(ownerMenu.actions().size(), 1);
        QCOMPARE(ownerMenu.actions().front(), grid.historyAction());
        QCOMPARE(grid.historyAction()->text(), QStringLiteral("История изменений"));
        QVERIFY(grid.historyAction()->isEnabled());

        Dataset &ds = *f.dm.qMain;
        ds.first();
        // Kept because the row's position is no use once it is deleted; the GUID identifies the
        // payment before and after.
        const QString guid = ds.text(QStringLiteral("GUID"));
        ds.edit();
        ds.setValue(QStringLiteral("SummaPayment"), 1500.25);
        ds.post();
        ui::testing::queue<THistoryFrm>([&](THistoryFrm &d) {
            QCOMPARE(d.list()->topLevelItemCount(), 1);
            QTreeWidgetItem *change = d.list()->topLevelItem(0);
            QCOMPARE(change->text(1), QStringLiteral("Изменение"));
            QCOMPARE(change->childCount(), 1);
            // A change has one child line for each field changed, as caption, old value, arrow and
            // new value. The expected number is formatted with the Russian locale, so 1500.25 gets
            // a decimal comma.
            QVERIFY2(change->child(0)->text(0).startsWith(QStringLiteral("Сумма: ")) &&
                         change->child(0)->text(0).endsWith(QStringLiteral(" → ") +
                                                            QLocale(QLocale::Russian).toString(1500.25, 'g', 15)),
                     qPrintable(change->child(0)->text(0)));
            d.list()->setCurrentItem(change);
            // Only a deletion can be brought back; for an edit the button stays disabled.
            QVERIFY(!d.bringBackButton()->isEnabled());
        });
        grid.historyAction()->trigger();

        ds.remove();
        QVERIFY(!ds.locate(QStringLiteral("GUID"), guid));
        const int rows = ds.rowCount();
        ui::testing::queue<THistoryFrm>([&](THistoryFrm &d) {
            // The deleted payment is no longer a row the grid can stand on, so its record is
            // reached by listing deletions.
            d.deletedOnly()->setChecked(true);
            QCOMPARE(d.list()->topLevelItemCount(), 1);
            QCOMPARE(d.list()->topLevelItem(0)->text(1), QStringLiteral("Удаление"));
            // Selects a field line beneath the deletion and not the deletion itself; the button
            // must work from there too.
            d.list()->setCurrentItem(d.list()->topLevelItem(0)->child(0));
            QVERIFY(d.bringBackButton()->isEnabled());
            d.bringBackButton()->click();
        });
        grid.historyAction()->trigger();
        QCOMPARE(ds.rowCount(), rows + 1);
        // Read without a locate first, so the data set must already stand on the returned payment,
        // with its old GUID and its last amount.
        QCOMPARE(ds.text(QStringLiteral("GUID")), guid);
        QCOMPARE(ds.value(QStringLiteral("SummaPayment")).toDouble(), 1500.25);
    }

    // The payment editor shows the history of the payment open in it, with
    // its own captions, and leaves the edit as it was.
    void paymentEditorHistory() {
        vdtest::DataModuleFixture f(vdtest::TempDb::Demo);
        upgradeDatabase(f.db.raw());
        f.connect();
        Dataset &ds = *f.dm.qMain;
        ds.edit();
        // This posted change gives the payment its single history entry, which the dialog is
        // expected to show.
        ds.setValue(QStringLiteral("SubjectPayment"), QStringLiteral("Консультация"));
        ds.post();
        // No list files here: the editor's complaint about them is answered.
        dlg::testing::setAutoAnswer(true);
        TPaymentFrm editor(nullptr, m_dir.path() + QLatin1Char('/'));
        editor.attach(&f.dm);
        // Drops the messages shown while the editor was being set up.
        dlg::testing::takeShownMessages();
        ds.edit();
        // Left unposted on purpose: it must not appear in the history, and it must still be there
        // when the dialog closes.
        ds.setValue(QStringLiteral("Notes"), QStringLiteral("не сохранено"));
        ui::testing::queue<THistoryFrm>([&](THistoryFrm &d) {
            QCOMPARE(d.list()->topLevelItemCount(), 1);
            QVERIFY2(d.list()->topLevelItem(0)->child(0)->text(0).startsWith(QStringLiteral("Предмет платежа: ")),
                     qPrintable(d.list()->topLevelItem(0)->child(0)->text(0)));
        });
        QAction *history = editor.findChild<QAction *>(QStringLiteral("historyButton"));
        QVERIFY(history);
        history->trigger();
        QVERIFY(ds.isEditing());
        QCOMPARE(ds.text(QStringLiteral("Notes")), QStringLiteral("не сохранено"));
    }

    // Without the history table the dialog says why it is empty.
    void historyWithoutTheTable() {
        vdtest::DataModuleFixture f(vdtest::TempDb::Demo);
        f.db.raw().exec(QStringLiteral("DROP TABLE changes")); // a file made before the history
        f.connect();
        ui::testing::queue<THistoryFrm>([&](THistoryFrm &d) {
            QCOMPARE(d.list()->topLevelItemCount(), 0);
            QVERIFY(d.notice()->text().contains(QStringLiteral("vendrake-db upgrade")));
        });
        showRecordHistory(nullptr, *f.dm.qMain, {});
    }

    // The settings page shows the defaults and writes each change at once.
    void settingsPage() {
        // init() has just written a copies folder, so the file is removed again before the
        // settings are read; otherwise the page would not show the default folder.
        QFile::remove(Registry::defaultFile());
        vd::Settings settings = vd::Settings::read(m_dataFolder);
        BackupSettingsPage page(settings);
        QCOMPARE(page.folderEdit()->text(), m_dataFolder + QStringLiteral("Backups/"));
        QCOMPARE(page.secondFolderEdit()->text(), QString());
        QCOMPARE(page.dailyBox()->value(), 7);
        QCOMPARE(page.weeklyBox()->value(), 4);
        QCOMPARE(page.monthlyBox()->value(), 12);
        page.monthlyBox()->setValue(24);
        QCOMPARE(readValue(keys::kBackupMonthly), QStringLiteral("24"));
        page.secondFolderEdit()->setText(QStringLiteral("/media/usb/copies"));
        // QLineEdit doesn't emit this signal on setText(), so the test sends it as leaving the
        // field would. The stored path gains a closing slash.
        emit page.secondFolderEdit()->editingFinished();
        QCOMPARE(readValue(keys::kBackupSecondFolder), QStringLiteral("/media/usb/copies/"));
        // Every input and button needs a name for screen readers. Children of a spin box are
        // skipped, since its inner line edit is created by Qt and the spin box carries the name.
        for (QWidget *w : page.findChildren<QWidget *>())
            if (!qobject_cast<QSpinBox *>(w->parentWidget()) &&
                (qobject_cast<QLineEdit *>(w) || qobject_cast<QSpinBox *>(w) || qobject_cast<QAbstractButton *>(w)))
                QVERIFY2(!w->accessibleName().isEmpty(), qPrintable(w->objectName()));
    }
};

// Supplies main() with the application object that widgets need. The .moc include after it is
// required because a class with Q_OBJECT is defined in this .cpp.
QTEST_MAIN(TestBackupWindows)
#include "test_backupwindows.moc"
