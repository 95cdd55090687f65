/*
 * Turns the current bill into a printable invoice: invoiceOfCurrentBill() copies the row into an
 * Invoice, and invoiceHtml() lays it out with the supplier's requisites as HTML tables. The title,
 * work line and money functions return plain text, and escaping is done where text enters the
 * markup. formatMoney(), isRoubles() and currencyCode() also serve the delete question, the
 * payment and the grid's footer, so a change to them shows there too.
 */
#include "invoice.h"

#include "numberwords.h"

#include "data/billnumbers.h"
#include "data/database.h"
#include "data/dataset.h"
#include "data/error.h"

#include <QLocale>

namespace vd::bills {

namespace {

// Indexed by month minus one: December, month 12, is entry 11. The genitive is the form Russian
// uses after a day number.
const char *const kMonthsGenitive[] = {"января", "февраля", "марта",    "апреля",  "мая",    "июня",
                                       "июля",   "августа", "сентября", "октября", "ноября", "декабря"};

// Typed text must pass through here before it joins the markup, or an angle bracket or ampersand
// in a client's name would be read as HTML.
QString esc(const QString &s) {
    return s.toHtmlEscaped();
}

// A value of the requisites, or a blank line to fill in by hand.
QString orBlank(const QString &s) {
    // The result is already HTML in both cases. Escaping it again would print the space entity as
    // visible characters.
    return s.trimmed().isEmpty() ? QStringLiteral("&nbsp;") : esc(s);
}

QString currencyLabel(const Invoice &inv) {
    return isRoubles(inv.currency) ? QStringLiteral("руб.") : esc(inv.currency.trimmed());
}

} // namespace

Invoice invoiceOfCurrentBill(const Dataset &qBill) {
    if (!qBill.isActive() || qBill.isEmpty() || qBill.currentRow() < 0)
        throw Error(QStringLiteral("Нет счёта для печати"));
    Invoice inv;
    // Three cases: a stored number is used; a table without the number column falls back to the
    // row id, if the database identifies rows that way; the rest is an error. A column that exists
    // but is null goes to the error, not to the row id.
    const int number = qBill.fieldIndex(QLatin1String(billnumbers::kColumn));
    if (number >= 0 && !qBill.value(number).isNull()) {
        inv.number = QString::number(qBill.value(number).toLongLong());
    } else if (number < 0 && qBill.database() && qBill.database()->rowIdentity() == RowIdentity::RowId) {
        // A file from before the stored numbers: its invoices carried the
        // row number, which its upgrade keeps.
        inv.number = QString::number(qBill.rowIdAt(qBill.currentRow()));
    } else {
        throw Error(QStringLiteral("У счёта нет номера: обновите базу данных (vendrake-db upgrade)"));
    }
    // Missing values do not stop the invoice: a null date stays invalid and prints as a blank line
    // in the title, and a null sum becomes 0.
    inv.date = qBill.value(QStringLiteral("BillDate")).toDate();
    inv.buyer = qBill.value(QStringLiteral("Client")).toString();
    inv.subject = qBill.value(QStringLiteral("BillSubject")).toString();
    inv.period = qBill.value(QStringLiteral("BillPeriod")).toString();
    inv.amount = qBill.value(QStringLiteral("BillSumma")).toDouble();
    inv.currency = qBill.value(QStringLiteral("BillCurrency")).toString();
    return inv;
}

QString invoiceTitle(const Invoice &inv) {
    QString date = QStringLiteral("__________");
    if (inv.date.isValid())
        date = QStringLiteral("%1 %2 %3 г.")
                   .arg(inv.date.day())
                   .arg(QString::fromUtf8(kMonthsGenitive[inv.date.month() - 1]))
                   .arg(inv.date.year());
    return QStringLiteral("Счёт на оплату № %1 от %2").arg(inv.number, date);
}

QString invoiceLine(const Invoice &inv) {
    const QString subject = inv.subject.trimmed();
    const QString period = inv.period.trimmed();
    // The joining "за" appears only between two non-empty parts. With both empty the result is
    // empty, and invoiceHtml() prints a blank cell.
    if (period.isEmpty())
        return subject;
    if (subject.isEmpty())
        return period;
    return subject + QStringLiteral(" за ") + period;
}

QString formatMoney(double amount) {
    QLocale ru(QLocale::Russian, QLocale::Russia);
    ru.setNumberOptions(QLocale::DefaultNumberOptions);
    // The amount goes through whole kopecks first, so what is printed is a whole number of them:
    // 42500 becomes 4250000, is divided back to 42500.0 and prints as "42 500,00".
    QString s = ru.toString(double(toKopecks(amount)) / 100.0, 'f', 2);
    // Printed invoices use a plain space between the groups.
    s.replace(QChar(0x00A0), QLatin1Char(' '));
    // Which of the two non-breaking spaces separates the groups depends on Qt's locale data, so
    // both are replaced. invoiceHtml() relies on this when it looks for plain spaces.
    s.replace(QChar(0x202F), QLatin1Char(' '));
    return s;
}

// Case and outer spaces do not matter, and an empty currency counts as roubles. Any spelling not
// listed counts as foreign, and payBill() then demands the roubles received.
bool isRoubles(const QString &currency) {
    const QString c = currency.trimmed().toUpper();
    return c.isEmpty() || c == QLatin1String("RUB") || c == QLatin1String("RUR") || c == QStringLiteral("РУБ") ||
           c == QStringLiteral("РУБ.");
}

// "rur" and an empty string give "RUB", and " usd " gives "USD". Codes that are not roubles are
// only trimmed and upper-cased, not checked.
QString currencyCode(const QString &currency) {
    return isRoubles(currency) ? QStringLiteral("RUB") : currency.trimmed().toUpper();
}

QString invoiceHtml(const Invoice &inv, const Requisites &r) {
    // Amounts never break across lines.
    const QString money = formatMoney(inv.amount).replace(QLatin1Char(' '), QStringLiteral("&nbsp;"));
    const QString vat =
        r.vatRate > 0 ? QStringLiteral("В том числе НДС %1%:").arg(r.vatRate) : QStringLiteral("Без НДС");
    // The tax is the part already contained in the amount, so it is shown but not added: "Итого"
    // and "Всего к оплате" print the same figure. A rate of zero or less prints "Без НДС" and a
    // dash.
    const QString vatSum =
        r.vatRate > 0
            ? formatMoney(vatIncluded(inv.amount, r.vatRate)).replace(QLatin1Char(' '), QStringLiteral("&nbsp;"))
            : QStringLiteral("—");
    const QString words = amountInWords(inv.amount, inv.currency);

    // Each piece has its placeholders filled before it is appended. Calling arg() on the whole
    // page instead would also replace a "%1" that came in with a client's text.
    QString h;
    h += QStringLiteral("<html><body style=\"font-family:'DejaVu Sans',Arial; font-size:9pt;\">");
    // The bank block: where the money goes.
    h += QStringLiteral("<table width=\"100%\" border=\"1\" cellspacing=\"0\" cellpadding=\"3\" "
                        "style=\"border-collapse:collapse;\">");
    // The bank cell covers two columns and two rows, so the next row supplies only its last two
    // cells.
    h += QStringLiteral("<tr><td colspan=\"2\" rowspan=\"2\" width=\"56%\">%1<br/><small>Банк получателя</small></td>"
                        "<td width=\"8%\">БИК</td><td width=\"36%\">%2</td></tr>")
             .arg(orBlank(r.bank), orBlank(r.bik));
    h += QStringLiteral("<tr><td>Сч. №</td><td>%1</td></tr>").arg(orBlank(r.corrAccount));
    // The account cells span two rows, which leaves the recipient row below with a single cell
    // across the first two columns.
    h += QStringLiteral("<tr><td>ИНН %1</td><td>КПП %2</td><td rowspan=\"2\">Сч. №</td><td rowspan=\"2\">%3</td></tr>")
             .arg(orBlank(r.inn), orBlank(r.kpp), orBlank(r.account));
    h += QStringLiteral("<tr><td colspan=\"2\">%1<br/><small>Получатель</small></td></tr>").arg(orBlank(r.name));
    h += QStringLiteral("</table>");

    h += QStringLiteral("<h2>%1</h2><hr/>").arg(esc(invoiceTitle(inv)));

    h += QStringLiteral("<table cellspacing=\"0\" cellpadding=\"3\">");
    // Here a missing ИНН, КПП or address is left out, unlike in the bank block, where the cell
    // stays as a blank. The name keeps its place even when empty.
    QStringList supplier;
    supplier << orBlank(r.name);
    if (!r.inn.trimmed().isEmpty())
        supplier << QStringLiteral("ИНН %1").arg(esc(r.inn));
    if (!r.kpp.trimmed().isEmpty())
        supplier << QStringLiteral("КПП %1").arg(esc(r.kpp));
    if (!r.address.trimmed().isEmpty())
        supplier << esc(r.address);
    h += QStringLiteral("<tr><td>Поставщик<br/>(Исполнитель):</td><td><b>%1</b></td></tr>")
             .arg(supplier.join(QStringLiteral(", ")));
    h += QStringLiteral("<tr><td>Покупатель<br/>(Заказчик):</td><td><b>%1</b></td></tr>").arg(orBlank(inv.buyer));
    h += QStringLiteral("</table><br/>");

    // The one work line.
    h += QStringLiteral("<table width=\"100%\" border=\"1\" cellspacing=\"0\" cellpadding=\"3\" "
                        "style=\"border-collapse:collapse;\">");
    // The price and sum columns take the widest amount a money column holds
    // ("9 999 999 999 999,99") on one line; the work line gives way.
    h += QStringLiteral("<tr><th width=\"4%\">№</th><th width=\"35%\">Товары (работы, услуги)</th>"
                        "<th width=\"8%\">Кол-во</th><th width=\"7%\">Ед.</th><th width=\"23%\">Цена</th>"
                        "<th width=\"23%\">Сумма</th></tr>");
    // The quantity is fixed at 1, so the price and the sum are the same text and %2 is used twice.
    h += QStringLiteral("<tr><td align=\"center\">1</td><td>%1</td><td align=\"right\">1</td>"
                        "<td>усл.</td><td align=\"right\" style=\"white-space:nowrap;\">%2</td>"
                        "<td align=\"right\" style=\"white-space:nowrap;\">%2</td></tr>")
             .arg(orBlank(invoiceLine(inv)), money);
    h += QStringLiteral("</table>");

    // Totals.
    h += QStringLiteral("<table width=\"100%\" cellspacing=\"0\" cellpadding=\"2\">");
    h += QStringLiteral("<tr><td align=\"right\" width=\"72%\"><b>Итого:</b></td><td align=\"right\" width=\"28%\" "
                        "style=\"white-space:nowrap;\"><b>%1</b></td></tr>")
             .arg(money);
    h += QStringLiteral("<tr><td align=\"right\"><b>%1</b></td><td align=\"right\" style=\"white-space:nowrap;\">"
                        "<b>%2</b></td></tr>")
             .arg(vat, vatSum);
    h += QStringLiteral("<tr><td align=\"right\"><b>Всего к оплате:</b></td><td align=\"right\" "
                        "style=\"white-space:nowrap;\"><b>%1</b></td></tr>")
             .arg(money);
    h += QStringLiteral("</table>");

    // money already holds space entities and must not be escaped again.
    h += QStringLiteral("<p>Всего наименований 1, на сумму %1 %2</p>").arg(money, currencyLabel(inv));
    // An amount without a wording adds no empty paragraph.
    if (!words.isEmpty())
        h += QStringLiteral("<p><b>%1</b></p>").arg(esc(words));
    h += QStringLiteral("<hr/>");
    // The signatory is escaped without a blank substitute, because the underscores already leave
    // room to sign by hand.
    h += QStringLiteral("<p>Руководитель ____________________ %1</p>").arg(esc(r.signatory));
    h += QStringLiteral("</body></html>");
    return h;
}

} // namespace vd::bills
