#pragma once

// A generated ledger for the benchmarks, made once and kept in the temporary
// folder between runs (the file name carries the row count).
#include "data/seed.h"
#include "data/sqlite.h"

#include <QDate>
#include <QDir>
#include <QFile>

inline QString benchDatabase(qint64 payments) {
    const QString path = QDir::temp().filePath(QStringLiteral("vendrake-bench-%1.db").arg(payments));
    if (QFile::exists(path))
        return path;
    const QString part = path + QStringLiteral(".part");
    QFile::remove(part);
    {
        vd::Database db;
        db.open(part);
        db.exec(QStringLiteral("PRAGMA journal_mode = OFF"));
        db.exec(QStringLiteral("BEGIN"));
        vd::seed::createSchema(db);
        vd::seed::fillGenerated(db, payments, QDate(2026, 12, 1));
        db.exec(QStringLiteral("COMMIT"));
    }
    QFile::rename(part, path);
    return path;
}
