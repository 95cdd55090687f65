/*
 * Builds the database file in one transaction, over a connection that ends with the constructor;
 * raw() later opens another on first use, and scalar() shares it.
 */
#include "testdb.h"

#include "data/seed.h"
#include "data/upgrade.h"

#include <QDate>

namespace vdtest {

TempDb::TempDb(Fill fill) {
    m_path = m_dir.filePath(QStringLiteral("test.db"));
    vd::Database db;
    db.create(m_path);
    db.exec(QStringLiteral("BEGIN"));
    vd::seed::createSchema(db);
    if (fill == Demo)
        vd::seed::fillDemo(db, QDate::currentDate());
    // As the tool's `create` makes it: the tables, then every upgrade step.
    for (const vd::UpgradeStep &step : vd::upgradeSteps())
        if (!step.applied(db))
            step.apply(db);
    db.exec(QStringLiteral("COMMIT"));
}

// The connection is kept for later calls. m_raw is declared after m_dir, so it is destroyed before
// the folder is removed.
vd::Database &TempDb::raw() {
    if (!m_raw) {
        m_raw = std::make_unique<vd::Database>();
        m_raw->open(m_path);
    }
    return *m_raw;
}

QVariant TempDb::scalar(const QString &sql, const QVariantList &params) {
    return raw().scalar(sql, params);
}

} // namespace vdtest
