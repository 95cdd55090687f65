/*
 * Builds the fixed toolbar of a dialog and its buttons: makeDialogToolbar() makes the bar, and
 * addToolbarButton() adds an action to it and then dresses the tool button that Qt made for that
 * action.
 */
#include "dialogtoolbar.h"

#include <QAction>
#include <QApplication>
#include <QStyle>
#include <QToolBar>
#include <QToolButton>

namespace vd::payments {

QToolBar *makeDialogToolbar(QWidget *parent) {
    auto *bar = new QToolBar(parent);
    bar->setObjectName(QStringLiteral("dxBarManager1Bar1"));
    bar->setMovable(false);
    bar->setFloatable(false);
    bar->setIconSize(QSize(16, 16));
    return bar;
}

QAction *addToolbarButton(QToolBar *bar, const QString &objectName, const QString &caption, const QIcon &icon) {
    auto *action = bar->addAction(icon, caption);
    action->setObjectName(objectName);
    // Button style, auto-raise and accessible name belong to the widget, not to the action. The
    // bar creates that widget as the action is added, so it can be looked up at once.
    if (auto *button = qobject_cast<QToolButton *>(bar->widgetForAction(action))) {
        button->setObjectName(objectName + QStringLiteral("Button"));
        button->setToolButtonStyle(icon.isNull() ? Qt::ToolButtonTextOnly : Qt::ToolButtonTextBesideIcon);
        button->setAccessibleName(caption);
        button->setAutoRaise(true);
    }
    return action;
}

QIcon saveIcon() {
    return QApplication::style()->standardIcon(QStyle::SP_DialogSaveButton);
}

} // namespace vd::payments
