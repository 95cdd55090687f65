/*
 * Relays bytes between a loopback listener and a server, one thread per accepted connection, and
 * breaks a connection on demand. The constructor binds the listener and starts acceptLoop(), which
 * hands each client to a relay() thread with its own server connection. cutAt() arms the cut under
 * m_mutex, and the relay that meets the bytes disarms it, so one arming cuts one connection. The
 * loops poll for 50 ms at a time and recheck m_stop, which is how the destructor ends them.
 */
#include "cuttingproxy.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace vdtest {

namespace {

// A socket handle closed at the end of its scope.
struct Fd {
    int fd = -1;
    explicit Fd(int f) : fd(f) {}
    ~Fd() {
        if (fd >= 0)
            ::close(fd);
    }
    Fd(const Fd &) = delete;
    Fd &operator=(const Fd &) = delete;
};

bool writeAll(int fd, const char *data, ssize_t n) {
    while (n > 0) {
        // send() may take only part of the data, hence the loop. MSG_NOSIGNAL turns a closed peer
        // into an error return instead of a SIGPIPE that would end the test program.
        const ssize_t w = ::send(fd, data, size_t(n), MSG_NOSIGNAL);
        if (w <= 0)
            return false;
        data += w;
        n -= w;
    }
    return true;
}

} // namespace

CuttingProxy::CuttingProxy(int serverPort) : m_serverPort(serverPort) {
    m_listen = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof(a);
    // The zero port in the address lets the kernel pick one, which getsockname() reads back. On a
    // failure port() stays 0 and no thread starts.
    if (m_listen < 0 || ::bind(m_listen, reinterpret_cast<sockaddr *>(&a), sizeof(a)) != 0 ||
        ::listen(m_listen, 16) != 0 || ::getsockname(m_listen, reinterpret_cast<sockaddr *>(&a), &len) != 0)
        return;
    m_port = ntohs(a.sin_port);
    m_acceptor = std::thread([this] { acceptLoop(); });
}

CuttingProxy::~CuttingProxy() {
    m_stop = true;
    // The acceptor is joined first because it appends to m_relays, which must not grow while it is
    // walked below.
    if (m_acceptor.joinable())
        m_acceptor.join();
    for (std::thread &t : m_relays)
        t.join();
    if (m_listen >= 0)
        ::close(m_listen);
}

void CuttingProxy::cutAt(const QByteArray &bytes, bool passOn) {
    const std::lock_guard<std::mutex> lock(m_mutex);
    m_cutBytes = bytes;
    m_passOn = passOn;
    // hasCut() then speaks of this arming and not of an earlier one.
    m_cut = false;
}

void CuttingProxy::acceptLoop() {
    while (!m_stop) {
        pollfd p{m_listen, POLLIN, 0};
        if (::poll(&p, 1, 50) <= 0)
            continue;
        const int client = ::accept(m_listen, nullptr, nullptr);
        if (client >= 0)
            m_relays.emplace_back([this, client] { relay(client); });
    }
}

void CuttingProxy::relay(int clientFd) {
    Fd client(clientFd);
    Fd server(::socket(AF_INET, SOCK_STREAM, 0));
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    a.sin_port = htons(uint16_t(m_serverPort));
    if (server.fd < 0 || ::connect(server.fd, reinterpret_cast<sockaddr *>(&a), sizeof(a)) != 0)
        return;
    char buf[65536];
    while (!m_stop) {
        pollfd p[2] = {{client.fd, POLLIN, 0}, {server.fd, POLLIN, 0}};
        if (::poll(p, 2, 50) <= 0)
            continue;
        // A hang-up or error counts as an event too: recv() then returns 0 or less and the relay
        // ends.
        if (p[1].revents) {
            const ssize_t n = ::recv(server.fd, buf, sizeof(buf), 0);
            if (n <= 0 || !writeAll(client.fd, buf, n))
                return;
        }
        if (p[0].revents) {
            const ssize_t n = ::recv(client.fd, buf, sizeof(buf), 0);
            if (n <= 0)
                return;
            bool cut = false;
            bool passOn = false;
            {
                const std::lock_guard<std::mutex> lock(m_mutex);
                if (!m_cutBytes.isEmpty() && QByteArray::fromRawData(buf, int(n)).contains(m_cutBytes)) {
                    cut = true;
                    passOn = m_passOn;
                    m_cutBytes.clear();
                }
            }
            if (!cut) {
                if (!writeAll(server.fd, buf, n))
                    return;
                continue;
            }
            if (passOn && writeAll(server.fd, buf, n)) {
                // The server has done it once its answer starts to come.
                pollfd w{server.fd, POLLIN, 0};
                if (::poll(&w, 1, 10000) > 0)
                    (void)::recv(server.fd, buf, sizeof(buf), 0);
            }
            // Set before the sockets close on return, so a client that sees its connection break
            // already finds hasCut() true.
            m_cut = true;
            return; // both ends closed, the answer never delivered
        }
    }
}

} // namespace vdtest
