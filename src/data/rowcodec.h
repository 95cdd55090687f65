#pragma once

#include "engine.h"
#include "storage.h"

#include <QtGlobal>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <new>
#include <optional>
#include <string>
#include <vector>

#ifdef __linux__
#include <sys/mman.h>
#endif

namespace vd::rowcodec {

// Row encoding. Each row is one run of bytes: per field a tag byte and its
// payload. Text is kept as UTF-8 (already cut to the column's width), dates as
// Julian day numbers, times as milliseconds of the day.
enum Tag : uint8_t {
    TNull = 0,
    TText = 1,
    TDouble = 3,
    TDate = 4,
    TTime = 5,
    TDateTime = 6,
    TFalse = 7,
    TTrue = 8,
    TInt64 = 9,
    TBlob = 10,
};

constexpr int64_t kMsecsPerDay = 86400000;
// The Julian day of zeroDate(), 30 December 1899.
constexpr int32_t kZeroJulianDay = 2415019;

// Rows are kept in chunks and never move once written. A row is encoded
// straight into the current chunk: each value first asks for the room it
// needs, and when the chunk runs out the part of the row written so far
// moves to a fresh one, so every row is one contiguous run of bytes. The
// same calls as on a std::string, plus need(). Chunks grow from 64 KiB to
// 8 MiB; the large ones are aligned for transparent huge pages, since first
// touching a million rows' memory in 4 KiB pages costs more than reading them.
class RowArena {
public:
    void beginRow() { m_row = m_p; }
    void need(size_t n) {
        if (size_t(m_end - m_p) < n)
            grow(n);
    }
    void push_back(char c) { *m_p++ = uint8_t(c); }
    void append(const char *s, size_t n) {
        if (n)
            std::memcpy(m_p, s, n);
        m_p += n;
    }
    // The row written since beginRow().
    const uint8_t *endRow() const { return m_row; }
    const uint8_t *store(const std::string &bytes) {
        beginRow();
        need(bytes.size());
        append(bytes.data(), bytes.size());
        return endRow();
    }
    size_t bytes() const { return m_bytes; }
    // Takes over another arena's chunks (rows read alongside into it); the
    // rows in them stay where they are.
    void adopt(RowArena &&other) {
        for (auto &chunk : other.m_chunks)
            m_chunks.push_back(std::move(chunk));
        other.m_chunks.clear();
        m_bytes += other.m_bytes;
        other.m_bytes = 0;
    }

private:
    // Out of line, so that need() stays a compare in the read loop.
    Q_NEVER_INLINE void grow(size_t n) {
        const size_t have = size_t(m_p - m_row);
        m_next = std::min(m_next * 2, kMaxChunk);
        const size_t size = std::max(m_next, have + n);
        uint8_t *chunk = allocate(size);
        if (have)
            std::memcpy(chunk, m_row, have);
        m_row = chunk;
        m_p = chunk + have;
        m_end = chunk + size;
        m_bytes += size;
    }
    uint8_t *allocate(size_t size) {
        if (size < kHugePage) {
            m_chunks.emplace_back(static_cast<uint8_t *>(std::malloc(size)));
        } else {
            const size_t rounded = (size + kHugePage - 1) / kHugePage * kHugePage;
            m_chunks.emplace_back(static_cast<uint8_t *>(std::aligned_alloc(kHugePage, rounded)));
#ifdef MADV_HUGEPAGE
            if (m_chunks.back())
                madvise(m_chunks.back().get(), rounded, MADV_HUGEPAGE);
#endif
        }
        if (!m_chunks.back()) {
            m_chunks.pop_back();
            throw std::bad_alloc();
        }
        return m_chunks.back().get();
    }

    struct Free {
        void operator()(uint8_t *p) const { std::free(p); }
    };
    static constexpr size_t kHugePage = size_t(2) << 20;
    static constexpr size_t kMaxChunk = size_t(8) << 20;
    size_t m_next = size_t(32) << 10; // doubled before the first chunk
    std::vector<std::unique_ptr<uint8_t, Free>> m_chunks;
    uint8_t *m_row = nullptr;
    uint8_t *m_p = nullptr;
    uint8_t *m_end = nullptr;
    size_t m_bytes = 0;
};

template <typename Out> void putVarint(Out &out, uint32_t v) {
    while (v >= 0x80) {
        out.push_back(char(uint8_t(v) | 0x80));
        v >>= 7;
    }
    out.push_back(char(v));
}

inline uint32_t getVarint(const uint8_t *&p) {
    uint32_t v = 0;
    int shift = 0;
    while (*p & 0x80) {
        v |= uint32_t(*p++ & 0x7F) << shift;
        shift += 7;
    }
    v |= uint32_t(*p++) << shift;
    return v;
}

template <typename T, typename Out> void putRaw(Out &out, T v) {
    char b[sizeof(T)];
    std::memcpy(b, &v, sizeof(T));
    out.append(b, sizeof(T));
}

template <typename T> T getRaw(const uint8_t *&p) {
    T v;
    std::memcpy(&v, p, sizeof(T));
    p += sizeof(T);
    return v;
}

// Byte length of the first `width` characters of a UTF-8 run.
inline int cutUtf8(const char *s, int len, int width) {
    if (width <= 0 || len <= width)
        return len;
    int chars = 0;
    for (int i = 0; i < len; ++i) {
        if ((uint8_t(s[i]) & 0xC0) != 0x80) {
            if (chars == width)
                return i;
            ++chars;
        }
    }
    return len;
}

template <typename Out> Q_ALWAYS_INLINE void putText(Out &out, const char *s, int len) {
    out.push_back(char(TText));
    putVarint(out, uint32_t(len));
    out.append(s, size_t(len));
}

template <typename Out> void putDate(Out &out, QDate d) {
    out.push_back(char(TDate));
    putRaw<int32_t>(out, int32_t(d.toJulianDay()));
}

template <typename Out> void putTime(Out &out, QTime t) {
    out.push_back(char(TTime));
    putRaw<int32_t>(out, t.msecsSinceStartOfDay());
}

template <typename Out> void putDateTime(Out &out, QDate d, QTime t) {
    out.push_back(char(TDateTime));
    putRaw<int32_t>(out, int32_t(d.toJulianDay()));
    putRaw<int32_t>(out, t.msecsSinceStartOfDay());
}

// A number column can hold anything (SQLite keeps text that does not look
// like a number as text): such a value reads as NULL, never as the 0 or the
// cut-off number that reading it as a number would make of it.
std::optional<double> numberFromText(const Cell &cell);

// The whole number a non-integer value stands for, if it stands for one
// exactly (2.0 or "2" do, 1.5 and "abc" do not).
std::optional<int64_t> wholeNumber(const Cell &cell);

// Whether a value stored in a boolean column counts as true: a number other
// than 0 (a real whose whole part is not 0), or a text or blob whose leading
// whole number is not 0.
bool truthOf(const Cell &cell);

// How a field's values are read: texts and dates as text whatever their
// type, everything else as the engine holds it.
inline Fetch fetchFor(const FieldDef &f) {
    switch (f.kind) {
    case FieldKind::Text:
    case FieldKind::LongText:
    case FieldKind::Date:
    case FieldKind::Time:
    case FieldKind::DateTime:
        return Fetch::Text;
    default:
        return Fetch::Native;
    }
}

// Encodes one value of the row being read into the arena: at most 9 bytes
// (a tag and a fixed-size value) unless it is text or a blob, which ask for
// their length first.
Q_ALWAYS_INLINE void encodeColumn(RowArena &out, const Cell &cell, const FieldDef &f) {
    out.need(9);
    if (cell.type == CellType::Null) {
        out.push_back(char(TNull));
        return;
    }
    switch (f.kind) {
    case FieldKind::Text:
    case FieldKind::LongText: {
        if (cell.type != CellType::Text)
            break; // a typed reader's number: kept as it came
        const int cut = cutUtf8(cell.data, cell.len, f.width);
        out.need(6 + size_t(cut));
        putText(out, cell.data, cut);
        return;
    }
    case FieldKind::Date:
    case FieldKind::Time:
    case FieldKind::DateTime: {
        // A typed date or time as it came; a text as the stored forms read;
        // anything else as a text that does not read (the zero point).
        int32_t day = 0;
        int32_t msecs = 0;
        switch (cell.type) {
        case CellType::Date:
            day = int32_t(cell.i);
            break;
        case CellType::Time:
            day = kZeroJulianDay;
            msecs = int32_t(cell.i);
            break;
        case CellType::DateTime:
            day = int32_t(cell.i / kMsecsPerDay);
            msecs = int32_t(cell.i % kMsecsPerDay);
            break;
        default: {
            const StoredDateTime p = parseStoredDateTime(
                cell.type == CellType::Text ? QByteArrayView(cell.data, cell.len) : QByteArrayView());
            day = int32_t(p.date.toJulianDay());
            msecs = p.time.msecsSinceStartOfDay();
            break;
        }
        }
        out.push_back(char(f.kind == FieldKind::Date ? TDate : f.kind == FieldKind::Time ? TTime : TDateTime));
        if (f.kind != FieldKind::Time)
            putRaw<int32_t>(out, day);
        if (f.kind != FieldKind::Date)
            putRaw<int32_t>(out, msecs);
        return;
    }
    case FieldKind::Float:
        if (cell.type == CellType::Float || cell.type == CellType::Integer) {
            out.push_back(char(TDouble));
            putRaw<double>(out, cell.type == CellType::Float ? cell.d : double(cell.i));
        } else if (const std::optional<double> d = numberFromText(cell)) {
            out.push_back(char(TDouble));
            putRaw<double>(out, *d);
        } else {
            out.push_back(char(TNull));
        }
        return;
    case FieldKind::Integer:
        if (cell.type == CellType::Integer) {
            out.push_back(char(TInt64));
            putRaw<int64_t>(out, cell.i);
        } else if (const std::optional<int64_t> n = wholeNumber(cell)) {
            out.push_back(char(TInt64));
            putRaw<int64_t>(out, *n);
        } else {
            out.push_back(char(TNull));
        }
        return;
    case FieldKind::Boolean:
        out.push_back(char(truthOf(cell) ? TTrue : TFalse));
        return;
    case FieldKind::Other:
        break;
    }
    switch (cell.type) {
    case CellType::Integer:
        out.push_back(char(TInt64));
        putRaw<int64_t>(out, cell.i);
        return;
    case CellType::Float:
        out.push_back(char(TDouble));
        putRaw<double>(out, cell.d);
        return;
    case CellType::Blob:
        out.need(6 + size_t(cell.len));
        out.push_back(char(TBlob));
        putVarint(out, uint32_t(cell.len));
        out.append(cell.data, size_t(cell.len));
        return;
    case CellType::Text:
    case CellType::Null:
        out.need(6 + size_t(cell.len));
        putText(out, cell.data, cell.len);
        return;
    case CellType::Date:
        out.push_back(char(TDate));
        putRaw<int32_t>(out, int32_t(cell.i));
        return;
    case CellType::Time:
        out.push_back(char(TTime));
        putRaw<int32_t>(out, int32_t(cell.i));
        return;
    case CellType::DateTime:
        out.push_back(char(TDateTime));
        putRaw<int32_t>(out, int32_t(cell.i / kMsecsPerDay));
        putRaw<int32_t>(out, int32_t(cell.i % kMsecsPerDay));
        return;
    }
}

void encodeVariant(std::string &out, const QVariant &v, const FieldDef &f);

void skipField(const uint8_t *&p);

QVariant decodeAt(const uint8_t *p);

const uint8_t *fieldStart(const uint8_t *p, int field);

size_t fieldSize(const uint8_t *p);

} // namespace vd::rowcodec
