#pragma once

class QToolBar;
class QVBoxLayout;
class QWidget;

namespace vd::cases {

// The frame the case, party and task editors share: a margin-less vertical
// layout over the dialog and its "Главная" toolbar (small icons with their
// captions beside them). The caller adds the toolbar and the rows in order.
struct EditorFrame {
    QVBoxLayout *layout = nullptr;
    QToolBar *toolbar = nullptr;
};
EditorFrame makeEditorFrame(QWidget *dialog);

} // namespace vd::cases
