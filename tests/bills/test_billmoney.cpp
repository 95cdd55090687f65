/*
 * Drives the bills page and its dialogs as a user would, against a temporary database, and checks
 * footer sums, stored rows, the exact wording of questions and the requisites rules. The bill
 * tests build a MoneyFixture, which owns the data, the dialogs and the page. Modal windows and
 * message boxes are answered by steps and replies queued before the action that opens them, and
 * the results are checked once trigger() returns. Those queues, the registry file and the money
 * gate are shared by the whole process, so they are put back between tests. The requisites tests
 * need no bills: they open the settings window over a temporary registry file.
 */
#include "bills/billspage.h"
#include "bills/core/billops.h"
#include "bills/core/invoice.h"
#include "bills/core/requisites.h"
#include "bills/frmbill.h"
#include "bills/frmroubles.h"
#include "bills/requisitespage.h"
#include "export/readback.h"
#include "payments/frmlawyer.h"
#include "platform/registry.h"
#include "platform/settings.h"
#include "shell/frmsettings.h"
#include "support/dmfixture.h"
#include "support/settingspages.h"
#include "widgets/core/gridformat.h"
#include "widgets/datagrid.h"
#include "widgets/dialogs.h"
#include "widgets/gridexport.h"
#include "widgets/guard.h"
#include "widgets/modaldialog.h"
#include "widgets/moneygate.h"
#include "widgets/verticalgrid.h"

#include <QAction>
#include <QJsonArray>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSaveFile>
#include <QTableView>
#include <QTemporaryDir>
#include <QToolButton>
#include <QTreeWidget>
#include <QtTest>

using namespace vd;
namespace dlgt = vd::ui::dlg::testing;

// Money on the bills page: sums per currency, what a bill must hold, the
// questions asked before a bill goes or is paid, the requisites behind the
// payments password.

namespace {

// Fixed so that expected texts can hold literal dates: a payment made in a test reads 15.12.2026,
// while the fixture's bills are dated 01.12.2026.
const QDate kToday(2026, 12, 15);

// The text reaches the path on commit(), because QSaveFile writes to a temporary file first. A
// failed QVERIFY leaves this helper and marks the test failed, but the caller carries on.
void writeFile(const QString &path, const QString &text) {
    QSaveFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write(text.toUtf8());
    QVERIFY(f.commit());
}

// A bill in roubles (№ 1) and one in dollars (№ 2) of one client; two lawyers.
struct MoneyFixture : vdtest::DataModuleFixture {
    // Holds the two status lists handed to the bill editor; home holds the registry file and the
    // folder the program settings are read from.
    QTemporaryDir settings;
    QTemporaryDir home;
    // Members are destroyed in reverse order, so the page goes first, while the editor, the lawyer
    // picker and the settings it was given pointers to still exist. Keep page declared after them.
    std::unique_ptr<TBillFrm> editor;
    std::unique_ptr<TLawyerFrm> lawyers;
    vd::Settings programSettings;
    std::unique_ptr<BillsPage> page;
    QString roubleBill, dollarBill;

    // The rows go in through the raw connection before connect(), so the page starts with both
    // bills. A bill inserted later shows after qBill is refreshed.
    MoneyFixture() {
        // Comes before Settings::read and the windows, so that what they look up comes from the
        // temporary file and not from the machine's own registry.
        Registry::setFileForTesting(home.filePath(QStringLiteral("registry.ini")));
        for (const char *name : {"Петров П. П.", "Сидорова А. А."})
            db.raw().exec(QStringLiteral("insert into lawyers (GUID, NameLawyer) values (?, ?)"),
                          {newRecordGuid(), QString::fromUtf8(name)});
        db.raw().exec(QStringLiteral("insert into clients (GUID, NameClient, IsClient) values (?, ?, 1)"),
                      {newRecordGuid(), QStringLiteral("ООО «Ромашка»")});
        roubleBill = bill(1, QStringLiteral("Консультация"), 42500, QStringLiteral("RUB"));
        dollarBill = bill(2, QStringLiteral("Перевод договора"), 1000, QStringLiteral("USD"));
        connect();
        // QTemporaryDir::path() ends without a slash, and file names are appended straight to this
        // string.
        const QString folder = settings.path() + QLatin1Char('/');
        // One status per line. Both lists are written before the editor is built with this folder.
        writeFile(folder + QStringLiteral("statusbill.cfg"), QStringLiteral("Выставлен\nОтменён\n"));
        writeFile(folder + QStringLiteral("statuspayment.cfg"), QStringLiteral("Оплачено\nНе оплачено\n"));
        editor = std::make_unique<TBillFrm>(nullptr, folder);
        editor->attach(&dm);
        lawyers = std::make_unique<TLawyerFrm>();
        lawyers->attach(&dm);
        programSettings = vd::Settings::read(home.path() + QLatin1Char('/'));
        page = std::make_unique<BillsPage>(&programSettings);
        page->attach(&dm);
        // The page gets plain pointers and the fixture keeps ownership. The lambda copies the
        // picker's address, so lawyers must not be reassigned while the page is in use.
        page->setDialogs(editor.get(), [picker = lawyers.get()] { return picker->chooseLawyer(); });
        page->setToday(kToday);
        page->resize(900, 400);
    }
    // The override is static: left in place, it would point the next test at a file in a folder
    // that is deleted along with home.
    ~MoneyFixture() { Registry::setFileForTesting(QString()); }

    // Writes straight to the table, past the editor and its checks, so the caller chooses the
    // number and must keep it unique. The returned GUID is how tests find the row again. An open
    // qBill doesn't see the row until refresh().
    QString bill(int number, const QString &subject, double sum, const QString &currency) {
        const QString guid = newRecordGuid();
        db.raw().exec(QStringLiteral("insert into bills (GUID, Client, BillSubject, BillSumma, BillCurrency, BillDate, "
                                     "BillStatusPayment, BillNumber) values (?, ?, ?, ?, ?, '2026-12-01', "
                                     "'Не оплачено', ?)"),
                      {guid, QStringLiteral("ООО «Ромашка»"), subject, sum, currency, number});
        return guid;
    }
    Dataset &qBill() { return *dm.qBill; }
    // Actions are found by name. Where the action opens a modal window, the queued steps have run
    // by the time this returns, so tests check results on the next line.
    void trigger(const char *action) { page->action(QString::fromLatin1(action))->trigger(); }
    qlonglong bills() { return count(QStringLiteral("bills")); }
    // Only queues the choice; it runs when the picker opens. The name is captured by value because
    // the step outlives this call, while the fixture itself must still be alive. The double-click
    // handler takes the row that is current in qLawyers, hence the locate first.
    void pickLawyer(const QString &name) {
        ui::testing::queue<TLawyerFrm>([this, name](TLawyerFrm &d) {
            QVERIFY(dm.qLawyers->locate(QStringLiteral("NameLawyer"), name));
            d.cxGrid1DBTableView1DblClick();
        });
    }
};

// Key presses carrying any text (QTest::keyClicks knows only ASCII).
void typeText(QWidget *w, const QString &text) {
    // Sends a press and a release per UTF-16 unit with an unknown key code, so the widget has to
    // take the character from the event's text. That is what lets Cyrillic through.
    for (const QChar c : text) {
        QTest::sendKeyEvent(QTest::Press, w, Qt::Key_unknown, QString(c), Qt::NoModifier);
        QTest::sendKeyEvent(QTest::Release, w, Qt::Key_unknown, QString(c), Qt::NoModifier);
    }
}

// Types into a row of the bill editor as the user does.
void type(ui::VerticalGrid *g, const QString &row, const QString &text) {
    // The row's editor may be a line edit itself or a compound widget with one inside, so both are
    // tried. A failure names the row.
    QWidget *e = g->editorFor(row);
    QVERIFY2(e, qPrintable(row));
    auto *line = qobject_cast<QLineEdit *>(e);
    if (!line)
        line = e->findChild<QLineEdit *>();
    QVERIFY2(line, qPrintable(row));
    // Typing replaces the selection; without it the text would be added to a value already in the
    // row.
    line->selectAll();
    typeText(line, text);
}

// The expected footer when both currencies are present, roubles first. With one currency left the
// footer carries no code, so this helper doesn't fit that case.
QString both(double roubles, double dollars) {
    return ui::formatAmount(roubles) + QStringLiteral(" RUB; ") + ui::formatAmount(dollars) + QStringLiteral(" USD");
}

} // namespace

class TestBillMoney : public QObject {
    Q_OBJECT
private slots:
    // Message boxes are answered in code, so nothing waits for a person, and their texts are kept
    // for takeShownMessages(). The reset drops answers and steps left by an earlier test.
    void init() {
        dlgt::reset();
        dlgt::setAutoAnswer(true);
        ui::testing::reset();
    }
    void cleanup() {
        // A step still queued means that a window the test expected never opened, which would
        // otherwise pass unnoticed.
        QCOMPARE(ui::testing::pendingSteps(), 0);
        ui::testing::reset();
        dlgt::reset();
        // The gate's lambdas refer to local variables of the test that set them, so they must not
        // be called after it ends.
        ui::setMoneyGate({});
    }

    // Dollars are never added to roubles: the footer shows a sum per
    // currency, follows edits, and the export writes a sum row for each.
    void footerSumsPerCurrency() {
        MoneyFixture p;
        ui::DataGrid *g = p.page->grid();
        QCOMPARE(g->footerText(), both(42500, 1000));
        // A rouble bill more, the dollar bill gone: one sum, as before.
        p.bill(3, QStringLiteral("Иск"), 500.5, QStringLiteral("RUB"));
        // The new row was inserted behind the dataset's back; rereading brings it in, and 42500 +
        // 500.5 gives 43000.5.
        p.qBill().refresh();
        QCOMPARE(g->footerText(), both(43000.5, 1000));
        // edit(), setValue() and post() act on the current row, so the dollar bill is made current
        // first. No refresh follows: post() alone must move the footer.
        QVERIFY(p.qBill().locate(QStringLiteral("GUID"), p.dollarBill));
        p.qBill().edit();
        p.qBill().setValue(QStringLiteral("BillSumma"), 1500);
        p.qBill().post();
        QCOMPARE(g->footerText(), both(43000.5, 1500));

        QTemporaryDir dir;
        for (const QString &name : {QStringLiteral("bills.xlsx"), QStringLiteral("bills.csv")}) {
            const QString path = dir.filePath(name);
            // Queued before the export, which asks for the file name while it runs. The extension
            // picks the format.
            dlgt::queueFileAnswer(path);
            QVERIFY(ui::exportGrid(g, nullptr));
            const QJsonArray rows = readBack(path);
            // Two sum rows and at least one more above them; this also keeps the index size() - 2
            // below in range.
            QVERIFY(rows.size() >= 3);
            const bool xlsx = name.endsWith(QLatin1String("xlsx"));
            QStringList tail;
            for (int r = rows.size() - 2; r < rows.size(); ++r) {
                const QJsonArray row = rows[r].toArray();
                QString sum;
                // Takes the last filled cell whose text differs from the label in the first cell,
                // so the test doesn't depend on which column holds the amount.
                for (const QJsonValue &v : row)
                    if (!v.isNull() && v.toString() != row[0].toString())
                        sum = v.toString();
                tail << row[0].toString() + QLatin1Char('=') + sum;
            }
            // The workbook reads back as a plain number, 43000.5, while the CSV holds formatted
            // text with a decimal comma and two places, 43000,50.
            QCOMPARE(tail, (QStringList{QStringLiteral("Итого, RUB=") + (xlsx ? "43000.5" : "43000,50"),
                                        QStringLiteral("Итого, USD=") + (xlsx ? "1500" : "1500,00")}));
        }

        QVERIFY(p.qBill().locate(QStringLiteral("GUID"), p.dollarBill));
        p.qBill().remove();
        // With the dollar bill removed one currency is left, and the footer returns to a bare sum
        // without a code.
        QCOMPARE(g->footerText(), ui::formatAmount(43000.5));
    }

    // A bill of the largest amount stored after the grid was sized shows
    // whole at once, not "9 999 999…" until the next start.
    void sumColumnHoldsANewAmount() {
        MoneyFixture p;
        p.page->show();
        QVERIFY(QTest::qWaitForWindowExposed(p.page.get()));
        ui::DataGrid *g = p.page->grid();
        const int column = g->columnIndex(QStringLiteral("BillsGridViewBillSumma"));
        QVERIFY(column >= 0);
        // Sizing happens in the event loop after the window is shown, so the width is polled
        // instead of read once.
        QTRY_VERIFY(g->tableView()->columnWidth(column) > 0);
        QTest::qWait(50); // the first sizing, from the rows then on screen
        ui::testing::queue<TBillFrm>([&](TBillFrm &d) {
            type(d.mainGrid(), TBillFrm::kSubjectRow, QStringLiteral("Крупный иск"));
            // Thirteen digits before the comma and two after make 15 significant digits, which a
            // double still holds, so the amount can be compared as formatted text.
            type(d.mainGrid(), TBillFrm::kSumRow, QStringLiteral("9999999999999,99"));
            d.saveAndClose();
        });
        p.trigger("BillAdd");
        const QString text = ui::formatAmount(9999999999999.99);
        // Measured in the table's own font. The comparison below is strict because the cell needs
        // some room beyond the bare text.
        const int need = g->tableView()->fontMetrics().horizontalAdvance(text);
        QTRY_VERIFY2(g->tableView()->columnWidth(column) > need,
                     qPrintable(QStringLiteral("%1 <= %2").arg(g->tableView()->columnWidth(column)).arg(need)));
    }

    // A bill must say what it bills and for how much: the editor refuses to
    // store one without a subject or an amount, says why and stays open.
    void billNeedsSubjectAndAmount_data() {
        // An empty refusal means that the bill must be stored; otherwise it is the exact and only
        // message expected.
        QTest::addColumn<QString>("subject");
        QTest::addColumn<QString>("sum");
        QTest::addColumn<QString>("refusal");
        // Both faults give one combined message, not two in a row.
        QTest::newRow("neither") << QString() << QString()
                                 << QStringLiteral("Укажите предмет счёта и сумму: счёт без них не сохраняется");
        QTest::newRow("no amount") << QStringLiteral("Аудит") << QString()
                                   << QStringLiteral("Укажите сумму счёта: счёт без неё не сохраняется");
        // A typed zero is refused like a row left empty.
        QTest::newRow("zero amount") << QStringLiteral("Аудит") << QStringLiteral("0")
                                     << QStringLiteral("Укажите сумму счёта: счёт без неё не сохраняется");
        // Three spaces count as no subject, although the text isn't empty.
        QTest::newRow("blank subject") << QStringLiteral("   ") << QStringLiteral("100")
                                       << QStringLiteral("Укажите предмет счёта: счёт без него не сохраняется");
        QTest::newRow("both given") << QStringLiteral("Аудит") << QStringLiteral("100") << QString();
    }
    void billNeedsSubjectAndAmount() {
        QFETCH(QString, subject);
        QFETCH(QString, sum);
        QFETCH(QString, refusal);
        MoneyFixture p;
        bool stayedOpen = false;
        ui::testing::queue<TBillFrm>([&](TBillFrm &d) {
            type(d.mainGrid(), TBillFrm::kClientRow, QStringLiteral("ООО «Ромашка»"));
            // An empty value leaves the row untouched, which differs from typing into it: "0" does
            // go through the editor.
            if (!subject.isEmpty())
                type(d.mainGrid(), TBillFrm::kSubjectRow, subject);
            if (!sum.isEmpty())
                type(d.mainGrid(), TBillFrm::kSumRow, sum);
            d.action(QStringLiteral("SaveButton"))->trigger();
            // Read inside the step, while the window is up: no result yet and the dataset still in
            // edit mode show that the refusal closed nothing and lost nothing.
            stayedOpen = d.result() == 0 && p.qBill().isEditing();
            // Drops the refused bill; otherwise the modal window would stay open and the trigger
            // below would not return.
            if (stayedOpen)
                d.cancelEdit();
        });
        p.trigger("BillAdd");
        QCOMPARE(stayedOpen, !refusal.isEmpty());
        QCOMPARE(dlgt::takeShownMessages(), refusal.isEmpty() ? QStringList() : QStringList{refusal});
        // The fixture's two bills, plus the new one if it was accepted.
        QCOMPARE(p.bills(), refusal.isEmpty() ? 3 : 2);
    }

    // The question before a delete names the bill, and the payment made from
    // it, which stays in the ledger; "Отмена" deletes nothing.
    void deleteNamesBillAndPayment() {
        MoneyFixture p;
        QVERIFY(p.qBill().locate(QStringLiteral("GUID"), p.roubleBill));
        // The wording is compared whole. Number, date, client, subject and sum come from the
        // fixture's first bill.
        const QString bill = QStringLiteral("Удалить счёт № 1 от 01.12.2026 (ООО «Ромашка», «Консультация», %1 RUB)?")
                                 .arg(bills::formatMoney(42500));
        dlgt::queueMessageAnswer(QMessageBox::Cancel);
        p.trigger("BillDelete");
        QCOMPARE(dlgt::takeShownMessages(), QStringList{bill});

        // Paying a rouble bill needs one window, the lawyer picker; no roubles window is queued,
        // since there is nothing to convert.
        p.pickLawyer(QStringLiteral("Сидорова А. А."));
        p.trigger("BillPay");
        QCOMPARE(ui::testing::pendingSteps(), 0);
        // Deleting acts on the current row, so the bill is located again after the payment.
        QVERIFY(p.qBill().locate(QStringLiteral("GUID"), p.roubleBill));
        dlgt::queueMessageAnswer(QMessageBox::Cancel);
        p.trigger("BillDelete");
        QCOMPARE(dlgt::takeShownMessages(),
                 QStringList{bill + QStringLiteral("\n\nПо этому счёту записан платёж от 15.12.2026 на %1 RUB (юрист "
                                                   "Сидорова А. А.). Он останется в сводной оплате без ссылки на счёт.")
                                        .arg(bills::formatMoney(42500))});
        QCOMPARE(p.bills(), 2);
        dlgt::queueMessageAnswer(QMessageBox::Ok);
        p.trigger("BillDelete");
        QCOMPARE(p.bills(), 1);
        // The bill is gone, but the payment row in the ledger table main remains, as the question
        // promised.
        QCOMPARE(p.count(QStringLiteral("main")), 1);
        dlgt::takeShownMessages();
    }

    // "Оплата по счёту": the lawyer picker says what is asked and its button
    // chooses (nothing is saved by it); the roubles window shows its whole
    // question. The picker serves the payment editor as before afterwards.
    void payAsksPlainly() {
        MoneyFixture p;
        QVERIFY(p.qBill().locate(QStringLiteral("GUID"), p.dollarBill));
        QString prompt, button;
        bool promptShown = false;
        ui::testing::queue<TLawyerFrm>([&](TLawyerFrm &d) {
            // Read while the picker is open: the prompt belongs to this use of the window and is
            // hidden again afterwards.
            promptShown = d.promptLabel()->isVisible();
            prompt = d.promptLabel()->text();
            button = d.action(QStringLiteral("dxBarButton1"))->text();
            QVERIFY(p.dm.qLawyers->locate(QStringLiteral("NameLawyer"), QStringLiteral("Петров П. П.")));
            d.cxGrid1DBTableView1DblClick();
        });
        // The starting top of -1 makes the check below fail if the window step never ran, since
        // the two zero heights would pass by themselves.
        int questionNeeds = 0, questionHas = 0, questionTop = -1;
        ui::testing::queue<TRoublesFrm>([&](TRoublesFrm &d) {
            QLabel *q = d.question;
            // The height the wrapped text needs at the label's present width. A smaller actual
            // height would cut off the end of the question.
            questionNeeds = q->heightForWidth(q->width());
            questionHas = q->height();
            questionTop = q->y();
            // Typed with a space between the thousands, which must be read as 95000.
            d.roubles->setText(QStringLiteral("95 000"));
            d.okButton->click();
        });
        p.trigger("BillPay");
        QVERIFY(promptShown);
        QCOMPARE(prompt, TLawyerFrm::defaultChoosePrompt());
        QCOMPARE(button, QStringLiteral("Выбрать"));
        QVERIFY2(questionHas >= questionNeeds && questionTop >= 0,
                 qPrintable(QStringLiteral("%1 of %2 px at %3").arg(questionHas).arg(questionNeeds).arg(questionTop)));
        // The ledger gets the roubles entered, 95000, not the bill's 1000 dollars.
        QCOMPARE(p.count(QStringLiteral("main"), QStringLiteral("SummaPayment = 95000")), 1);
        // The picker is closed by now, so isVisible() would be false whatever the label's own
        // state; isVisibleTo() tells whether it would show when the window opens again.
        QVERIFY(!p.lawyers->promptLabel()->isVisibleTo(p.lawyers.get()));
        QCOMPARE(p.lawyers->action(QStringLiteral("dxBarButton1"))->text(), QStringLiteral("Сохранить и закрыть"));
    }

    // The requisites (the bank account on every invoice) are behind the
    // payments password: the page shows none until it is given.
    void requisitesBehindThePassword() {
        QTemporaryDir home;
        Registry::setFileForTesting(home.filePath(QStringLiteral("registry.ini")));
        {
            // Stored before the settings are read, so the locked page has a real account to
            // withhold.
            Registry reg;
            reg.openKey(Registry::kProgramKey, true);
            reg.writeString(QStringLiteral("RequisitesAccount"), QStringLiteral("40702810938000000001"));
            reg.closeKey();
        }
        bool open = false;
        int asked = 0;
        std::optional<bool> answer;
        // The first function tells whether the gate is open, the second asks for the password.
        // Asking counts the prompt and opens the gate if answer is true; an unset answer counts as
        // a refusal. Once open, it stays open.
        ui::setMoneyGate({[&] { return open; },
                          [&] {
                              ++asked;
                              open = open || answer.value_or(false);
                              return open;
                          }});
        TSettingsFrm frm(nullptr, vd::Settings::read(home.path() + QLatin1Char('/')), vdtest::featureSettingsPages());
        auto *page = frm.findChild<RequisitesPage *>(QStringLiteral("RequisitesPage"));
        QVERIFY(page);
        QLineEdit *account = page->edit(QStringLiteral("RequisitesAccount"));
        auto *unlock = page->findChild<QPushButton *>(QStringLiteral("RequisitesUnlock"));
        QVERIFY(unlock);
        QVERIFY(page->isLocked());
        // The field is empty as well as disabled: a locked page must not hold the account in its
        // widgets, not even greyed out.
        QCOMPARE(account->text(), QString());
        QVERIFY(!account->isEnabled());
        QCOMPARE(asked, 0); // opening the settings asks nothing
        answer = false;     // "Отмена" at the prompt
        unlock->click();
        QCOMPARE(asked, 1);
        QVERIFY(page->isLocked());
        QCOMPARE(account->text(), QString());
        // The same button asks again after a refusal, and the stored account appears without the
        // window being reopened.
        answer = true;
        unlock->click();
        QVERIFY(!page->isLocked());
        QVERIFY(account->isEnabled());
        QCOMPARE(account->text(), QStringLiteral("40702810938000000001"));
        QCOMPARE(dlgt::takeShownMessages(), QStringList());
        Registry::setFileForTesting(QString());
    }

    // A requisite typed wrong is said on the page and not stored; a sound
    // one is.
    void requisitesChecked_data() {
        QTest::addColumn<QString>("field");
        QTest::addColumn<QString>("value");
        QTest::addColumn<bool>("stored");
        QTest::newRow("ИНН of an organisation") << "RequisitesInn"
                                                << "7707083893" << true;
        QTest::newRow("ИНН of a person") << "RequisitesInn"
                                         << "500100732259" << true;
        // Only the last digit differs from the first row. The weights 2, 4, 10, 3, 5, 9, 4, 6, 8
        // over the first nine digits give 267, and 267 mod 11 = 3, so the number must end in 3,
        // not 4.
        QTest::newRow("ИНН, a check digit wrong") << "RequisitesInn"
                                                  << "7707083894" << false;
        // An ИНН has 10 or 12 digits, so 11 fails on length alone.
        QTest::newRow("ИНН of 11 digits") << "RequisitesInn"
                                          << "77070838931" << false;
        QTest::newRow("БИК of 8 digits") << "RequisitesBik"
                                         << "04452522" << false;
        QTest::newRow("account of 19 digits") << "RequisitesAccount"
                                              << "4070281093800000000" << false;
        // The check digit ties an account to its БИК. Put 225, the end of the БИК, before the
        // account, multiply the digits by 7, 1, 3 in turn and add the last digits of the products:
        // the account below gives 50, a multiple of 10. With 4 in place of 9 as its ninth digit
        // the sum is 45, so it is refused.
        QTest::newRow("account not of this bank") << "RequisitesAccount"
                                                  << "40702810438000000001" << false;
        QTest::newRow("account of this bank") << "RequisitesAccount"
                                              << "40702810938000000001" << true;
    }
    void requisitesChecked() {
        QFETCH(QString, field);
        QFETCH(QString, value);
        QFETCH(bool, stored);
        QTemporaryDir home;
        Registry::setFileForTesting(home.filePath(QStringLiteral("registry.ini")));
        {
            Registry reg;
            reg.openKey(Registry::kProgramKey, true);
            // The account rows are checked against this БИК, so it has to be in place before the
            // page loads.
            reg.writeString(QStringLiteral("RequisitesBIK"), QStringLiteral("044525225"));
            reg.closeKey();
        }
        {
            // The inner block destroys the window before the settings are read back, so the check
            // sees what was stored, not what the page still holds.
            TSettingsFrm frm(nullptr, vd::Settings::read(home.path() + QLatin1Char('/')),
                             vdtest::featureSettingsPages());
            auto *page = frm.findChild<RequisitesPage *>(QStringLiteral("RequisitesPage"));
            // No money gate is set in this test, so the page opens unlocked.
            QVERIFY(page && !page->isLocked());
            QLineEdit *edit = page->edit(field);
            edit->setFocus();
            edit->selectAll();
            QTest::keyClicks(edit, value);
            QTest::keyClick(edit, Qt::Key_Return);
            // The window is never shown, so isVisible() would be false either way;
            // isVisibleTo(page) gives the label's own state.
            QCOMPARE(page->faultsLabel()->isVisibleTo(page), !stored);
            if (!stored)
                QVERIFY(page->faultsLabel()->text().startsWith(QStringLiteral("Реквизиты не сохранены: ")));
        }
        // Read afresh from the file rather than taken from the window's copy.
        const vd::Settings after = vd::Settings::read(home.path() + QLatin1Char('/'));
        const bills::Requisites r = bills::loadRequisites(after.reader());
        const QString kept = field == QLatin1String("RequisitesInn")   ? r.inn
                             : field == QLatin1String("RequisitesBik") ? r.bik
                                                                       : r.account;
        // A refused value leaves what was there before: the БИК written at the start, or nothing
        // for the ИНН and the account.
        QCOMPARE(kept, stored ? value : (field == QLatin1String("RequisitesBik") ? QStringLiteral("044525225") : ""));
        QCOMPARE(dlgt::takeShownMessages(), QStringList());
        Registry::setFileForTesting(QString());
    }
};

// The tests create widgets, so they need the full QApplication this macro sets up. The .moc is
// included because the Q_OBJECT class is defined in this source file.
QTEST_MAIN(TestBillMoney)
#include "test_billmoney.moc"
