/*
 * Drives the vertical record editor as a user would and checks what reaches the dataset and the
 * database. A PaymentEditor opens two payments, adds the editor rows and binds the grid last; the
 * lookup test builds its own pair of datasets instead. A typed value passes from the editor widget
 * through the grid into the dataset, and is looked for in the table only after a post. Refused
 * input is read from the message log of dlg::testing, which the tests share, so automatic answers
 * are switched on once and the log is emptied before each test.
 */
#include "data/dataset.h"
#include "support/testdb.h"
#include "widgets/core/gridformat.h"
#include "widgets/dialogs.h"
#include "widgets/verticalgrid.h"

#include <QComboBox>
#include <QCompleter>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QSignalSpy>
#include <QToolButton>
#include <QtTest>

using namespace vd;
using namespace vd::ui;

namespace {

// The row comes back by value, so a caller can still set what is not a parameter here, such as
// items, before handing it to addRow(). An empty category leaves the row outside the named
// categories.
VGridRow row(const QString &name, const QString &caption, const QString &field, EditorKind kind,
             const QString &category = {}) {
    VGridRow r;
    r.name = name;
    r.caption = caption;
    r.field = field;
    r.kind = kind;
    r.category = category;
    return r;
}

// Finds the line edit to type into, whatever widget the editor is. The result is null for an
// editor without one, such as a memo, and the callers use it unchecked.
QLineEdit *lineOf(QWidget *editor) {
    if (auto *l = qobject_cast<QLineEdit *>(editor))
        return l;
    if (auto *c = qobject_cast<QComboBox *>(editor))
        return c->lineEdit();
    // Any other editor is treated as a container, and its children are searched at every depth.
    return editor->findChild<QLineEdit *>();
}

// Types into an editor as the user does, then leaves it with Enter.
void type(QWidget *editor, const QString &text) {
    // del() and insert() mark the line as modified and emit textEdited, as real keys do; setText()
    // does neither, so it would not pass for typing.
    QLineEdit *line = lineOf(editor);
    line->selectAll();
    line->del();
    line->insert(text);
    // The tests read the dataset as soon as type() returns, so the commit has to happen while this
    // key press is handled.
    QTest::keyClick(line, Qt::Key_Return);
}

// The payment editor's rows over a ledger of two payments.
struct PaymentEditor {
    // The order of the members matters. ds takes the address of con, and destruction runs
    // backwards: grid, dataset, connection, then the database itself.
    vdtest::TempDb db;
    Database con;
    Dataset ds{QStringLiteral("qMain"), &con};
    VerticalGrid grid;
    PaymentEditor() {
        con.open(db.path());
        // Payment A fills every column the tests compare. Payment B leaves Notes NULL, which gives
        // the empty memo case.
        db.raw().exec(QStringLiteral("insert into main (GUID, DatePayment, SummaPayment, ClientPayment, Notes) "
                                     "values ('A', '2024-01-15', 100.5, 'Первый', 'строка 1')"));
        db.raw().exec(QStringLiteral("insert into main (GUID, DatePayment, SummaPayment, ClientPayment) "
                                     "values ('B', '2024-02-20', 7, 'Второй')"));
        // The ordering makes A the current row after open(); the tests type into it without moving
        // and then query GUID 'A'.
        ds.setSql(QStringLiteral("select * from main order by GUID"));
        ds.setUpdateTable(QStringLiteral("main"));
        ds.open();
        grid.setCaptionWidth(208);
        grid.addRow(row(QStringLiteral("cxDBVerticalGrid1DatePayment"), QStringLiteral("Дата оплаты"),
                        QStringLiteral("DatePayment"), EditorKind::Date));
        // This local hides the helper function type() for the rest of the constructor.
        VGridRow type = row(QStringLiteral("cxDBVerticalGrid1TypePayment"), QStringLiteral("Тип платежного документа"),
                            QStringLiteral("TypePayment"), EditorKind::DropDown);
        type.items = QStringList{QStringLiteral("Квитанция"), QStringLiteral("Наличные")};
        grid.addRow(type);
        grid.addRow(row(QStringLiteral("cxDBVerticalGrid1SummaPayment"), QStringLiteral("Сумма платежа"),
                        QStringLiteral("SummaPayment"), EditorKind::Number));
        grid.addRow(row(QStringLiteral("cxDBVerticalGrid1ClientPayment"), QStringLiteral("Плательщик"),
                        QStringLiteral("ClientPayment"), EditorKind::ButtonEdit));
        // The name "more" links three things: this header, the notes row below that names it as
        // its category, and the object name by which a test finds the header's button.
        grid.addCategory(QStringLiteral("more"), QStringLiteral("Прочее"));
        grid.addRow(row(QStringLiteral("notes"), QStringLiteral("Заметки"), QStringLiteral("Notes"), EditorKind::Memo,
                        QStringLiteral("more")));
        // A category without rows; categoriesCollapse() expects its header to show all the same.
        grid.addCategory(QStringLiteral("empty"), QStringLiteral("Оплата работы юриста"));
        grid.setDataset(&ds);
    }
    // Reads what the widget displays, not the dataset's value, so formatting is tested too. The
    // memo is handled first because lineOf() finds no line edit in it.
    QString text(const QString &rowName) {
        QWidget *e = grid.editorFor(rowName);
        if (auto *m = qobject_cast<QPlainTextEdit *>(e))
            return m->toPlainText();
        return lineOf(e)->text();
    }
};

} // namespace

class TestVerticalGrid : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() { dlg::testing::setAutoAnswer(true); }
    // Runs before each data row as well, so a message left by one row is not counted in the next.
    void init() { dlg::testing::takeShownMessages(); }
    void showsTheCurrentRow();
    void typingPutsBrowsedRowIntoEdit_data();
    void typingPutsBrowsedRowIntoEdit();
    void wrongKindRefused_data();
    void wrongKindRefused();
    void buttonCommitsBeforeItRuns();
    void categoriesCollapse();
    void lookupStoresKey();
};

void TestVerticalGrid::showsTheCurrentRow() {
    PaymentEditor p;
    QCOMPARE(p.text(QStringLiteral("cxDBVerticalGrid1DatePayment")), QStringLiteral("15.01.2024"));
    // The expected text comes from the formatter itself, so the test does not fix the separators.
    QCOMPARE(p.text(QStringLiteral("cxDBVerticalGrid1SummaPayment")), vd::ui::formatAmount(100.5));
    QCOMPARE(p.text(QStringLiteral("notes")), QStringLiteral("строка 1"));
    // Only the dataset moves here; the grid has to follow by itself. The NULL note of payment B
    // must show as empty text.
    p.ds.next();
    QCOMPARE(p.text(QStringLiteral("cxDBVerticalGrid1ClientPayment")), QStringLiteral("Второй"));
    QCOMPARE(p.text(QStringLiteral("notes")), QString());
    // Values set through the dataset (a picker) show at once.
    p.ds.edit();
    p.ds.setValue(QStringLiteral("ClientPayment"), QStringLiteral("Из списка"));
    QCOMPARE(p.text(QStringLiteral("cxDBVerticalGrid1ClientPayment")), QStringLiteral("Из списка"));
    QCOMPARE(p.grid.editorFor(QStringLiteral("cxDBVerticalGrid1SummaPayment"))->accessibleName(),
             QStringLiteral("Сумма платежа"));
    // With no row to show, the editors have to be both emptied and disabled.
    p.ds.close();
    QCOMPARE(p.text(QStringLiteral("cxDBVerticalGrid1ClientPayment")), QString());
    QVERIFY(!p.grid.editorFor(QStringLiteral("cxDBVerticalGrid1ClientPayment"))->isEnabled());
}

void TestVerticalGrid::typingPutsBrowsedRowIntoEdit_data() {
    QTest::addColumn<QString>("rowName");
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("column");
    QTest::addColumn<QVariant>("stored");
    QTest::newRow("date") << "cxDBVerticalGrid1DatePayment"
                          << "01.03.2024"
                          << "DatePayment" << QVariant(QStringLiteral("2024-03-01"));
    // The space groups digits and the comma is the decimal sign: "1 234,5" is stored as 1234.5.
    QTest::newRow("number with comma") << "cxDBVerticalGrid1SummaPayment"
                                       << "1 234,5"
                                       << "SummaPayment" << QVariant(1234.5);
    // One hundredth inside the limit of 10 000 000 000 000, which wrongKindRefused() expects to be
    // turned down, here with a minus sign.
    QTest::newRow("largest amount") << "cxDBVerticalGrid1SummaPayment"
                                    << "-9 999 999 999 999,99"
                                    << "SummaPayment" << QVariant(-9999999999999.99);
    // "Чек" is not among the items of this row, so the list only suggests values and free text is
    // stored.
    QTest::newRow("drop-down, typed text") << "cxDBVerticalGrid1TypePayment"
                                           << "Чек"
                                           << "TypePayment" << QVariant(QStringLiteral("Чек"));
    // Clearing a date must leave NULL in the column, not an empty string.
    QTest::newRow("empty date clears") << "cxDBVerticalGrid1DatePayment"
                                       << ""
                                       << "DatePayment" << QVariant();
}

void TestVerticalGrid::typingPutsBrowsedRowIntoEdit() {
    QFETCH(QString, rowName);
    QFETCH(QString, typed);
    QFETCH(QString, column);
    QFETCH(QVariant, stored);
    PaymentEditor p;
    QCOMPARE(p.ds.state(), DsState::Browse);
    type(p.grid.editorFor(rowName), typed);
    // Nobody called edit(); typing alone must have taken the dataset out of Browse.
    QCOMPARE(p.ds.state(), DsState::Edit);
    p.ds.post();
    // A column name cannot be a bound parameter, so it is put into the statement with arg().
    QCOMPARE(p.db.scalar(QStringLiteral("select %1 from main where GUID = 'A'").arg(column)), stored);
    QVERIFY(dlg::testing::takeShownMessages().isEmpty());
}

void TestVerticalGrid::wrongKindRefused_data() {
    QTest::addColumn<QString>("rowName");
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("says");
    const QString sum = QStringLiteral("cxDBVerticalGrid1SummaPayment");
    const QString notANumber = QStringLiteral("не является числом");
    const QString outOfRange = QStringLiteral("вне допустимого диапазона");
    QTest::newRow("number") << sum << "сто" << notANumber;
    QTest::newRow("nan") << sum << "nan" << notANumber;
    // Infinity counts as a number that is too large, while "nan" is no number at all, hence the
    // two different messages.
    QTest::newRow("inf") << sum << "inf" << outOfRange;
    QTest::newRow("-inf") << sum << "-inf" << outOfRange;
    QTest::newRow("1e308") << sum << "1e308" << outOfRange;
    // The limit itself is refused, so the allowed range ends just below 1e13 on either side.
    QTest::newRow("limit") << sum << "10 000 000 000 000" << outOfRange;
    QTest::newRow("minus limit") << sum << "-1e13" << outOfRange;
    // The form is right but February has no 31st; the message is expected to name the date format.
    QTest::newRow("date") << "cxDBVerticalGrid1DatePayment"
                          << "31.02.2024"
                          << "дд.мм.гггг";
}

void TestVerticalGrid::wrongKindRefused() {
    QFETCH(QString, rowName);
    QFETCH(QString, typed);
    QFETCH(QString, says);
    PaymentEditor p;
    type(p.grid.editorFor(rowName), typed);
    const QStringList shown = dlg::testing::takeShownMessages();
    QCOMPARE(shown.size(), 1);
    // The message has to quote the rejected text as well as give the reason.
    QVERIFY2(shown.first().contains(typed) && shown.first().contains(says), qPrintable(shown.first()));
    QVERIFY(!p.ds.isModified());
    // The editor shows the stored value again; posting writes nothing.
    QVERIFY(!p.text(rowName).contains(typed));
    p.ds.checkBrowseMode();
    // Joining both columns into one string checks in a single comparison that neither the date nor
    // the amount was touched.
    QCOMPARE(p.db.scalar(QStringLiteral("select DatePayment || '/' || SummaPayment from main where GUID = 'A'")),
             QVariant(QStringLiteral("2024-01-15/100.5")));
}

void TestVerticalGrid::buttonCommitsBeforeItRuns() {
    PaymentEditor p;
    QSignalSpy clicked(&p.grid, &VerticalGrid::buttonClicked);
    QWidget *editor = p.grid.editorFor(QStringLiteral("cxDBVerticalGrid1ClientPayment"));
    QLineEdit *line = lineOf(editor);
    // There is no Return here on purpose: the text is still uncommitted when the button is
    // clicked.
    line->selectAll();
    line->insert(QStringLiteral("Набрано"));
    QString seen;
    // The value is captured while the signal is being delivered. Reading it after click() would
    // also accept a commit that came too late for the handler.
    connect(&p.grid, &VerticalGrid::buttonClicked, this,
            [&] { seen = p.ds.value(QStringLiteral("ClientPayment")).toString(); });
    // click() does not move the focus, so the commit cannot come from the line losing it.
    editor->findChild<QToolButton *>()->click();
    QCOMPARE(clicked.size(), 1);
    QCOMPARE(clicked.at(0).at(0).toString(), QStringLiteral("cxDBVerticalGrid1ClientPayment"));
    QCOMPARE(seen, QStringLiteral("Набрано"));
    // commitEditor writes what is being typed in a row that was not left.
    auto *memo = qobject_cast<QPlainTextEdit *>(p.grid.editorFor(QStringLiteral("notes")));
    memo->setPlainText(QStringLiteral("две\nстроки"));
    QVERIFY(p.grid.commitEditor());
    QCOMPARE(p.ds.value(QStringLiteral("Notes")).toString(), QStringLiteral("две\nстроки"));
}

void TestVerticalGrid::categoriesCollapse() {
    PaymentEditor p;
    p.grid.show();
    // isVisible() is true only when all parents are shown too, so the checks below mean nothing
    // until the grid is on screen.
    QVERIFY(QTest::qWaitForWindowExposed(&p.grid));
    QWidget *notes = p.grid.editorFor(QStringLiteral("notes"));
    QVERIFY(notes->isVisible());
    QVERIFY(notes->height() > p.grid.editorFor(QStringLiteral("cxDBVerticalGrid1SummaPayment"))->height());
    p.grid.findChild<QToolButton *>(QStringLiteral("more"))->click();
    QVERIFY(!p.grid.isCategoryExpanded(QStringLiteral("more")));
    QVERIFY(!notes->isVisible());
    QVERIFY(p.grid.editorFor(QStringLiteral("cxDBVerticalGrid1SummaPayment"))->isVisible());
    p.grid.setCategoryExpanded(QStringLiteral("more"), true);
    QVERIFY(notes->isVisible());
    QVERIFY(p.grid.findChild<QToolButton *>(QStringLiteral("empty"))->isVisible());
}

void TestVerticalGrid::lookupStoresKey() {
    vdtest::TempDb db;
    db.raw().exec(QStringLiteral("insert into clients (GUID, NameClient) values ('{C1}', 'Анна'), ('{C2}', 'Борис')"));
    // ref_cliens is left out, so the person starts with no client chosen.
    db.raw().exec(QStringLiteral("insert into cliens_ref_jobs (GUID, ref_job, status) values ('P', 'J', 'Истец')"));
    Database con;
    con.open(db.path());
    Dataset clients(QStringLiteral("qClients"), &con);
    clients.setSql(QStringLiteral("select * from clients"));
    clients.open();
    Dataset person(QStringLiteral("qPerson"), &con);
    person.setSql(QStringLiteral("select * from cliens_ref_jobs"));
    person.setUpdateTable(QStringLiteral("cliens_ref_jobs"));
    person.open();
    VerticalGrid grid;
    VGridRow side =
        row(QStringLiteral("side"), QStringLiteral("Сторона"), QStringLiteral("ref_cliens"), EditorKind::Lookup);
    grid.addRow(side);
    // The dataset stores the GUID while the user sees NameClient; the last argument is the heading
    // of the list column.
    grid.setLookup(QStringLiteral("side"), &clients, QStringLiteral("GUID"), QStringLiteral("NameClient"),
                   QStringLiteral("Клиент"));
    grid.setDataset(&person);
    auto *combo = qobject_cast<QComboBox *>(grid.editorFor(QStringLiteral("side")));
    QVERIFY(combo);
    QCOMPARE(combo->count(), 2);
    QCOMPARE(combo->model()->headerData(0, Qt::Horizontal).toString(), QStringLiteral("Клиент"));
    QCOMPARE(combo->completer()->filterMode(), Qt::MatchContains);

    // Lower case must still find "Борис": its key {C2} is stored and the line takes the spelling
    // from the list.
    type(combo, QStringLiteral("борис"));
    QCOMPARE(person.value(QStringLiteral("ref_cliens")).toString(), QStringLiteral("{C2}"));
    QCOMPARE(combo->lineEdit()->text(), QStringLiteral("Борис"));

    // No client has this name, so one message appears and the earlier key stays.
    type(combo, QStringLiteral("Вера"));
    QCOMPARE(dlg::testing::takeShownMessages().size(), 1);
    QCOMPARE(person.value(QStringLiteral("ref_cliens")).toString(), QStringLiteral("{C2}"));

    combo->setCurrentIndex(0);
    // setCurrentIndex() does not emit activated(), which Qt sends only for a choice by the user,
    // so the test emits it. Index 0 is "Анна", key {C1}.
    emit combo->activated(0);
    QCOMPARE(person.value(QStringLiteral("ref_cliens")).toString(), QStringLiteral("{C1}"));
    person.post();
    QCOMPARE(db.scalar(QStringLiteral("select ref_cliens from cliens_ref_jobs")).toString(), QStringLiteral("{C1}"));
}

QTEST_MAIN(TestVerticalGrid)
#include "test_verticalgrid.moc"
