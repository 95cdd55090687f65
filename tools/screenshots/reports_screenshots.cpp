// Pictures of the three report windows on demo data (with a few bills
// added), each at the size it takes by itself, for the documentation:
// reports_screenshots <output folder>. Run on a display (Xvfb).
#include "data/database.h"
#include "data/storage.h"
#include "data/upgrade.h"
#include "reports/core/reportdata.h"
#include "reports/reportwindow.h"
#include "support/testdb.h"
#include "widgets/dialogs.h"

#include <QApplication>
#include <QDir>
#include <sqlite3.h>

using namespace vd;

namespace {

// Adds bills and a payment to a temporary demo database and pictures three reports over it. The
// rows go in through the raw connection; a second connection, opened afterwards, serves the
// windows. Each window is refreshed before it is shown, so it appears with its figures. Bill dates
// are counted back from today, which keeps their ages the same on each run while the printed dates
// move. g_out is set in main before the first save.
QString g_out;

void save(QWidget *w, const QString &name) {
    w->activateWindow();
    for (int i = 0; i < 5; ++i)
        QApplication::processEvents();
    const QString path = QDir(g_out).filePath(QStringLiteral("report-%1.png").arg(name));
    if (!w->grab().save(path))
        qFatal("cannot write %s", qPrintable(path));
}

} // namespace

int main(int argc, char **argv) {
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Vendrake"));
    QApplication::setFont(QFont(QStringLiteral("Tahoma"), 8));
    g_out = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QDir::currentPath();
    QDir().mkpath(g_out);
    ui::dlg::testing::setAutoAnswer(true);

    vdtest::TempDb db(vdtest::TempDb::Demo);
    // Done before the inserts below, so that the bills go into the upgraded schema.
    upgradeDatabase(db.raw());
    // Bills of the demo clients, of several ages, one paid in part.
    const QDate today = QDate::currentDate();
    // client is an index into the sorted names read below, not a key. The ages run from 5 to 130
    // days and the statuses vary, so the debts cover recent and old bills, and one bill is already
    // paid.
    const struct {
        int client;
        int daysAgo;
        double sum;
        const char *status;
    } bills[] = {{0, 12, 45000, "Не оплачено"},    {0, 75, 20000, "Частично оплачено"},
                 {1, 40, 15000, "Ожидает оплаты"}, {2, 130, 60000, "Не оплачено"},
                 {3, 5, 8000, "Не оплачено"},      {4, 95, 12000, "Частично оплачено"},
                 {5, 50, 30000, "Не оплачено"},    {1, 20, 10000, "Оплачено"}};
    // Indexes are wrapped by the number of names, so a short list still serves each bill: with
    // four clients, client 5 becomes 5 % 4 = 1. With no clients the divisor is 1, not 0, and
    // value() gives an empty name.
    QStringList clients;
    {
        // Sorting fixes which name each index means. The block ends the statement before the
        // inserts start.
        Statement st(db.raw(), QStringLiteral("select NameClient from clients where IsClient order by 1"));
        while (st.step())
            clients << st.text(0);
    }
    for (const auto &b : bills)
        db.raw().exec(QStringLiteral("insert into bills (GUID, Client, BillSubject, BillDate, BillSumma, "
                                     "BillStatusPayment, BillCurrency) values (?, ?, ?, ?, ?, ?, 'RUB')"),
                      {newRecordGuid(), clients.value(b.client % std::max<qsizetype>(1, clients.size())),
                       QStringLiteral("Юридические услуги"), formatStoredDate(today.addDays(-b.daysAgo)), b.sum,
                       QString::fromUtf8(b.status)});

    // A bill in dollars, and a client who paid before her bill came and
    // more than it asks: the debts show a row in dollars and a credit.
    db.raw().exec(QStringLiteral("insert into bills (GUID, Client, BillSubject, BillDate, BillSumma, "
                                 "BillStatusPayment, BillCurrency) values (?, ?, ?, ?, 1500, 'Не оплачено', 'USD')"),
                  {newRecordGuid(), clients.value(2 % std::max<qsizetype>(1, clients.size())),
                   QStringLiteral("Перевод договора"), formatStoredDate(today.addDays(-35))});
    // Client 3 pays 20000 ten days ago, while the bill added above for that client is 8000 and
    // five days old. Of these two rows 12000 is left over. If the list is so short that index 3
    // wraps, the payment goes to another client's account.
    db.raw().exec(QStringLiteral("insert into main (GUID, ClientPayment, SubjectPayment, DatePayment, SummaPayment, "
                                 "StatusPayment, Lawyer) values (?, ?, ?, ?, 20000, 'Оплачено', 'Иванова М. С.')"),
                  {newRecordGuid(), clients.value(3 % std::max<qsizetype>(1, clients.size())),
                   QStringLiteral("Юридические услуги"), formatStoredDate(today.addDays(-10))});

    // Declared before the report windows, which hold a pointer to it, so it is destroyed after
    // them.
    Database con;
    con.open(db.path());
    const QStringList statuses{QStringLiteral("Оплачено"), QStringLiteral("Не оплачено"),
                               QStringLiteral("Частично оплачено"), QStringLiteral("Ожидает оплаты"),
                               QStringLiteral("Возвращено")};

    // The usual statuses are passed along with the connection. Both revenue reports take the
    // payment list, while the debts below take the one for bills, as the two kinds of record keep
    // their statuses separately.
    reports::ReportWindow lawyers(reports::ReportKind::LawyerRevenue, &con, reports::paymentStatuses(con, statuses));
    lawyers.refresh();
    lawyers.show();
    save(&lawyers, QStringLiteral("lawyers"));

    reports::ReportWindow clientsReport(reports::ReportKind::ClientRevenue, &con,
                                        reports::paymentStatuses(con, statuses));
    clientsReport.refresh();
    clientsReport.show();
    save(&clientsReport, QStringLiteral("clients"));

    reports::ReportWindow debts(reports::ReportKind::Debts, &con, reports::billPaymentStatuses(con, statuses));
    // The new bills, the dollar bill and the overpayment have to be in the database by now, since
    // this is where the debts are worked out.
    debts.refresh();
    debts.show();
    save(&debts, QStringLiteral("debts"));
    return 0;
}
