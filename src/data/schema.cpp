#include "schema.h"

#include <QFile>

static void initSchemaResource() {
    Q_INIT_RESOURCE(schema);
}

namespace vd {

QString schemaSql() {
    initSchemaResource();
    QFile f(QStringLiteral(":/schema/vendrake.sql"));
    if (!f.open(QIODevice::ReadOnly))
        return {};
    return QString::fromUtf8(f.readAll());
}

} // namespace vd
