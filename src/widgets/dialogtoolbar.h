#pragma once

#include <QIcon>
#include <QString>

class QAction;
class QToolBar;
class QWidget;

namespace vd::payments {

// The toolbar at the top of the payment dialogs.
QToolBar *makeDialogToolbar(QWidget *parent);
// A button of such a toolbar: with an icon it shows the icon and the
// caption, without one the caption only.
QAction *addToolbarButton(QToolBar *bar, const QString &objectName, const QString &caption,
                          const QIcon &icon = QIcon());
// The picture of the "save and close" buttons.
QIcon saveIcon();

} // namespace vd::payments
