/*
 * Checks that the Insert key switches text editors between inserting and overwriting, and that the
 * status panel shows the mode. Editor builds a real window with one input widget and a
 * KeyboardStatePanel, and the tests send key presses to the widget and read back the text and the
 * INS or OVR label. Nothing connects the two by hand, so the panel has to notice the focused
 * editor itself. Read-only and non-text widgets must leave the mode unchanged.
 */
#include "shell/keyboardpanel.h"

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTextEdit>
#include <QVBoxLayout>
#include <QtTest>

using namespace vd;

namespace {

// A widget that takes the focus and records the keys that reach it.
class KeyRecorder : public QWidget {
public:
    KeyRecorder() { setFocusPolicy(Qt::StrongFocus); }
    QList<int> keys;

protected:
    // The base class is not called, so the key counts as handled here and is not passed on to the
    // parent.
    void keyPressEvent(QKeyEvent *e) override { keys << e->key(); }
};

// One editor of a kind in a shown window, with the status bar's panel.
struct Editor {
    QWidget window;
    // Must stay declared after window. Members are destroyed in reverse order, so the panel leaves
    // its parent first; otherwise the window would try to delete a child that is not on the heap.
    KeyboardStatePanel panel{&window};
    // Owned by window once the layout has taken it in, so it is never deleted here.
    QWidget *widget = nullptr;

    explicit Editor(const QString &kind) {
        auto *l = new QVBoxLayout(&window);
        if (kind == QLatin1String("line")) {
            widget = new QLineEdit;
        } else if (kind == QLatin1String("combo")) {
            auto *c = new QComboBox;
            c->setEditable(true);
            widget = c;
        } else if (kind == QLatin1String("plain")) {
            widget = new QPlainTextEdit;
        } else if (kind == QLatin1String("rich")) {
            widget = new QTextEdit;
        } else if (kind == QLatin1String("read-only line")) {
            auto *e = new QLineEdit;
            e->setReadOnly(true);
            widget = e;
        } else {
            // Any other kind ends here, such as the "recorder" of the insertKey rows.
            widget = new KeyRecorder;
        }
        l->addWidget(widget);
        l->addWidget(&panel);
        window.show();
        window.activateWindow();
        // Focus comes last, because a widget gets the keyboard focus only in a window that is
        // shown and active.
        widget->setFocus();
    }
    QString insLabel() const { return panel.findChild<QLabel *>(QStringLiteral("InsertPanel"))->text(); }
    // The text is set before the cursor, since setting the text moves the cursor. A KeyRecorder
    // matches no branch and is left alone.
    void setText(const QString &text, int cursor) {
        if (auto *e = qobject_cast<QLineEdit *>(widget)) {
            e->setText(text);
            e->setCursorPosition(cursor);
        } else if (auto *c = qobject_cast<QComboBox *>(widget)) {
            c->setEditText(text);
            c->lineEdit()->setCursorPosition(cursor);
        } else if (auto *p = qobject_cast<QPlainTextEdit *>(widget)) {
            p->setPlainText(text);
            QTextCursor tc = p->textCursor();
            // textCursor() returns a copy, so the move takes effect only when the cursor is set
            // back on the editor.
            tc.setPosition(cursor);
            p->setTextCursor(tc);
        } else if (auto *t = qobject_cast<QTextEdit *>(widget)) {
            t->setPlainText(text);
            QTextCursor tc = t->textCursor();
            tc.setPosition(cursor);
            t->setTextCursor(tc);
        }
    }
    // Only for the text editors: the last cast has no check and would be null for a KeyRecorder.
    QString text() const {
        if (auto *e = qobject_cast<QLineEdit *>(widget))
            return e->text();
        if (auto *c = qobject_cast<QComboBox *>(widget))
            return c->currentText();
        if (auto *p = qobject_cast<QPlainTextEdit *>(widget))
            return p->toPlainText();
        return qobject_cast<QTextEdit *>(widget)->toPlainText();
    }
};

} // namespace

class TestTypingMode : public QObject {
    Q_OBJECT
private slots:
    void typing_data();
    void typing();
    void insertKey_data();
    void insertKey();
};

void TestTypingMode::typing_data() {
    QTest::addColumn<QString>("kind");
    QTest::addColumn<bool>("overwrite");
    QTest::addColumn<int>("cursor");
    QTest::addColumn<QString>("expected");
    // Typing XY into "abcd" at 1 gives aXYbcd when inserting; overwriting replaces b and c and
    // gives aXYd. At 3, X replaces d and Y has nothing left to replace, so it is appended: abcXY.
    for (const char *kind : {"line", "combo", "plain", "rich"}) {
        QTest::addRow("%s inserts", kind) << kind << false << 1 << "aXYbcd";
        QTest::addRow("%s overwrites", kind) << kind << true << 1 << "aXYd";
        QTest::addRow("%s overwrites past the end", kind) << kind << true << 3 << "abcXY";
    }
}

void TestTypingMode::typing() {
    QFETCH(QString, kind);
    QFETCH(bool, overwrite);
    QFETCH(int, cursor);
    QFETCH(QString, expected);
    Editor e(kind);
    e.setText(QStringLiteral("abcd"), cursor);
    QCOMPARE(e.insLabel(), QStringLiteral("INS"));
    // The mode is switched with the key itself, not through the panel, so the path from key press
    // to typed text is covered.
    if (overwrite)
        QTest::keyClick(e.widget, Qt::Key_Insert);
    QCOMPARE(e.insLabel(), overwrite ? QStringLiteral("OVR") : QStringLiteral("INS"));
    QTest::keyClicks(e.widget, QStringLiteral("XY"));
    QCOMPARE(e.text(), expected);
}

void TestTypingMode::insertKey_data() {
    QTest::addColumn<QString>("kind");
    QTest::addColumn<bool>("switches");
    QTest::newRow("line edit") << "line" << true;
    QTest::newRow("editable combo box") << "combo" << true;
    QTest::newRow("multi-line editor") << "plain" << true;
    QTest::newRow("read-only line edit") << "read-only line" << false;
    QTest::newRow("other widget") << "recorder" << false;
}

void TestTypingMode::insertKey() {
    QFETCH(QString, kind);
    QFETCH(bool, switches);
    Editor e(kind);
    QTest::keyClick(e.widget, Qt::Key_Insert);
    QCOMPARE(e.panel.insertMode(), !switches);
    QCOMPARE(e.insLabel(), switches ? QStringLiteral("OVR") : QStringLiteral("INS"));
    // Outside text editors the key keeps its own meaning (a grid's new row).
    if (auto *r = dynamic_cast<KeyRecorder *>(e.widget))
        QCOMPARE(r->keys, QList<int>({Qt::Key_Insert}));
    // A second press brings an editor back to inserting; for the other widgets the mode was never
    // left.
    QTest::keyClick(e.widget, Qt::Key_Insert);
    QVERIFY(e.panel.insertMode());
    // Shift+Insert pastes and leaves the mode alone.
    QTest::keyClick(e.widget, Qt::Key_Insert, Qt::ShiftModifier);
    QVERIFY(e.panel.insertMode());
}

// Widgets need a QApplication, which the variant without a GUI does not create.
QTEST_MAIN(TestTypingMode)
#include "test_typingmode.moc"
