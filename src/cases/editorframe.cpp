/*
 * Builds the layout and the toolbar as children of the given dialog, so Qt deletes them with it
 * and the returned struct only borrows the pointers.
 */
#include "editorframe.h"

#include <QToolBar>
#include <QVBoxLayout>

namespace vd::cases {

EditorFrame makeEditorFrame(QWidget *dialog) {
    EditorFrame f;
    f.layout = new QVBoxLayout(dialog);
    f.layout->setContentsMargins(0, 0, 0, 0);
    f.layout->setSpacing(0);
    f.toolbar = new QToolBar(QStringLiteral("Главная"), dialog);
    f.toolbar->setObjectName(QStringLiteral("dxBarManager1Bar1"));
    f.toolbar->setAccessibleName(f.toolbar->windowTitle());
    f.toolbar->setIconSize(QSize(16, 16));
    f.toolbar->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    return f;
}

} // namespace vd::cases
