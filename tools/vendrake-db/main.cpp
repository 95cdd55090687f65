// vendrake-db: creates Vendrake database files.
//
// Every command, with its arguments, options and exit codes, is described in
// manual.cpp, from which --help, the usage and the manual page are made.
// PATH, FROM and TO are database files or postgresql:// server URIs (check:
// files; a backup of a server runs pg_dump).
#include "data/seed.h"
#include "data/transfer.h"
#include "deadlinecommands.h"
#include "documentcommands.h"
#include "manual.h"
#include "usercommands.h"

#include "backup/core/backupcopy.h"
#include "backup/core/dbcheck.h"
#include "backup/core/serverdump.h"
#include "data/error.h"
#include "data/pgengine.h"
#include "data/sqltext.h"
#include "data/upgrade.h"
#include "documents/core/demotemplates.h"

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>

#include <cstdio>

namespace {

int usage() {
    std::fputs(vd::platform::usageText(dbToolManual()).toUtf8().constData(), stderr);
    return 2;
}

int fail(const QString &message) {
    std::fprintf(stderr, "vendrake-db: %s\n", message.toUtf8().constData());
    return 1;
}

// What `create` and `generate` put into a new database: the demo practice
// comes with the document templates it ships with.
vd::seed::Contents contentsOf(bool demo, qint64 payments, qint64 clients, qint64 cases) {
    vd::seed::Contents contents{QDate::currentDate(), demo, payments, clients, cases};
    if (demo)
        contents.finish = vd::documents::addDemoTemplates;
    return contents;
}

// A server database is filled in place, in one transaction; it must not
// hold the tables yet.
int buildOnServer(const QString &uri, bool demo, qint64 payments, qint64 clients, qint64 cases) {
    try {
        vd::Database db;
        db.open(uri);
        if (db.scalar(QStringLiteral("select to_regclass('public.main') is not null")).toLongLong() != 0)
            return fail(QStringLiteral("%1 already holds the tables; refusing to overwrite them").arg(uri));
        db.exec(QStringLiteral("BEGIN"));
        vd::seed::buildDatabase(db, contentsOf(demo, payments, clients, cases));
        db.exec(QStringLiteral("COMMIT"));
    } catch (const vd::Error &e) {
        return fail(QStringLiteral("%1: %2").arg(uri, e.message()));
    }
    return 0;
}

// Which of the program's tables a server database holds: all (true), none
// (false); some but not all is refused in one line.
bool serverHoldsTables(vd::Database &db) {
    QStringList present, missing;
    for (const QString &table : vd::schemaTables())
        (db.scalar(QStringLiteral("select case when to_regclass(?) is null then 0 else 1 end"),
                   {vd::quoteIdentifier(table)})
                     .toLongLong() != 0
             ? present
             : missing)
            << table;
    if (!present.isEmpty() && !missing.isEmpty())
        throw vd::Error(QStringLiteral("в базе данных %1 нет таблиц программы: %2; создайте её заново в пустой базе "
                                       "данных командой vendrake-db create URI")
                            .arg(db.path(), missing.join(QStringLiteral(", "))));
    return !present.isEmpty();
}

// Copies every row. A target without the tables (a missing file, an empty
// server database) gets them as `create` makes them, in the copy's own
// transaction; a new file is removed again when the copy fails.
int copy(const QString &from, const QString &to) {
    const bool newFile = !vd::isServerUri(to) && !QFileInfo::exists(to);
    try {
        vd::Database source;
        source.open(from);
        vd::Database target;
        bool makeTables = newFile;
        if (newFile) {
            // copyDatabase makes the tables as `create` does.
            target.create(to);
        } else {
            target.open(to);
            if (target.isServer())
                makeTables = !serverHoldsTables(target);
        }
        const QVector<vd::TableTally> tally = vd::copyDatabase(source, target, makeTables);
        for (const vd::TableTally &t : tally) {
            QString line = QStringLiteral("%1: %2 rows").arg(t.table).arg(t.rows);
            for (const auto &[column, kopecks] : t.kopecks)
                line += QStringLiteral(", %1 = %2.%3")
                            .arg(column)
                            .arg(kopecks / 100)
                            .arg(qAbs(kopecks % 100), 2, 10, QLatin1Char('0'));
            std::printf("%s\n", line.toUtf8().constData());
        }
    } catch (const vd::Error &e) {
        if (newFile)
            QFile::remove(to);
        return fail(e.message().simplified());
    }
    return 0;
}

// Puts a copy in place of a database as "Восстановить…" does: a file copy
// (checked as `check` checks) in place of a file, the current file kept
// beside it; a server dump (checked against the program's schema and its
// recorded rows) into a server database, the data before dumped beside the
// copy. Prints what was kept.
int restore(const QString &target, const QString &copyPath) {
    try {
        const QDateTime now = QDateTime::currentDateTime();
        const bool dump = copyPath.endsWith(QLatin1String(".dump"));
        if (!QFileInfo(copyPath).isFile())
            throw vd::Error(QStringLiteral("нет файла копии %1").arg(copyPath));
        if (vd::isServerUri(target)) {
            if (!dump)
                throw vd::Error(
                    QStringLiteral("на сервер восстанавливается только копия сервера (.dump), не %1").arg(copyPath));
            const QString before =
                vd::backup::restoreServer(copyPath, target, {}, QFileInfo(copyPath).absolutePath(), now);
            std::printf("%s\n", before.toUtf8().constData());
            return 0;
        }
        if (dump)
            throw vd::Error(
                QStringLiteral("копия сервера (.dump) восстанавливается только на сервер, не в файл %1").arg(target));
        const QString kept = vd::backup::restoreCopy(copyPath, target, now);
        if (!kept.isEmpty())
            std::printf("%s\n", kept.toUtf8().constData());
        return 0;
    } catch (const vd::Error &e) {
        return fail(QStringLiteral("%1: %2").arg(target, e.message().simplified()));
    }
}

// The commands on an existing file: a checked copy, the verdict, the upgrade.
int existingFileCommand(const QString &command, const QStringList &args) {
    const QString path = args[1];
    try {
        if (command == QLatin1String("check")) {
            if (args.size() != 2)
                return usage();
            const vd::backup::Verdict v = vd::backup::checkDatabaseFile(path);
            std::fprintf(v.ok ? stdout : stderr, "%s\n", v.line.toUtf8().constData());
            return v.ok ? 0 : 1;
        }
        if (command == QLatin1String("backup")) {
            if (args.size() != 3)
                return usage();
            if (vd::isServerUri(path)) {
                const auto dump = vd::backup::dumpServer(path, {}, args[2], QDateTime::currentDateTime());
                std::printf("%s\n", dump.path.toUtf8().constData());
                return 0;
            }
            vd::Database db;
            db.open(path);
            const auto copy = vd::backup::copyDatabase(db, args[2], QDateTime::currentDateTime());
            std::printf("%s\n", copy.path.toUtf8().constData());
            return 0;
        }
        if (args.size() != 2)
            return usage();
        vd::Database db;
        db.open(path);
        const QStringList done = vd::upgradeDatabase(db);
        std::printf("%s\n",
                    done.isEmpty() ? "up to date" : ("added: " + done.join(QStringLiteral(", "))).toUtf8().constData());
        return 0;
    } catch (const vd::Error &e) {
        // One line on stderr, also for a message of several lines.
        return fail(QStringLiteral("%1: %2").arg(path, e.message().simplified()));
    }
}

} // namespace

int main(int argc, char **argv) {
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments().mid(1);
    if (const auto code = vd::platform::answerInfoOption(args, dbToolManual()))
        return *code;
    // A server on another machine is never reached unencrypted (the
    // settings window asks before it stores such an address; the tool has
    // nobody to ask).
    for (const QString &a : args)
        if (vd::isServerUri(a))
            if (const QString refusal = vd::weakTlsRefusal(a); !refusal.isEmpty())
                return fail(QStringLiteral("%1: %2").arg(a, refusal));
    if (!args.isEmpty() && args[0] == QLatin1String("calendar"))
        return calendarCommand(args);
    if (!args.isEmpty() && args[0] == QLatin1String("deadline"))
        return deadlineCommand(args);
    if (!args.isEmpty() && args[0] == QLatin1String("user"))
        return userCommand(args);
    if (!args.isEmpty() && args[0] == QLatin1String("document"))
        return documentCommand(args);
    if (!args.isEmpty() && args[0] == QLatin1String("template"))
        return templateCommand(args);
    if (args.size() < 2)
        return usage();
    const QString command = args[0];
    const QString path = args[1];
    if (command == QLatin1String("copy"))
        return args.size() == 3 ? copy(args[1], args[2]) : usage();
    if (command == QLatin1String("restore"))
        return args.size() == 3 ? restore(args[1], args[2]) : usage();
    if (command == QLatin1String("backup") || command == QLatin1String("check") || command == QLatin1String("upgrade"))
        return existingFileCommand(command, args);
    bool demo = false;
    qint64 payments = -1;
    qint64 clients = 0, cases = 0;
    for (int i = 2; i < args.size(); ++i) {
        if (args[i] == QLatin1String("--demo") && command == QLatin1String("create")) {
            demo = true;
        } else if (args[i] == QLatin1String("--payments") && command == QLatin1String("generate") &&
                   i + 1 < args.size()) {
            bool ok = false;
            payments = args[++i].toLongLong(&ok);
            if (!ok || payments < 0)
                return fail(QStringLiteral("--payments needs a whole number of payments, not '%1'").arg(args[i]));
        } else if ((args[i] == QLatin1String("--clients") || args[i] == QLatin1String("--cases")) &&
                   command == QLatin1String("generate") && i + 1 < args.size()) {
            bool ok = false;
            qint64 &n = args[i] == QLatin1String("--clients") ? clients : cases;
            n = args[i + 1].toLongLong(&ok);
            if (!ok || n < 0)
                return fail(QStringLiteral("%1 needs a whole number, not '%2'").arg(args[i], args[i + 1]));
            ++i;
        } else {
            return usage();
        }
    }
    if (command != QLatin1String("create") && command != QLatin1String("generate"))
        return usage();
    if (command == QLatin1String("generate") && payments < 0)
        return usage();
    if (vd::isServerUri(path))
        return buildOnServer(path, demo, payments, clients, cases);
    if (QFileInfo::exists(path))
        return fail(QStringLiteral("%1 already exists; refusing to overwrite it").arg(path));

    // Build into a temporary file beside the target and move it into place
    // only when complete, so a failure leaves nothing behind.
    const QString temp = path + QStringLiteral(".part");
    QFile::remove(temp);
    try {
        {
            vd::Database db;
            db.create(temp);
            db.exec(QStringLiteral("PRAGMA journal_mode = OFF"));
            db.exec(QStringLiteral("BEGIN"));
            vd::seed::buildDatabase(db, contentsOf(demo, payments, clients, cases));
            db.exec(QStringLiteral("COMMIT"));
        }
        if (QFileInfo::exists(path) || !QFile::rename(temp, path)) {
            QFile::remove(temp);
            return fail(QStringLiteral("cannot create %1").arg(path));
        }
    } catch (const vd::Error &e) {
        QFile::remove(temp);
        return fail(QStringLiteral("%1: %2").arg(path, e.message()));
    }
    return 0;
}
