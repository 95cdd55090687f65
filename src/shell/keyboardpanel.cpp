/*
 * Two event filters on the application do the work here: one lets Insert switch the typing mode
 * and makes single-line editors overwrite, the other keeps the lock labels current. The panel
 * creates the typing mode as its child and rewrites its labels on each changed signal. Filters on
 * qApp see an event before its target does, so a key can be swallowed or prepared for first.
 * Multi-line editors hold an overwrite flag of their own, which is brought in line when the mode
 * switches or focus arrives.
 */
#include "keyboardpanel.h"

#include <QApplication>
#include <QComboBox>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTextEdit>

#include <QtGui/qguiapplication_platform.h>

namespace vd {

// In x11locks.cpp, away from the X headers' macros.
bool queryX11LockKeys(void *display, bool &caps, bool &num, bool &scroll);

namespace {

// The line edit that typing into the widget goes to, when it accepts typing.
QLineEdit *typedLineEdit(QObject *w) {
    QLineEdit *edit = qobject_cast<QLineEdit *>(w);
    if (!edit) {
        // A combo box that is not editable has no line edit, so the result stays null for it.
        if (auto *combo = qobject_cast<QComboBox *>(w))
            edit = combo->lineEdit();
    }
    return edit && !edit->isReadOnly() && edit->isEnabled() ? edit : nullptr;
}

// True for multi-line editors that accept typing; sets their overwrite mode.
bool syncMultiLine(QObject *w, bool overwrite) {
    if (auto *te = qobject_cast<QTextEdit *>(w); te && !te->isReadOnly()) {
        te->setOverwriteMode(overwrite);
        return true;
    }
    if (auto *pe = qobject_cast<QPlainTextEdit *>(w); pe && !pe->isReadOnly()) {
        pe->setOverwriteMode(overwrite);
        return true;
    }
    return false;
}

} // namespace

TypingMode::TypingMode(QObject *parent) : QObject(parent) {
    qApp->installEventFilter(this);
}

TypingMode::~TypingMode() {
    // qApp is null once the application object is gone, and then there is nothing left to
    // unregister from.
    if (qApp)
        qApp->removeEventFilter(this);
}

void TypingMode::setOverwrite(bool on) {
    if (on == m_overwrite)
        return;
    // The mode is stored before anyone hears of it, since listeners to changed read it back
    // through overwrite(). With no focused widget the casts on null fail and nothing is
    // synchronised.
    m_overwrite = on;
    // The editor with the focus shows its new cursor at once.
    syncMultiLine(QApplication::focusWidget(), m_overwrite);
    emit changed(m_overwrite);
}

bool TypingMode::eventFilter(QObject *watched, QEvent *event) {
    if (event->type() == QEvent::FocusIn) {
        // A switch updates only the editor focused at that moment, so another one catches up here
        // when it gains the focus.
        syncMultiLine(watched, m_overwrite);
        return false;
    }
    if (event->type() != QEvent::KeyPress)
        return false;
    auto *k = static_cast<QKeyEvent *>(event);
    if (k->key() == Qt::Key_Insert && k->modifiers() == Qt::NoModifier) {
        // Only where it means something: a text editor that takes typing.
        if (!typedLineEdit(watched) && !syncMultiLine(watched, m_overwrite))
            return false;
        // Holding Insert down switches once; its repeats are swallowed without flipping the mode
        // back and forth.
        if (!k->isAutoRepeat())
            setOverwrite(!m_overwrite);
        return true;
    }
    if (syncMultiLine(watched, m_overwrite) || !m_overwrite)
        return false;
    // A printable character typed into a line edit replaces the character
    // after the cursor: it is selected, and the typed text replaces the
    // selection as usual (one undo step, validators and limits apply).
    // Masked line edits already overwrite by themselves.
    QLineEdit *edit = typedLineEdit(watched);
    const QString text = k->text();
    // With "abc" and the cursor at 1, typing X selects "b" and the result is "aXc". At position 3
    // the test 3 >= 3 leaves nothing to replace, so X is appended. An existing selection is
    // already replaced by typing, and shortcuts must not select anything.
    if (!edit || text.isEmpty() || !text.at(0).isPrint() || !edit->inputMask().isEmpty() ||
        (k->modifiers() & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier)) || edit->hasSelectedText() ||
        edit->cursorPosition() >= edit->text().size())
        return false;
    edit->cursorForward(true, 1);
    // The key has to go on to the line edit, which inserts the character itself.
    return false;
}

KeyboardStatePanel::KeyboardStatePanel(QWidget *parent) : QWidget(parent), m_typing(new TypingMode(this)) {
    setObjectName(QStringLiteral("KeyboardStatePanel"));
    auto *l = new QHBoxLayout(this);
    l->setContentsMargins(4, 0, 4, 0);
    l->setSpacing(8);
    auto make = [&](const QString &text, const QString &name) {
        auto *lbl = new QLabel(text, this);
        lbl->setObjectName(name);
        l->addWidget(lbl);
        return lbl;
    };
    m_capsLabel = make(QStringLiteral("CAPS"), QStringLiteral("CapsPanel"));
    m_numLabel = make(QStringLiteral("NUM"), QStringLiteral("NumPanel"));
    m_scrollLabel = make(QStringLiteral("SCRL"), QStringLiteral("ScrollPanel"));
    m_insLabel = make(QStringLiteral("INS"), QStringLiteral("InsertPanel"));
    // Connected and refreshed only after the four labels exist, because update() writes through
    // those pointers and they have no initial value.
    connect(m_typing, &TypingMode::changed, this, [this] { update(); });
    qApp->installEventFilter(this);
    refresh();
}

KeyboardStatePanel::~KeyboardStatePanel() {
    if (qApp)
        qApp->removeEventFilter(this);
}

bool KeyboardStatePanel::insertMode() const {
    return !m_typing->overwrite();
}

void KeyboardStatePanel::setInsertMode(bool on) {
    m_typing->setOverwrite(!on);
}

void KeyboardStatePanel::setLockState(bool caps, bool num, bool scroll) {
    m_caps = caps;
    m_num = num;
    m_scroll = scroll;
    update();
}

// Without an X11 display the three flags keep their values, so a state given to setLockState()
// survives this call.
void KeyboardStatePanel::refresh() {
#if QT_CONFIG(xcb)
    if (auto *x11 = qApp ? qApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr) {
        if (void *display = x11->display())
            queryX11LockKeys(display, m_caps, m_num, m_scroll);
    }
#endif
    update();
}

// Hides QWidget::update(): it writes the flags and the mode into the labels rather than scheduling
// a repaint.
void KeyboardStatePanel::update() {
    auto style = [&](QLabel *lbl, bool active) {
        lbl->setEnabled(active);
        lbl->setAccessibleName(lbl->text());
        lbl->setAccessibleDescription(active ? QStringLiteral("включено") : QStringLiteral("выключено"));
    };
    style(m_capsLabel, m_caps);
    style(m_numLabel, m_num);
    style(m_scrollLabel, m_scroll);
    m_insLabel->setText(insertMode() ? QStringLiteral("INS") : QStringLiteral("OVR"));
    m_insLabel->setAccessibleName(m_insLabel->text());
}

bool KeyboardStatePanel::eventFilter(QObject *watched, QEvent *event) {
    if (event->type() == QEvent::KeyRelease) {
        auto *k = static_cast<QKeyEvent *>(event);
        // Qt delivers a key to the window object before the widget; the widget test ignores that
        // first delivery.
        if (!k->isAutoRepeat() && watched->isWidgetType()) {
            if (k->key() == Qt::Key_CapsLock || k->key() == Qt::Key_NumLock || k->key() == Qt::Key_ScrollLock)
                refresh();
        }
    } else if (event->type() == QEvent::ApplicationActivate) {
        // Lock keys pressed while another program was active never reached this filter, so the
        // state is read afresh.
        refresh();
    }
    return false;
}

} // namespace vd
