// Screenshots of the backup windows for the documentation: the restore list,
// a payment's history of changes and the settings page. Not a test: build
// the target shot_backup and run it with a throw-away HOME, e.g.
//   HOME=$(mktemp -d) QT_QPA_PLATFORM=offscreen build/x/tools/shot_backup docs/screenshots
#include "backup/backupsettingspage.h"
#include "backup/core/backupcopy.h"
#include "backup/frmrestore.h"
#include "data/dataset.h"
#include "data/upgrade.h"
#include "platform/folders.h"
#include "platform/settings.h"
#include "support/testdb.h"
#include "widgets/frmhistory.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTest>
#include <QTreeWidget>

namespace {

// Takes three pictures from one demo database and writes them as PNGs into the folder named by the
// first argument, or the current directory. main copies the database, edits one record twice,
// copies it again, and then feeds the resulting files and that same record to the windows. Each
// window passes through save, which gives false when the window is never exposed or the file
// cannot be written. The edits must come between the first two copies, and the record must stay
// current until the history window has taken its GUID.
bool save(QWidget &w, const QString &folder, const QString &name) {
    w.show();
    if (!QTest::qWaitForWindowExposed(&w))
        return false;
    QApplication::processEvents();
    const QString path = QDir(folder).filePath(name);
    const bool ok = w.grab().save(path);
    qInfo("%s %s", ok ? "wrote" : "could not write", qPrintable(path));
    w.hide();
    return ok;
}

} // namespace

int main(int argc, char **argv) {
    QApplication app(argc, argv);
    app.setApplicationName(QStringLiteral("Vendrake"));
    const QString folder = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QDir::currentPath();
    QDir().mkpath(folder);
    bool ok = true;

    vdtest::TempDb db(vdtest::TempDb::Demo);
    vd::upgradeDatabase(db.raw());
    vd::Database con;
    con.open(db.path());
    const QString copies = db.dir() + QStringLiteral("/Backups");
    // The copy times are fixed here instead of read from the clock, so the dates in the list do
    // not depend on the day of the run.
    vd::backup::copyDatabase(con, copies, QDateTime(QDate(2026, 12, 13), QTime(18, 2, 11)));
    vd::Dataset ds(QStringLiteral("qMain"), &con);
    ds.setSql(QStringLiteral("select * from main"));
    ds.setUpdateTable(QStringLiteral("main"));
    ds.open();
    // Two separate edit and post rounds on the row that is current after open(): the first changes
    // the sum and status together, the second only the note.
    ds.edit();
    ds.setValue(QStringLiteral("SummaPayment"), 45000.0);
    ds.setValue(QStringLiteral("StatusPayment"), QStringLiteral("Оплачено"));
    ds.post();
    ds.edit();
    ds.setValue(QStringLiteral("Notes"), QStringLiteral("Оплата по счёту 17"));
    ds.post();
    vd::backup::copyDatabase(con, copies, QDateTime(QDate(2026, 12, 14), QTime(18, 5, 40)));

    vd::backup::copyDatabase(con, copies, QDateTime(QDate(2026, 12, 15), QTime(9, 12, 3)), {}, true);
    // The data a restore replaced, kept beside the database.
    QFile::copy(db.path(), vd::backup::beforeRestorePath(db.path(), QDateTime(QDate(2026, 12, 16), QTime(11, 40, 0))));
    std::vector<vd::backup::CopyInfo> all = vd::backup::listCopies(copies);
    const QFileInfo file(db.path());
    // Each find goes to the front, so these stand ahead of the copies from the Backups folder.
    for (const vd::backup::CopyInfo &c :
         vd::backup::listBeforeRestoreCopies(file.absolutePath(), file.completeBaseName(), file.suffix()))
        all.insert(all.begin(), c);
    vd::TRestoreFrm restore;
    restore.setCopies(all);
    // The &= does not short-circuit: after a failed picture the later ones are still attempted,
    // and the failure stays in the exit code.
    ok &= save(restore, folder, QStringLiteral("backup-restore.png"));

    vd::THistoryFrm history;
    // ds has not moved since open(), so this GUID is that of the record edited above. The pairs
    // give each field name its label.
    history.setRecord(&con, QStringLiteral("main"), ds.text(QStringLiteral("GUID")),
                      {{QStringLiteral("DatePayment"), QStringLiteral("Дата оплаты")},
                       {QStringLiteral("SummaPayment"), QStringLiteral("Сумма платежа")},
                       {QStringLiteral("StatusPayment"), QStringLiteral("Статус платежа")},
                       {QStringLiteral("Notes"), QStringLiteral("Примечание")}});
    ok &= save(history, folder, QStringLiteral("backup-history.png"));

    vd::Settings settings = vd::Settings::read(vd::platform::resolveDataFolder());
    vd::BackupSettingsPage page(settings);
    page.resize(424, 322);
    ok &= save(page, folder, QStringLiteral("backup-settings.png"));
    return ok ? 0 : 1;
}
