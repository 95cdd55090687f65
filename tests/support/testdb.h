#pragma once

#include "data/database.h"

#include <QString>
#include <QTemporaryDir>

#include <memory>

namespace vdtest {

// A temporary folder with a database file made from the program's schema.
class TempDb {
public:
    enum Fill { Empty, Demo };
    explicit TempDb(Fill fill = Empty);
    const QString &path() const { return m_path; }
    QString dir() const { return m_dir.path(); }
    // A second, independent connection for arranging and checking data.
    vd::Database &raw();
    QVariant scalar(const QString &sql, const QVariantList &params = {});

private:
    QTemporaryDir m_dir;
    QString m_path;
    std::unique_ptr<vd::Database> m_raw;
};

} // namespace vdtest
