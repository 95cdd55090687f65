/*
 * Reads production calendar years from XML and answers what kind of day a date is. Each year goes
 * through parseCalendarYear(), whether it comes from the program's resources or from the
 * calendar_year table, so both sources obey the same checks. A ProductionCalendar starts from the
 * built-in years, and imported ones are added over them by year number. A question about a year it
 * does not hold throws instead of guessing from the weekday.
 */
#include "prodcalendar.h"

#include "data/database.h"
#include "data/error.h"
#include "data/storage.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QHash>
#include <QRegularExpression>
#include <QXmlStreamReader>

// Stands outside the namespaces because Q_INIT_RESOURCE cannot be used inside one.
static void initCalendarResource() {
    Q_INIT_RESOURCE(calendar);
}

namespace vd::deadlines {

namespace {

// Qt numbers the days from Monday as 1, so 6 and 7 are Saturday and Sunday.
bool isWeekend(QDate day) {
    return day.dayOfWeek() >= 6;
}

[[noreturn]] void refuse(qint64 line, const QString &what) {
    throw Error(QStringLiteral("Файл календаря повреждён, строка %1: %2").arg(line).arg(what));
}

// "MM.DD" of the year; an invalid date when the text is no such day.
QDate monthDay(int year, const QString &text) {
    // Requires two digits on each side: "2.9" is turned away here, while "02.29" passes and then
    // gives an invalid date in a year that is not a leap year.
    static const QRegularExpression re(QStringLiteral("^(\\d\\d)\\.(\\d\\d)$"));
    const QRegularExpressionMatch m = re.match(text);
    if (!m.hasMatch())
        return {};
    return QDate(year, m.captured(1).toInt(), m.captured(2).toInt());
}

} // namespace

// The file's entry wins over the weekday. A Saturday listed with t="3" is a working day, and only
// a day the file leaves out is judged by its weekday.
DayType CalendarYear::type(QDate day) const {
    const auto it = days.constFind(day);
    if (it != days.cend())
        return it->type;
    return isWeekend(day) ? DayType::Weekend : DayType::Working;
}

int CalendarYear::nonWorkingDays() const {
    int n = 0;
    // Stops when adding a day leads into the next year, so leap years need no special case.
    for (QDate d(year, 1, 1); d.year() == year; d = d.addDays(1))
        n += isWorkingType(type(d)) ? 0 : 1;
    return n;
}

// Collects the days in one pass and fills in the holiday titles in a second. Any refusal throws,
// so a caller never gets a partly read year. Elements other than holiday and day are passed over.
CalendarYear parseCalendarYear(const QByteArray &xml) {
    CalendarYear out;
    out.xml = xml;
    QXmlStreamReader r(xml);
    QHash<QString, QString> holidays;
    // Holiday ids a day names, checked once every holiday has been read.
    QList<std::pair<qint64, QString>> named;
    QList<std::pair<QDate, QString>> namedDays;
    bool sawRoot = false;
    // atEnd() also becomes true on an XML error, so the loop ends on damaged input too, and
    // hasError() has to be asked afterwards.
    while (!r.atEnd()) {
        r.readNext();
        if (!r.isStartElement())
            continue;
        const QStringView name = r.name();
        const QXmlStreamAttributes a = r.attributes();
        const qint64 line = r.lineNumber();
        // The first element must be the root and must give the year, since every later "MM.DD"
        // becomes a date only with it.
        if (!sawRoot) {
            if (name != QLatin1String("calendar"))
                refuse(line, QStringLiteral("ожидался элемент <calendar>"));
            bool ok = false;
            out.year = a.value(QLatin1String("year")).toInt(&ok);
            if (!ok || out.year < 1900 || out.year > 2200)
                refuse(line, QStringLiteral("нет года календаря (атрибут year)"));
            sawRoot = true;
            continue;
        }
        if (name == QLatin1String("holiday")) {
            holidays.insert(a.value(QLatin1String("id")).toString(), a.value(QLatin1String("title")).toString());
        } else if (name == QLatin1String("day")) {
            const QString d = a.value(QLatin1String("d")).toString();
            const QDate day = monthDay(out.year, d);
            if (!day.isValid())
                refuse(line, QStringLiteral("нет такого дня «%1» в %2 году").arg(d).arg(out.year));
            // Checked before the insert, which would silently replace the earlier entry.
            if (out.days.contains(day))
                refuse(line, QStringLiteral("день %1 указан дважды").arg(d));
            ListedDay listed;
            const QString t = a.value(QLatin1String("t")).toString();
            if (t == QLatin1String("1"))
                listed.type = DayType::Holiday;
            else if (t == QLatin1String("2"))
                listed.type = DayType::Shortened;
            else if (t == QLatin1String("3"))
                listed.type = DayType::WorkingWeekend;
            else
                refuse(line, QStringLiteral("неизвестный тип дня t=\"%1\" у дня %2").arg(t, d));
            // An ordinary weekday marked as a working weekend contradicts the calendar, so the
            // file is refused.
            if (listed.type == DayType::WorkingWeekend && !isWeekend(day))
                refuse(line, QStringLiteral("день %1 — будний, а указан как рабочая суббота или воскресенье").arg(d));
            if (a.hasAttribute(QLatin1String("f"))) {
                const QString f = a.value(QLatin1String("f")).toString();
                // The day moved from is read in the file's own year, as the attribute carries no
                // year.
                listed.movedFrom = monthDay(out.year, f);
                if (!listed.movedFrom.isValid())
                    refuse(line, QStringLiteral("нет такого дня «%1», с которого перенесён выходной").arg(f));
            }
            if (a.hasAttribute(QLatin1String("h"))) {
                // One list keeps the line number for the error message, the other the date that
                // will receive the title.
                named.append({line, a.value(QLatin1String("h")).toString()});
                namedDays.append({day, a.value(QLatin1String("h")).toString()});
            }
            out.days.insert(day, listed);
        }
    }
    if (r.hasError())
        refuse(r.lineNumber(), QStringLiteral("это не XML-файл календаря (%1)").arg(r.errorString()));
    if (!sawRoot)
        refuse(r.lineNumber(), QStringLiteral("в файле нет календаря"));
    for (const auto &[line, id] : named) {
        if (!holidays.contains(id))
            refuse(line, QStringLiteral("праздник h=\"%1\" не описан в списке праздников").arg(id));
    }
    // Every id has passed the check above and every date was inserted in the loop, so neither
    // lookup can miss.
    for (const auto &[day, id] : namedDays)
        out.days[day].holiday = holidays.value(id);
    return out;
}

// The year is put in first and `how` second, so percent signs in `how` are not taken for
// placeholders.
QString unknownYearMessage(int year, const QString &how) {
    return QStringLiteral("Производственный календарь на %1 год неизвестен: срок не рассчитан "
                          "(импортируйте календарь года %2)")
        .arg(year)
        .arg(how.isEmpty() ? QStringLiteral("в «Сервис › Производственный календарь…»") : how);
}

// Returns a reference into m_years, valid while this calendar lives and is not changed.
const CalendarYear &ProductionCalendar::year(int year) const {
    const auto it = m_years.constFind(year);
    if (it == m_years.cend())
        throw UnknownYearError(year);
    return *it;
}

// A null pointer means that the file does not list the day; a day in an unknown year throws
// instead. The pointer has the same lifetime as the reference from year().
const ListedDay *ProductionCalendar::listed(QDate day) const {
    const CalendarYear &y = year(day.year());
    const auto it = y.days.constFind(day);
    return it == y.days.cend() ? nullptr : &*it;
}

ProductionCalendar ProductionCalendar::builtIn() {
    // Parsed on the first call and kept for the rest of the run; callers get copies and can add
    // years without touching it. If reading throws, the static stays uninitialised and the next
    // call tries again.
    static const ProductionCalendar shipped = [] {
        // Must run before the directory is listed, so that the resource files are registered by
        // then.
        initCalendarResource();
        ProductionCalendar cal;
        const QDir dir(QStringLiteral(":/production-calendar"));
        for (const QString &name : dir.entryList({QStringLiteral("ru-*.xml")}, QDir::Files, QDir::Name)) {
            QFile f(dir.filePath(name));
            if (!f.open(QIODevice::ReadOnly))
                throw Error(QStringLiteral("Встроенный календарь %1 не читается").arg(name));
            cal.add(parseCalendarYear(f.readAll()));
        }
        return cal;
    }();
    return shipped;
}

ProductionCalendar ProductionCalendar::forDatabase(Database &db) {
    // The order matters: add() replaces a year already present, so the imported years have to come
    // second to win.
    ProductionCalendar cal = builtIn();
    for (const CalendarYear &y : importedYears(db))
        cal.add(y);
    return cal;
}

bool hasCalendarTable(Database &db) {
    return db.hasTable(QStringLiteral("calendar_year"));
}

CalendarYear importCalendarYear(Database &db, const QByteArray &xml) {
    // Parsed before the transaction opens, so a damaged file cannot remove the year imported
    // earlier.
    CalendarYear year = parseCalendarYear(xml);
    year.imported = true;
    if (!hasCalendarTable(db))
        throw Error(QStringLiteral("В базе данных нет таблицы календарей: обновите её (vendrake-db upgrade)"));
    Transaction tx(db, Transaction::Kind::Write);
    // Deleting first leaves one row per year; both statements share the transaction, so the old
    // import goes only if the new one is stored.
    db.exec(QStringLiteral("DELETE FROM \"calendar_year\" WHERE \"CalendarYear\" = ?"), {year.year});
    db.exec(QStringLiteral("INSERT INTO \"calendar_year\" (\"GUID\", \"CalendarYear\", \"Content\", \"ImportedAt\") "
                           "VALUES (?, ?, ?, ?)"),
            {newRecordGuid(), year.year, QString::fromUtf8(xml),
             QDateTime::currentDateTime().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"))});
    tx.commit();
    return year;
}

QList<CalendarYear> importedYears(Database &db) {
    QList<CalendarYear> out;
    if (!hasCalendarTable(db))
        return out;
    Statement st(db, QStringLiteral("SELECT \"Content\" FROM \"calendar_year\" ORDER BY \"CalendarYear\""));
    while (st.step()) {
        // The table keeps the file's text, not the parsed days, so each call parses it again, and
        // a stored text that does not parse throws from here and from forDatabase(). The imported
        // flag is not part of the file and is set by hand.
        CalendarYear y = parseCalendarYear(st.text(0).toUtf8());
        y.imported = true;
        out.append(y);
    }
    return out;
}

} // namespace vd::deadlines
