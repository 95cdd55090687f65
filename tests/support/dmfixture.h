#pragma once

#include "data/datamodule.h"
#include "data/storage.h"
#include "support/testdb.h"

#include <QString>
#include <QVariant>

namespace vdtest {

// A data module over a fresh database, with a second connection for
// arranging rows before connect() and checking what was stored after.
struct DataModuleFixture {
    TempDb db;
    vd::TDM dm;

    explicit DataModuleFixture(TempDb::Fill fill = TempDb::Empty) : db(fill) { dm.setDatabasePath(db.path()); }
    // Opens the datasets over what was arranged (or reopens them).
    void connect() { dm.DataModuleCreate(); }

    // NULL for a null text, else the text.
    static QVariant orNull(const QString &s) { return s.isNull() ? QVariant() : QVariant(s); }

    qlonglong count(const QString &table, const QString &where = QStringLiteral("1"), const QVariantList &params = {}) {
        return db.scalar(QStringLiteral("select count(*) from %1 where %2").arg(table, where), params).toLongLong();
    }
    QVariant stored(const QString &table, const QString &guid, const QString &field) {
        return db.scalar(QStringLiteral("select %1 from %2 where GUID = ?").arg(field, table), {guid});
    }

    // The second connection takes the write lock until released.
    void lock() { db.raw().exec(QStringLiteral("BEGIN IMMEDIATE")); }
    void unlock() { db.raw().exec(QStringLiteral("ROLLBACK")); }
};

} // namespace vdtest
