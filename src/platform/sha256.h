#pragma once

#include <QByteArray>

#include <memory>

namespace vd::platform {

// SHA-256 of data fed in pieces, by libcrypto (which uses the processor's
// SHA extensions where it has them: a gigabyte hashes in well under a
// second, several times faster than QCryptographicHash).
class Sha256 {
public:
    Sha256();
    ~Sha256();
    Sha256(const Sha256 &) = delete;
    Sha256 &operator=(const Sha256 &) = delete;

    void add(const char *data, qint64 n);
    // The digest in lower-case hex; the hash is then spent.
    QByteArray hexResult();

private:
    struct Context;
    std::unique_ptr<Context> m_ctx;
};

} // namespace vd::platform
