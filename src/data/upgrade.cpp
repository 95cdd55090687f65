#include "upgrade.h"

#include "billnumbers.h"
#include "changelog.h"
#include "database.h"
#include "documentbin.h"
#include "documentstore.h"
#include "fulltext.h"
#include "schema.h"
#include "searchschema.h"
#include "serverrights.h"
#include "sqltext.h"

namespace vd {

namespace {

// Runs a script of statements separated by ";" at line ends.
void execScript(Database &db, const QString &script) {
    for (const QString &statement : script.split(QStringLiteral(";\n"), Qt::SkipEmptyParts)) {
        if (!statement.trimmed().isEmpty())
            db.exec(statement);
    }
}

// The search index, made (anew) from the program's definition of it.
void makeSearchIndex(Database &db) {
    fulltext::createIndex(db, fulltext::indexDefinition());
}

} // namespace

bool hasPaymentBillLink(Database &db) {
    Statement st(db, db.dialect() == Dialect::PostgreSQL
                         ? QStringLiteral("SELECT 1 FROM information_schema.columns WHERE table_schema = "
                                          "current_schema() AND table_name = 'main' AND column_name = ?")
                         : QStringLiteral("SELECT 1 FROM pragma_table_info('main') WHERE name = ?"));
    st.bind(1, QString::fromLatin1(kPaymentBillColumn));
    return st.step();
}

void addPaymentBillLink(Database &db) {
    if (hasPaymentBillLink(db))
        return;
    const QString column = quoteIdentifier(QString::fromLatin1(kPaymentBillColumn));
    db.exec(
        QStringLiteral("ALTER TABLE %1 ADD COLUMN %2 %3")
            .arg(quoteIdentifier(QStringLiteral("main")), column,
                 db.dialect() == Dialect::PostgreSQL ? QStringLiteral("varchar(38)") : QStringLiteral("VARCHAR(38)")));
    // Only the few payments made from a bill are indexed.
    db.exec(QStringLiteral("CREATE INDEX %1 ON %2 (%3) WHERE %3 IS NOT NULL")
                .arg(quoteIdentifier(QStringLiteral("main_bill")), quoteIdentifier(QStringLiteral("main")), column));
}

bool hasBillLawyer(Database &db) {
    Statement st(db, db.dialect() == Dialect::PostgreSQL
                         ? QStringLiteral("SELECT 1 FROM information_schema.columns WHERE table_schema = "
                                          "current_schema() AND table_name = 'bills' AND column_name = ?")
                         : QStringLiteral("SELECT 1 FROM pragma_table_info('bills') WHERE name = ?"));
    st.bind(1, QString::fromLatin1(kBillLawyerColumn));
    return st.step();
}

void addBillLawyer(Database &db) {
    if (hasBillLawyer(db))
        return;
    db.exec(QStringLiteral("ALTER TABLE %1 ADD COLUMN %2 %3")
                .arg(quoteIdentifier(QStringLiteral("bills")), quoteIdentifier(QString::fromLatin1(kBillLawyerColumn)),
                     db.dialect() == Dialect::PostgreSQL ? QStringLiteral("varchar(255)")
                                                         : QStringLiteral("VARCHAR(255)")));
    if (hasPaymentBillLink(db))
        db.exec(QStringLiteral("UPDATE \"bills\" SET \"Lawyer\" = (SELECT m.\"Lawyer\" FROM \"main\" m WHERE "
                               "m.\"BillGUID\" = \"bills\".\"GUID\" AND m.\"Lawyer\" IS NOT NULL ORDER BY "
                               "m.\"GUID\" LIMIT 1)"));
}

bool hasCaseLawyer(Database &db) {
    Statement st(db, db.dialect() == Dialect::PostgreSQL
                         ? QStringLiteral("SELECT 1 FROM information_schema.columns WHERE table_schema = "
                                          "current_schema() AND table_name = 'job_ex' AND column_name = ?")
                         : QStringLiteral("SELECT 1 FROM pragma_table_info('job_ex') WHERE name = ?"));
    st.bind(1, QString::fromLatin1(kCaseLawyerColumn));
    return st.step();
}

void addCaseLawyer(Database &db) {
    if (hasCaseLawyer(db))
        return;
    db.exec(QStringLiteral("ALTER TABLE %1 ADD COLUMN %2 %3")
                .arg(quoteIdentifier(QStringLiteral("job_ex")), quoteIdentifier(QString::fromLatin1(kCaseLawyerColumn)),
                     db.dialect() == Dialect::PostgreSQL ? QStringLiteral("varchar(255)")
                                                         : QStringLiteral("VARCHAR(255)")));
}

const std::vector<UpgradeStep> &upgradeSteps() {
    static const std::vector<UpgradeStep> steps{
        {QStringLiteral("history of changes (table changes)"), [](Database &db) { return changelog::available(db); },
         [](Database &db) { execScript(db, changelog::createTableSql(db.dialect())); }},
        {QStringLiteral("search index (table search_index)"), [](Database &db) { return fulltext::hasIndex(db); },
         makeSearchIndex},
        // A file's index made without the prefix indexes of one- and
        // two-letter word beginnings is made anew with them.
        {QStringLiteral("search index for short words (prefix indexes)"),
         [](Database &db) { return fulltext::hasPrefixIndexes(db); }, makeSearchIndex},
        // A server's change notices name the changed rows, so another
        // workstation reads only those again instead of the whole table.
        {QStringLiteral("change notices with the changed rows (server triggers)"),
         [](Database &db) { return hasRowChangeNotices(db); },
         [](Database &db) {
             for (const QString &statement : changeNoticeSql())
                 db.exec(statement);
         }},
        // Procedural deadlines: the production calendar's imported years,
        // the practice's own rules, and which tasks are deadlines.
        {QStringLiteral("imported calendar years (table calendar_year)"),
         [](Database &db) { return db.hasTable(QStringLiteral("calendar_year")); }, createCalendarYearTable},
        {QStringLiteral("the practice's deadline rules (table deadline_rule)"),
         [](Database &db) { return db.hasTable(QStringLiteral("deadline_rule")); }, createDeadlineRuleTable},
        {QStringLiteral("deadline tasks (table deadline_task)"),
         [](Database &db) { return db.hasTable(QStringLiteral("deadline_task")); }, createDeadlineTaskTable},
        // Invoice numbers stored with each bill and never given twice.
        {QStringLiteral("invoice numbers (bills.BillNumber, table bill_numbers)"),
         [](Database &db) { return billnumbers::available(db); }, [](Database &db) { billnumbers::create(db); }},
        {QStringLiteral("payment's bill (column main.BillGUID)"), [](Database &db) { return hasPaymentBillLink(db); },
         [](Database &db) { addPaymentBillLink(db); }},
        // An index whose text folding is older (a server's that kept only
        // some scripts' letters; case numbers not folded) is made anew.
        {QStringLiteral("search index folding (letters of every script, case numbers)"),
         [](Database &db) { return fulltext::hasCurrentFolding(db, fulltext::indexDefinition()); }, makeSearchIndex},
        // The files of a case and the templates documents are made from.
        {QStringLiteral("documents and templates (tables document, document_part, document_template)"),
         [](Database &db) { return documents::available(db); }, [](Database &db) { documents::createTables(db); }},
        // Search finds documents: the index gains the kinds whose tables
        // came with the steps above.
        {QStringLiteral("search index of documents (names and text)"),
         [](Database &db) { return fulltext::indexesEveryKind(db, fulltext::indexDefinition()); }, makeSearchIndex},
        // Deleted documents wait in a recycle bin, and a document keeps its
        // earlier versions.
        {QStringLiteral("documents' recycle bin and versions (tables document_deleted, document_version)"),
         [](Database &db) { return documents::hasBinAndVersions(db); },
         [](Database &db) { documents::createBinAndVersionTables(db); }},
        // A bill belongs to a lawyer as a payment does (a Юрист's rows on a
        // server); both engines have the column, so copies keep it.
        {QStringLiteral("bill's lawyer (column bills.Lawyer)"), [](Database &db) { return hasBillLawyer(db); },
         [](Database &db) { addBillLawyer(db); }},
        // A case is led by a lawyer: each person is reminded of the cases of
        // their own lawyer.
        {QStringLiteral("case's lawyer (column job_ex.Lawyer)"), [](Database &db) { return hasCaseLawyer(db); },
         [](Database &db) { addCaseLawyer(db); }},
        // A server's people and their rights: the owning role, the four
        // groups, grants and row security, the history written by the
        // server. Kept last: it hands whatever the steps above made to the
        // owner, and is applied again whenever they made something anew.
        {QStringLiteral("people and rights (server roles, row security, history kept by the server)"),
         [](Database &db) { return rights::secured(db); }, [](Database &db) { rights::secure(db); }, true},
    };
    return steps;
}

QStringList upgradeDatabase(Database &db) {
    QStringList done;
    Transaction tx(db, Transaction::Kind::Write);
    for (const UpgradeStep &step : upgradeSteps()) {
        if (step.applied(db))
            continue;
        step.apply(db);
        done << step.name;
    }
    tx.commit();
    return done;
}

} // namespace vd
