#include "rowcodec.h"

namespace vd::rowcodec {

// A number column can hold anything (SQLite keeps text that does not look
// like a number as text): such a value reads as NULL, never as the 0 or the
// cut-off number that reading it as a number would make of it.
std::optional<double> numberFromText(const Cell &cell) {
    if (cell.type != CellType::Text)
        return std::nullopt;
    bool ok = false;
    const double d = QByteArray(cell.data, cell.len).toDouble(&ok);
    return ok ? std::optional<double>(d) : std::nullopt;
}

// The whole number a non-integer value stands for, if it stands for one
// exactly (2.0 or "2" do, 1.5 and "abc" do not).
std::optional<int64_t> wholeNumber(const Cell &cell) {
    if (cell.type == CellType::Text) {
        bool ok = false;
        const qlonglong n = QByteArray(cell.data, cell.len).trimmed().toLongLong(&ok);
        if (ok)
            return int64_t(n);
    }
    const std::optional<double> d = cell.type == CellType::Float ? std::optional<double>(cell.d) : numberFromText(cell);
    // 2^63 is exactly representable; every double below it in magnitude
    // and whole converts without loss.
    if (d && std::trunc(*d) == *d && std::fabs(*d) < 9223372036854775808.0)
        return int64_t(*d);
    return std::nullopt;
}

// Whether a value stored in a boolean column counts as true: a number other
// than 0 (a real whose whole part is not 0), or a text or blob whose leading
// whole number is not 0.
bool truthOf(const Cell &cell) {
    switch (cell.type) {
    case CellType::Integer:
        return cell.i != 0;
    case CellType::Float:
        return cell.d >= 1.0 || cell.d <= -1.0;
    case CellType::Text:
    case CellType::Blob: {
        const char *p = cell.data;
        const char *end = p + cell.len;
        while (p < end && (*p == ' ' || *p == '\t' || *p == '\n' || *p == '\r'))
            ++p;
        if (p < end && (*p == '+' || *p == '-'))
            ++p;
        for (; p < end && *p >= '0' && *p <= '9'; ++p)
            if (*p != '0')
                return true;
        return false;
    }
    case CellType::Null:
    case CellType::Date:
    case CellType::Time:
    case CellType::DateTime:
        break;
    }
    return false;
}

void encodeVariant(std::string &out, const QVariant &v, const FieldDef &f) {
    if (!v.isValid() || v.isNull()) {
        out.push_back(char(TNull));
        return;
    }
    switch (f.kind) {
    case FieldKind::Text:
    case FieldKind::LongText: {
        const QByteArray u = v.toString().toUtf8();
        putText(out, u.constData(), cutUtf8(u.constData(), int(u.size()), f.width));
        return;
    }
    case FieldKind::Date:
        putDate(out, v.toDate());
        return;
    case FieldKind::Time:
        putTime(out, v.toTime());
        return;
    case FieldKind::DateTime: {
        const QDateTime dt = v.toDateTime();
        putDateTime(out, dt.date(), dt.time());
        return;
    }
    case FieldKind::Float:
        out.push_back(char(TDouble));
        putRaw<double>(out, v.toDouble());
        return;
    case FieldKind::Integer:
        out.push_back(char(TInt64));
        putRaw<int64_t>(out, v.toLongLong());
        return;
    case FieldKind::Boolean:
        out.push_back(char(v.toBool() ? TTrue : TFalse));
        return;
    case FieldKind::Other:
        break;
    }
    switch (v.typeId()) {
    case QMetaType::Int:
    case QMetaType::LongLong:
    case QMetaType::Bool:
        out.push_back(char(TInt64));
        putRaw<int64_t>(out, v.toLongLong());
        return;
    case QMetaType::Double:
        out.push_back(char(TDouble));
        putRaw<double>(out, v.toDouble());
        return;
    case QMetaType::QByteArray: {
        const QByteArray b = v.toByteArray();
        out.push_back(char(TBlob));
        putVarint(out, uint32_t(b.size()));
        out.append(b.constData(), size_t(b.size()));
        return;
    }
    default: {
        const QByteArray u = v.toString().toUtf8();
        putText(out, u.constData(), int(u.size()));
        return;
    }
    }
}

void skipField(const uint8_t *&p) {
    switch (*p++) {
    case TText:
    case TBlob: {
        const uint32_t n = getVarint(p);
        p += n;
        return;
    }
    case TDate:
    case TTime:
        p += 4;
        return;
    case TDouble:
    case TInt64:
    case TDateTime:
        p += 8;
        return;
    default:
        return;
    }
}

QVariant decodeAt(const uint8_t *p) {
    switch (*p++) {
    case TText: {
        const uint32_t n = getVarint(p);
        return QString::fromUtf8(reinterpret_cast<const char *>(p), qsizetype(n));
    }
    case TBlob: {
        const uint32_t n = getVarint(p);
        return QByteArray(reinterpret_cast<const char *>(p), qsizetype(n));
    }
    case TInt64:
        return qlonglong(getRaw<int64_t>(p));
    case TDouble:
        return getRaw<double>(p);
    case TDate:
        return QDate::fromJulianDay(getRaw<int32_t>(p));
    case TTime:
        return QTime::fromMSecsSinceStartOfDay(getRaw<int32_t>(p));
    case TDateTime: {
        const QDate d = QDate::fromJulianDay(getRaw<int32_t>(p));
        const QTime t = QTime::fromMSecsSinceStartOfDay(getRaw<int32_t>(p));
        return makeDateTime(d, t);
    }
    case TFalse:
        return false;
    case TTrue:
        return true;
    default:
        return {};
    }
}

const uint8_t *fieldStart(const uint8_t *p, int field) {
    for (int i = 0; i < field; ++i)
        skipField(p);
    return p;
}

size_t fieldSize(const uint8_t *p) {
    const uint8_t *q = p;
    skipField(q);
    return size_t(q - p);
}

} // namespace vd::rowcodec
