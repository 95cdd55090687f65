#pragma once

#include <QByteArray>

#include <atomic>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

namespace vdtest {

// A TCP relay on 127.0.0.1 in front of a server port, for tests of a
// connection that breaks at a chosen moment: armed with cutAt(), the next
// message from a client that holds the given bytes is passed on or not,
// and then that connection is closed before any answer reaches the client
// (a network that fails just as a statement, or its commit, is sent).
// Every later connection is relayed whole. Runs in threads of its own, so
// the client may block in libpq meanwhile.
class CuttingProxy {
public:
    explicit CuttingProxy(int serverPort);
    ~CuttingProxy();
    CuttingProxy(const CuttingProxy &) = delete;
    CuttingProxy &operator=(const CuttingProxy &) = delete;

    int port() const { return m_port; }
    // With `passOn`, the message reaches the server and its answer is
    // awaited (the server has done it) before the cut; else it never
    // reaches the server.
    void cutAt(const QByteArray &bytes, bool passOn);
    bool hasCut() const { return m_cut; }

private:
    void acceptLoop();
    void relay(int client);

    int m_serverPort;
    int m_listen = -1;
    int m_port = 0;
    std::atomic<bool> m_stop{false};
    std::atomic<bool> m_cut{false};
    std::mutex m_mutex;
    QByteArray m_cutBytes; // empty: not armed
    bool m_passOn = false;
    std::thread m_acceptor;
    std::vector<std::thread> m_relays;
};

} // namespace vdtest
