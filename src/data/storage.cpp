/*
 * Converts values between their stored form, their typed Qt form and text as people type it. A
 * column's declared type is first reduced to a kind; convertToKind then turns a value into that
 * kind or throws, and storageForm turns the typed value into what is written. Dates and times are
 * stored as text, and one parser, parseStoredDateTime, reads them back for stored and typed input
 * alike. A date-time is kept as plain wall-clock time labelled UTC, so no zone shift is applied to
 * it. The zero date stands in wherever a text holds only a time.
 */
#include "storage.h"

#include "error.h"
#include "storagenumbers.h"

#include <QLocale>
#include <QTimeZone>
#include <QUuid>

#include <cmath>
#include <optional>

namespace vd {

namespace {

bool startsWith(const QByteArray &s, const char *p) {
    return s.startsWith(p);
}

// Parses an unsigned decimal run; returns false when empty or too long.
bool parseNumberRun(const char *&p, const char *end, int &out, int maxDigits) {
    // The callers allow at most nine digits, and 999999999 still fits an int, so n cannot
    // overflow. On success p rests on the first character that is not a digit.
    int n = 0, digits = 0;
    while (p < end && *p >= '0' && *p <= '9') {
        if (++digits > maxDigits)
            return false;
        n = n * 10 + (*p - '0');
        ++p;
    }
    out = n;
    return digits > 0;
}

// "yyyy-mm-dd" exactly, a valid Gregorian date of the years 1 to 9999;
// nothing for any other text (which the general parser then reads).
std::optional<QDate> plainStoredDate(QByteArrayView t) {
    if (t.size() != 10 || t[4] != '-' || t[7] != '-')
        return std::nullopt;
    unsigned n[10];
    for (int i = 0; i < 10; ++i) {
        // The subtraction is unsigned, so a character below '0' wraps to a huge number and the
        // single test against 9 rejects both sides of the digit range.
        n[i] = unsigned(uint8_t(t[i])) - '0';
        if (i != 4 && i != 7 && n[i] > 9)
            return std::nullopt;
    }
    const int y = int(n[0] * 1000 + n[1] * 100 + n[2] * 10 + n[3]);
    const int m = int(n[5] * 10 + n[6]);
    const int d = int(n[8] * 10 + n[9]);
    static constexpr int kDays[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    const bool leap = (y % 4 == 0 && y % 100 != 0) || y % 400 == 0;
    // The month is checked before the day because kDays[m - 1] would otherwise be read outside the
    // table.
    if (y < 1 || m < 1 || m > 12 || d < 1 || d > kDays[m - 1] + (m == 2 && leap))
        return std::nullopt;
    // The Julian day number of a Gregorian date (Fliegel and Van Flandern).
    const int a = (14 - m) / 12;
    // The year is counted from March, which puts the leap day last: January and February have a =
    // 1 and belong to the year before. For 2000-01-01, yy is 6799 and mm is 10, and the sum comes
    // to day 2451545.
    const qint64 yy = y + 4800 - a;
    const int mm = m + 12 * a - 3;
    return QDate::fromJulianDay(d + (153 * mm + 2) / 5 + 365 * yy + yy / 4 - yy / 100 + yy / 400 - 32045);
}

// Reads the looser form with short fields, such as 2024-3-5, and leaves the calendar check to
// QDate. The whole range must be used up, and out is written only on success.
bool parseDatePart(const char *p, const char *end, QDate &out) {
    int y, m, d;
    if (!parseNumberRun(p, end, y, 4) || p >= end || *p++ != '-')
        return false;
    if (!parseNumberRun(p, end, m, 2) || p >= end || *p++ != '-')
        return false;
    if (!parseNumberRun(p, end, d, 2) || p != end)
        return false;
    QDate date(y, m, d);
    if (!date.isValid())
        return false;
    out = date;
    return true;
}

// Hours and minutes are required, seconds and a fraction are optional: 9:05, 09:05:30 and
// 09:05:30,25 are all read. As with dates, leftover characters fail the parse and out is then
// untouched.
bool parseTimePart(const char *p, const char *end, QTime &out) {
    int h, m, s = 0, ms = 0;
    if (!parseNumberRun(p, end, h, 2) || p >= end || *p++ != ':')
        return false;
    if (!parseNumberRun(p, end, m, 2))
        return false;
    if (p < end) {
        if (*p++ != ':' || !parseNumberRun(p, end, s, 2))
            return false;
        if (p < end) {
            if (*p != '.' && *p != ',')
                return false;
            ++p;
            const char *start = p;
            int frac;
            if (!parseNumberRun(p, end, frac, 9) || p != end)
                return false;
            // Keep milliseconds from the first three digits of the fraction.
            int digits = int(p - start);
            // The digits are scaled to exactly three: ".5" goes from 5 to 500, and ".123456" is
            // cut from 123456 to 123, not rounded.
            ms = frac;
            while (digits > 3) {
                ms /= 10;
                --digits;
            }
            while (digits < 3) {
                ms *= 10;
                ++digits;
            }
        }
    }
    QTime t(h, m, s, ms);
    if (!t.isValid())
        return false;
    out = t;
    return true;
}

} // namespace

// Splits a declaration such as "varchar(40)" into the base VARCHAR and the width 40, ignoring
// case. Some bases are matched by prefix, so DOUBLE PRECISION is a Float; the others must match
// whole, and an unknown name becomes Other.
DeclaredType kindFromDeclaredType(QByteArrayView declared) {
    DeclaredType result;
    QByteArray upper = declared.toByteArray().trimmed().toUpper();
    QByteArray base = upper;
    const qsizetype paren = upper.indexOf('(');
    if (paren >= 0) {
        base = upper.left(paren).trimmed();
        const qsizetype close = upper.indexOf(')', paren);
        // With no closing parenthesis the length -1 takes the rest of the text.
        const QByteArray inner = upper.mid(paren + 1, close < 0 ? -1 : close - paren - 1);
        bool ok = false;
        const int w = inner.split(',').value(0).trimmed().toInt(&ok);
        if (ok && w > 0)
            result.width = w;
    }
    if (base.contains("CHAR")) {
        result.kind = FieldKind::Text;
    } else if (base == "TEXT" || base == "CLOB") {
        result.kind = FieldKind::LongText;
        result.width = 0;
    } else if (base == "DATE") {
        result.kind = FieldKind::Date;
    } else if (base == "TIME") {
        result.kind = FieldKind::Time;
    } else if (base == "DATETIME" || base == "TIMESTAMP") {
        result.kind = FieldKind::DateTime;
    } else if (startsWith(base, "REAL") || startsWith(base, "FLOAT") || startsWith(base, "DOUBLE") ||
               base == "NUMERIC" || base == "DECIMAL" || base == "NUMBER" || base == "MONEY") {
        result.kind = FieldKind::Float;
    } else if (base == "INTEGER" || base == "INT" || base == "MEDIUMINT" || base == "SMALLINT" || base == "TINYINT") {
        result.kind = FieldKind::Integer;
    } else if (startsWith(base, "BOOL")) {
        result.kind = FieldKind::Boolean;
    } else {
        result.kind = FieldKind::Other;
    }
    // A width has meaning only for Text, so the 10 read from DECIMAL(10,2) is dropped here.
    if (result.kind != FieldKind::Text)
        result.width = 0;
    return result;
}

QString kindName(FieldKind kind) {
    switch (kind) {
    case FieldKind::Text:
        return QStringLiteral("text");
    case FieldKind::Date:
        return QStringLiteral("date");
    case FieldKind::Time:
        return QStringLiteral("time");
    case FieldKind::DateTime:
        return QStringLiteral("date-time");
    case FieldKind::Float:
        return QStringLiteral("float");
    case FieldKind::Integer:
        return QStringLiteral("integer");
    case FieldKind::Boolean:
        return QStringLiteral("boolean");
    case FieldKind::LongText:
        return QStringLiteral("long text");
    case FieldKind::Other:
        break;
    }
    return QStringLiteral("value");
}

// Marks "no date" beside a bare time. parseStoredDateTime also returns it on failure, so ok has to
// be checked before the date is used.
QDate zeroDate() {
    static const QDate zero(1899, 12, 30);
    return zero;
}

// Accepts a date, a time, or a date and a time parted by blanks, with blanks around them ignored.
// Failure is reported through ok and not by an exception.
StoredDateTime parseStoredDateTime(QByteArrayView text) {
    // Midnight without QTime's range checks: this runs for every date read.
    constexpr QTime midnight = QTime::fromMSecsSinceStartOfDay(0);
    // The form every date is written in, "yyyy-mm-dd", is read directly into
    // its Julian day: this runs for every date of every row read.
    if (const std::optional<QDate> d = plainStoredDate(text))
        return {*d, midnight, true};
    const StoredDateTime failed{zeroDate(), midnight, false};
    const char *b = text.data();
    const char *e = b + text.size();
    while (b < e && *b == ' ')
        ++b;
    while (e > b && e[-1] == ' ')
        --e;
    if (b == e)
        return failed;
    // The first blank parts date from time, and then both halves must parse. Without one, the
    // whole text is tried as a date and then as a time; the separators differ, so no text can pass
    // as both.
    const char *blank = static_cast<const char *>(memchr(b, ' ', size_t(e - b)));
    QDate d;
    QTime t;
    if (blank) {
        const char *timeStart = blank;
        while (timeStart < e && *timeStart == ' ')
            ++timeStart;
        if (parseDatePart(b, blank, d) && parseTimePart(timeStart, e, t))
            return {d, t, true};
        return failed;
    }
    if (parseDatePart(b, e, d))
        return {d, midnight, true};
    if (parseTimePart(b, e, t))
        return {zeroDate(), t, true};
    return failed;
}

// UTC has no daylight-saving gaps, so every wall-clock time stays exactly as given. An invalid
// time becomes midnight.
QDateTime makeDateTime(QDate date, QTime time) {
    return QDateTime(date, time.isValid() ? time : QTime(0, 0), Qt::UTC);
}

// Takes the local clock reading and drops the milliseconds, which the stored form has no room for;
// the value therefore equals itself after being written and read back.
QDateTime currentDateTimeToSecond() {
    const QDateTime now = QDateTime::currentDateTime();
    const QTime t = now.time();
    return makeDateTime(now.date(), QTime(t.hour(), t.minute(), t.second()));
}

QString formatStoredDate(QDate date) {
    return date.toString(QStringLiteral("yyyy-MM-dd"));
}
QString formatStoredTime(QTime time) {
    return time.toString(QStringLiteral("HH:mm:ss"));
}
QString formatStoredDateTime(const QDateTime &dt) {
    return formatStoredDate(dt.date()) + QLatin1Char(' ') + formatStoredTime(dt.time());
}

// Upper case matters: isRecordGuid accepts only A to F as letters.
QString newRecordGuid() {
    return QUuid::createUuid().toString(QUuid::WithBraces).toUpper();
}

// The length is tested first, since front() and back() need a text that is not empty. The hyphens
// at 9, 14, 19 and 24 part groups of 8, 4, 4, 4 and 12 digits.
bool isRecordGuid(const QString &text) {
    if (text.size() != 38 || text.front() != u'{' || text.back() != u'}')
        return false;
    for (int i = 1; i < 37; ++i) {
        const QChar c = text[i];
        if (i == 9 || i == 14 || i == 19 || i == 24) {
            if (c != u'-')
                return false;
        } else if (!((c >= u'0' && c <= u'9') || (c >= u'A' && c <= u'F'))) {
            return false;
        }
    }
    return true;
}

namespace {

// Drops ordinary, no-break and narrow no-break spaces used to group digits and takes a comma as
// the decimal point: "1 234,5" becomes 1234.5. "1,234.5" ends up with two points and fails.
double parseNumberText(const QString &text, bool *ok) {
    QString t = text.trimmed();
    t.remove(QChar(0x00A0));
    t.remove(QChar(0x202F));
    t.remove(u' ');
    t.replace(u',', u'.');
    return t.toDouble(ok);
}

// The stored form is tried before the typed ones. A zero date is held back until the other formats
// have failed, because a bare time yields it too.
QDate parseDateText(const QString &text) {
    const QString t = text.trimmed();
    const StoredDateTime s = parseStoredDateTime(t.toUtf8());
    if (s.ok && s.date != zeroDate())
        return s.date;
    for (const char *fmt : {"dd.MM.yyyy", "d.M.yyyy", "dd.MM.yy", "dd/MM/yyyy"}) {
        QDate d = QDate::fromString(t, QString::fromLatin1(fmt));
        if (d.isValid()) {
            // Qt reads a two-digit year as 19xx, so 05.03.24 arrives as 1924 and is moved to 2024,
            // while 05.03.85 stays 1985. The second suffix test leaves years typed with four
            // digits alone.
            if (d.year() < 1930 && QString::fromLatin1(fmt).endsWith(QLatin1String("yy")) &&
                !QString::fromLatin1(fmt).endsWith(QLatin1String("yyyy")))
                d = d.addYears(100);
            return d;
        }
    }
    if (s.ok)
        return s.date;
    return {};
}

// A text with only a date gives midnight; an unreadable one gives an invalid time, which
// convertToKind turns into an error.
QTime parseTimeText(const QString &text) {
    const StoredDateTime s = parseStoredDateTime(text.trimmed().toUtf8());
    if (s.ok)
        return s.time;
    return {};
}

Error badValue(const QString &text, FieldKind kind) {
    return Error(QStringLiteral("'%1' is not a valid %2 value").arg(text, kindName(kind)));
}

} // namespace

// Null input stays null for every kind. Text that cannot be read as the kind throws badValue, so a
// caller gets either a typed value or an exception.
QVariant convertToKind(const QVariant &value, FieldKind kind, int width) {
    if (!value.isValid() || value.isNull())
        return {};
    const bool isText = value.typeId() == QMetaType::QString;
    const QString text = isText ? value.toString() : QString();
    // A blank text means "no value" for typed kinds, but is kept as it is for the text kinds and
    // Other.
    if (isText && text.trimmed().isEmpty() && kind != FieldKind::Text && kind != FieldKind::LongText &&
        kind != FieldKind::Other)
        return {};
    switch (kind) {
    case FieldKind::Text:
    case FieldKind::LongText: {
        QString s = value.typeId() == QMetaType::QDate ? formatStoredDate(value.toDate()) : value.toString();
        // Longer text is cut silently, counted in UTF-16 units; a width of 0 means no limit.
        if (width > 0 && s.size() > width)
            s.truncate(width);
        return s;
    }
    case FieldKind::Date: {
        if (value.typeId() == QMetaType::QDate)
            return value.toDate();
        if (value.typeId() == QMetaType::QDateTime)
            return value.toDateTime().date();
        const QDate d = parseDateText(value.toString());
        if (!d.isValid())
            throw badValue(value.toString(), kind);
        return d;
    }
    case FieldKind::Time: {
        if (value.typeId() == QMetaType::QTime)
            return value.toTime();
        if (value.typeId() == QMetaType::QDateTime)
            return value.toDateTime().time();
        const QTime t = parseTimeText(value.toString());
        if (!t.isValid())
            throw badValue(value.toString(), kind);
        return t;
    }
    case FieldKind::DateTime: {
        if (value.typeId() == QMetaType::QDateTime) {
            const QDateTime dt = value.toDateTime();
            // Keeps the clock reading and only relabels it as UTC; nothing is converted between
            // zones.
            return makeDateTime(dt.date(), dt.time());
        }
        if (value.typeId() == QMetaType::QDate)
            return makeDateTime(value.toDate(), QTime(0, 0));
        const StoredDateTime s = parseStoredDateTime(value.toString().trimmed().toUtf8());
        if (!s.ok)
            throw badValue(value.toString(), kind);
        return makeDateTime(s.date, s.time);
    }
    case FieldKind::Float: {
        bool ok = false;
        const double d = isText ? parseNumberText(text, &ok) : value.toDouble(&ok);
        if (!ok)
            throw badValue(value.toString(), kind);
        // Nothing can show or sum a NaN or an infinity; every path that
        // writes a number comes through here.
        if (!std::isfinite(d))
            throw NumberRefused(numberRefusal(d, value.toString()));
        return d;
    }
    case FieldKind::Integer: {
        bool ok = false;
        const qlonglong n = isText ? text.trimmed().toLongLong(&ok) : value.toLongLong(&ok);
        if (!ok)
            throw badValue(value.toString(), kind);
        return n;
    }
    case FieldKind::Boolean: {
        if (value.typeId() == QMetaType::Bool)
            return value.toBool();
        // Only true, false, 1 and 0 are read, in any letter case; other words throw instead of
        // counting as false.
        if (isText) {
            const QString t = text.trimmed().toLower();
            if (t == u"true" || t == u"1")
                return true;
            if (t == u"false" || t == u"0")
                return false;
            throw badValue(text, kind);
        }
        return value.toLongLong() != 0;
    }
    case FieldKind::Other:
        return value;
    }
    return value;
}

// An empty result means the number is acceptable. NaN is tested first, because it is not finite
// either and would otherwise get the message about the range. The limit itself is already refused.
QString numberRefusal(double value, const QString &typed) {
    if (std::isnan(value))
        return QStringLiteral("Значение «%1» не является числом.").arg(typed);
    if (!std::isfinite(value) || std::fabs(value) >= kNumberLimit)
        return QStringLiteral("Значение «%1» вне допустимого диапазона: число должно быть меньше %2 по модулю.")
            .arg(typed, QLocale(QLocale::Russian, QLocale::Russia).toString(qlonglong(kNumberLimit)));
    return {};
}

// Makes no checks and throws no errors of its own, so the value must already be of the given kind:
// a date that toDate() cannot read would become an empty text.
QVariant storageForm(const QVariant &value, FieldKind kind) {
    if (!value.isValid() || value.isNull())
        return {};
    switch (kind) {
    case FieldKind::Date:
        return formatStoredDate(value.toDate());
    case FieldKind::Time:
        return formatStoredTime(value.toTime());
    case FieldKind::DateTime:
        return formatStoredDateTime(value.toDateTime());
    case FieldKind::Float:
        return value.toDouble();
    case FieldKind::Integer:
        return value.toLongLong();
    case FieldKind::Boolean:
        // Written as 1 or 0, which convertToKind reads back by comparing with zero.
        return qlonglong(value.toBool() ? 1 : 0);
    case FieldKind::Text:
    case FieldKind::LongText:
        return value.toString();
    case FieldKind::Other:
        return value;
    }
    return value;
}

} // namespace vd
