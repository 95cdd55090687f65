#pragma once

#include <QCryptographicHash>
#include <QIODevice>

#include <algorithm>

namespace vdtest {

// `size` bytes of a repeatable pattern made as they are read, so a test or
// benchmark can store a large file that never exists whole, in memory or on
// disk. `failAt` >= 0 makes reads stop there (a file cut short).
class PatternDevice : public QIODevice {
public:
    explicit PatternDevice(qint64 size, quint32 seed = 1, qint64 failAt = -1)
        : m_size(size), m_seed(seed), m_failAt(failAt) {
        open(QIODevice::ReadOnly);
    }
    bool isSequential() const override { return true; }
    qint64 bytesAvailable() const override { return m_size - m_pos + QIODevice::bytesAvailable(); }

    // The SHA-256 of the whole pattern, computed by a second pass.
    static QByteArray sha256(qint64 size, quint32 seed = 1) {
        PatternDevice d(size, seed);
        QCryptographicHash h(QCryptographicHash::Sha256);
        QByteArray buf(1 << 16, Qt::Uninitialized);
        for (qint64 n; (n = d.read(buf.data(), buf.size())) > 0;)
            h.addData(QByteArrayView(buf.constData(), n));
        return h.result().toHex();
    }

protected:
    qint64 readData(char *data, qint64 max) override {
        qint64 end = m_size;
        if (m_failAt >= 0)
            end = std::min(end, m_failAt);
        const qint64 n = std::min(max, end - m_pos);
        if (n <= 0)
            return m_failAt >= 0 && m_pos >= m_failAt ? -1 : 0;
        for (qint64 i = 0; i < n; ++i) {
            const quint64 x = quint64(m_pos + i) * 2654435761u + m_seed;
            data[i] = char((x >> 13) ^ (x >> 29));
        }
        m_pos += n;
        return n;
    }
    qint64 writeData(const char *, qint64) override { return -1; }

private:
    qint64 m_size;
    qint64 m_pos = 0;
    quint32 m_seed;
    qint64 m_failAt;
};

} // namespace vdtest
