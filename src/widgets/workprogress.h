#pragma once

#include <QElapsedTimer>
#include <QString>

#include <memory>

class QProgressDialog;
class QWidget;

namespace vd::ui {

// The progress window of a long piece of work done on the user-interface
// thread (a copy, a large file stored or read, a conversion). It appears
// only once the work has taken a second; meanwhile nothing shows. Each step
// repaints it at most every 50 ms. A cancellable window has "Отмена" and is
// application-modal, so it alone takes the user's input; one that cannot be
// cancelled keeps every window's input waiting until the end.
class WorkProgress {
public:
    WorkProgress(QWidget *parent, const QString &title, const QString &objectName, bool cancellable);
    ~WorkProgress();
    WorkProgress(const WorkProgress &) = delete;
    WorkProgress &operator=(const WorkProgress &) = delete;

    // One step: `label` under the title (empty: as it was), `fraction` of
    // the work done from 0 to 1, or below 0 when its length is unknown (the
    // bar runs to and fro). False once "Отмена" was pressed.
    bool step(const QString &label, double fraction);
    bool canceled() const;

private:
    bool m_cancellable = false;
    std::unique_ptr<QProgressDialog> m_dialog;
    QElapsedTimer m_clock;
    QElapsedTimer m_lastPaint;
};

} // namespace vd::ui
