#pragma once

#include <QObject>

#include <csignal>

class QSocketNotifier;

namespace vd::platform {

// Turns the signals by which the system asks a program to end (SIGTERM at
// log-out, shutdown or "systemctl stop"; SIGINT from a terminal; SIGHUP when
// the terminal goes) into a Qt signal delivered by the event loop, so that
// the program ends through its ordinary end-of-run steps instead of being
// killed in the middle of them.
//
// The signal handler only writes the signal's number to a pipe (an
// async-signal-safe call); a socket notifier on the pipe's other end raises
// received() on the thread of the event loop. One instance at a time; the
// previous handlers come back when it is destroyed.
class TerminationSignals : public QObject {
    Q_OBJECT
public:
    // Throws vd::Error when the pipe or a handler cannot be set up.
    explicit TerminationSignals(QObject *parent = nullptr);
    ~TerminationSignals() override;
    TerminationSignals(const TerminationSignals &) = delete;
    TerminationSignals &operator=(const TerminationSignals &) = delete;

signals:
    void received(int signalNumber);

private:
    void drain();

    int m_read = -1;
    int m_write = -1;
    QSocketNotifier *m_notifier = nullptr;
    struct sigaction m_previous[3] = {};
};

} // namespace vd::platform
