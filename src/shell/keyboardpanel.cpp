#include "keyboardpanel.h"

#include <QApplication>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>

#include <QtGui/qguiapplication_platform.h>

namespace vd {

// In x11locks.cpp, away from the X headers' macros.
bool queryX11LockKeys(void *display, bool &caps, bool &num, bool &scroll);

KeyboardStatePanel::KeyboardStatePanel(QWidget *parent) : QWidget(parent) {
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
    qApp->installEventFilter(this);
    refresh();
}

KeyboardStatePanel::~KeyboardStatePanel() {
    if (qApp)
        qApp->removeEventFilter(this);
}

void KeyboardStatePanel::setInsertMode(bool on) {
    m_insert = on;
    update();
}

void KeyboardStatePanel::setLockState(bool caps, bool num, bool scroll) {
    m_caps = caps;
    m_num = num;
    m_scroll = scroll;
    update();
}

void KeyboardStatePanel::refresh() {
#if QT_CONFIG(xcb)
    if (auto *x11 = qApp ? qApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr) {
        if (void *display = x11->display())
            queryX11LockKeys(display, m_caps, m_num, m_scroll);
    }
#endif
    update();
}

void KeyboardStatePanel::update() {
    auto style = [&](QLabel *lbl, bool active) {
        lbl->setEnabled(active);
        lbl->setAccessibleName(lbl->text());
        lbl->setAccessibleDescription(active ? QStringLiteral("включено") : QStringLiteral("выключено"));
    };
    style(m_capsLabel, m_caps);
    style(m_numLabel, m_num);
    style(m_scrollLabel, m_scroll);
    m_insLabel->setText(m_insert ? QStringLiteral("INS") : QStringLiteral("OVR"));
    m_insLabel->setAccessibleName(m_insLabel->text());
}

bool KeyboardStatePanel::eventFilter(QObject *watched, QEvent *event) {
    if (event->type() == QEvent::KeyRelease) {
        auto *k = static_cast<QKeyEvent *>(event);
        if (!k->isAutoRepeat() && watched->isWidgetType()) {
            if (k->key() == Qt::Key_CapsLock || k->key() == Qt::Key_NumLock || k->key() == Qt::Key_ScrollLock)
                refresh();
        }
    } else if (event->type() == QEvent::KeyPress) {
        auto *k = static_cast<QKeyEvent *>(event);
        if (k->key() == Qt::Key_Insert && k->modifiers() == Qt::NoModifier && !k->isAutoRepeat() &&
            watched == QApplication::focusWidget())
            setInsertMode(!m_insert);
    } else if (event->type() == QEvent::ApplicationActivate) {
        refresh();
    }
    return false;
}

} // namespace vd
