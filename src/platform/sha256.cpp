/*
 * Computes SHA-256 over data fed in pieces: the constructor starts a libcrypto digest, add()
 * extends it and hexResult() closes it, and a libcrypto failure in any of them throws Error.
 */
#include "sha256.h"

#include "data/error.h"

#include <openssl/evp.h>

namespace vd::platform {

struct Sha256::Context {
    struct Free {
        void operator()(EVP_MD_CTX *c) const { EVP_MD_CTX_free(c); }
    };
    std::unique_ptr<EVP_MD_CTX, Free> ctx{EVP_MD_CTX_new()};
};

Sha256::Sha256() : m_ctx(std::make_unique<Context>()) {
    if (!m_ctx->ctx || EVP_DigestInit_ex(m_ctx->ctx.get(), EVP_sha256(), nullptr) != 1)
        throw Error(QStringLiteral("SHA-256 недоступна (libcrypto)"));
}

Sha256::~Sha256() = default;

void Sha256::add(const char *data, qint64 n) {
    // A zero or negative n is ignored, which also keeps a negative count from becoming a huge
    // size_t.
    if (n > 0 && EVP_DigestUpdate(m_ctx->ctx.get(), data, size_t(n)) != 1)
        throw Error(QStringLiteral("Ошибка SHA-256 (libcrypto)"));
}

QByteArray Sha256::hexResult() {
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int len = 0;
    if (EVP_DigestFinal_ex(m_ctx->ctx.get(), digest, &len) != 1)
        throw Error(QStringLiteral("Ошибка SHA-256 (libcrypto)"));
    return QByteArray(reinterpret_cast<const char *>(digest), int(len)).toHex();
}

} // namespace vd::platform
