// vendrake-db: creates Vendrake database files.
//
//   vendrake-db create PATH [--demo]
//   vendrake-db generate PATH --payments N [--clients N] [--cases N]
//   vendrake-db upgrade PATH
#include "data/seed.h"
#include "search/core/searchindex.h"

#include "data/error.h"

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>

#include <cstdio>

namespace {

int usage() {
    std::fprintf(
        stderr,
        "usage: vendrake-db create PATH [--demo] | vendrake-db generate PATH --payments N [--clients N] [--cases N] | "
        "vendrake-db upgrade PATH\n");
    return 2;
}

int fail(const QString &message) {
    std::fprintf(stderr, "vendrake-db: %s\n", message.toUtf8().constData());
    return 1;
}

// The search index of an existing file, made (or made anew) and filled from
// the tables, with the triggers that keep it.
int upgradeSearchIndex(const QString &path) {
    try {
        vd::Database db;
        db.open(path);
        vd::search::createIndex(db);
    } catch (const vd::Error &e) {
        return fail(QStringLiteral("%1: %2").arg(path, e.message().simplified()));
    }
    return 0;
}

} // namespace

int main(int argc, char **argv) {
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments().mid(1);
    if (args.size() < 2)
        return usage();
    const QString command = args[0];
    const QString path = args[1];
    if (command == QLatin1String("upgrade"))
        return args.size() == 2 ? upgradeSearchIndex(path) : usage();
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
            vd::search::createIndex(db);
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
