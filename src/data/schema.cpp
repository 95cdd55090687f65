#include "schema.h"

#include "sqltext.h"

#include <QFile>
#include <QRegularExpression>
#include <QStringList>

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

QString serverColumnType(const QString &declared) {
    const QString t = declared.trimmed().toUpper();
    if (t.startsWith(QLatin1String("VARCHAR")))
        return QStringLiteral("varchar") + t.mid(7);
    if (t == QLatin1String("DATETIME"))
        return QStringLiteral("timestamp");
    // Every real column of the schema is an amount of money.
    if (t == QLatin1String("REAL"))
        return QStringLiteral("numeric(15,2)");
    return t.toLower();
}

QString schemaSql(Dialect dialect) {
    const QString text = schemaSql();
    if (dialect == Dialect::SQLite)
        return text;
    static const QRegularExpression table(QStringLiteral(R"(^CREATE TABLE (\w+) \($)"));
    static const QRegularExpression column(QStringLiteral(R"(^(\s+)("[^"]+"|\w+) (\w+(?:\(\d+\))?)(.*)$)"));
    static const QRegularExpression index(QStringLiteral(R"(^CREATE INDEX (\w+) ON (\w+) \(([^)]*)\);$)"));
    QStringList out;
    for (const QString &line : text.split(QLatin1Char('\n'))) {
        if (line.trimmed().startsWith(QLatin1String("--")))
            continue;
        if (const auto m = table.match(line); m.hasMatch()) {
            out << QStringLiteral("CREATE TABLE %1 (").arg(quoteIdentifier(m.captured(1)));
        } else if (const auto m = index.match(line); m.hasMatch()) {
            QStringList cols;
            for (const QString &c : m.captured(3).split(QLatin1Char(',')))
                cols << quoteIdentifier(c.trimmed());
            out << QStringLiteral("CREATE INDEX %1 ON %2 (%3);")
                       .arg(quoteIdentifier(m.captured(1)), quoteIdentifier(m.captured(2)),
                            cols.join(QStringLiteral(", ")));
        } else if (const auto m = column.match(line); m.hasMatch()) {
            QString name = m.captured(2);
            if (name.startsWith(QLatin1Char('"')))
                name = name.mid(1, name.size() - 2);
            out << m.captured(1) + quoteIdentifier(name) + QLatin1Char(' ') + serverColumnType(m.captured(3)) +
                       m.captured(4);
        } else {
            out << line;
        }
    }
    return out.join(QLatin1Char('\n'));
}

QStringList changeNoticeSql() {
    static const QRegularExpression table(QStringLiteral(R"(^CREATE TABLE (\w+) \($)"),
                                          QRegularExpression::MultilineOption);
    const QString function = quoteIdentifier(QStringLiteral("vendrake_notify_change"));
    QStringList out;
    out << QStringLiteral("CREATE FUNCTION %1() RETURNS trigger LANGUAGE plpgsql AS $body$\n"
                          "BEGIN\n"
                          "  PERFORM pg_notify('%2', TG_TABLE_NAME);\n"
                          "  RETURN NULL;\n"
                          "END\n"
                          "$body$")
               .arg(function, QLatin1String(kChangeChannel));
    for (auto it = table.globalMatch(schemaSql()); it.hasNext();) {
        const QString name = it.next().captured(1);
        out << QStringLiteral("CREATE TRIGGER %1 AFTER INSERT OR UPDATE OR DELETE OR TRUNCATE ON %2 "
                              "FOR EACH STATEMENT EXECUTE FUNCTION %3()")
                   .arg(quoteIdentifier(QStringLiteral("vendrake_changed")), quoteIdentifier(name), function);
    }
    return out;
}

} // namespace vd
