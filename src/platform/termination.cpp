/*
 * Passes SIGTERM, SIGINT and SIGHUP from a signal handler to the Qt event loop through a pipe. The
 * handler finds the pipe through the global g_writeEnd; the notifier then calls drain(), which
 * emits received(). The pipe must exist before the handlers are installed and outlive them, which
 * fixes the order of steps in the constructor and the destructor.
 */
#include "termination.h"

#include "data/error.h"

#include <QSocketNotifier>

#include <atomic>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

namespace vd::platform {
namespace {

constexpr int kSignals[3] = {SIGTERM, SIGINT, SIGHUP};

// The write end of the pipe of the instance in use; -1 when there is none.
std::atomic<int> g_writeEnd{-1};

extern "C" void onTerminationSignal(int signalNumber) {
    // write() may change errno, which the interrupted code may be about to read.
    const int savedErrno = errno;
    const int fd = g_writeEnd.load();
    if (fd >= 0) {
        const unsigned char byte = static_cast<unsigned char>(signalNumber);
        // A full pipe already holds a request; nothing more to say.
        [[maybe_unused]] const ssize_t n = ::write(fd, &byte, 1);
    }
    errno = savedErrno;
}

Error setupError(const char *what) {
    return Error(QStringLiteral("Не удалось настроить обработку сигналов завершения (%1): %2")
                     .arg(QLatin1String(what), QString::fromLocal8Bit(std::strerror(errno))));
}

} // namespace

TerminationSignals::TerminationSignals(QObject *parent) : QObject(parent) {
    if (g_writeEnd.load() >= 0)
        throw Error(QStringLiteral("Обработка сигналов завершения уже настроена"));
    int fds[2];
    // Non-blocking at both ends: the handler must not hang on a full pipe, and drain() must leave
    // its loop once the pipe is empty.
    if (::pipe2(fds, O_CLOEXEC | O_NONBLOCK) != 0)
        throw setupError("pipe");
    m_read = fds[0];
    m_write = fds[1];
    m_notifier = new QSocketNotifier(m_read, QSocketNotifier::Read, this);
    connect(m_notifier, &QSocketNotifier::activated, this, &TerminationSignals::drain);
    g_writeEnd.store(m_write);

    struct sigaction action = {};
    action.sa_handler = onTerminationSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    for (int i = 0; i < 3; ++i) {
        if (::sigaction(kSignals[i], &action, &m_previous[i]) != 0) {
            // Built before the clean-up, whose calls may overwrite errno.
            const Error e = setupError("sigaction");
            for (int j = 0; j < i; ++j)
                ::sigaction(kSignals[j], &m_previous[j], nullptr);
            g_writeEnd.store(-1);
            ::close(m_read);
            ::close(m_write);
            throw e;
        }
    }
}

TerminationSignals::~TerminationSignals() {
    // Handlers go back first, so later signals no longer reach the pipe about to be closed.
    for (int i = 0; i < 3; ++i)
        ::sigaction(kSignals[i], &m_previous[i], nullptr);
    g_writeEnd.store(-1);
    delete m_notifier;
    ::close(m_read);
    ::close(m_write);
}

void TerminationSignals::drain() {
    unsigned char bytes[64];
    ssize_t n;
    int last = 0;
    while ((n = ::read(m_read, bytes, sizeof bytes)) > 0)
        last = bytes[n - 1];
    // Several signals in a row make one request: the program ends once.
    if (last != 0)
        emit received(last);
}

} // namespace vd::platform
