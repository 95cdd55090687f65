#pragma once

#include <QByteArrayView>
#include <QDate>
#include <QDateTime>
#include <QString>
#include <QTime>
#include <QVariant>

namespace vd {

// The kinds of value a column can hold, recognised from its declared type.
enum class FieldKind {
    Text,     // a type name containing CHAR; width = the number in parentheses
    Date,     // DATE: "yyyy-mm-dd"
    Time,     // TIME: "hh:nn:ss"
    DateTime, // DATETIME or TIMESTAMP: "yyyy-mm-dd hh:nn:ss"
    Float,    // REAL, FLOAT, DOUBLE..., NUMERIC, DECIMAL, NUMBER, MONEY
    Integer,  // INTEGER, INT, MEDIUMINT, SMALLINT, TINYINT: 64 bits
    Boolean,  // BOOL...: 1 or 0, non-zero reads as true
    LongText, // TEXT, CLOB: text without a width
    Other,    // anything else (no declared type, BIGINT, BLOB): read as stored
};

// A column of a query as a dataset holds it.
struct FieldDef {
    QString name; // column name as the query returns it
    FieldKind kind = FieldKind::Other;
    int width = 0;         // text width in characters, 0 = none
    QString table;         // origin table (empty for expressions)
    QString column;        // origin column name
    bool writable = false; // belongs to the dataset's update table
};

struct DeclaredType {
    FieldKind kind = FieldKind::Other;
    int width = 0; // text width in characters; 0 = no limit
};

DeclaredType kindFromDeclaredType(QByteArrayView declared);
QString kindName(FieldKind kind);

// 30 December 1899, the zero point of date-time values; what an unparsable
// stored date, time or date-time text reads as.
QDate zeroDate();

struct StoredDateTime {
    QDate date; // zeroDate() when the text has no date part
    QTime time; // 00:00:00 when the text has no time part
    bool ok = false;
};
// Parses a stored date/time text: a date part of numbers separated by "-"
// (year, month, day), a time part of numbers separated by ":" (hour, minute,
// second, optional fraction), either alone or the date, a blank and the time.
// Anything else gives the zero point with ok = false.
StoredDateTime parseStoredDateTime(QByteArrayView text);

// Date-time values are kept as naive wall-clock times (UTC spec, never
// shifted by a time zone); these build and format them.
QDateTime makeDateTime(QDate date, QTime time);
QDateTime currentDateTimeToSecond();

QString formatStoredDate(QDate date);              // yyyy-mm-dd
QString formatStoredTime(QTime time);              // hh:nn:ss
QString formatStoredDateTime(const QDateTime &dt); // yyyy-mm-dd hh:nn:ss, ms dropped

// A fresh record GUID: 38 characters, braced, upper-case hex digits.
QString newRecordGuid();
bool isRecordGuid(const QString &text);

// Converts a value given for a field to the field's kind: a QString typed by
// the user is parsed ("12,5" and "12.5" for numbers; stored or local date
// forms for dates). An empty text gives NULL for every kind but text.
// Throws vd::Error naming the value when it cannot be converted.
QVariant convertToKind(const QVariant &value, FieldKind kind, int width);

// The storage form written for a value of a kind (for tests and tools).
QVariant storageForm(const QVariant &value, FieldKind kind);

} // namespace vd
