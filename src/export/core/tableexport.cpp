/*
 * Writes a table to a CSV file or an xlsx workbook, row by row, in a temporary file that replaces
 * the target only at the end. Both writers follow the same path: stage a file, write the captions,
 * pull each row through the table's value callback, add the sum rows, report progress a last time,
 * close the output and commit. Leaving early, by a cancel or an exception, skips the commit, and
 * the staged file's destructor removes the temporary. CSV cells are formatted by the type a value
 * holds, workbook cells by the column's kind first, with text as the fallback.
 */
#include "tableexport.h"

#include "data/displayformat.h"
#include "data/error.h"
#include "platform/atomicfile.h"

#include <QDate>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTime>

#include <xlsxwriter.h>

#include <cerrno>
#include <clocale>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <locale.h>
#include <memory>
#include <unistd.h>

namespace vd::exporting {
namespace {

// A file built under a temporary name beside its target: commit() flushes
// it to the disk and renames it over the target; without a commit the
// destructor removes it, so a cancelled or failed export leaves nothing.
class StagedFile {
public:
    // For a target /data/out.csv the pattern is /data/.out.csv.XXXXXX, and mkstemp() replaces the
    // X's in place with a unique ending. The folder must be the target's own, because rename()
    // cannot move a file across file systems.
    explicit StagedFile(const QString &target) : m_target(target) {
        const QFileInfo info(target);
        QByteArray pattern =
            QFile::encodeName(info.absolutePath() + QStringLiteral("/.") + info.fileName() + QStringLiteral(".XXXXXX"));
        const int fd = ::mkstemp(pattern.data());
        if (fd < 0)
            throw platform::FileWriteError(target, platform::systemReason(errno));
        ::close(fd);
        // The descriptor is closed by now: only the name is kept, since the CSV and workbook
        // writers open the file again by path.
        m_temp = QFile::decodeName(pattern);
    }
    StagedFile(const StagedFile &) = delete;
    StagedFile &operator=(const StagedFile &) = delete;
    ~StagedFile() {
        if (!m_committed)
            QFile::remove(m_temp);
    }
    const QString &path() const { return m_temp; }

    // The writer must have closed its output before this call, or bytes still in its buffers would
    // miss the file. The flush comes before the rename, so that the target's name does not come to
    // stand for contents that have not reached the disk.
    void commit() {
        const QByteArray temp = QFile::encodeName(m_temp);
        const int fd = ::open(temp.constData(), O_RDONLY | O_CLOEXEC);
        if (fd < 0)
            throw platform::FileWriteError(m_target, platform::systemReason(errno));
        const bool synced = ::fsync(fd) == 0;
        // Saved at once, because close() may overwrite errno before the message is built.
        const int syncError = errno;
        ::close(fd);
        if (!synced)
            throw platform::FileWriteError(m_target, platform::systemReason(syncError));
        if (std::rename(temp.constData(), QFile::encodeName(m_target).constData()) != 0)
            throw platform::FileWriteError(m_target, platform::systemReason(errno));
        // Set only after the rename succeeds; a throw above leaves it false, and the destructor
        // then removes the temporary file.
        m_committed = true;
    }

private:
    QString m_target;
    QString m_temp;
    bool m_committed = false;
};

// An empty callback counts as consent to go on, so callers need not test for one.
bool reportProgress(const Progress &progress, int done, int total) {
    return !progress || progress(done, total);
}

QString decimalComma(double v, int decimals) {
    // QString::number() writes a point whatever the locale, so one replacement is enough. Negative
    // decimals mean up to 15 significant digits without padding: 1234.5 gives "1234,5", while
    // decimals = 2 gives "1234,50".
    QString s = decimals < 0 ? QString::number(v, 'g', 15) : QString::number(v, 'f', decimals);
    s.replace(QLatin1Char('.'), QLatin1Char(','));
    return s;
}

// Days since 30 December 1899: the serial numbers spreadsheets count dates
// in (right for every date after February 1900).
double serialDate(QDate date) {
    // 1 January 1900 gives 2, and 1 January 2024 gives 45292.
    return double(QDate(1899, 12, 30).daysTo(date));
}
double serialTime(QTime time) {
    // The time as a fraction of a day: 18:00 is 64800000 / 86400000 = 0.75. Added to a serial
    // date, it makes a date with time.
    return time.msecsSinceStartOfDay() / 86400000.0;
}

// ---- xlsx -----------------------------------------------------------------

// libxlsxwriter writes numbers (cell values, column widths, page margins)
// with printf, which takes its decimal separator from the C library's
// LC_NUMERIC. The program runs under the user's locale (QApplication sets
// it), and under ru_RU that would write "92345,67", which no spreadsheet
// reads. While a workbook is built the calling thread uses the "C" locale,
// whatever the process's is; the previous one comes back afterwards.
class CNumericLocale {
public:
    CNumericLocale() {
        m_c = ::newlocale(LC_ALL_MASK, "C", locale_t(nullptr));
        // Thrown before uselocale(), so a failure leaves the thread's locale untouched.
        if (!m_c)
            throw Error(QStringLiteral("Не удалось подготовить запись чисел в книгу Excel"));
        m_previous = ::uselocale(m_c);
    }
    CNumericLocale(const CNumericLocale &) = delete;
    CNumericLocale &operator=(const CNumericLocale &) = delete;
    ~CNumericLocale() {
        ::uselocale(m_previous);
        ::freelocale(m_c);
    }

private:
    locale_t m_c = locale_t(nullptr);
    locale_t m_previous = locale_t(nullptr);
};

struct WorkbookDeleter {
    // Runs when an export is cancelled or fails before finish(): it frees the workbook without
    // writing it out.
    void operator()(lxw_workbook *wb) const { lxw_workbook_free(wb); }
};
using WorkbookPtr = std::unique_ptr<lxw_workbook, WorkbookDeleter>;

// Builds one sheet in a fixed order: header(), then row() with rising row numbers, then sumRow(),
// then finish() once. The sheet and the formats are owned by the workbook, so the plain pointers
// to them are valid only as long as it is.
class XlsxWriter {
public:
    XlsxWriter(const QString &path, const Table &table) : m_path(path), m_table(table) {
        lxw_workbook_options options{};
        // Each row is flushed to a temporary file when a later one begins, which keeps memory flat
        // for long tables but makes a finished row unreachable.
        options.constant_memory = LXW_TRUE;
        // Allows the zip container to pass the 4 GB limit of the plain format.
        options.use_zip64 = LXW_TRUE;
        m_book.reset(workbook_new_opt(QFile::encodeName(path).constData(), &options));
        if (!m_book)
            throw Error(QStringLiteral("Не удалось создать книгу Excel %1").arg(QDir::toNativeSeparators(path)));
        m_sheet = workbook_add_worksheet(m_book.get(), "Лист1");
        if (!m_sheet)
            throw Error(QStringLiteral("Не удалось создать лист книги Excel"));
        m_bold = format(nullptr);
        format_set_bold(m_bold);
        m_date = format("dd.mm.yyyy");
        m_time = format("hh:mm:ss");
        m_dateTime = format("dd.mm.yyyy hh:mm:ss");
        m_money = format("#,##0.00");
        m_moneyBold = format("#,##0.00");
        format_set_bold(m_moneyBold);
    }

    // Captions take sheet row 0, so table row n lands on sheet row n + 1 and the last data row is
    // number rowCount. With 10 rows the filter spans sheet rows 0 to 10. A table without columns
    // gets no filter, as size() - 1 would wrap around.
    void header() {
        const auto &cols = m_table.columns;
        for (size_t c = 0; c < cols.size(); ++c)
            check(worksheet_set_column(m_sheet, lxw_col_t(c), lxw_col_t(c), cols[c].widthChars, nullptr));
        for (size_t c = 0; c < cols.size(); ++c)
            check(worksheet_write_string(m_sheet, 0, lxw_col_t(c), cols[c].caption.toUtf8().constData(), m_bold));
        // Keeps the one caption row in view while scrolling; no column is frozen.
        worksheet_freeze_panes(m_sheet, 1, 0);
        // In constant-memory mode nothing may name a row above the one being
        // written, so the auto-filter (header and data rows, not the sum) is
        // set before the rows.
        if (!cols.empty())
            check(worksheet_autofilter(m_sheet, 0, 0, lxw_row_t(m_table.rowCount), lxw_col_t(cols.size() - 1)));
    }

    // Takes the sheet row and the table row separately, as they differ by the header. A null value
    // writes nothing, which leaves the cell empty.
    void row(lxw_row_t r, int source) {
        const auto &cols = m_table.columns;
        for (size_t c = 0; c < cols.size(); ++c) {
            const QVariant v = m_table.value(source, int(c));
            if (!v.isNull())
                cell(r, lxw_col_t(c), v, cols[c].kind);
        }
    }

    // Needs sumColumn to be a valid column index; writeXlsx() checks that before calling. When the
    // sum itself stands in column 0 the label is dropped, since both would claim the same cell.
    void sumRow(lxw_row_t r, const SumRow &sum) {
        if (m_table.sumColumn != 0 && !sum.label.isEmpty())
            check(worksheet_write_string(m_sheet, r, 0, sum.label.toUtf8().constData(), m_bold));
        check(worksheet_write_number(m_sheet, r, lxw_col_t(m_table.sumColumn), sum.value, m_moneyBold));
    }

    // Gives up ownership through release(), so the deleter does not free the workbook a second
    // time. The sheet and format pointers are dead afterwards, and no other method may follow.
    void finish() {
        // workbook_close() writes the file and frees the workbook, whatever
        // it returns.
        const lxw_error error = workbook_close(m_book.release());
        if (error != LXW_NO_ERROR)
            throw platform::FileWriteError(m_path, QString::fromUtf8(lxw_strerror(error)));
    }

private:
    // A null numberFormat yields a format with the default number display, used where only the
    // bold face matters.
    lxw_format *format(const char *numberFormat) {
        lxw_format *f = workbook_add_format(m_book.get());
        if (!f)
            throw Error(QStringLiteral("Не удалось создать формат книги Excel"));
        if (numberFormat)
            format_set_num_format(f, numberFormat);
        return f;
    }

    // Turns the library's return codes into exceptions, so a row beyond the sheet's limit or an
    // overlong string ends the export instead of silently losing data.
    void check(lxw_error error) const {
        if (error != LXW_NO_ERROR)
            throw Error(QStringLiteral("Ошибка записи книги Excel: %1").arg(QString::fromUtf8(lxw_strerror(error))));
    }

    void number(lxw_row_t r, lxw_col_t c, double v, lxw_format *f) {
        // NaN and infinity have no numeric form in a workbook cell, so such a value leaves the
        // cell empty.
        if (std::isfinite(v))
            check(worksheet_write_number(m_sheet, r, c, v, f));
    }

    // The column's kind picks the typed form, but only if the value really holds a matching type.
    // Otherwise the case breaks out of the switch and the value is written as text, so a date
    // column holding the string "unknown" still shows that word.
    void cell(lxw_row_t r, lxw_col_t c, const QVariant &v, CellKind kind) {
        switch (kind) {
        case CellKind::Date:
            if (v.typeId() == QMetaType::QDate || v.typeId() == QMetaType::QDateTime)
                return number(r, c, serialDate(v.toDate()), m_date);
            break;
        case CellKind::Time:
            if (v.typeId() == QMetaType::QTime)
                return number(r, c, serialTime(v.toTime()), m_time);
            break;
        case CellKind::DateTime:
            if (v.typeId() == QMetaType::QDateTime) {
                const QDateTime dt = v.toDateTime();
                // Day number plus day fraction: 1 January 2024, 18:00 becomes 45292 + 0.75 =
                // 45292.75.
                return number(r, c, serialDate(dt.date()) + serialTime(dt.time()), m_dateTime);
            }
            // A bare date takes the date format, so that no 00:00:00 appears that the value did
            // not contain.
            if (v.typeId() == QMetaType::QDate)
                return number(r, c, serialDate(v.toDate()), m_date);
            break;
        case CellKind::Money:
        case CellKind::Number: {
            bool ok = false;
            const double d = v.toDouble(&ok);
            if (ok && v.typeId() != QMetaType::QString)
                return number(r, c, d, kind == CellKind::Money ? m_money : nullptr);
            break;
        }
        case CellKind::Boolean:
            return check(worksheet_write_boolean(m_sheet, r, c, v.toBool(), nullptr));
        case CellKind::Text:
            break;
        }
        // Strings are written as strings, never as formulas, so a text that
        // starts with "=" stays the text it is.
        const QByteArray text = v.toString().toUtf8();
        if (!text.isEmpty())
            check(worksheet_write_string(m_sheet, r, c, text.constData(), nullptr));
    }

    QString m_path;
    // A reference, not a copy: the table must outlive the writer.
    const Table &m_table;
    WorkbookPtr m_book;
    lxw_worksheet *m_sheet = nullptr;
    lxw_format *m_bold = nullptr;
    lxw_format *m_date = nullptr;
    lxw_format *m_time = nullptr;
    lxw_format *m_dateTime = nullptr;
    lxw_format *m_money = nullptr;
    lxw_format *m_moneyBold = nullptr;
};

// ---- CSV ------------------------------------------------------------------

class CsvSink {
public:
    // Opens the staged path but names the target in its errors, since the temporary name would
    // mean nothing to the user.
    explicit CsvSink(const QString &path, const QString &target) : m_file(path), m_target(target) {
        if (!m_file.open(QIODevice::WriteOnly | QIODevice::Truncate))
            throw platform::FileWriteError(target, m_file.errorString());
        // The extra 4096 bytes give room for the line that crosses the threshold, which usually
        // avoids a reallocation.
        m_buffer.reserve(kFlushAt + 4096);
        // The byte order mark lets spreadsheets recognise the text as UTF-8.
        m_buffer.append("\xEF\xBB\xBF");
    }
    // Joins the fields as they are, so the caller must have quoted them already.
    void line(const QStringList &fields) {
        m_buffer.append(fields.join(QLatin1Char(';')).toUtf8());
        m_buffer.append("\r\n");
        if (m_buffer.size() >= kFlushAt)
            flush();
    }
    // Must be called before the commit: the last lines, up to a megabyte, are still in the buffer,
    // and the destructor does not write them. The error is checked after closing because QFile
    // buffers too and may fail only then.
    void close() {
        flush();
        m_file.close();
        if (m_file.error() != QFileDevice::NoError)
            throw platform::FileWriteError(m_target, m_file.errorString());
    }

private:
    static constexpr qsizetype kFlushAt = 1 << 20;
    void flush() {
        // A short write with no error recorded by the file is reported as a full disk.
        if (m_file.write(m_buffer) != m_buffer.size())
            throw platform::FileWriteError(m_target, m_file.error() != QFileDevice::NoError
                                                         ? m_file.errorString()
                                                         : platform::systemReason(ENOSPC));
        m_buffer.clear();
    }
    QFile m_file;
    QString m_target;
    QByteArray m_buffer;
};

} // namespace

bool looksLikeFormula(const QString &text) {
    if (text.isEmpty())
        return false;
    // Only the first character decides, so "a=b" is not taken for a formula.
    switch (text.front().unicode()) {
    case '=':
    case '+':
    case '-':
    case '@':
    case '\t':
    case '\r':
        return true;
    default:
        return false;
    }
}

QString neutralizeFormula(const QString &text) {
    return looksLikeFormula(text) ? QLatin1Char('\'') + text : text;
}

// The type held by the value picks the format, and the kind only refines it. Numbers skip the
// apostrophe on purpose: -5 as an integer stays -5, whereas the string "-5" becomes '-5.
QString csvText(const QVariant &value, CellKind kind) {
    if (value.isNull())
        return {};
    switch (value.typeId()) {
    case QMetaType::QDate:
        return value.toDate().toString(kDisplayDateFormat);
    case QMetaType::QTime:
        return value.toTime().toString(QStringLiteral("HH:mm:ss"));
    case QMetaType::QDateTime:
        if (kind == CellKind::Date)
            return value.toDate().toString(kDisplayDateFormat);
        return value.toDateTime().toString(QStringLiteral("dd.MM.yyyy HH:mm:ss"));
    case QMetaType::Bool:
        return value.toBool() ? QStringLiteral("Да") : QStringLiteral("Нет");
    case QMetaType::Double:
    case QMetaType::Float:
        return decimalComma(value.toDouble(), kind == CellKind::Money ? 2 : -1);
    case QMetaType::Int:
    case QMetaType::LongLong:
    case QMetaType::UInt:
    case QMetaType::ULongLong:
        // Flags may arrive as integers: in a Boolean column 0 gives "Нет" and any other number
        // "Да".
        if (kind == CellKind::Boolean)
            return value.toBool() ? QStringLiteral("Да") : QStringLiteral("Нет");
        if (kind == CellKind::Money)
            return decimalComma(value.toDouble(), 2);
        return value.toString();
    default:
        return neutralizeFormula(value.toString());
    }
}

// The field a;b becomes "a;b" in quotes, and 5" pipe becomes "5"" pipe". An empty field stays
// unquoted.
QString csvQuote(const QString &field, QChar separator) {
    const bool needs = field.contains(separator) || field.contains(QLatin1Char('"')) ||
                       field.contains(QLatin1Char('\n')) || field.contains(QLatin1Char('\r')) ||
                       (!field.isEmpty() && (field.front().isSpace() || field.back().isSpace()));
    if (!needs)
        return field;
    QString out = field;
    // Done before the outer quotes are added, or those would be doubled as well.
    out.replace(QLatin1Char('"'), QStringLiteral("\"\""));
    return QLatin1Char('"') + out + QLatin1Char('"');
}

Outcome writeCsv(const QString &path, const Table &table, const Progress &progress) {
    // Declared before the sink, so it is destroyed after it: on an early return the file is closed
    // first and then removed.
    StagedFile staged(path);
    CsvSink sink(staged.path(), path);
    const int nCols = int(table.columns.size());
    QStringList fields;
    fields.reserve(nCols);
    for (const Column &c : table.columns)
        fields << csvQuote(neutralizeFormula(c.caption));
    sink.line(fields);
    for (int r = 0; r < table.rowCount; ++r) {
        // Asked before rows 0, 2048, 4096 and so on, which keeps the callback cheap and still lets
        // a long export be cancelled midway.
        if (r % kProgressStep == 0 && !reportProgress(progress, r, table.rowCount))
            return Outcome::Cancelled;
        fields.clear();
        for (int c = 0; c < nCols; ++c)
            fields << csvQuote(csvText(table.value(r, c), table.columns[size_t(c)].kind));
        sink.line(fields);
    }
    // Covers both -1, meaning no sums, and an index past the last column, which would run off the
    // field list below.
    if (table.sumColumn >= 0 && table.sumColumn < nCols) {
        for (const SumRow &sum : table.sums) {
            fields.clear();
            for (int c = 0; c < nCols; ++c)
                fields << QString();
            if (table.sumColumn != 0)
                fields[0] = csvQuote(sum.label);
            fields[table.sumColumn] = decimalComma(sum.value, 2);
            sink.line(fields);
        }
    }
    // The last chance to cancel: after this the target gets replaced. It also reports completion,
    // even when rowCount is no multiple of the step.
    if (!reportProgress(progress, table.rowCount, table.rowCount))
        return Outcome::Cancelled;
    sink.close();
    staged.commit();
    return Outcome::Written;
}

Outcome writeXlsx(const QString &path, const Table &table, const Progress &progress) {
    StagedFile staged(path);
    const CNumericLocale numbers; // outlives the workbook: it writes until closed
    XlsxWriter book(staged.path(), table);
    book.header();
    // Runs on past the data, so the sums follow directly: with 10 rows, sheet rows 1 to 10 hold
    // data and the first sum goes to row 11.
    lxw_row_t r = 1;
    for (int source = 0; source < table.rowCount; ++source, ++r) {
        if (source % kProgressStep == 0 && !reportProgress(progress, source, table.rowCount))
            return Outcome::Cancelled;
        book.row(r, source);
    }
    if (table.sumColumn >= 0 && table.sumColumn < int(table.columns.size()))
        for (const SumRow &sum : table.sums)
            book.sumRow(r++, sum);
    if (!reportProgress(progress, table.rowCount, table.rowCount))
        return Outcome::Cancelled;
    // Writes the complete file under the temporary name, so it has to precede the commit.
    book.finish();
    staged.commit();
    return Outcome::Written;
}

} // namespace vd::exporting
