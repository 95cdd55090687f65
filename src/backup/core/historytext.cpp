/*
 * Turns change log records into Russian text: the action, the author and a line for each recorded
 * field. fieldLines merges the field names of both sides, orders them by the caller's captions and
 * passes the values through valueText. An update shows the old and new values, an insert only the
 * new one and a delete only the old one.
 */
#include "historytext.h"

#include <QDate>
#include <QJsonValue>
#include <QLocale>

#include <algorithm>

namespace vd::backup {

namespace {

// A field absent from one side of a change arrives as null or undefined and reads the same as an
// empty string.
QString valueText(const QJsonValue &v) {
    if (v.isNull() || v.isUndefined() || (v.isString() && v.toString().isEmpty()))
        return QStringLiteral("(пусто)");
    const QLocale ru(QLocale::Russian, QLocale::Russia);
    // Fifteen significant digits hide binary rounding: 0.30000000000000004 shows as 0,3, with the
    // Russian decimal comma.
    if (v.isDouble())
        return ru.toString(v.toDouble(), 'g', 15);
    if (v.isBool())
        return v.toBool() ? QStringLiteral("да") : QStringLiteral("нет");
    const QString text = v.toString();
    const QDate date = QDate::fromString(text, Qt::ISODate);
    // ISO parsing can accept a date with more text after it, so the length test keeps "2024-03-05
    // 10:20:30" from losing its time; it falls through to the next format.
    if (text.size() == 10 && date.isValid())
        return date.toString(QStringLiteral("dd.MM.yyyy"));
    const QDateTime dt = QDateTime::fromString(text, QStringLiteral("yyyy-MM-dd HH:mm:ss"));
    if (dt.isValid())
        return dt.toString(QStringLiteral("dd.MM.yyyy HH:mm:ss"));
    return text;
}

} // namespace

QString actionText(changelog::Action action) {
    switch (action) {
    case changelog::Action::Insert:
        return QStringLiteral("Создание");
    case changelog::Action::Delete:
        return QStringLiteral("Удаление");
    case changelog::Action::Update:
        break;
    }
    // Update returns here, and the switch has no default, so a compiler can warn when a new action
    // is left unhandled.
    return QStringLiteral("Изменение");
}

QString authorText(const changelog::Change &change) {
    return change.workstation.isEmpty() ? change.user : QStringLiteral("%1 (%2)").arg(change.user, change.workstation);
}

QStringList fieldLines(const changelog::Change &change, const QList<QPair<QString, QString>> &captions) {
    QStringList fields = change.after.keys();
    for (const QString &f : change.before.keys())
        if (!fields.contains(f))
            fields << f;
    // The rank is the position of the field's caption, ignoring case. A field without a caption
    // gets the list's size: with 3 captions it ranks 3, after 0 to 2.
    auto rank = [&](const QString &field) {
        for (int i = 0; i < captions.size(); ++i)
            if (captions[i].first.compare(field, Qt::CaseInsensitive) == 0)
                return i;
        return int(captions.size());
    };
    std::stable_sort(fields.begin(), fields.end(), [&](const QString &a, const QString &b) {
        const int ra = rank(a), rb = rank(b);
        // Fields of equal rank, such as those without captions, go by name, so the order does not
        // depend on which side they came from.
        return ra != rb ? ra < rb : a < b;
    });
    QStringList lines;
    for (const QString &f : fields) {
        const int r = rank(f);
        const QString name = r < captions.size() ? captions[r].second : f;
        // All values go in through one arg call, so a value that itself contains "%2" is not
        // substituted again.
        if (change.action == changelog::Action::Update)
            lines << QStringLiteral("%1: %2 → %3")
                         .arg(name, valueText(change.before.value(f)), valueText(change.after.value(f)));
        else
            lines << QStringLiteral("%1: %2").arg(
                name,
                valueText(change.action == changelog::Action::Delete ? change.before.value(f) : change.after.value(f)));
    }
    return lines;
}

} // namespace vd::backup
