/*
 * Checks the billing core from pure functions up to stored records: amounts spelled in Russian
 * words, VAT extracted from a gross sum, bank details validated and saved, the invoice HTML, and
 * the operations that add, edit, copy, delete and pay a bill. The pure functions run over data
 * tables, with each expected text written out in full. The stored operations run on a database
 * that a fixture fills and connects. They act on the dataset's current row, so the tests position
 * it first, then compare both the file and the datasets with what should have happened.
 */
#include "bills/core/billops.h"
#include "bills/core/invoice.h"
#include "bills/core/numberwords.h"
#include "bills/core/requisites.h"
#include "data/pendingedit.h"
#include "support/dmfixture.h"

#include <QMap>
#include <QtTest>

using namespace vd;
using namespace vd::bills;

// QtTest keeps table cells as meta-type values, so Requisites must be declared before it can be a
// column in requisitesFaults_data. The macro specialises a Qt template, hence its place outside
// the namespaces and the fully qualified type.
Q_DECLARE_METATYPE(vd::bills::Requisites)

namespace {

// A data module over a file with one bill, one payment and a lawyer.
struct BillFixture : vdtest::DataModuleFixture {
    // GUID of the inserted bill. Tests use it to find that row again after other bills have been
    // added.
    QString bill;
    BillFixture() {
        // The rows are written through the raw connection before connect(), so the datasets
        // already hold them when a test moves to the first bill.
        bill = newRecordGuid();
        db.raw().exec(
            QStringLiteral("insert into bills (GUID, Client, BillSubject, BillPeriod, BillSumma, "
                           "BillCurrency, BillDate, BillStatusPayment, BillNumber) values (?, ?, ?, ?, ?, ?, ?, ?, 1)"),
            {bill, QStringLiteral("ООО «Ромашка»"), QStringLiteral("Абонентское обслуживание"),
             QStringLiteral("декабрь 2026"), 42500.0, QStringLiteral("RUB"), QStringLiteral("2026-12-01"),
             QStringLiteral("Не оплачено")});
        // A payment by a different client for a different sum, so a search for the payment made
        // from the bill cannot match it by accident.
        db.raw().exec(QStringLiteral("insert into main (GUID, ClientPayment, SummaPayment) values (?, ?, ?)"),
                      {newRecordGuid(), QStringLiteral("Другой"), 10.0});
        connect();
    }
};

} // namespace

// QtTest runs the private slots in the order declared. A slot whose name has a twin ending in
// _data runs once per row of that twin's table, so the two names must change together: without its
// table a QFETCH has nothing to fetch.
class TestBillCore : public QObject {
    Q_OBJECT
private slots:
    void amountInWords_data();
    void amountInWords();
    void amountBeyondRangeRefused();
    void amountInWordsOfCurrency_data();
    void amountInWordsOfCurrency();
    void requisitesFaults_data();
    void requisitesFaults();
    void numberGenders_data();
    void numberGenders();
    void vatIncludedRounds_data();
    void vatIncludedRounds();
    void requisitesRoundTrip();
    void invoiceText_data();
    void invoiceText();
    void payBillStoresBoth();
    void payBillRefusedStoresNothing_data();
    void payBillRefusedStoresNothing();
    void payBillNeedsABill();
    void addEditCopyStamps();
};

// The rows are chosen for Russian number agreement: the noun has one form after 1, another after 2
// to 4 and a third after 5 and more, and the last two digits decide before the last one does.
void TestBillCore::amountInWords_data() {
    QTest::addColumn<double>("amount");
    QTest::addColumn<QString>("words");
    QTest::newRow("1") << 1.0 << QStringLiteral("Один рубль 00 копеек");
    QTest::newRow("2") << 2.0 << QStringLiteral("Два рубля 00 копеек");
    QTest::newRow("5") << 5.0 << QStringLiteral("Пять рублей 00 копеек");
    // 11 ends in 1 yet takes the "many" form, while 21 below takes the singular. A rule looking at
    // the last digit alone would fail here.
    QTest::newRow("11") << 11.0 << QStringLiteral("Одиннадцать рублей 00 копеек");
    QTest::newRow("21") << 21.0 << QStringLiteral("Двадцать один рубль 00 копеек");
    QTest::newRow("112") << 112.0 << QStringLiteral("Сто двенадцать рублей 00 копеек");
    // The word for thousand is feminine, so 1 and 2 become "одна" and "две" before it, while
    // million and rouble keep the masculine "один" and "два".
    QTest::newRow("1 000") << 1000.0 << QStringLiteral("Одна тысяча рублей 00 копеек");
    QTest::newRow("2 000") << 2000.0 << QStringLiteral("Две тысячи рублей 00 копеек");
    QTest::newRow("5 000") << 5000.0 << QStringLiteral("Пять тысяч рублей 00 копеек");
    QTest::newRow("11 000") << 11000.0 << QStringLiteral("Одиннадцать тысяч рублей 00 копеек");
    QTest::newRow("21 000") << 21000.0 << QStringLiteral("Двадцать одна тысяча рублей 00 копеек");
    QTest::newRow("42 500") << 42500.0 << QStringLiteral("Сорок две тысячи пятьсот рублей 00 копеек");
    QTest::newRow("1 000 000") << 1000000.0 << QStringLiteral("Один миллион рублей 00 копеек");
    QTest::newRow("2 000 000") << 2000000.0 << QStringLiteral("Два миллиона рублей 00 копеек");
    // Three groups of 001 in one number, each agreeing with its own noun: million masculine,
    // thousand feminine, rouble masculine. The kopecks stay as two digits, but their noun is still
    // inflected, here in the singular for 01.
    QTest::newRow("1 001 001,01") << 1001001.01 << QStringLiteral("Один миллион одна тысяча один рубль 01 копейка");
    QTest::newRow("kopecks 02") << 3.02 << QStringLiteral("Три рубля 02 копейки");
    QTest::newRow("kopecks 11") << 4.11 << QStringLiteral("Четыре рубля 11 копеек");
    QTest::newRow("kopecks 21") << 0.21 << QStringLiteral("Ноль рублей 21 копейка");
    // Rounding must come before the split into roubles and kopecks: 99.995 becomes 10000 kopecks,
    // hence 100 roubles 00. Splitting first would leave 99 roubles and 100 kopecks.
    QTest::newRow("rounded to kopecks") << 99.995 << QStringLiteral("Сто рублей 00 копеек");
    QTest::newRow("0") << 0.0 << QStringLiteral("Ноль рублей 00 копеек");
    // Empty groups in the middle give no words: neither millions nor thousands are named here, but
    // the rouble noun still follows in its "many" form.
    QTest::newRow("billions") << 3000000000.0 << QStringLiteral("Три миллиарда рублей 00 копеек");
    QTest::newRow("1 000 000 000,00") << 1e9 << QStringLiteral("Один миллиард рублей 00 копеек");
    // From a trillion on, up to the largest amount a money column holds.
    QTest::newRow("1 000 000 000 000") << 1e12 << QStringLiteral("Один триллион рублей 00 копеек");
    // The billions, millions and thousands are all zero and skipped. The noun follows the last
    // group, 001, and so is singular despite the size of the number.
    QTest::newRow("2 000 000 000 001") << 2000000000001.0 << QStringLiteral("Два триллиона один рубль 00 копеек");
    QTest::newRow("5 012 000 000 000,50")
        << 5012000000000.5 << QStringLiteral("Пять триллионов двенадцать миллиардов рублей 50 копеек");
    // In kopecks this is 999 999 999 999 999, below 2^53 (about 9.007e15), so a double still
    // counts it exactly and the 99 kopecks survive.
    QTest::newRow("largest storable")
        << 9999999999999.99
        << QStringLiteral("Девять триллионов девятьсот девяносто девять миллиардов девятьсот девяносто девять "
                          "миллионов девятьсот девяносто девять тысяч девятьсот девяносто девять рублей 99 копеек");
    // The sign turns into a leading word, which takes over the capital letter. The kopecks carry
    // no sign of their own.
    QTest::newRow("largest storable, negative")
        << -9999999999999.99
        << QStringLiteral("Минус девять триллионов девятьсот девяносто девять миллиардов девятьсот девяносто "
                          "девять миллионов девятьсот девяносто девять тысяч девятьсот девяносто девять рублей 99 "
                          "копеек");
}

void TestBillCore::amountInWords() {
    QFETCH(double, amount);
    QFETCH(QString, words);
    // The namespace is spelled out because inside this class the bare name finds the test slot
    // itself, which takes no arguments.
    QCOMPARE(bills::amountInWords(amount), words);
}

// An amount whose kopecks no 64-bit number holds is refused, not undefined.
void TestBillCore::amountBeyondRangeRefused() {
    // 1e17 roubles are 1e19 kopecks, above the signed 64-bit limit of about 9.22e18. NaN needs its
    // own case because each ordered comparison with it is false, so a plain "greater than the
    // limit" test would let it through.
    for (double amount : {1e17, -1e17, std::numeric_limits<double>::infinity(), std::nan("")})
        QVERIFY_THROWS_EXCEPTION(vd::Error, bills::amountInWords(amount));
}

void TestBillCore::amountInWordsOfCurrency_data() {
    QTest::addColumn<double>("amount");
    QTest::addColumn<QString>("currency");
    QTest::addColumn<QString>("words");
    QTest::newRow("roubles") << 21.01 << QStringLiteral("RUB") << QStringLiteral("Двадцать один рубль 01 копейка");
    // A null currency string counts as roubles, so a bill stored without a currency still gets its
    // amount in words.
    QTest::newRow("no currency: roubles") << 2.0 << QString() << QStringLiteral("Два рубля 00 копеек");
    QTest::newRow("one dollar") << 1.01 << QStringLiteral("USD") << QStringLiteral("Один доллар США 01 цент");
    // The code is matched regardless of letter case, and the next row shows that spaces around it
    // are ignored too.
    QTest::newRow("dollars, few") << 2.03 << QStringLiteral("usd") << QStringLiteral("Два доллара США 03 цента");
    QTest::newRow("dollars, many") << 1000.5 << QStringLiteral(" USD ")
                                   << QStringLiteral("Одна тысяча долларов США 50 центов");
    QTest::newRow("eleven dollars") << 11.11 << QStringLiteral("USD")
                                    << QStringLiteral("Одиннадцать долларов США 11 центов");
    // The gender of the thousands does not depend on the currency: "одна" stays feminine although
    // the dollar is masculine.
    QTest::newRow("twenty-one thousand dollars")
        << 21000.0 << QStringLiteral("USD") << QStringLiteral("Двадцать одна тысяча долларов США 00 центов");
    // The euro noun does not change with the number, but the cents do: 05 takes the "many" form
    // here and 02 the "few" form in the next row.
    QTest::newRow("euros") << 101.05 << QStringLiteral("EUR") << QStringLiteral("Сто один евро 05 евроцентов");
    QTest::newRow("two euros") << 2.02 << QStringLiteral("EUR") << QStringLiteral("Два евро 02 евроцента");
    // An unknown currency gives an empty string and no exception. The invoice test relies on this
    // for its CHF row, where no words in roubles may appear.
    QTest::newRow("a currency without words") << 5.0 << QStringLiteral("CHF") << QString();
}

void TestBillCore::amountInWordsOfCurrency() {
    QFETCH(double, amount);
    QFETCH(QString, currency);
    QFETCH(QString, words);
    QCOMPARE(bills::amountInWords(amount, currency), words);
}

// ИНН with its check digits, КПП, БИК, and both accounts with the Bank of
// Russia's key over the БИК; an empty field is no fault.
void TestBillCore::requisitesFaults_data() {
    QTest::addColumn<Requisites>("requisites");
    QTest::addColumn<QStringList>("faults");
    // A set of details that agree with each other. The ИНН's weighted sum is 267, and 267 mod 11 =
    // 3 is its last digit. For the account, the last three digits of the БИК (225) are put in
    // front and the weights 7, 1, 3 repeated; the last digits of the products add up to 50, and a
    // multiple of 10 is valid.
    Requisites good;
    good.inn = QStringLiteral("7707083893");
    good.kpp = QStringLiteral("773601001");
    good.bik = QStringLiteral("044525225");
    good.corrAccount = QStringLiteral("30101810400000000225");
    good.account = QStringLiteral("40702810938000000001");
    // Copies the sound set and replaces one field, chosen by member pointer, so a fault reported
    // for the row comes from that field or from its disagreement with the others.
    auto with = [&good](QString Requisites::*field, const char *value) {
        Requisites r = good;
        r.*field = QString::fromUtf8(value);
        return r;
    };
    QTest::newRow("sound") << good << QStringList{};
    QTest::newRow("empty") << Requisites{} << QStringList{};
    // Twelve digits carry two check digits. The sums are 148 and 141, which leave 5 and 9 modulo
    // 11, the 11th and 12th digits of this number.
    QTest::newRow("ИНН of a person") << with(&Requisites::inn, "500100732259") << QStringList{};
    QTest::newRow("КПП with letters") << with(&Requisites::kpp, "7736AB001") << QStringList{};
    QTest::newRow("ИНН, last digit wrong")
        << with(&Requisites::inn, "7707083890")
        << QStringList{QStringLiteral("ИНН 7707083890: контрольные цифры не сходятся — проверьте номер")};
    // With 4 in the 11th place the first sum still asks for 5. The second sum includes the 11th
    // digit, so it no longer gives 9 either, yet one fault is expected for the field, not two.
    QTest::newRow("ИНН of a person, 11th digit wrong")
        << with(&Requisites::inn, "500100732249")
        << QStringList{QStringLiteral("ИНН 500100732249: контрольные цифры не сходятся — проверьте номер")};
    // A wrong length or a letter gives the format message alone; the check digits are not reported
    // on top of it.
    QTest::newRow("ИНН of 9 digits") << with(&Requisites::inn, "770708389")
                                     << QStringList{QStringLiteral("ИНН состоит из 10 цифр (организация) или 12 "
                                                                   "(индивидуальный предприниматель)")};
    QTest::newRow("ИНН with a letter") << with(&Requisites::inn, "77070838А3")
                                       << QStringList{QStringLiteral("ИНН состоит из 10 цифр (организация) или 12 "
                                                                     "(индивидуальный предприниматель)")};
    QTest::newRow("КПП of 8") << with(&Requisites::kpp, "77360100")
                              << QStringList{QStringLiteral(
                                     "КПП состоит из 9 знаков: цифр (пятый и шестой могут быть латинскими буквами)")};
    // Both accounts are filled in here, yet one fault is expected: without a well-formed БИК there
    // is nothing to compute their keys from.
    QTest::newRow("БИК of 10: the accounts not checked against it")
        << with(&Requisites::bik, "0445252250") << QStringList{QStringLiteral("БИК состоит из 9 цифр")};
    QTest::newRow("account of 21 digits") << with(&Requisites::account, "407028109380000000011")
                                          << QStringList{QStringLiteral("Расчётный счёт состоит из 20 цифр")};
    // Raising the last digit from 1 to 2 takes the key sum from 50 to 51, no longer a multiple of
    // 10.
    QTest::newRow("account, a digit wrong")
        << with(&Requisites::account, "40702810938000000002")
        << QStringList{QStringLiteral("Расчётный счёт 40702810938000000002 не сходится с БИК 044525225 по "
                                      "контрольному ключу — проверьте оба номера")};
    // A correspondent account is keyed with a different prefix: a zero and the 5th and 6th digits
    // of the БИК, here 025. The sound account ending in 225 sums to 40, this one to 41.
    QTest::newRow("correspondent account of another bank")
        << with(&Requisites::corrAccount, "30101810400000000226")
        << QStringList{QStringLiteral("Корр. счёт 30101810400000000226 не сходится с БИК 044525225 по контрольному "
                                      "ключу — проверьте оба номера")};
    QTest::newRow("spaces around are no fault")
        << with(&Requisites::account, " 40702810938000000001 ") << QStringList{};
}

void TestBillCore::requisitesFaults() {
    QFETCH(Requisites, requisites);
    QFETCH(QStringList, faults);
    QCOMPARE(bills::requisitesFaults(requisites), faults);
}

// The requested gender affects the last group alone. In 2 002 the thousands read "две" in both
// columns and the final 2 changes. Numbers from 11 to 14 have a single form, so the columns agree
// for 12 and 914 014.
void TestBillCore::numberGenders_data() {
    QTest::addColumn<qint64>("n");
    QTest::addColumn<QString>("masculine");
    QTest::addColumn<QString>("feminine");
    QTest::newRow("1") << qint64(1) << QStringLiteral("один") << QStringLiteral("одна");
    QTest::newRow("2") << qint64(2) << QStringLiteral("два") << QStringLiteral("две");
    QTest::newRow("12") << qint64(12) << QStringLiteral("двенадцать") << QStringLiteral("двенадцать");
    QTest::newRow("2 002") << qint64(2002) << QStringLiteral("две тысячи два") << QStringLiteral("две тысячи две");
    QTest::newRow("914 014") << qint64(914014) << QStringLiteral("девятьсот четырнадцать тысяч четырнадцать")
                             << QStringLiteral("девятьсот четырнадцать тысяч четырнадцать");
}

void TestBillCore::numberGenders() {
    QFETCH(qint64, n);
    QFETCH(QString, masculine);
    QFETCH(QString, feminine);
    QCOMPARE(numberInWords(n, Gender::Masculine), masculine);
    QCOMPARE(numberInWords(n, Gender::Feminine), feminine);
}

// The tax is already inside the amount, so it is amount × rate / (100 + rate): 42500 × 20 / 120 =
// 7083.333…, rounded to 7083.33. Taking 20 % of the amount would give 8500.
void TestBillCore::vatIncludedRounds_data() {
    QTest::addColumn<double>("amount");
    QTest::addColumn<int>("rate");
    QTest::addColumn<double>("vat");
    QTest::newRow("none") << 42500.0 << 0 << 0.0;
    QTest::newRow("20 %") << 42500.0 << 20 << 7083.33;
    QTest::newRow("20 % exact") << 120.0 << 20 << 20.0;
    QTest::newRow("5 %") << 1050.0 << 5 << 50.0;
}

void TestBillCore::vatIncludedRounds() {
    QFETCH(double, amount);
    QFETCH(int, rate);
    QFETCH(double, vat);
    // QCOMPARE on doubles allows a relative difference of about 1e-12, so an unrounded 7083.3333
    // would not pass for 7083.33.
    QCOMPARE(vatIncluded(amount, rate), vat);
}

void TestBillCore::requisitesRoundTrip() {
    QMap<QString, QString> store;
    // QMap::value gives an empty string for an absent name, which stands for a setting never
    // saved. The map is captured by reference, so the same reader later sees what saveRequisites
    // wrote.
    const auto read = [&store](const QString &name) { return store.value(name); };
    // Nothing stored: empty values, no VAT.
    QCOMPARE(loadRequisites(read), Requisites{});
    // All ten values differ, so one saved under a wrong name or read into the wrong field breaks
    // the equality below.
    Requisites r{QStringLiteral("Адвокатское бюро «Правовед»"),
                 QStringLiteral("7707083893"),
                 QStringLiteral("770101001"),
                 QStringLiteral("Москва, ул. Тверская, 1"),
                 QStringLiteral("ПАО Сбербанк"),
                 QStringLiteral("044525225"),
                 QStringLiteral("30101810400000000225"),
                 QStringLiteral("40702810938000000001"),
                 QStringLiteral("Иванов И. И."),
                 20};
    saveRequisites(r, [&store](const QString &name, const QString &value) { store.insert(name, value); });
    QCOMPARE(loadRequisites(read), r);
    // A rate that is not a sensible percent reads as none.
    for (const QString &bad : {QStringLiteral("abc"), QStringLiteral("-5"), QStringLiteral("150")}) {
        // Overwrites the stored rate of 20. The name has to be the one loadRequisites reads;
        // otherwise the 20 would come back and the comparison with 0 would fail.
        store.insert(QStringLiteral("RequisitesVAT"), bad);
        QCOMPARE(loadRequisites(read).vatRate, 0);
    }
}

// Fragments are matched as they stand in the HTML: thousands are separated by &nbsp; and the
// ampersand in the client's name is escaped. The absent column guards against the opposite
// variant, such as a VAT line beside "Без НДС" or rouble words under a dollar sum.
void TestBillCore::invoiceText_data() {
    QTest::addColumn<int>("vat");
    QTest::addColumn<QString>("currency");
    QTest::addColumn<QStringList>("present");
    QTest::addColumn<QStringList>("absent");
    QTest::newRow("no VAT, roubles") << 0 << QStringLiteral("RUB")
                                     << QStringList{QStringLiteral("Счёт на оплату № 7 от 1 декабря 2026 г."),
                                                    QStringLiteral("Без НДС"),
                                                    QStringLiteral("Сорок две тысячи пятьсот рублей 00 копеек"),
                                                    QStringLiteral("42&nbsp;500,00"),
                                                    QStringLiteral("Абонентское обслуживание за декабрь 2026"),
                                                    QStringLiteral("ООО «Ромашка» &amp; К"),
                                                    QStringLiteral("044525225"),
                                                    QStringLiteral("Иванов И. И.")}
                                     << QStringList{QStringLiteral("НДС 20%")};
    QTest::newRow("VAT 20 %") << 20 << QString()
                              << QStringList{QStringLiteral("В том числе НДС 20%:"), QStringLiteral("7&nbsp;083,33")}
                              << QStringList{QStringLiteral("Без НДС")};
    QTest::newRow("dollars: the amount in dollars in words")
        << 0 << QStringLiteral("USD")
        << QStringList{QStringLiteral("на сумму 42&nbsp;500,00 USD"),
                       QStringLiteral("Сорок две тысячи пятьсот долларов США 00 центов")}
        << QStringList{QStringLiteral("рублей 00 копеек")};
    QTest::newRow("a currency without words")
        << 0 << QStringLiteral("CHF") << QStringList{QStringLiteral("на сумму 42&nbsp;500,00 CHF")}
        << QStringList{QStringLiteral("рублей"), QStringLiteral("00 копеек")};
}

void TestBillCore::invoiceText() {
    QFETCH(int, vat);
    QFETCH(QString, currency);
    QFETCH(QStringList, present);
    QFETCH(QStringList, absent);
    // The values are matched by position, and several neighbours are strings, so swapping two of
    // them would still compile.
    Invoice inv{QStringLiteral("7"),
                QDate(2026, 12, 1),
                QStringLiteral("ООО «Ромашка» & К"),
                QStringLiteral("Абонентское обслуживание"),
                QStringLiteral("декабрь 2026"),
                42500.0,
                currency};
    Requisites r;
    r.bik = QStringLiteral("044525225");
    r.signatory = QStringLiteral("Иванов И. И.");
    r.vatRate = vat;
    const QString html = invoiceHtml(inv, r);
    // The fragment itself is the failure message, so a failed row names the text that was missing
    // or unwanted.
    for (const QString &s : present)
        QVERIFY2(html.contains(s), qPrintable(s));
    for (const QString &s : absent)
        QVERIFY2(!html.contains(s), qPrintable(s));
}

void TestBillCore::payBillStoresBoth() {
    BillFixture f;
    // payBill takes the bill from the dataset's current row, so the cursor has to stand on it
    // first.
    f.dm.qBill->first();
    const qlonglong before = f.count(QStringLiteral("main"));
    // Client, subject and sum of the new payment come from the bill; the lawyer and the date come
    // from the arguments.
    payBill(f.dm.Con(), *f.dm.qMain, *f.dm.qBill, QStringLiteral("Петров П. П."), QDate(2026, 12, 15));
    QCOMPARE(f.count(QStringLiteral("main")), before + 1);
    const QVariantList match{QStringLiteral("ООО «Ромашка»"),
                             QStringLiteral("Абонентское обслуживание"),
                             42500.0,
                             QStringLiteral("2026-12-15"),
                             QStringLiteral("Петров П. П."),
                             QStringLiteral("Оплачено")};
    // The list is bound to the placeholders by order. Exactly one match shows that the payment was
    // written once and with all six values together.
    QCOMPARE(f.count(QStringLiteral("main"),
                     QStringLiteral("ClientPayment = ? and SubjectPayment = ? and SummaPayment = ? and "
                                    "DatePayment = ? and Lawyer = ? and StatusPayment = ?"),
                     match),
             1);
    QCOMPARE(f.stored(QStringLiteral("bills"), f.bill, QStringLiteral("BillStatusPayment")).toString(),
             QStringLiteral("Оплачено"));
    // The datasets show what the file holds.
    QCOMPARE(f.dm.qMain->value(QStringLiteral("Lawyer")).toString(), QStringLiteral("Петров П. П."));
    QCOMPARE(f.dm.qBill->value(QStringLiteral("BillStatusPayment")).toString(), QStringLiteral("Оплачено"));
    // Browse means that neither dataset is left with an unfinished edit or insert.
    QCOMPARE(f.dm.qMain->state(), DsState::Browse);
    QCOMPARE(f.dm.qBill->state(), DsState::Browse);
}

// A payment and the bill's paid mark are stored together or not at all. In SQLite raise(abort)
// undoes the failing statement but leaves the transaction open, so an earlier insert disappears
// only if payBill rolls back.
void TestBillCore::payBillRefusedStoresNothing_data() {
    // Holds the SQL that makes one of the two writes fail; an empty string selects the locked-file
    // case instead.
    QTest::addColumn<QString>("trigger");
    // The file is locked by another program: nothing can start.
    QTest::newRow("file locked") << QString();
    // The bill's update fails after the payment was written: the payment
    // must go too.
    QTest::newRow("bill refused after the payment")
        << QStringLiteral("create trigger refuse before update on bills begin select raise(abort, 'refused'); end");
    // The payment fails: the bill stays unpaid.
    QTest::newRow("payment refused") << QStringLiteral(
        "create trigger refuse before insert on main begin select raise(abort, 'refused'); end");
}

void TestBillCore::payBillRefusedStoresNothing() {
    QFETCH(QString, trigger);
    BillFixture f;
    if (!trigger.isEmpty()) {
        // Installed after the fixture has inserted its rows, since the trigger on main would
        // refuse the fixture's own payment as well.
        f.db.raw().exec(trigger);
        f.connect(); // the connection sees the new schema
    }
    f.dm.qBill->first();
    const qlonglong payments = f.count(QStringLiteral("main"));
    const int shown = f.dm.qMain->rowCount();
    // The lock is taken last, after the cursor is placed and the counts are read, so payBill is
    // the call that meets it.
    if (trigger.isEmpty())
        f.lock();
    QVERIFY_THROWS_EXCEPTION(
        Error, payBill(f.dm.Con(), *f.dm.qMain, *f.dm.qBill, QStringLiteral("Петров"), QDate(2026, 12, 15)));
    // Released before the checks, because the second payBill below has to write to the file.
    if (trigger.isEmpty())
        f.unlock();
    QCOMPARE(f.count(QStringLiteral("main")), payments);
    QCOMPARE(f.stored(QStringLiteral("bills"), f.bill, QStringLiteral("BillStatusPayment")).toString(),
             QStringLiteral("Не оплачено"));
    // The dataset must go back as well as the file: a row left from the refused payment would make
    // this count larger than before.
    QCOMPARE(f.dm.qMain->rowCount(), shown);
    QCOMPARE(f.dm.qBill->value(QStringLiteral("BillStatusPayment")).toString(), QStringLiteral("Не оплачено"));
    QCOMPARE(f.dm.qMain->state(), DsState::Browse);
    QCOMPARE(f.dm.qBill->state(), DsState::Browse);
    // The connection is usable afterwards: no transaction was left open.
    f.db.raw().exec(QStringLiteral("drop trigger if exists refuse"));
    // Reconnecting picks up the schema without the trigger, and the cursor is then put back on the
    // bill before paying again.
    f.connect();
    f.dm.qBill->first();
    payBill(f.dm.Con(), *f.dm.qMain, *f.dm.qBill, QStringLiteral("Петров"), QDate(2026, 12, 15));
    QCOMPARE(f.count(QStringLiteral("main")), payments + 1);
}

void TestBillCore::payBillNeedsABill() {
    // The plain fixture adds no bill, so there is no current row to pay. It has to be connected
    // here, which BillFixture does in its constructor.
    vdtest::DataModuleFixture f;
    f.connect();
    QVERIFY_THROWS_EXCEPTION(Error, payBill(f.dm.Con(), *f.dm.qMain, *f.dm.qBill, QString(), QDate(2026, 1, 1)));
    QCOMPARE(f.count(QStringLiteral("main")), 0);
}

void TestBillCore::addEditCopyStamps() {
    BillFixture f;
    Dataset &q = *f.dm.qBill;
    // A new bill: dated today, in roubles, with its creation stamp; Cancel
    // stores nothing.
    QDate date;
    QString currency;
    QDateTime created;
    // The callback stands in for the edit dialog and runs while the new row is being filled. Its
    // result decides the outcome: 2 discards the row, 1 stores it. The defaults are copied out
    // inside it because the row is gone after a cancel.
    addBill(q, QDate(2026, 12, 15), [&] {
        date = q.value(QStringLiteral("BillDate")).toDate();
        currency = q.value(QStringLiteral("BillCurrency")).toString();
        created = q.value(QStringLiteral("DateTimeCreate")).toDateTime();
        return 2;
    });
    QCOMPARE(date, QDate(2026, 12, 15));
    QCOMPARE(currency, QStringLiteral("RUB"));
    QVERIFY(created.isValid());
    QCOMPARE(f.count(QStringLiteral("bills")), 1);
    addBill(q, QDate(2026, 12, 15), [&] {
        q.setValue(QStringLiteral("Client"), QStringLiteral("Новый"));
        return 1;
    });
    QCOMPARE(f.count(QStringLiteral("bills"),
                     QStringLiteral("Client = ? and BillDate = ? and DateTimeCreate is not null"),
                     {QStringLiteral("Новый"), QStringLiteral("2026-12-15")}),
             1);
    // A copy repeats the values with its own GUID, but not the payment mark.
    f.db.raw().exec(QStringLiteral("update bills set BillStatusPayment = 'Оплачено' where GUID = ?"), {f.bill});
    // The update above bypassed the dataset, so it has to be reread before copying; locate then
    // makes the paid bill the current row that copyBill works from.
    q.refresh();
    QVERIFY(q.locate(QStringLiteral("GUID"), f.bill));
    copyBill(q);
    // After copying, the cursor stands on the copy, so this is the new GUID.
    const QString copy = q.value(QStringLiteral("GUID")).toString();
    QVERIFY(copy != f.bill);
    QVERIFY(f.stored(QStringLiteral("bills"), copy, QStringLiteral("BillStatusPayment")).isNull());
    // Two rows now hold the sum of 42500, the bill and its copy. Neither the bill cancelled
    // earlier nor the one for "Новый" is among them.
    QCOMPARE(f.count(QStringLiteral("bills"), QStringLiteral("Client = ? and BillSumma = 42500"),
                     {QStringLiteral("ООО «Ромашка»")}),
             2);
    // An edit stamps the time of the edit.
    QVERIFY(q.locate(QStringLiteral("GUID"), f.bill));
    editBill(q, {}, [&] {
        q.setValue(QStringLiteral("BillSumma"), 100.0);
        return 1;
    });
    QVERIFY(f.stored(QStringLiteral("bills"), f.bill, QStringLiteral("DateTimeEditing")).isValid());
    QCOMPARE(f.stored(QStringLiteral("bills"), f.bill, QStringLiteral("BillSumma")).toDouble(), 100.0);
    // Delete asks; a refusal keeps the bill.
    deleteBill(q, [] { return false; });
    // Three bills remain: the fixture's, the one added for "Новый" and the copy.
    QCOMPARE(f.count(QStringLiteral("bills")), 3);
    deleteBill(q, [] { return true; });
    QCOMPARE(f.count(QStringLiteral("bills"), QStringLiteral("GUID = ?"), {f.bill}), 0);
}

// Starts the slots under a QCoreApplication, so the tests need no display.
QTEST_GUILESS_MAIN(TestBillCore)
#include "test_billcore.moc"
