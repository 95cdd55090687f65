// The backup commands on a server database, against a real PostgreSQL 15
// server the test starts: "Создать сейчас" dumps into both folders, and
// "Восстановить…" asks before it replaces everyone's data, dumps the data
// before and reconnects the data module.
#include "backup/backupcommands.h"
#include "backup/core/serverdump.h"
#include "backup/frmrestore.h"
#include "data/datamodule.h"
#include "data/seed.h"
#include "platform/registry.h"
#include "platform/registrykeys.h"
#include "platform/settings.h"
#include "support/pgserver.h"
#include "widgets/dialogs.h"
#include "widgets/modaldialog.h"

#include <QApplication>
#include <QDir>
#include <QPushButton>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QtTest>

#include <memory>

using namespace vd;
namespace dlg = vd::ui::dlg;
namespace keys = vd::registrykeys;

namespace {

// Puts a setting where Settings::read finds it later. It must run after initTestCase has pointed
// the registry at the test's own file.
void writeValue(const QString &name, const QString &value) {
    Registry reg;
    reg.openKey(Registry::kProgramKey, true);
    reg.writeString(name, value);
}

} // namespace

// One server is started for all rows, and each row gets a database and folders of its own.
class TestServerBackupWindows : public QObject {
    Q_OBJECT
    std::unique_ptr<vdtest::PgServer> m_server;
    QTemporaryDir m_dir;

private slots:
    // The registry is redirected before any test writes to it. If the server does not start, this
    // function fails and QtTest runs none of the tests.
    void initTestCase() {
        QApplication::setApplicationName(QStringLiteral("Vendrake"));
        Registry::setFileForTesting(m_dir.filePath(QStringLiteral("registry.ini")));
        m_server = std::make_unique<vdtest::PgServer>();
        QVERIFY2(m_server->error().isEmpty(), qPrintable(m_server->error()));
    }
    void cleanupTestCase() { Registry::setFileForTesting(QString()); }
    void cleanup() {
        // A step still queued means that a window the test expected never opened; left there, it
        // could act on a window of the next row.
        QCOMPARE(ui::testing::pendingSteps(), 0);
        dlg::testing::reset();
    }

    // Refused at the confirmation, nothing changes; confirmed, the deleted
    // payment is back in the reconnected grid and the data before it was
    // dumped beside the copies.
    void copyNowThenRestore_data() {
        QTest::addColumn<bool>("confirm");
        QTest::newRow("refused") << false;
        QTest::newRow("confirmed") << true;
    }
    void copyNowThenRestore() {
        QFETCH(bool, confirm);
        // The flag becomes 0 or 1 in the names, so the second row does not find the first row's
        // dumps, which would break the checks for exactly one copy.
        const QString folder = m_dir.filePath(QStringLiteral("copies-%1").arg(confirm));
        const QString second = m_dir.filePath(QStringLiteral("usb-%1").arg(confirm));
        writeValue(keys::kBackupFolder, folder);
        writeValue(keys::kBackupSecondFolder, second);
        const QString uri = m_server->createPracticeDatabase(QStringLiteral("w%1").arg(confirm), QDate(2026, 12, 1));
        TDM dm;
        dm.setDatabasePath(uri);
        dm.DataModuleCreate();
        const int payments = dm.qMain->rowCount();
        QVERIFY(payments > 0);

        // Nobody is there to press a button, so message boxes answer themselves and their texts
        // are collected for the checks.
        dlg::testing::setAutoAnswer(true);
        backupui::makeCopyNow(nullptr, dm, vd::Settings::read(m_dir.path()));
        const QStringList shown = dlg::testing::takeShownMessages();
        QCOMPARE(shown.size(), 1);
        QVERIFY2(shown.front().contains(QStringLiteral("создана")), qPrintable(shown.front()));
        QCOMPARE(backup::listCopies(folder, backup::CopyKind::ServerDump).size(), size_t(1));
        const std::vector<backup::CopyInfo> usb = backup::listCopies(second, backup::CopyKind::ServerDump);
        QCOMPARE(usb.size(), size_t(1));
        // Both folders must hold the same data, table by table.
        QCOMPARE(backup::dumpRowCounts(usb.front().path),
                 backup::dumpRowCounts(backup::listCopies(folder, backup::CopyKind::ServerDump).front().path));

        // The payment is deleted after the dump, so the copy holds one row more than the server.
        // That difference tells a real restore from one that did nothing.
        const QString guid = dm.qMain->text(QStringLiteral("GUID"));
        dm.qMain->remove();
        dm.qMain->refresh();
        QCOMPARE(dm.qMain->rowCount(), payments - 1);

        // Queued before the restore is called, because the window is modal: the call does not
        // return until the step has worked it.
        ui::testing::queue<TRestoreFrm>(
            [&](TRestoreFrm &d) {
                QCOMPARE(d.list()->rowCount(), 2); // the same dump in both folders
                // The list shows the payments counted when the dump was made, not the payments - 1
                // now on the server.
                QVERIFY2(d.list()->item(0, 2)->text().contains(QStringLiteral("Платежи: %1").arg(payments)),
                         qPrintable(d.list()->item(0, 2)->text()));
                d.restoreButton()->click();
            },
            QDialog::Rejected);
        dlg::testing::queueMessageAnswer(confirm ? QMessageBox::Yes : QMessageBox::No);
        backupui::restoreFromCopy(nullptr, dm, vd::Settings::read(m_dir.path()));
        const QStringList asked = dlg::testing::takeShownMessages();
        QVERIFY(!asked.isEmpty());
        // The question has to name the server and say that all workstations are affected, as the
        // restore replaces their data too.
        QVERIFY2(asked.front().contains(backup::serverDisplayName(uri)) &&
                     asked.front().contains(QStringLiteral("все рабочие места")),
                 qPrintable(asked.front()));
        QVERIFY(dm.isConnected());
        // Looked up by pattern because listCopies leaves these dumps out; their names are outside
        // the rotation's.
        const QStringList before = QDir(folder).entryList({QStringLiteral("*до восстановления*.dump")}, QDir::Files);
        if (!confirm) {
            QCOMPARE(asked.size(), 1);
            QCOMPARE(before, QStringList());
            QCOMPARE(dm.qMain->rowCount(), payments - 1);
            return;
        }
        // The question, then a closing message that names the dump made before the restore.
        QCOMPARE(asked.size(), 2);
        QCOMPARE(before.size(), 1);
        QVERIFY(asked.back().contains(before.front()));
        QCOMPARE(dm.qMain->rowCount(), payments);
        QVERIFY(dm.qMain->locate(QStringLiteral("GUID"), guid));
    }
};

// Real windows are opened here, so the test needs the full QApplication that this macro creates.
QTEST_MAIN(TestServerBackupWindows)
#include "test_serverbackupwindows.moc"
