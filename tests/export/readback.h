#pragma once

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QProcess>
#include <QString>
#include <QTest>

#include <clocale>
#include <string>

// Reads an exported file back the way other programs do: a workbook with
// openpyxl, CSV with Python's csv module (UTF-8 with BOM, ";"). Returns the
// rows as a JSON array of arrays of texts: numbers in repr() form, dates
// and times in ISO form, empty cells as null. A workbook's answer also
// carries its sheet's frozen pane, auto-filter, bold header and number
// formats in an object as its first element.
inline QJsonArray readBack(const QString &path) {
    static const char *script = R"PY(
import csv, datetime, json, sys
path = sys.argv[1]
def cell(v):
    if v is None: return None
    if isinstance(v, bool): return 'TRUE' if v else 'FALSE'
    if isinstance(v, (datetime.datetime, datetime.date, datetime.time)): return v.isoformat()
    if isinstance(v, float): return repr(v)
    return str(v)
out = []
if path.endswith('.xlsx'):
    import openpyxl
    wb = openpyxl.load_workbook(path)
    ws = wb.active
    out.append({'freeze': ws.freeze_panes, 'filter': ws.auto_filter.ref,
                'bold': [c.font.b for c in ws[1]],
                'formats': [[c.number_format for c in row] for row in ws.iter_rows(min_row=2)],
                'types': [[c.data_type for c in row] for row in ws.iter_rows(min_row=2)]})
    for row in ws.iter_rows(values_only=True):
        out.append([cell(v) for v in row])
else:
    raw = open(path, 'rb').read()
    out.append({'bom': raw.startswith(b'\xef\xbb\xbf'), 'crlf': raw.count(b'\r\n') == raw.count(b'\n')})
    with open(path, newline='', encoding='utf-8-sig') as f:
        for row in csv.reader(f, delimiter=';'):
            out.append([v if v != '' else None for v in row])
print(json.dumps(out))
)PY";
    // The system's Python, where the distribution's python3-openpyxl is.
    const QString python = QFile::exists(QStringLiteral("/usr/bin/python3")) ? QStringLiteral("/usr/bin/python3")
                                                                             : QStringLiteral("python3");
    QProcess py;
    py.start(python, {QStringLiteral("-c"), QString::fromLatin1(script), path});
    if (!py.waitForFinished(60000) || py.exitCode() != 0) {
        qWarning("%s", py.readAllStandardError().constData());
        return {};
    }
    return QJsonDocument::fromJson(py.readAllStandardOutput()).array();
}

// The C library's locale set for a scope, as a desktop's LANG sets it when
// the program starts (QApplication calls setlocale(LC_ALL, "")); the one
// before comes back at the end. ok() is false when the system lacks the
// locale (scripts/deps generates ru_RU.UTF-8).
class ScopedLocale {
public:
    explicit ScopedLocale(const char *name) {
        if (const char *now = std::setlocale(LC_ALL, nullptr))
            m_previous = now;
        m_ok = std::setlocale(LC_ALL, name) != nullptr;
    }
    ~ScopedLocale() { std::setlocale(LC_ALL, m_previous.c_str()); }
    ScopedLocale(const ScopedLocale &) = delete;
    ScopedLocale &operator=(const ScopedLocale &) = delete;
    bool ok() const { return m_ok; }

private:
    std::string m_previous = "C";
    bool m_ok = false;
};

// The numbers of a workbook's sheets as written in their XML (cell values,
// column widths, page margins) that are not plain numbers with a decimal
// point, e.g. "92345,67" written under a locale with a decimal comma.
// Empty when every number is sound; "<unreadable>" when the file is not
// a workbook at all.
inline QStringList unsoundNumbers(const QString &path) {
    static const char *script = R"PY(
import re, sys, zipfile
bad = []
try:
    z = zipfile.ZipFile(sys.argv[1])
    names = [n for n in z.namelist() if n.startswith('xl/worksheets/') and n.endswith('.xml')]
except Exception:
    names = None
if not names:
    print('<unreadable>')
    sys.exit(0)
number = re.compile(r'^-?[0-9]+(\.[0-9]+)?([eE][-+]?[0-9]+)?$')
for n in names:
    xml = z.read(n).decode('utf-8')
    values = re.findall(r'<v>([^<]*)</v>', xml)
    for tag in ('col', 'pageMargins', 'sheetFormatPr'):
        for attrs in re.findall(r'<' + tag + r'\b([^>]*)>', xml):
            values += re.findall(r'(?:width|left|right|top|bottom|header|footer|defaultRowHeight)="([^"]*)"', attrs)
    bad += [v for v in values if not number.match(v)]
print('\n'.join(bad))
)PY";
    QProcess py;
    py.start(QFile::exists(QStringLiteral("/usr/bin/python3")) ? QStringLiteral("/usr/bin/python3")
                                                               : QStringLiteral("python3"),
             {QStringLiteral("-c"), QString::fromLatin1(script), path});
    if (!py.waitForFinished(60000) || py.exitCode() != 0)
        return {QStringLiteral("<python failed: %1>").arg(QString::fromUtf8(py.readAllStandardError()))};
    return QString::fromUtf8(py.readAllStandardOutput()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
}
