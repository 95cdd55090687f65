#pragma once

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QProcess>
#include <QString>
#include <QTest>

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
