/*
 * Shows progress from inside a long job that blocks the user-interface thread. The clock starts
 * with the object, and each step() reads it, updates the dialog and pumps events. The job must
 * keep calling step() and stop when it returns false, as nothing here interrupts the work.
 */
#include "workprogress.h"

#include <QCoreApplication>
#include <QProgressDialog>

namespace vd::ui {

WorkProgress::WorkProgress(QWidget *parent, const QString &title, const QString &objectName, bool cancellable)
    : m_cancellable(cancellable), m_dialog(std::make_unique<QProgressDialog>(parent)) {
    m_dialog->setObjectName(objectName);
    m_dialog->setWindowTitle(title);
    m_dialog->setAccessibleName(title);
    m_dialog->setLabelText(title);
    if (cancellable)
        m_dialog->setCancelButtonText(QStringLiteral("Отмена"));
    else
        m_dialog->setCancelButton(nullptr);
    m_dialog->setWindowModality(cancellable ? Qt::ApplicationModal : Qt::WindowModal);
    m_dialog->setRange(0, 1000);
    m_dialog->setMinimumDuration(0);
    // Otherwise the dialog would reset and hide itself on reaching 1000, though the job may have
    // more steps.
    m_dialog->setAutoClose(false);
    m_dialog->setAutoReset(false);
    m_dialog->hide();
    m_clock.start();
}

WorkProgress::~WorkProgress() = default;

bool WorkProgress::step(const QString &label, double fraction) {
    if (m_clock.elapsed() < 1000)
        return !canceled();
    if (!m_dialog->isVisible())
        m_dialog->show();
    if (!label.isEmpty() && m_dialog->labelText() != label)
        m_dialog->setLabelText(label);
    if (fraction < 0) {
        m_dialog->setRange(0, 0);
    } else {
        m_dialog->setRange(0, 1000);
        // The bar counts thousandths: 0.25 becomes 250.
        m_dialog->setValue(int(fraction * 1000));
    }
    // Not valid before the first paint, so that one is never delayed.
    if (!m_lastPaint.isValid() || m_lastPaint.elapsed() >= 50) {
        m_lastPaint.start();
        QCoreApplication::processEvents(m_cancellable ? QEventLoop::AllEvents : QEventLoop::ExcludeUserInputEvents);
    }
    return !canceled();
}

bool WorkProgress::canceled() const {
    return m_dialog->wasCanceled();
}

} // namespace vd::ui
