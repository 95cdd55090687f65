#include "transfer.h"

#include "billnumbers.h"
#include "documentstore.h"
#include "seed.h"
#include "sqltext.h"
#include "upgrade.h"

#include <vector>

namespace vd {

namespace {

// Rows per INSERT: job_ex has 55 columns, well below either engine's limit
// of bound values per statement at this size.
constexpr int kRowsPerInsert = 200;

QString selectAll(const QString &table) {
    return QStringLiteral("select * from %1").arg(quoteIdentifier(table));
}

// The money columns of a table: its real (file) or numeric (server) columns.
QStringList moneyColumns(Database &db, const QString &table) {
    Statement st(db, selectAll(table) + QStringLiteral(" where 1 = 0"));
    QStringList out;
    for (int c = 0; c < st.columnCount(); ++c) {
        const ColumnInfo info = st.column(c);
        if (info.declared.kind == FieldKind::Float)
            out << info.name;
    }
    return out;
}

// A document's parts one statement each: a server's cursor would otherwise
// fetch thousands of megabyte parts at once.
void copyDocumentParts(Database &from, Database &to) {
    const QString parts = quoteIdentifier(QString::fromLatin1(documents::kPartTable));
    std::vector<std::pair<QString, qint64>> keys;
    {
        Statement st(from, QStringLiteral("select \"Document\", \"Seq\" from %1 order by 1, 2").arg(parts));
        while (st.step())
            keys.emplace_back(st.text(0), st.int64(1));
    }
    Statement read(from, QStringLiteral("select \"Data\" from %1 where \"Document\" = ? and \"Seq\" = ?").arg(parts));
    Statement write(to, QStringLiteral("insert into %1 (\"Document\", \"Seq\", \"Data\") values (?, ?, ?)").arg(parts));
    for (const auto &[document, seq] : keys) {
        read.reset();
        read.bind(1, document);
        read.bind(2, seq);
        if (!read.step())
            throw Error(QStringLiteral("Часть %1 документа %2 исчезла во время копирования").arg(seq).arg(document));
        const QByteArray data = documents::blobValue(read, 0);
        while (read.step()) {
        }
        write.reset();
        write.bind(1, document);
        write.bind(2, seq);
        write.bind(3, documents::blobParameter(to, data));
        write.step();
    }
}

void copyTable(Database &from, Database &to, const QString &table) {
    if (table == QLatin1String(documents::kPartTable)) {
        copyDocumentParts(from, to);
        return;
    }
    // A template's content is binary: read and bound as the engines take
    // bytes, a few rows per statement.
    const bool binary = table == QLatin1String(documents::kTemplateTable);
    Statement src(from, selectAll(table));
    const int n = src.columnCount();
    QStringList cols;
    std::vector<FieldKind> kinds;
    for (int c = 0; c < n; ++c) {
        const ColumnInfo info = src.column(c);
        cols << quoteIdentifier(info.name);
        kinds.push_back(info.declared.kind);
    }
    const QString head =
        QStringLiteral("INSERT INTO %1 (%2) VALUES ").arg(quoteIdentifier(table), cols.join(QStringLiteral(", ")));
    const QString row =
        QLatin1Char('(') + QStringList(n, QStringLiteral("?")).join(QStringLiteral(", ")) + QLatin1Char(')');
    std::vector<QVariantList> batch;
    auto flush = [&] {
        if (batch.empty())
            return;
        Statement ins(to, head + QStringList(qsizetype(batch.size()), row).join(QStringLiteral(", ")));
        int index = 1;
        for (const QVariantList &values : batch)
            for (const QVariant &v : values)
                ins.bind(index++, v);
        ins.step();
        batch.clear();
    };
    while (src.step()) {
        QVariantList values;
        values.reserve(n);
        for (int c = 0; c < n; ++c) {
            // Dates and times travel in their stored text forms, everything
            // else as the engine holds it (text, whole numbers, reals).
            const bool asText = kinds[size_t(c)] == FieldKind::Date || kinds[size_t(c)] == FieldKind::Time ||
                                kinds[size_t(c)] == FieldKind::DateTime;
            QVariant v = asText ? QVariant(src.text(c)) : src.value(c);
            if (asText && !src.value(c).isValid())
                v = QVariant();
            if (binary && src.column(c).name == QLatin1String("Content") && v.isValid())
                v = documents::blobParameter(to, documents::blobValue(src, c));
            values << v;
        }
        batch.push_back(std::move(values));
        if (int(batch.size()) == (binary ? 1 : kRowsPerInsert))
            flush();
    }
    flush();
}

} // namespace

QStringList schemaTables() {
    return {QStringLiteral("lawyers"), QStringLiteral("clients"),         QStringLiteral("job_ex"),
            QStringLiteral("task"),    QStringLiteral("cliens_ref_jobs"), QStringLiteral("main"),
            QStringLiteral("bills"),   QStringLiteral("Correspondence")};
}

QStringList addedTables() {
    return {QStringLiteral("calendar_year"),    QStringLiteral("deadline_rule"),   QStringLiteral("deadline_task"),
            QStringLiteral("document"),         QStringLiteral("document_part"),   QStringLiteral("document_template"),
            QStringLiteral("document_deleted"), QStringLiteral("document_version")};
}

bool hasTable(Database &db, const QString &table) {
    return db.hasTable(table);
}

QStringList copiedTables(Database &db) {
    QStringList out = schemaTables();
    for (const QString &table : addedTables())
        if (hasTable(db, table))
            out << table;
    return out;
}

QVector<TableTally> tallyTables(Database &db) {
    QVector<TableTally> out;
    for (const QString &table : copiedTables(db)) {
        TableTally t;
        t.table = table;
        t.rows = db.scalar(QStringLiteral("select count(*) from %1").arg(quoteIdentifier(table))).toLongLong();
        for (const QString &col : moneyColumns(db, table)) {
            // Each amount rounded to the kopeck and summed as a whole number:
            // exact on both engines.
            const QVariant sum = db.scalar(QStringLiteral("select sum(cast(round(%1 * 100) as bigint)) from %2")
                                               .arg(quoteIdentifier(col), quoteIdentifier(table)));
            t.kopecks.append({col, sum.toLongLong()});
        }
        out << t;
    }
    return out;
}

QVector<TableTally> copyDatabase(Database &from, Database &to, bool makeTables) {
    if (!makeTables) {
        for (const QString &table : copiedTables(to)) {
            const qint64 rows =
                to.scalar(QStringLiteral("select count(*) from %1").arg(quoteIdentifier(table))).toLongLong();
            if (rows > 0)
                throw Error(QStringLiteral("Таблица %1 базы назначения уже содержит записи (%2); копирование возможно "
                                           "только в пустую базу.")
                                .arg(table)
                                .arg(rows));
        }
    }
    QVector<TableTally> source = tallyTables(from);
    Transaction tx(to, Transaction::Kind::Write);
    // A target without the tables gets them as `create` makes them: the
    // schema, then every upgrade step, before the rows, since the rows carry
    // the columns those steps add (invoice numbers, a payment's bill).
    if (makeTables) {
        seed::createSchema(to);
        for (const UpgradeStep &step : upgradeSteps())
            if (!step.afterRows && !step.applied(to))
                step.apply(to);
    }
    // Payments that name their bill keep the link: a target made before the
    // link existed gets its column.
    if (hasPaymentBillLink(from) && !hasPaymentBillLink(to))
        addPaymentBillLink(to);
    if (hasBillLawyer(from) && !hasBillLawyer(to))
        addBillLawyer(to);
    // Tables that upgrade steps added (the deadline tables) go along; a
    // target of an older version without one of them is refused.
    QStringList tables;
    for (const QString &table : copiedTables(from))
        if (hasTable(to, table))
            tables << table;
    for (const QString &table : tables)
        copyTable(from, to, table);
    // The invoice numbers handed out so far go along, so a number of a bill
    // deleted before the copy is not given again after it.
    if (billnumbers::available(from) && billnumbers::available(to))
        billnumbers::raiseTo(to, billnumbers::last(from));
    // The server's rights and its history come after the rows (and the
    // counter), which are the database's start, not changes to record.
    if (makeTables)
        for (const UpgradeStep &step : upgradeSteps())
            if (step.afterRows && !step.applied(to))
                step.apply(to);
    // An added table the target lacks (a target of an older version) is
    // left out: the eight tables are always compared.
    source.removeIf([&](const TableTally &t) { return !schemaTables().contains(t.table) && !hasTable(to, t.table); });
    const QVector<TableTally> all = tallyTables(to);
    QVector<TableTally> target;
    for (const TableTally &want : source) {
        TableTally got;
        for (const TableTally &t : all)
            if (t.table == want.table)
                got = t;
        if (!(want == got))
            throw Error(QStringLiteral("Копия таблицы %1 не совпадает с источником (строк %2 и %3); ничего не "
                                       "записано.")
                            .arg(want.table)
                            .arg(want.rows)
                            .arg(got.rows));
        target << got;
    }
    tx.commit();
    return target;
}

} // namespace vd
