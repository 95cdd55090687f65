// vendrake-db: creates Vendrake database files.
//
//   vendrake-db create PATH [--demo]
//   vendrake-db generate PATH --payments N [--clients N] [--cases N]
//   vendrake-db copy FROM TO
//   vendrake-db backup PATH FOLDER
//   vendrake-db check PATH
//   vendrake-db upgrade PATH
// PATH, FROM and TO are database files or postgresql:// server URIs (check:
// files; a backup of a server runs pg_dump).
#include "data/seed.h"
#include "data/transfer.h"

#include "backup/core/backupcopy.h"
#include "backup/core/dbcheck.h"
#include "backup/core/serverdump.h"
#include "data/error.h"
#include "data/upgrade.h"

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>

#include <cstdio>

namespace {

int usage() {
    std::fprintf(stderr, "usage: vendrake-db create PATH [--demo] | vendrake-db generate PATH --payments N | "
                         "vendrake-db copy FROM TO | vendrake-db backup PATH FOLDER | vendrake-db check PATH | "
                         "vendrake-db upgrade PATH\n");
    return 2;
}

int fail(const QString &message) {
    std::fprintf(stderr, "vendrake-db: %s\n", message.toUtf8().constData());
    return 1;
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
        vd::seed::createSchema(db);
        const QDate today = QDate::currentDate();
        if (demo)
            vd::seed::fillDemo(db, today);
        if (payments >= 0)
            vd::seed::fillGenerated(db, payments, today);
        if (clients > 0 || cases > 0)
            vd::seed::fillGeneratedPeople(db, clients, cases, today);
        for (const vd::UpgradeStep &step : vd::upgradeSteps()) {
            if (!step.applied(db))
                step.apply(db);
        }
        db.exec(QStringLiteral("COMMIT"));
    } catch (const vd::Error &e) {
        return fail(QStringLiteral("%1: %2").arg(uri, e.message()));
    }
    return 0;
}

// Copies every row; a file target is made from the schema first (and
// removed again when the copy fails).
int copy(const QString &from, const QString &to) {
    const bool newFile = !vd::isServerUri(to) && !QFileInfo::exists(to);
    try {
        vd::Database source;
        source.open(from);
        vd::Database target;
        if (newFile) {
            // Made as `create` makes it: the tables, then every upgrade step
            // (the copy carries their columns, such as the invoice numbers).
            target.create(to);
            vd::seed::createSchema(target);
            for (const vd::UpgradeStep &step : vd::upgradeSteps())
                if (!step.applied(target))
                    step.apply(target);
        } else {
            target.open(to);
        }
        const QVector<vd::TableTally> tally = vd::copyDatabase(source, target);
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
        return fail(e.message());
    }
    return 0;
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
    if (args.size() < 2)
        return usage();
    const QString command = args[0];
    const QString path = args[1];
    if (command == QLatin1String("copy"))
        return args.size() == 3 ? copy(args[1], args[2]) : usage();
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
            vd::seed::createSchema(db);
            const QDate today = QDate::currentDate();
            if (demo)
                vd::seed::fillDemo(db, today);
            if (payments >= 0)
                vd::seed::fillGenerated(db, payments, today);
            if (clients > 0 || cases > 0)
                vd::seed::fillGeneratedPeople(db, clients, cases, today);
            // The history and the search index after the rows: the index is
            // filled from the tables in one pass instead of row by row.
            for (const vd::UpgradeStep &step : vd::upgradeSteps())
                if (!step.applied(db))
                    step.apply(db);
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
