#include "testdb.h"

#include "data/seed.h"
#include "search/core/searchindex.h"

#include <QDate>
#include <sqlite3.h>

namespace vdtest {

TempDb::TempDb(Fill fill) {
    m_path = m_dir.filePath(QStringLiteral("test.db"));
    vd::Database db;
    db.create(m_path);
    db.exec(QStringLiteral("BEGIN"));
    vd::seed::createSchema(db);
    if (fill == Demo)
        vd::seed::fillDemo(db, QDate::currentDate());
    vd::search::createIndex(db);
    db.exec(QStringLiteral("COMMIT"));
}

vd::Database &TempDb::raw() {
    if (!m_raw) {
        m_raw = std::make_unique<vd::Database>();
        m_raw->open(m_path);
    }
    return *m_raw;
}

QVariant TempDb::scalar(const QString &sql, const QVariantList &params) {
    vd::Statement st(raw().handle(), sql);
    for (int i = 0; i < params.size(); ++i)
        st.bind(i + 1, params[i]);
    if (!st.step())
        return {};
    switch (sqlite3_column_type(st.get(), 0)) {
    case SQLITE_NULL:
        return {};
    case SQLITE_INTEGER:
        return qlonglong(sqlite3_column_int64(st.get(), 0));
    case SQLITE_FLOAT:
        return sqlite3_column_double(st.get(), 0);
    default:
        return QString::fromUtf8(reinterpret_cast<const char *>(sqlite3_column_text(st.get(), 0)));
    }
}

} // namespace vdtest
