#pragma once

// A generated ledger on a test server for the server benchmarks, made as
// `vendrake-db create` makes a database (the tables, the rows, then every
// upgrade step: history, search index, row notices, people and rights).
#include "data/database.h"
#include "data/seed.h"
#include "support/pgserver.h"

#include <QDate>
#include <QString>

inline QString serverLedger(vdtest::PgServer &server, const QString &name, qint64 payments) {
    const QString uri = server.createDatabase(name);
    vd::Database db;
    db.open(uri);
    db.exec(QStringLiteral("BEGIN"));
    vd::seed::Contents contents;
    contents.today = QDate(2026, 12, 1);
    contents.payments = payments;
    vd::seed::buildDatabase(db, contents);
    db.exec(QStringLiteral("COMMIT"));
    db.exec(QStringLiteral("VACUUM ANALYZE"));
    return uri;
}
