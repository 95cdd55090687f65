/*
 * Drives the bills page through its menu actions against a temporary database and checks the
 * result in the tables, the invoice and the registry. A window opened by a command blocks until it
 * closes, so a test first queues a callback for the window's class and then triggers the action;
 * the callback runs inside the command and plays the user. BillsFixture builds the data, the bill
 * editor, the lawyer picker and the page, in an order that matters. Queued windows and message
 * answers are shared by all tests, so init() and cleanup() reset them.
 */
#include "bills/billspage.h"
#include "bills/core/billops.h"
#include "bills/core/numberwords.h"
#include "bills/core/requisites.h"
#include "bills/frmbill.h"
#include "bills/frmroubles.h"
#include "bills/invoiceprinter.h"
#include "bills/requisitespage.h"
#include "data/error.h"
#include "payments/frmlawyer.h"
#include "platform/atomicfile.h"
#include "platform/registry.h"
#include "platform/settings.h"
#include "shell/frmsettings.h"
#include "support/dmfixture.h"
#include "support/settingspages.h"
#include "widgets/datagrid.h"
#include "widgets/dialogs.h"
#include "widgets/guard.h"
#include "widgets/modaldialog.h"
#include "widgets/verticalgrid.h"

#include <QAbstractItemModelTester>
#include <QAbstractTextDocumentLayout>
#include <QAction>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QSaveFile>
#include <QStackedWidget>
#include <QTabWidget>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextFrame>
#include <QTextLayout>
#include <QTreeWidget>
#include <QtTest>

// Qt exports this function but declares it only in a private header. The invoice layout test needs
// it as the resolution when the document's layout has no paint device.
Q_GUI_EXPORT int qt_defaultDpiX();

using namespace vd;
namespace dlgt = vd::ui::dlg::testing;

namespace {

// Handed to the page with setToday(), so that the dates of new bills and payments can be compared
// with constants such as '2026-12-15' in the SQL checks.
const QDate kToday(2026, 12, 15);

void writeFile(const QString &path, const QString &text) {
    // QSaveFile writes to a temporary file and puts it under the real name in commit(); without
    // the commit no file would appear. A failed QVERIFY here leaves this helper but not its
    // caller.
    QSaveFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write(text.toUtf8());
    QVERIFY(f.commit());
}

// Key presses carrying any text (QTest::keyClicks knows only ASCII).
void typeText(QWidget *w, const QString &text) {
    // A line edit inserts the text carried by the event, not the key code, so Qt::Key_unknown with
    // the character as text is enough for Cyrillic.
    for (const QChar c : text) {
        QTest::sendKeyEvent(QTest::Press, w, Qt::Key_unknown, QString(c), Qt::NoModifier);
        QTest::sendKeyEvent(QTest::Release, w, Qt::Key_unknown, QString(c), Qt::NoModifier);
    }
}

// Types into a row of the editor as the user does.
void type(ui::VerticalGrid *g, const QString &row, const QString &text) {
    QWidget *e = g->editorFor(row);
    QVERIFY2(e, qPrintable(row));
    // The editor of a row is either a line edit itself or a widget that contains one, such as a
    // combo box, so both are tried.
    auto *line = qobject_cast<QLineEdit *>(e);
    if (!line)
        line = e->findChild<QLineEdit *>();
    QVERIFY2(line, qPrintable(row));
    // With the old text selected, the first character typed replaces it: 777 typed over the amount
    // of 42500 gives 777 and is not added to its digits.
    line->selectAll();
    typeText(line, text);
}

// Reads what the user sees in the row, not the value in the dataset. The row must have an editor,
// since the result of editorFor() is used unchecked.
QString shown(ui::VerticalGrid *g, const QString &row) {
    QWidget *e = g->editorFor(row);
    if (auto *line = qobject_cast<QLineEdit *>(e))
        return line->text();
    if (auto *combo = qobject_cast<QComboBox *>(e))
        return combo->currentText();
    if (auto *line = e->findChild<QLineEdit *>())
        return line->text();
    return QString();
}

// The bills page with its editor and the lawyer picker over a file with a
// client, a contact, two lawyers and one unpaid bill.
struct BillsFixture : vdtest::DataModuleFixture {
    // Members are destroyed in reverse order, so the page goes before the settings object it
    // points to and before the editor and the picker it was given; the temporary folders go after
    // all of these. Keep that order when adding a member.
    QTemporaryDir settings;
    // Holds registry.ini and is also the folder the program settings are read from.
    QTemporaryDir home;
    std::unique_ptr<TBillFrm> editor;
    std::unique_ptr<TLawyerFrm> lawyers;
    vd::Settings programSettings; // the program's settings, read after the registry is set
    std::unique_ptr<BillsPage> page;
    // GUID of the single bill: number 1, 42500 RUB, not paid.
    QString bill;

    // The order of the steps counts. The registry is redirected before Settings::read(), the rows
    // are inserted before connect() so that the datasets find them on opening, and the status
    // files exist before the editor is created over their folder.
    BillsFixture() {
        Registry::setFileForTesting(home.filePath(QStringLiteral("registry.ini")));
        for (const char *name : {"Петров П. П.", "Сидорова А. А."})
            db.raw().exec(QStringLiteral("insert into lawyers (GUID, NameLawyer) values (?, ?)"),
                          {newRecordGuid(), QString::fromUtf8(name)});
        // The second row has IsClient 0, a contact; newBillDefaults() relies on it to show that
        // contacts stay out of the editor's client list.
        db.raw().exec(QStringLiteral("insert into clients (GUID, NameClient, IsClient) values (?, ?, 1), (?, ?, 0)"),
                      {newRecordGuid(), QStringLiteral("ООО «Ромашка»"), newRecordGuid(), QStringLiteral("Контакт")});
        bill = newRecordGuid();
        // The Lawyer column is left out and so is NULL, which payRecordsPaymentAndMarksBill()
        // needs to see the paying lawyer filled in.
        db.raw().exec(QStringLiteral("insert into bills (GUID, Client, BillSubject, BillSumma, BillCurrency, BillDate, "
                                     "BillStatusPayment, BillNumber) values (?, ?, ?, ?, ?, ?, ?, 1)"),
                      {bill, QStringLiteral("ООО «Ромашка»"), QStringLiteral("Консультация"), 42500.0,
                       QStringLiteral("RUB"), QStringLiteral("2026-12-01"), QStringLiteral("Не оплачено")});
        connect();
        const QString folder = settings.path() + QLatin1Char('/');
        // One status to a line. gridAndEditorLayout() expects the editor to list them in this same
        // order.
        writeFile(folder + QStringLiteral("statusbill.cfg"), QStringLiteral("Выставлен\nОтменён\n"));
        writeFile(folder + QStringLiteral("statuspayment.cfg"), QStringLiteral("Оплачено\nНе оплачено\n"));
        editor = std::make_unique<TBillFrm>(nullptr, folder);
        editor->attach(&dm);
        lawyers = std::make_unique<TLawyerFrm>();
        lawyers->attach(&dm);
        programSettings = vd::Settings::read(home.path() + QLatin1Char('/'));
        page = std::make_unique<BillsPage>(&programSettings);
        page->attach(&dm);
        // The fixture keeps ownership: the page gets a plain pointer to the editor, and the
        // callback captures a plain pointer to the picker, so both must live as long as the page
        // can run commands.
        page->setDialogs(editor.get(), [picker = lawyers.get()] { return picker->chooseLawyer(); });
        page->setToday(kToday);
    }
    // The redirection is static and outlasts the fixture, while the folder with registry.ini is
    // deleted right after this body, so the path must not stay set.
    ~BillsFixture() { Registry::setFileForTesting(QString()); }

    Dataset &qBill() { return *dm.qBill; }
    // Runs the command to its end, including the windows queued for it, so the results can be
    // checked as soon as it returns. The name must belong to an existing action, as the pointer is
    // not checked.
    void trigger(const char *action) { page->action(QString::fromLatin1(action))->trigger(); }
    qlonglong bills() { return count(QStringLiteral("bills")); }
    // Payments are the rows of the table called main.
    qlonglong payments() { return count(QStringLiteral("main")); }
};

} // namespace

class TestBillsPage : public QObject {
    Q_OBJECT
private slots:
    // Qt Test calls this before each test function and again for each data row. Automatic answers
    // keep a message without a queued answer, such as the refusal in refusedSaveKeepsEditor(),
    // from waiting for a click.
    void init() {
        dlgt::reset();
        dlgt::setAutoAnswer(true);
        ui::testing::reset();
    }
    void cleanup() {
        // A callback still pending means its window did not open, so the checks inside it did not
        // run and the test could pass for nothing. If a comparison fails here the resets below are
        // skipped, but init() repeats them before the next test.
        QCOMPARE(ui::testing::pending<TBillFrm>(), 0);
        QCOMPARE(ui::testing::pending<TLawyerFrm>(), 0);
        QCOMPARE(ui::testing::pending<TRoublesFrm>(), 0);
        ui::testing::reset();
        dlgt::reset();
    }

    void gridAndEditorLayout();
    void newBillDefaults();
    void addAndEdit_data();
    void addAndEdit();
    void refusedSaveKeepsEditor();
    void deleteAsksAndCopy();
    void payRecordsPaymentAndMarksBill();
    void payForeignBillAsksRoubles();
    void payCancelledOrRefusedChangesNothing_data();
    void payCancelledOrRefusedChangesNothing();
    void invoicePdf();
    void invoiceAmountsFitTheirColumns_data();
    void invoiceAmountsFitTheirColumns();
    void requisitesInSettings();
};

void TestBillsPage::gridAndEditorLayout() {
    BillsFixture p;
    ui::DataGrid *g = p.page->grid();
    QCOMPARE(g->dataset(), p.dm.qBill);
    QCOMPARE(g->footerField(), QStringLiteral("BillSumma"));
    QVERIFY(g->isReadOnly());
    // Checks the consistency of the model as long as it lives and reports any breach as a test
    // failure.
    QAbstractItemModelTester tester(g->viewModel(), QAbstractItemModelTester::FailureReportingMode::QtTest);
    // Every column of the table, with a Russian caption (the key hidden).
    QStringList captions;
    // Columns are taken in the order they are shown, so the comparison covers both the captions
    // and their order.
    for (const QString &name : g->visibleColumns())
        captions << g->columnAt(g->columnIndex(name)).caption;
    QCOMPARE(captions,
             (QStringList{"№", "Дата счёта", "Клиент", "Юрист", "Предмет счёта", "Период", "Дата начала", "Сумма",
                          "Валюта", "Статус счёта", "Статус оплаты", "Событие", "Заметки", "Создан", "Изменён"}));
    // Looks for the leading digits of 42500 only, so the check does not depend on the thousands
    // separator or the decimals.
    QVERIFY(g->footerText().contains(QStringLiteral("42")));

    TBillFrm &d = *p.editor;
    QCOMPARE(d.windowTitle(), QStringLiteral("Счёт"));
    QCOMPARE(d.pages()->tabText(0), QStringLiteral("Основные данные"));
    QCOMPARE(d.pages()->tabText(1), QStringLiteral("Заметки"));
    QCOMPARE(d.billStatusItems(), (QStringList{"Выставлен", "Отменён"}));
    QCOMPARE(d.paymentStatusItems(), (QStringList{"Оплачено", "Не оплачено"}));
    // Every action has its caption as its name for the status bar.
    for (QAction *a : p.page->popupMenu()->actions())
        QVERIFY(a->isSeparator() || a->statusTip() == a->text());
}

void TestBillsPage::newBillDefaults() {
    BillsFixture p;
    // Filled in by the callback and compared after the command returns. A failed QCOMPARE inside
    // the callback would leave just the callback, and the command would go on.
    QString client, date, currency;
    QStringList clients, lawyers;
    DsState state = DsState::Browse;
    ui::testing::queue<TBillFrm>([&](TBillFrm &d) {
        state = p.qBill().state();
        client = shown(d.mainGrid(), TBillFrm::kClientRow);
        date = shown(d.mainGrid(), TBillFrm::kDateRow);
        currency = shown(d.mainGrid(), TBillFrm::kCurrencyRow);
        clients = d.clientItems();
        lawyers = d.lawyerItems();
        // Cancelling has to take the inserted row away again: the checks below expect one bill and
        // a dataset back in Browse.
        d.cancelEdit();
    });
    p.trigger("BillAdd");
    QCOMPARE(state, DsState::Insert);
    QCOMPARE(client, QString());
    // The row shows day first, 15.12.2026, while the database stores 2026-12-15.
    QCOMPARE(date, kToday.toString(QStringLiteral("dd.MM.yyyy")));
    QCOMPARE(currency, QStringLiteral("RUB"));
    // The client list holds the clients, not the contacts.
    QCOMPARE(clients, QStringList{QStringLiteral("ООО «Ромашка»")});
    // Without a person signed in, any lawyer may have the bill.
    QCOMPARE(lawyers, (QStringList{"Петров П. П.", "Сидорова А. А."}));
    QCOMPARE(p.bills(), 1);
    QCOMPARE(p.qBill().state(), DsState::Browse);
}

// Crosses both commands with both ways out of the editor. Only "add, OK" raises the number of
// bills from 1 to 2; "edit, OK" changes the existing one and the two cancelled rows store nothing.
void TestBillsPage::addAndEdit_data() {
    QTest::addColumn<bool>("adding");
    QTest::addColumn<bool>("ok");
    QTest::newRow("add, OK") << true << true;
    QTest::newRow("add, Cancel") << true << false;
    QTest::newRow("edit, OK") << false << true;
    QTest::newRow("edit, Cancel") << false << false;
}

void TestBillsPage::addAndEdit() {
    QFETCH(bool, adding);
    QFETCH(bool, ok);
    BillsFixture p;
    // The amount is still being typed when the button is pressed.
    ui::testing::queue<TBillFrm>([&](TBillFrm &d) {
        type(d.mainGrid(), TBillFrm::kClientRow, QStringLiteral("ООО «Ромашка»"));
        type(d.mainGrid(), TBillFrm::kSubjectRow, QStringLiteral("Аудит договоров"));
        // Typed last and with a decimal comma. Nothing moves the focus away before saving, so the
        // save itself must take over the unfinished text and store it as 1234.5.
        type(d.mainGrid(), TBillFrm::kSumRow, QStringLiteral("1234,5"));
        if (ok)
            d.saveAndClose();
        else
            d.cancelEdit();
    });
    p.trigger(adding ? "BillAdd" : "BillEdit");
    // A refused save would have shown a message, so an empty list means the command ran without an
    // error.
    QCOMPARE(dlgt::takeShownMessages(), QStringList());
    QCOMPARE(p.qBill().state(), DsState::Browse);
    const qlonglong saved = p.count(QStringLiteral("bills"), QStringLiteral("BillSubject = ? and BillSumma = 1234.5"),
                                    {QStringLiteral("Аудит договоров")});
    QCOMPARE(saved, ok ? 1 : 0);
    QCOMPARE(p.bills(), adding && ok ? 2 : 1);
    if (ok && adding)
        QCOMPARE(
            p.count(QStringLiteral("bills"),
                    QStringLiteral("BillSubject = ? and BillDate = ? and BillCurrency = 'RUB' and "
                                   "Client = ? and DateTimeCreate is not null"),
                    {QStringLiteral("Аудит договоров"), QStringLiteral("2026-12-15"), QStringLiteral("ООО «Ромашка»")}),
            1);
    // The fixture inserts the bill without this time, so a value here can only come from the save.
    if (ok && !adding)
        QVERIFY(p.stored(QStringLiteral("bills"), p.bill, QStringLiteral("DateTimeEditing")).isValid());
    // Holds for both cancelled rows: the original bill keeps its amount whether a new bill or this
    // one was in the editor.
    if (!ok)
        QCOMPARE(p.stored(QStringLiteral("bills"), p.bill, QStringLiteral("BillSumma")).toDouble(), 42500.0);
}

void TestBillsPage::refusedSaveKeepsEditor() {
    BillsFixture p;
    bool openAfterRefusal = false;
    ui::testing::queue<TBillFrm>([&](TBillFrm &d) {
        type(d.mainGrid(), TBillFrm::kSumRow, QStringLiteral("777"));
        // Another connection now holds the write lock, so the first save fails. guarded() turns
        // the error into a shown message and returns false.
        p.lock();
        QVERIFY(!guarded(nullptr, [&] { d.saveAndClose(); }));
        // A result of 0 means the window has not been closed, and a dataset still in edit means
        // the typed 777 is not lost.
        openAfterRefusal = d.result() == 0 && p.qBill().isEditing();
        // The lock must go before the second attempt, which is expected to succeed with the same
        // text.
        p.unlock();
        d.saveAndClose();
    });
    p.trigger("BillEdit");
    QVERIFY(openAfterRefusal);
    // The one message belongs to the first attempt; the second save adds none.
    QCOMPARE(dlgt::takeShownMessages().size(), 1);
    QCOMPARE(p.stored(QStringLiteral("bills"), p.bill, QStringLiteral("BillSumma")).toDouble(), 777.0);
}

void TestBillsPage::deleteAsksAndCopy() {
    BillsFixture p;
    // No editor is queued, because the copy is expected to be stored straight away with the client
    // and the amount of the original.
    p.trigger("BillCopy");
    QCOMPARE(p.bills(), 2);
    QCOMPARE(p.count(QStringLiteral("bills"), QStringLiteral("BillSumma = 42500 and Client = ?"),
                     {QStringLiteral("ООО «Ромашка»")}),
             2);
    // The answer has to be queued before the trigger, as the question is asked inside the command.
    dlgt::queueMessageAnswer(QMessageBox::Cancel);
    p.trigger("BillDelete");
    QCOMPARE(p.bills(), 2);
    QCOMPARE(dlgt::takeShownMessages().size(), 1); // the question: test_billmoney
    dlgt::queueMessageAnswer(QMessageBox::Ok);
    p.trigger("BillDelete");
    QCOMPARE(p.bills(), 1);
    dlgt::takeShownMessages();
}

void TestBillsPage::payRecordsPaymentAndMarksBill() {
    BillsFixture p;
    // The pay command works on the current bill, so the test makes this one current first.
    QVERIFY(p.qBill().locate(QStringLiteral("GUID"), p.bill));
    ui::testing::queue<TLawyerFrm>([&](TLawyerFrm &d) {
        // The picker takes the current row of qLawyers. Moving the dataset therefore stands for
        // selecting a line, and the double-click handler for accepting it.
        QVERIFY(p.dm.qLawyers->locate(QStringLiteral("NameLawyer"), QStringLiteral("Сидорова А. А.")));
        d.cxGrid1DBTableView1DblClick();
    });
    p.trigger("BillPay");
    QCOMPARE(dlgt::takeShownMessages(), QStringList());
    QCOMPARE(
        p.count(QStringLiteral("main"),
                QStringLiteral("ClientPayment = ? and SubjectPayment = ? and SummaPayment = 42500 and "
                               "DatePayment = '2026-12-15' and Lawyer = ? and StatusPayment = 'Оплачено'"),
                {QStringLiteral("ООО «Ромашка»"), QStringLiteral("Консультация"), QStringLiteral("Сидорова А. А.")}),
        1);
    QCOMPARE(p.stored(QStringLiteral("bills"), p.bill, QStringLiteral("BillStatusPayment")).toString(),
             QStringLiteral("Оплачено"));
    // The bill had no lawyer: it is now the paying lawyer's.
    QCOMPARE(p.stored(QStringLiteral("bills"), p.bill, QStringLiteral("Lawyer")).toString(),
             QStringLiteral("Сидорова А. А."));
    // The picker serves the payment editor again afterwards: a pick there
    // writes the current payment (the one just recorded).
    QVERIFY(p.dm.qLawyers->locate(QStringLiteral("NameLawyer"), QStringLiteral("Петров П. П.")));
    p.lawyers->cxGrid1DBTableView1DblClick();
    QCOMPARE(p.count(QStringLiteral("main"), QStringLiteral("Lawyer = ?"), {QStringLiteral("Петров П. П.")}), 1);
    // Still one payment: the second pick changed the lawyer of the existing row and added none.
    QCOMPARE(p.payments(), 1);
    // Paying a paid bill again asks first; "Отмена" records nothing.
    dlgt::queueMessageAnswer(QMessageBox::Cancel);
    // No picker is queued this time, since the cancelled question must end the command before a
    // lawyer is asked for.
    p.trigger("BillPay");
    QCOMPARE(dlgt::takeShownMessages().size(), 1);
    QCOMPARE(p.payments(), 1);
}

// A bill in another currency is paid with the roubles received: the
// question names the bill's own amount; "Отмена" records nothing, a text
// that is no amount is refused in the window, which stays.
void TestBillsPage::payForeignBillAsksRoubles() {
    BillsFixture p;
    p.db.raw().exec(QStringLiteral("update bills set BillCurrency = 'USD', BillSumma = 1000 where GUID = ?"), {p.bill});
    // The bill was changed by raw SQL behind the dataset, which must read it again before the
    // command sees USD and 1000.
    p.qBill().refresh();
    QVERIFY(p.qBill().locate(QStringLiteral("GUID"), p.bill));
    // One queued callback serves one window, so this is called again before each payment.
    const auto pickLawyer = [&] {
        ui::testing::queue<TLawyerFrm>([&](TLawyerFrm &d) {
            QVERIFY(p.dm.qLawyers->locate(QStringLiteral("NameLawyer"), QStringLiteral("Сидорова А. А.")));
            d.cxGrid1DBTableView1DblClick();
        });
    };
    QString question;
    // A lawyer is chosen here too, so the test shows that cancelling the roubles window alone is
    // enough to record nothing.
    pickLawyer();
    ui::testing::queue<TRoublesFrm>([&](TRoublesFrm &d) {
        question = d.question->text();
        d.cancelButton->click();
    });
    p.trigger("BillPay");
    QCOMPARE(question, QStringLiteral("Счёт № 1 выставлен на 1 000,00 USD. Сколько рублей получено?"));
    QCOMPARE(p.payments(), 0);
    QCOMPARE(p.stored(QStringLiteral("bills"), p.bill, QStringLiteral("BillStatusPayment")).toString(),
             QStringLiteral("Не оплачено"));
    QStringList refusals;
    pickLawyer();
    ui::testing::queue<TRoublesFrm>([&](TRoublesFrm &d) {
        // Three kinds of bad input: text that is no number, zero, and a number far too large. The
        // window has to survive each click for the next value to be entered.
        for (const QString &bad : {QStringLiteral("сто"), QStringLiteral("0"), QStringLiteral("1e20")}) {
            d.roubles->setText(bad);
            d.okButton->click();
            refusals << d.refusal->text();
        }
        // A space between thousands and a decimal comma are accepted: the payment is stored as
        // 95500.5.
        d.roubles->setText(QStringLiteral("95 500,50"));
        d.okButton->click();
    });
    p.trigger("BillPay");
    QCOMPARE(dlgt::takeShownMessages(), QStringList());
    QCOMPARE(refusals.size(), 3);
    // Each refusal must say something, but the wording is left open.
    QVERIFY(!refusals.contains(QString()));
    // SummaPayment holds the roubles received, so the amount in the bill's own currency is kept in
    // the notes.
    QCOMPARE(p.count(QStringLiteral("main"), QStringLiteral("SummaPayment = 95500.5 and Notes = ?"),
                     {QStringLiteral("Оплата счёта на 1 000,00 USD")}),
             1);
    QCOMPARE(p.stored(QStringLiteral("bills"), p.bill, QStringLiteral("BillStatusPayment")).toString(),
             QStringLiteral("Оплачено"));
    // Without the roubles the core refuses such a bill: nothing is stored.
    p.db.raw().exec(QStringLiteral("update bills set BillStatusPayment = NULL where GUID = ?"), {p.bill});
    // The status was cleared above so that the refusal below is due to the currency and not to the
    // bill being paid already.
    p.qBill().refresh();
    QVERIFY(p.qBill().locate(QStringLiteral("GUID"), p.bill));
    QVERIFY_THROWS_EXCEPTION(
        Error, bills::payBill(p.dm.Con(), *p.dm.qMain, p.qBill(), QStringLiteral("Петров П. П."), kToday));
    // The one payment is that of 95500.5 recorded earlier.
    QCOMPARE(p.payments(), 1);
}

void TestBillsPage::payCancelledOrRefusedChangesNothing_data() {
    QTest::addColumn<bool>("locked");
    QTest::newRow("picker cancelled") << false;
    QTest::newRow("file locked") << true;
}

void TestBillsPage::payCancelledOrRefusedChangesNothing() {
    QFETCH(bool, locked);
    BillsFixture p;
    ui::testing::queue<TLawyerFrm>([&](TLawyerFrm &d) {
        // The double click accepts the current lawyer and lets the command go on to the write; the
        // other button leaves the picker without a choice.
        if (locked)
            d.cxGrid1DBTableView1DblClick();
        else
            d.dxBarButton2Click();
    });
    // Locked before the trigger: reading still works, so the picker opens, and it is the storing
    // of the payment that fails.
    if (locked)
        p.lock();
    p.trigger("BillPay");
    if (locked)
        p.unlock();
    // Giving up in the picker is silent, while the locked file is reported once.
    QCOMPARE(dlgt::takeShownMessages().size(), locked ? 1 : 0);
    QCOMPARE(p.payments(), 0);
    QCOMPARE(p.stored(QStringLiteral("bills"), p.bill, QStringLiteral("BillStatusPayment")).toString(),
             QStringLiteral("Не оплачено"));
    // The payments dataset must not keep the refused row either, or a later move could store it.
    QCOMPARE(p.dm.qMain->rowCount(), 0);
}

void TestBillsPage::invoicePdf() {
    BillsFixture p;
    QTemporaryDir out;
    const QString path = out.filePath(QStringLiteral("счёт.pdf"));
    QString suggested;
    // Takes the place of the file dialog: it gets the suggested name and returns the chosen path.
    p.page->setFileChooser([&](const QString &s) {
        suggested = s;
        return path;
    });
    p.trigger("BillPdf");
    QCOMPARE(dlgt::takeShownMessages(), QStringList());
    QVERIFY(suggested.endsWith(QStringLiteral(".pdf")));
    QFile f(path);
    QVERIFY(f.open(QIODevice::ReadOnly));
    // A PDF file begins with these five bytes, so this proves the format but says nothing of the
    // contents.
    QVERIFY(f.read(5) == "%PDF-");
    f.close();
    // A failed write is reported and leaves no file.
    QFile::remove(path);
    // Makes writes fail as on a full disk. The setting is global, so it is cleared right after the
    // command.
    platform::testing::failWritesWith(ENOSPC);
    p.trigger("BillPdf");
    platform::testing::failWritesWith(0);
    QCOMPARE(dlgt::takeShownMessages().size(), 1);
    QVERIFY(!QFile::exists(path));
    // An empty folder also rules out a temporary file left behind by the failed write.
    QCOMPARE(QDir(out.path()).entryList(QDir::Files), QStringList());
    // An empty answer cancels.
    p.page->setFileChooser([](const QString &) { return QString(); });
    p.trigger("BillPdf");
    QVERIFY(!QFile::exists(path));
}

// Every amount a money column holds stays on one line in the invoice's price,
// sum and total cells, laid out as it prints on A4 (the document's 2 cm
// margin).
void TestBillsPage::invoiceAmountsFitTheirColumns_data() {
    QTest::addColumn<double>("amount");
    QTest::newRow("42 500,00") << 42500.0;
    QTest::newRow("1 000 000 000,00") << 1e9;
    QTest::newRow("1 000 000 000 000,00") << 1e12;
    // The widest case: 13 digits before the comma and 2 after it, 15 in all, which a double still
    // holds to the last digit.
    QTest::newRow("9 999 999 999 999,99") << 9999999999999.99;
}

void TestBillsPage::invoiceAmountsFitTheirColumns() {
    QFETCH(double, amount);
    bills::Invoice inv;
    inv.number = QStringLiteral("14");
    inv.date = kToday;
    inv.buyer = QStringLiteral("ООО «Ромашка»");
    // A long subject competes with the money columns for the width of the table, which makes
    // wrapping more likely.
    inv.subject = QStringLiteral("Представительство в арбитражном суде по делу о взыскании");
    inv.amount = amount;
    inv.currency = QStringLiteral("RUB");
    bills::Requisites r;
    r.vatRate = 20;
    const std::unique_ptr<QTextDocument> doc = bills::invoiceDocument(inv, r);
    // A4 with the 2 cm margin the document keeps when it prints, at the
    // document's own resolution (the layout scales with the device).
    const double dpi =
        doc->documentLayout()->paintDevice() ? doc->documentLayout()->paintDevice()->logicalDpiX() : qt_defaultDpiX();
    QTextFrameFormat frame = doc->rootFrame()->frameFormat();
    // Centimetres to inches to pixels: at 96 dpi, 2 / 2.54 * 96 is about 75.6.
    frame.setMargin(2 / 2.54 * dpi);
    doc->rootFrame()->setFrameFormat(frame);
    // A4 is 210 by 297 mm, and an inch is 25.4 mm: about 794 by 1123 pixels at 96 dpi.
    doc->setPageSize(QSizeF(210 / 25.4 * dpi, 297 / 25.4 * dpi));
    QCOMPARE(doc->pageCount(), 1); // laid out, on one page
    const QString money = bills::formatMoney(amount);
    const QString vat = bills::formatMoney(bills::vatIncluded(amount, 20));
    int found = 0;
    // The text of table cells also consists of blocks of the document, so this walk reaches the
    // cells without knowing the table's structure.
    for (QTextBlock b = doc->begin(); b.isValid(); b = b.next()) {
        QString text = b.text();
        // Non-breaking spaces become plain ones so that the text can be compared with the
        // formatted amounts.
        text.replace(QChar::Nbsp, QLatin1Char(' '));
        if (text != money && text != vat)
            continue;
        ++found;
        QCOMPARE(b.layout()->lineCount(), 1);
    }
    // Without this count the test would pass if no block matched, for example after a change in
    // the way amounts are written.
    QCOMPARE(found, 5); // price, sum, total, VAT, amount due
}

void TestBillsPage::requisitesInSettings() {
    QTemporaryDir home;
    // There is no BillsFixture here, so the test redirects the registry itself and ends the
    // redirection on its last line.
    Registry::setFileForTesting(home.filePath(QStringLiteral("registry.ini")));
    {
        // Lives in its own scope and is destroyed before the registry is read, so the second
        // dialog can get the values only from what was stored.
        TSettingsFrm frm(nullptr, vd::Settings::read(home.path() + QLatin1Char('/')), vdtest::featureSettingsPages());
        auto *page = frm.findChild<RequisitesPage *>(QStringLiteral("RequisitesPage"));
        QVERIFY(page);
        // The registry file is new, so this is the choice shown when nothing has been stored.
        QCOMPARE(page->vatBox()->currentText(), QStringLiteral("Без НДС"));
        frm.TreeView1->setCurrentItem(frm.TreeView1->topLevelItem(2));
        QCOMPARE(frm.cxPageControl1->currentWidget(), page);
        QLineEdit *inn = page->edit(QStringLiteral("RequisitesInn"));
        inn->setFocus();
        typeText(inn, QStringLiteral("7707083893"));
        // Return finishes the edit in the line edit. No button of the dialog is pressed, so the
        // values must be stored as they are entered.
        QTest::keyClick(inn, Qt::Key_Return);
        // Chosen by the value 20, not by the caption. Were there no such entry, findData() would
        // give -1 and the check of RequisitesVAT below would fail.
        page->vatBox()->setCurrentIndex(page->vatBox()->findData(20));
    }
    Registry reg;
    reg.openKey(Registry::kProgramKey, true);
    QCOMPARE(reg.readString(QStringLiteral("RequisitesINN")), QStringLiteral("7707083893"));
    QCOMPARE(reg.readString(QStringLiteral("RequisitesVAT")), QStringLiteral("20"));
    reg.closeKey();
    // A new dialog shows what was stored.
    TSettingsFrm again(nullptr, vd::Settings::read(home.path() + QLatin1Char('/')), vdtest::featureSettingsPages());
    auto *page = again.findChild<RequisitesPage *>(QStringLiteral("RequisitesPage"));
    QCOMPARE(page->edit(QStringLiteral("RequisitesInn"))->text(), QStringLiteral("7707083893"));
    QCOMPARE(page->vatBox()->currentData().toInt(), 20);
    QCOMPARE(dlgt::takeShownMessages(), QStringList());
    Registry::setFileForTesting(QString());
}

// Creates a full QApplication, which the widgets in these tests need.
QTEST_MAIN(TestBillsPage)
#include "test_billspage.moc"
