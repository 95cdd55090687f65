/*
 * Drives the payment editor, the client and lawyer pickers and the client record window against a
 * small ledger database, checking both the stored rows and the state of the datasets. A test that
 * opens a window first queues a handler for that window's type, then runs a command or exec(). The
 * handler runs while the window is up and plays the user's part: typing, opening a nested picker,
 * pressing a button. Handlers must therefore be queued before the call that shows the window,
 * including those for windows opened from inside another handler. Layout tests only build the
 * windows and read their properties.
 */
#include "ledgerfixture.h"

#include "data/error.h"
#include "payments/frmclient.h"
#include "payments/frmclientrec.h"
#include "payments/frmlawyer.h"
#include "payments/frmpayment.h"
#include "payments/paymentcommands.h"
#include "widgets/datagrid.h"
#include "widgets/dbmemo.h"
#include "widgets/dialogs.h"
#include "widgets/guard.h"
#include "widgets/modaldialog.h"
#include "widgets/verticalgrid.h"

#include <QAction>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QSaveFile>
#include <QTabWidget>
#include <QTableView>
#include <QToolButton>
#include <QtTest>

using namespace vd;
namespace dlgt = vd::ui::dlg::testing;

namespace {

// Row names as the main grid knows them. editorFor() looks rows up by these strings, and
// editorLayout() checks both the names and their order.
const QString kSum = QStringLiteral("cxDBVerticalGrid1SummaPayment");
const QString kSubject = QStringLiteral("cxDBVerticalGrid1SubjectPayment");
const QString kClientRow = QStringLiteral("cxDBVerticalGrid1ClientPayment");
const QString kLawyerRow = QStringLiteral("cxDBVerticalGrid1Lawyer");

// QSaveFile replaces the target only at commit(), so a list file is either the old text or the
// complete new one. A failing QVERIFY here marks the test as failed but returns only from this
// helper, so the caller carries on.
void writeFile(const QString &path, const QString &text) {
    QSaveFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write(text.toUtf8());
    QVERIFY(f.commit());
}

// The data module and the four windows as start-up makes them, on a ledger
// with two lawyers, a client, a contact and two payments.
struct Windows : LedgerFixture {
    // Declared ahead of the windows because members are destroyed in reverse order: the windows go
    // first, then this folder with its list files, and the LedgerFixture base last.
    QTemporaryDir settings;
    std::unique_ptr<TPaymentFrm> payment;
    std::unique_ptr<TClientFrm> client;
    std::unique_ptr<TLawyerFrm> lawyer;
    std::unique_ptr<TClientRecFrm> clientRec;
    QString first, second; // GUIDs of the payments

    // The list files have to be written before TPaymentFrm is made, since its constructor already
    // reads them. Attaching and linking the windows comes last, when all four exist.
    Windows() {
        addLawyer(QStringLiteral("Юрист А"));
        addLawyer(QStringLiteral("Юрист Б"));
        addClient(QStringLiteral("Клиент 1"), true);
        addClient(QStringLiteral("Контакт"), false);
        // This record is the current one after set-up: tests that call edit() without moving the
        // cursor check their result on first. Its amount of 100 and its payer are the values
        // expected to survive a cancel.
        first = addPayment(QStringLiteral("Юрист А"), QDate(2024, 3, 1), QStringLiteral("Оплачено"), 100,
                           QStringLiteral("Плательщик"));
        second = addPayment(QStringLiteral("Юрист Б"), QDate(2024, 4, 1), QStringLiteral("Оплачено"), 200);
        connect();
        folder = settings.path() + QLatin1Char('/');
        writeFile(listFile(QStringLiteral("typepaydoc.cfg")), QStringLiteral("Квитанция\nНаличные\n"));
        writeFile(listFile(QStringLiteral("statuspayment.cfg")), QStringLiteral("Оплачено\nНе оплачено\n"));
        client = std::make_unique<TClientFrm>();
        lawyer = std::make_unique<TLawyerFrm>();
        payment = std::make_unique<TPaymentFrm>(nullptr, folder);
        clientRec = std::make_unique<TClientRecFrm>();
        client->attach(&dm);
        lawyer->attach(&dm);
        payment->attach(&dm);
        clientRec->attach(&dm);
        // The links between windows are plain pointers. Ownership stays with the unique_ptr
        // members, so a test must not reset one of them while another window may still use it.
        client->setClientEditor(clientRec.get());
        payment->setPickers(client.get(), lawyer.get());
    }
    // The settings folder with the list files.
    QString folder;
    QString listFile(const QString &name) const { return settings.filePath(name); }
    // Valid only after connect() in the constructor has run.
    Dataset &qMain() { return *dm.qMain; }
    // GUID of the record the cursor is on, which changes as commands add or copy records. Use
    // first and second to refer to a fixed payment.
    QString current() { return qMain().text(QStringLiteral("GUID")); }
};

// Key presses carrying any text (QTest::keyClicks knows only ASCII).
void typeText(QWidget *w, const QString &text) {
    // The text is sent one UTF-16 unit at a time, straight to the given widget, so the widget
    // doesn't need keyboard focus. A character outside the basic plane would arrive as two
    // separate halves.
    for (const QChar c : text) {
        QTest::sendKeyEvent(QTest::Press, w, Qt::Key_unknown, QString(c), Qt::NoModifier);
        QTest::sendKeyEvent(QTest::Release, w, Qt::Key_unknown, QString(c), Qt::NoModifier);
    }
}

// Types into an editor row of a vertical grid as the user does.
void type(ui::VerticalGrid *g, const QString &row, const QString &text) {
    // No Enter is pressed and focus is not moved afterwards, so the last typed text is still
    // pending in the editor when the next step runs. Several tests depend on this to check that a
    // button or a picker collects unfinished input.
    QWidget *e = g->editorFor(row);
    QVERIFY2(e, qPrintable(row));
    auto *line = qobject_cast<QLineEdit *>(e);
    // Some rows use a bare line edit, others a composite editor with the line edit inside it, for
    // example next to an ellipsis button.
    if (!line)
        line = e->findChild<QLineEdit *>();
    QVERIFY2(line, qPrintable(row));
    // Selecting everything makes the first key replace the old value: typing 555 over 100 gives
    // 555, not a mix of both.
    line->selectAll();
    typeText(line, text);
}

void clickEllipsis(ui::VerticalGrid *g, const QString &row) {
    auto *button = g->editorFor(row)->findChild<QToolButton *>();
    QVERIFY(button);
    // The picker runs modally inside this click, so click() returns only once the picker has
    // closed. Callers can check the outcome on their next line, but must have queued the picker's
    // handler beforehand.
    button->click();
}

// A pick in a picker's grid: the row is made current, then double-clicked.
void pickRow(Dataset &list, int row, const std::function<void()> &dblClick) {
    list.setCurrentRow(row);
    dblClick();
}

} // namespace

// Qt Test runs the private slots as tests, with init() before and cleanup() after each data row. A
// slot ending in _data supplies the rows for the test of the same name.
class TestPaymentDialogs : public QObject {
    Q_OBJECT
private slots:
    // Message boxes are answered automatically by default, so that an error message cannot stall a
    // test waiting for a click. remove() switches this off to choose the answer itself.
    void init() {
        dlgt::reset();
        dlgt::setAutoAnswer(true);
    }
    // Handlers still queued must not reach the next test. listFileVanishes(), for one, ends on
    // purpose with a handler that was never used.
    void cleanup() {
        ui::testing::reset();
        dlgt::reset();
    }

    void editorLayout();
    void pickerLayouts();
    void listsFromFiles();
    void listFileVanishes();
    void addAndEdit_data();
    void addAndEdit();
    void addPickPayerThenCancel();
    void editPickLawyerThenCancel();
    void pickPayerThenLawyer();
    void pickInEmptyList();
    void closingAPickerLeavesPayment_data();
    void closingAPickerLeavesPayment();
    void clientPickerRereadsClients();
    void addClient_data();
    void addClient();
    void remove_data();
    void remove();
    void copy();
    void refusedSaveKeepsEditor_data();
    void refusedSaveKeepsEditor();
};

void TestPaymentDialogs::editorLayout() {
    Windows w;
    TPaymentFrm &d = *w.payment;
    QCOMPARE(d.objectName(), QStringLiteral("PaymentFrm"));
    QCOMPARE(d.windowTitle(), QStringLiteral("Платеж"));
    QCOMPARE(d.size(), QSize(428, 218));
    // Equal minimum and maximum sizes mean the user cannot resize the editor. The lawyer picker is
    // checked for the opposite in pickerLayouts().
    QCOMPARE(d.minimumSize(), d.maximumSize());
    QCOMPARE(d.findChild<QAction *>(QStringLiteral("dxBarButton1"))->text(), QStringLiteral("Сохранить и закрыть"));
    QVERIFY(!d.findChild<QAction *>(QStringLiteral("dxBarButton1"))->icon().isNull());
    QCOMPARE(d.findChild<QAction *>(QStringLiteral("dxBarButton2"))->text(), QStringLiteral("Отмена"));
    QCOMPARE(d.pages()->tabPosition(), QTabWidget::South);
    QCOMPARE(d.pages()->tabText(0), QStringLiteral("Основные данные"));
    QCOMPARE(d.pages()->tabText(1), QStringLiteral("Заметки"));
    QCOMPARE(d.mainGrid()->objectName(), QStringLiteral("cxDBVerticalGrid1"));
    QCOMPARE(d.mainGrid()->captionWidth(), 208);
    // Compares the whole list, so an added, missing or reordered row fails the test.
    QCOMPARE(
        d.mainGrid()->rowNames(),
        (QStringList{QStringLiteral("cxDBVerticalGrid1DatePayment"), QStringLiteral("cxDBVerticalGrid1TypePayment"),
                     kSum, kClientRow, kSubject, kLawyerRow, QStringLiteral("cxDBVerticalGrid1DBEditorRow1")}));
    QCOMPARE(qobject_cast<QLabel *>(d.mainGrid()->captionFor(QStringLiteral("cxDBVerticalGrid1DBEditorRow1")))->text(),
             QStringLiteral("Статус платежа"));
    QCOMPARE(d.notesGrid()->rowNames(), QStringList{QStringLiteral("cxDBEditorRow8")});
}

void TestPaymentDialogs::pickerLayouts() {
    Windows w;
    QCOMPARE(w.client->windowTitle(), QStringLiteral("Выбор клиента"));
    QCOMPARE(w.client->size(), QSize(617, 285));
    QCOMPARE(w.client->findChild<QAction *>(QStringLiteral("dxBarButton2"))->text(),
             QStringLiteral("Добавить клиента"));
    QCOMPARE(
        w.client->grid()->visibleColumns(),
        (QStringList{QStringLiteral("cxGrid1DBTableView1NameClient"), QStringLiteral("cxGrid1DBTableView1Notes"),
                     QStringLiteral("cxGrid1DBTableView1DateConsult"), QStringLiteral("cxGrid1DBTableView1DateStop")}));
    QCOMPARE(w.client->grid()->column(QStringLiteral("cxGrid1DBTableView1DateStop"))->caption,
             QStringLiteral("Дата окончания обслуживания"));
    QVERIFY(w.client->grid()->isReadOnly());
    QCOMPARE(w.lawyer->windowTitle(), QStringLiteral("Выбрать адвоката"));
    QCOMPARE(w.lawyer->size(), QSize(550, 294));
    QVERIFY(w.lawyer->minimumSize() != w.lawyer->maximumSize());
    QCOMPARE(w.lawyer->grid()->column(QStringLiteral("cxGrid1DBTableView1NameLawyer"))->caption,
             QStringLiteral("Юрист"));
    QCOMPARE(w.clientRec->windowTitle(), QStringLiteral("Добавление клиента"));
    QCOMPARE(w.clientRec->size(), QSize(423, 252));
    QCOMPARE(w.clientRec->grid()->height(), 108);
    QCOMPARE(w.clientRec->grid()->captionWidth(), 201);
    QCOMPARE(w.clientRec->findChild<QAction *>(QStringLiteral("dxBarButton1"))->text(),
             QStringLiteral("Закрыть и сохранить"));
}

// The lists are read when the window is made and again by edit(), but not by add(). A third status
// is written to the file after the window exists to tell these cases apart.
void TestPaymentDialogs::listsFromFiles() {
    Windows w;
    QCOMPARE(w.payment->typeItems(), (QStringList{QStringLiteral("Квитанция"), QStringLiteral("Наличные")}));
    QCOMPARE(w.payment->statusItems(), (QStringList{QStringLiteral("Оплачено"), QStringLiteral("Не оплачено")}));
    // Fetched once, before the lists change. The count of 3 at the end shows that edit() refills
    // this same combo box.
    auto *status = qobject_cast<QComboBox *>(w.payment->mainGrid()->editorFor("cxDBVerticalGrid1DBEditorRow1"));
    QVERIFY(status);
    QCOMPARE(status->count(), 2);
    writeFile(w.listFile(QStringLiteral("statuspayment.cfg")), QStringLiteral("Оплачено\nНе оплачено\nВозвращено\n"));
    PaymentCommands cmd(nullptr, &w.dm, w.payment.get());
    ui::testing::queue<TPaymentFrm>([](TPaymentFrm &d) { d.dxBarButton2Click(); });
    cmd.add(); // add does not re-read the lists
    QCOMPARE(w.payment->statusItems().size(), 2);
    ui::testing::queue<TPaymentFrm>([](TPaymentFrm &d) { d.dxBarButton2Click(); });
    cmd.edit();
    QCOMPARE(w.payment->statusItems().last(), QStringLiteral("Возвращено"));
    QCOMPARE(status->count(), 3);
    // Nothing pending means that both commands really showed the editor; otherwise the size checks
    // could pass without a window.
    QCOMPARE(ui::testing::pending<TPaymentFrm>(), 0);
}

void TestPaymentDialogs::listFileVanishes() {
    Windows w;
    QFile::remove(w.listFile(QStringLiteral("typepaydoc.cfg")));
    PaymentCommands cmd(nullptr, &w.dm, w.payment.get());
    ui::testing::queue<TPaymentFrm>([](TPaymentFrm &d) { d.dxBarButton1Click(); });
    // guarded() returns false because edit() fails on the missing file, and the failure is
    // reported as one message. The dataset is still in Browse afterwards, so no half-started edit
    // is left behind.
    QVERIFY(!guarded(nullptr, [&] { cmd.edit(); }));
    QCOMPARE(dlgt::takeShownMessages().size(), 1);
    QCOMPARE(ui::testing::pending<TPaymentFrm>(), 1); // the editor was not shown
    QCOMPARE(w.qMain().state(), DsState::Browse);
    QCOMPARE(w.payment->typeItems().size(), 2); // the lists keep what they had
    // A window made while the file is missing reports it and is still made.
    TPaymentFrm other(nullptr, w.folder);
    QCOMPARE(dlgt::takeShownMessages().size(), 1);
    QCOMPARE(other.typeItems(), QStringList());
}

void TestPaymentDialogs::addAndEdit_data() {
    QTest::addColumn<bool>("adding");
    QTest::addColumn<bool>("ok");
    QTest::newRow("add, OK") << true << true;
    QTest::newRow("add, Cancel") << true << false;
    QTest::newRow("edit, OK") << false << true;
    QTest::newRow("edit, Cancel") << false << false;
}

// Starting from two payments, only an accepted add changes the row count, to 3. An accepted edit
// changes the first payment in place, and both cancels leave the table as it was.
void TestPaymentDialogs::addAndEdit() {
    QFETCH(bool, adding);
    QFETCH(bool, ok);
    Windows w;
    PaymentCommands cmd(nullptr, &w.dm, w.payment.get());
    // The amount is still being typed when the button is pressed.
    ui::testing::queue<TPaymentFrm>([&](TPaymentFrm &d) {
        // On a failure this returns from the handler only, before any button is pressed. The
        // checks after the command still run.
        QCOMPARE(w.qMain().state(), adding ? DsState::Insert : DsState::Edit);
        type(d.mainGrid(), kSubject, QStringLiteral("Консультация"));
        // Typed with a decimal comma; the stored number is expected to be 1234.5.
        type(d.mainGrid(), kSum, QStringLiteral("1234,5"));
        if (ok)
            d.dxBarButton1Click();
        else
            d.dxBarButton2Click();
    });
    if (adding)
        cmd.add();
    else
        cmd.edit();
    QCOMPARE(w.qMain().state(), DsState::Browse);
    QCOMPARE(w.count(QStringLiteral("main")), adding && ok ? 3 : 2);
    // Amount and subject must match in the same row, which proves that both pending fields were
    // saved together: 1 row after OK, 0 after Cancel.
    QCOMPARE(w.count(QStringLiteral("main"), QStringLiteral("SummaPayment = 1234.5 and SubjectPayment = ?"),
                     {QStringLiteral("Консультация")}),
             ok ? 1 : 0);
    // The date was never typed, so today's date comes from the add itself. The cursor is expected
    // to be on the new record by now.
    if (adding && ok)
        QCOMPARE(w.stored(w.current(), QStringLiteral("DatePayment")).toString(),
                 QDate::currentDate().toString(Qt::ISODate));
    if (!adding)
        QCOMPARE(w.stored(w.first, QStringLiteral("SummaPayment")).toDouble(), ok ? 1234.5 : 100.0);
}

// Picking a payer saves the record at once. What was typed before the pick is therefore stored
// even if the editor is then cancelled, and Cancel only drops what was typed after it.
void TestPaymentDialogs::addPickPayerThenCancel() {
    Windows w;
    PaymentCommands cmd(nullptr, &w.dm, w.payment.get());
    // Handlers are matched by window type, so the picker's can be queued before the editor's
    // although the editor opens first.
    ui::testing::queue<TClientFrm>([&](TClientFrm &d) {
        QCOMPARE(w.dm.qClientsOnly->rowCount(), 1); // contacts are not offered
        pickRow(*w.dm.qClientsOnly, 0, [&] { d.cxGrid1DBTableView1DblClick(); });
    });
    ui::testing::queue<TPaymentFrm>([&](TPaymentFrm &d) {
        type(d.mainGrid(), kSubject, QStringLiteral("до выбора"));
        clickEllipsis(d.mainGrid(), kClientRow);
        // Browse shows that the pick has already posted the new record. The amount typed next
        // starts another change, which Cancel discards.
        QCOMPARE(w.qMain().state(), DsState::Browse);
        type(d.mainGrid(), kSum, QStringLiteral("77"));
        d.dxBarButton2Click();
    });
    cmd.add();
    const QString guid = w.current();
    // Three records despite Cancel: the two from set-up and the one posted by the pick.
    QCOMPARE(w.count(QStringLiteral("main")), 3);
    QCOMPARE(w.stored(guid, QStringLiteral("ClientPayment")).toString(), QStringLiteral("Клиент 1"));
    QCOMPARE(w.stored(guid, QStringLiteral("SubjectPayment")).toString(), QStringLiteral("до выбора"));
    QCOMPARE(w.stored(guid, QStringLiteral("DatePayment")).toString(), QDate::currentDate().toString(Qt::ISODate));
    // No value at all rather than 0, because the 77 was typed after the post and never reached the
    // database.
    QVERIFY(!w.stored(guid, QStringLiteral("SummaPayment")).isValid());
}

// The same rule for an existing payment: 555 is typed before the lawyer is picked and stays, the
// subject is typed afterwards and is lost.
void TestPaymentDialogs::editPickLawyerThenCancel() {
    Windows w;
    PaymentCommands cmd(nullptr, &w.dm, w.payment.get());
    // Row 1 is the second lawyer, while the payment starts with the first, so the pick makes a
    // visible change. Here the choice is made with the picker's button instead of a double click.
    ui::testing::queue<TLawyerFrm>([&](TLawyerFrm &d) { pickRow(*w.dm.qLawyers, 1, [&] { d.dxBarButton1Click(); }); });
    ui::testing::queue<TPaymentFrm>([&](TPaymentFrm &d) {
        type(d.mainGrid(), kSum, QStringLiteral("555"));
        clickEllipsis(d.mainGrid(), kLawyerRow);
        type(d.mainGrid(), kSubject, QStringLiteral("отброшено"));
        d.dxBarButton2Click();
    });
    cmd.edit();
    QCOMPARE(w.stored(w.first, QStringLiteral("SummaPayment")).toDouble(), 555.0);
    QCOMPARE(w.stored(w.first, QStringLiteral("Lawyer")).toString(), QStringLiteral("Юрист Б"));
    QVERIFY(!w.stored(w.first, QStringLiteral("SubjectPayment")).isValid());
    QCOMPARE(w.qMain().state(), DsState::Browse);
    QCOMPARE(w.qMain().text(QStringLiteral("SubjectPayment")), QString());
}

void TestPaymentDialogs::pickPayerThenLawyer() {
    Windows w;
    int posts = 0;
    // Counts posts, to show that each pick saves once and that the final save adds none when
    // nothing has changed since: 2 in total, not 3.
    w.qMain().addHandler(DsEvent::AfterPost, [&](Dataset &) { ++posts; });
    PaymentCommands cmd(nullptr, &w.dm, w.payment.get());
    ui::testing::queue<TClientFrm>([&](TClientFrm &d) { d.dxBarButton1Click(); });
    ui::testing::queue<TLawyerFrm>([&](TLawyerFrm &d) { d.cxGrid1DBTableView1DblClick(); });
    ui::testing::queue<TPaymentFrm>([&](TPaymentFrm &d) {
        clickEllipsis(d.mainGrid(), kClientRow);
        QCOMPARE(w.qMain().state(), DsState::Browse);
        clickEllipsis(d.mainGrid(), kLawyerRow);
        d.dxBarButton1Click();
    });
    cmd.edit();
    QCOMPARE(posts, 2);
    QCOMPARE(w.stored(w.first, QStringLiteral("ClientPayment")).toString(), QStringLiteral("Клиент 1"));
    // The handler picks without moving the cursor, so the expected name is whichever lawyer the
    // list stands on.
    QCOMPARE(w.stored(w.first, QStringLiteral("Lawyer")).toString(), w.dm.qLawyers->text(QStringLiteral("NameLawyer")));
}

void TestPaymentDialogs::pickInEmptyList() {
    Windows w;
    // The rows are deleted behind the dataset's back, so it has to be closed and reopened to
    // become empty.
    w.db.raw().exec(QStringLiteral("delete from lawyers"));
    w.dm.qLawyers->close();
    w.dm.qLawyers->open();
    PaymentCommands cmd(nullptr, &w.dm, w.payment.get());
    ui::testing::queue<TLawyerFrm>([](TLawyerFrm &d) { d.cxGrid1DBTableView1DblClick(); });
    ui::testing::queue<TPaymentFrm>([&](TPaymentFrm &d) {
        clickEllipsis(d.mainGrid(), kLawyerRow);
        // Picking from an empty list still counts as a pick: the record is posted and its lawyer
        // is cleared, while the payer keeps its value.
        QCOMPARE(w.qMain().state(), DsState::Browse);
        d.dxBarButton2Click();
    });
    cmd.edit();
    // Null and empty text both pass here, since toString() turns a null into an empty string.
    QCOMPARE(w.stored(w.first, QStringLiteral("Lawyer")).toString(), QString());
    QCOMPARE(w.stored(w.first, QStringLiteral("ClientPayment")).toString(), QStringLiteral("Плательщик"));
}

void TestPaymentDialogs::closingAPickerLeavesPayment_data() {
    QTest::addColumn<int>("how"); // 0 lawyer "Отмена", 1 lawyer close box, 2 client close box
    QTest::newRow("lawyer picker, Отмена") << 0;
    QTest::newRow("lawyer picker, close box") << 1;
    QTest::newRow("client picker, close box") << 2;
}

// Leaving a picker without choosing must not post: the payment stays in Edit after the picker
// closes, so the editor's own Cancel can still undo everything.
void TestPaymentDialogs::closingAPickerLeavesPayment() {
    QFETCH(int, how);
    Windows w;
    PaymentCommands cmd(nullptr, &w.dm, w.payment.get());
    if (how == 0)
        ui::testing::queue<TLawyerFrm>([](TLawyerFrm &d) { d.dxBarButton2Click(); });
    else if (how == 1)
        ui::testing::queue<TLawyerFrm>([](TLawyerFrm &d) { d.reject(); });
    else
        ui::testing::queue<TClientFrm>([](TClientFrm &d) { d.reject(); });
    ui::testing::queue<TPaymentFrm>([&](TPaymentFrm &d) {
        clickEllipsis(d.mainGrid(), how == 2 ? kClientRow : kLawyerRow);
        QCOMPARE(w.qMain().state(), DsState::Edit);
        d.dxBarButton2Click();
    });
    cmd.edit();
    QCOMPARE(w.stored(w.first, QStringLiteral("Lawyer")).toString(), QStringLiteral("Юрист А"));
    QCOMPARE(w.stored(w.first, QStringLiteral("ClientPayment")).toString(), QStringLiteral("Плательщик"));
}

void TestPaymentDialogs::clientPickerRereadsClients() {
    Windows w;
    w.dm.qClientsOnly->last();
    w.addClient(QStringLiteral("Клиент 2"), true);
    // -1 cannot come from a filled list, so these values also reveal a handler that never ran.
    int rows = -1, current = -1;
    ui::testing::queue<TClientFrm>([&](TClientFrm &) {
        rows = w.dm.qClientsOnly->rowCount();
        current = w.dm.qClientsOnly->currentRow();
    });
    // The second client was added after the list had been loaded, so 2 rows appear only if the
    // window reads the list again when shown. The cursor is expected on the first row.
    w.client->exec();
    QCOMPARE(rows, 2);
    QCOMPARE(current, 0);
}

void TestPaymentDialogs::addClient_data() {
    QTest::addColumn<bool>("ok");
    QTest::newRow("Закрыть и сохранить") << true;
    QTest::newRow("Отмена") << false;
}

// Three levels deep: exec() shows the picker, its handler presses the add button, and that opens
// the record window whose handler types and closes. The picker's checks run after the record
// window has gone.
void TestPaymentDialogs::addClient() {
    QFETCH(bool, ok);
    Windows w;
    ui::testing::queue<TClientRecFrm>([&](TClientRecFrm &d) {
        QCOMPARE(w.dm.qClients->state(), DsState::Insert);
        // The quotation marks check that the name is stored as plain data and does not disturb the
        // SQL.
        type(d.grid(), QStringLiteral("cxDBVerticalGrid1NameClient"), QStringLiteral("ООО \"Новый\""));
        // Notes still being typed when the button is pressed.
        typeText(d.memo(), QStringLiteral("заметка"));
        if (ok)
            d.dxBarButton1Click();
        else
            d.dxBarButton2Click();
    });
    ui::testing::queue<TClientFrm>([&](TClientFrm &d) {
        d.dxBarButton2Click();
        // The picker's list must already include the new client. It counts clients only, going
        // from 1 to 2, while qClients also holds the contact and goes from 2 to 3.
        QCOMPARE(w.dm.qClientsOnly->rowCount(), ok ? 2 : 1);
        QCOMPARE(w.dm.qClientsOnly->currentRow(), 0);
    });
    const QString before = w.qMain().text(QStringLiteral("ClientPayment"));
    w.client->exec();
    QCOMPARE(w.dm.qClients->state(), DsState::Browse);
    QCOMPARE(w.dm.qClients->rowCount(), ok ? 3 : 2);
    // IsClient and GUID were not typed, so this also checks that the new record gets them by
    // itself.
    QCOMPARE(w.count(QStringLiteral("clients"),
                     QStringLiteral("NameClient = ? and Notes = ? and IsClient = 1 and GUID is not null"),
                     {QStringLiteral("ООО \"Новый\""), QStringLiteral("заметка")}),
             ok ? 1 : 0);
    QCOMPARE(w.count(QStringLiteral("clients")), ok ? 3 : 2);
    // Adding a client from the picker does not choose it as payer; the current payment keeps the
    // one it had.
    QCOMPARE(w.qMain().text(QStringLiteral("ClientPayment")), before);
}

void TestPaymentDialogs::remove_data() {
    QTest::addColumn<int>("answer");
    QTest::addColumn<int>("left");
    QTest::newRow("OK") << int(QMessageBox::Ok) << 1;
    QTest::newRow("Cancel") << int(QMessageBox::Cancel) << 2;
}

void TestPaymentDialogs::remove() {
    QFETCH(int, answer);
    QFETCH(int, left);
    Windows w;
    dlgt::setAutoAnswer(false);
    // Must be queued before remove(), which asks its question while it runs.
    dlgt::queueMessageAnswer(answer);
    PaymentCommands(nullptr, &w.dm, w.payment.get()).remove();
    QCOMPARE(dlgt::takeShownMessages(), QStringList{QStringLiteral("Удалить текущую запись ?")});
    // Checked in the table and in the dataset, so a deletion that reached only one of them is
    // noticed.
    QCOMPARE(w.count(QStringLiteral("main")), left);
    QCOMPARE(w.qMain().rowCount(), left);
}

void TestPaymentDialogs::copy() {
    Windows w;
    // copy() works on the current record, so the cursor is moved to the second payment, whose date
    // and lawyer the copy must carry.
    w.qMain().last();
    PaymentCommands(nullptr, &w.dm, w.payment.get()).copy();
    QCOMPARE(w.count(QStringLiteral("main")), 3);
    QCOMPARE(w.qMain().rowCount(), 3);
    // The cursor ends on the copy, which has a GUID of its own.
    QVERIFY(w.current() != w.second);
    QCOMPARE(w.stored(w.current(), QStringLiteral("DatePayment")).toString(), QStringLiteral("2024-04-01"));
    QCOMPARE(w.stored(w.current(), QStringLiteral("Lawyer")).toString(), QStringLiteral("Юрист Б"));
}

void TestPaymentDialogs::refusedSaveKeepsEditor_data() {
    QTest::addColumn<bool>("adding");
    QTest::addColumn<bool>("retry"); // else "Отмена" after the refusal
    QTest::newRow("add, save again") << true << true;
    QTest::newRow("add, cancel") << true << false;
    QTest::newRow("edit, save again") << false << true;
    QTest::newRow("edit, cancel") << false << false;
}

// Another connection holds the write lock when "Сохранить и закрыть" is
// pressed: the engine's message is shown and the editor stays open on the
// typed values. Saving again once the lock is gone stores the payment once;
// "Отмена" stores nothing, and nothing is left for a later command to store.
void TestPaymentDialogs::refusedSaveKeepsEditor() {
    QFETCH(bool, adding);
    QFETCH(bool, retry);
    Windows w;
    PaymentCommands cmd(nullptr, &w.dm, w.payment.get());
    // Taken before the command starts, so the editor opens while the lock is held; only the save
    // is refused.
    w.lock();
    bool stayedOpen = false;
    QStringList shown;
    ui::testing::queue<TPaymentFrm>([&](TPaymentFrm &d) {
        type(d.mainGrid(), kSum, QStringLiteral("9"));
        // Triggering the action follows the same route as a user's click, unlike calling the slot
        // directly, so it covers how a failed save is reported.
        auto *save = d.findChild<QAction *>(QStringLiteral("dxBarButton1"));
        save->trigger();
        // Noted now, because the retry or the cancel below closes the window, and checked once the
        // command has returned.
        stayedOpen = d.result() == 0;
        // Taking the messages also empties the list, so the last check of the test sees only what
        // came later.
        shown = dlgt::takeShownMessages();
        QCOMPARE(w.qMain().state(), adding ? DsState::Insert : DsState::Edit);
        // The refused save had already moved the typed 9 into the record, and it must still be
        // there for the second attempt.
        QCOMPARE(w.qMain().value(QStringLiteral("SummaPayment")).toDouble(), 9.0);
        w.unlock();
        if (retry)
            save->trigger();
        else
            d.dxBarButton2Click();
    });
    if (adding)
        cmd.add();
    else
        cmd.edit();
    QVERIFY(stayedOpen);
    QCOMPARE(shown.size(), 1);
    QVERIFY2(shown.first().contains(QStringLiteral("занята")), qPrintable(shown.first()));
    QCOMPARE(w.qMain().state(), DsState::Browse);
    // Only adding with a retry ends at 3 records. A duplicate from the two save attempts would
    // show up here as a fourth.
    QCOMPARE(w.count(QStringLiteral("main")), adding && retry ? 3 : 2);
    QCOMPARE(w.count(QStringLiteral("main"), QStringLiteral("SummaPayment = 9")), retry ? 1 : 0);

    // A second add, cancelled at once, would bring out anything the refused save had left pending.
    // The counts must not move and no message may appear.
    ui::testing::queue<TPaymentFrm>([](TPaymentFrm &d) { d.dxBarButton2Click(); });
    cmd.add();
    QCOMPARE(w.count(QStringLiteral("main")), adding && retry ? 3 : 2);
    QCOMPARE(w.count(QStringLiteral("main"), QStringLiteral("SummaPayment = 9")), retry ? 1 : 0);
    QVERIFY(dlgt::takeShownMessages().isEmpty());
}

// Supplies main() with the application object that widgets need. The .moc file is included because
// the Q_OBJECT class is defined in a source file, not in a header.
QTEST_MAIN(TestPaymentDialogs)
#include "test_paymentdialogs.moc"
