#include "serveraddress.h"

#include "database.h"
#include "error.h"
#include "pgengine.h"
#include "serverhosts.h"

#include <QUrl>

#include <algorithm>

namespace vd {

namespace {

// A server URI cut into its parts, each still percent-encoded:
// scheme://[userinfo@]hosts[/database][?key=value&…].
struct RawUri {
    QString scheme;
    QString userInfo;
    // Tells an empty part before "@" from none at all, so that join puts the "@" back.
    bool hasUserInfo = false;
    QString hosts;
    QString database;
    // A list and not a map: the order of the options and any repeated keys survive a cut and join.
    QList<std::pair<QString, QString>> query;
};

RawUri cut(const QString &uri) {
    RawUri raw;
    const qsizetype schemeEnd = uri.indexOf(QLatin1String("://"));
    raw.scheme = uri.left(schemeEnd);
    QString rest = uri.mid(schemeEnd + 3);
    qsizetype authorityEnd = rest.size();
    // The hosts end at whichever of the two comes first. In "db1?sslrootcert=/a/b" that is the
    // "?", so the slashes of the path do not start a database name.
    for (const QChar c : {QLatin1Char('/'), QLatin1Char('?')}) {
        const qsizetype at = rest.indexOf(c);
        if (at >= 0 && at < authorityEnd)
            authorityEnd = at;
    }
    const QString authority = rest.left(authorityEnd);
    rest = rest.mid(authorityEnd);
    const qsizetype at = authority.lastIndexOf(QLatin1Char('@'));
    if (at >= 0) {
        raw.hasUserInfo = true;
        raw.userInfo = authority.left(at);
    }
    // Without an "@" the position is -1, so this takes the whole text from 0.
    raw.hosts = authority.mid(at + 1);
    if (rest.startsWith(QLatin1Char('/'))) {
        const qsizetype q = rest.indexOf(QLatin1Char('?'));
        // For "/law?x=1" the "?" is at 4, and 3 characters from 1 give "law". A length of -1 takes
        // all that is left.
        raw.database = rest.mid(1, q < 0 ? -1 : q - 1);
        rest = q < 0 ? QString() : rest.mid(q);
    }
    if (rest.startsWith(QLatin1Char('?')))
        for (const QString &item : rest.mid(1).split(QLatin1Char('&'), Qt::SkipEmptyParts)) {
            const qsizetype eq = item.indexOf(QLatin1Char('='));
            // The first "=" splits the item, so a value may contain more of them. An item without
            // one becomes a key with an empty value.
            raw.query.append({item.left(eq), eq < 0 ? QString() : item.mid(eq + 1)});
        }
    return raw;
}

// For a single part after the cut, not for a whole URI. A "+" stays a plus and does not become a
// space.
QString decoded(const QString &text) {
    return QUrl::fromPercentEncoding(text.toUtf8());
}

// Works on the UTF-8 bytes, so the result is plain ASCII: "ю" becomes "%D1%8E".
QString encoded(const QString &text) {
    return QString::fromLatin1(QUrl::toPercentEncoding(text));
}

QString join(const RawUri &raw) {
    QString out = raw.scheme + QStringLiteral("://");
    if (raw.hasUserInfo)
        out += raw.userInfo + QLatin1Char('@');
    out += raw.hosts + QLatin1Char('/') + raw.database;
    QStringList items;
    for (const auto &[key, value] : raw.query)
        items << key + QLatin1Char('=') + value;
    if (!items.isEmpty())
        out += QLatin1Char('?') + items.join(QLatin1Char('&'));
    return out;
}

// One host of the host field: the host and its own port, if it has one.
struct HostEntry {
    QString host;
    int port = 0; // 0: the address's port
};

// Throws for an empty text too, so "db1:" is refused, and a parsed port can't be confused with the
// 0 that means none was given.
int parsePort(const QString &text) {
    bool ok = false;
    const int port = text.toInt(&ok);
    if (!ok || port < 1 || port > 65535)
        throw Error(QStringLiteral("Порт сервера должен быть числом от 1 до 65535."));
    return port;
}

// "db1,db2:5433,[::1]:5434" gives db1 with port 0, db2 with 5433 and ::1 with 5434. Brackets are
// taken off here and put back by serverUri. An empty entry, as in "db1,,db2", is kept with an
// empty host for the caller to refuse.
std::vector<HostEntry> hostEntries(const QString &field) {
    std::vector<HostEntry> entries;
    for (QString entry : field.split(QLatin1Char(','))) {
        entry = entry.trimmed();
        HostEntry e;
        if (entry.startsWith(QLatin1Char('['))) {
            const qsizetype close = entry.indexOf(QLatin1Char(']'));
            e.host = entry.mid(1, close < 0 ? -1 : close - 1);
            const QString after = close < 0 ? QString() : entry.mid(close + 1);
            if (after.startsWith(QLatin1Char(':')))
                e.port = parsePort(after.mid(1));
        } else if (entry.count(QLatin1Char(':')) == 1) {
            // Exactly one colon means host and port. Two or more can only be an IPv6 address,
            // which needs brackets to carry a port.
            e.host = entry.section(QLatin1Char(':'), 0, 0);
            e.port = parsePort(entry.section(QLatin1Char(':'), 1));
        } else {
            e.host = entry; // a name, or an IPv6 address without brackets
        }
        entries.push_back(e);
    }
    return entries;
}

} // namespace

// serverUri accepts these spellings, letter case included. A mode added here needs its text in
// sslModeRisk as well, or it falls through to the empty answer that stands for no risk.
QStringList sslModes() {
    return {QStringLiteral("disable"), QStringLiteral("allow"),     QStringLiteral("prefer"),
            QStringLiteral("require"), QStringLiteral("verify-ca"), QStringLiteral("verify-full")};
}

QString sslModeRisk(const QString &mode) {
    if (mode == QLatin1String("disable"))
        return QStringLiteral("Без шифрования данные и ответы сервера идут по сети открытым текстом: их может "
                              "прочитать и изменить любой, кто видит сеть, а чужой компьютер может выдать себя за "
                              "сервер и получить пароль.");
    if (mode == QLatin1String("allow") || mode == QLatin1String("prefer"))
        return QStringLiteral("Шифрование не обязательно и сертификат сервера не проверяется: злоумышленник в сети "
                              "может отключить шифрование или выдать себя за сервер, прочитать и изменить данные "
                              "и получить пароль.");
    if (mode == QLatin1String("require"))
        return QStringLiteral("Данные шифруются, но сертификат сервера не проверяется: злоумышленник в сети может "
                              "выдать себя за сервер, прочитать и изменить данные и получить пароль.");
    if (mode == QLatin1String("verify-ca"))
        return QStringLiteral("Сертификат проверяется, но не имя сервера: любой сервер с сертификатом того же "
                              "центра сертификации может выдать себя за этот.");
    return QString();
}

QString serverUri(const ServerAddress &a) {
    const QString hostField = a.host.trimmed();
    const QString database = a.database.trimmed();
    const QString user = a.user.trimmed();
    if (hostField.isEmpty())
        throw Error(QStringLiteral("Укажите сервер базы данных (имя или адрес компьютера)."));
    // A host is a name or an address: "user:password@host" or "host/db"
    // would smuggle other parts (a password) into the stored address.
    for (const QChar c : {QLatin1Char('@'), QLatin1Char('/'), QLatin1Char('?'), QLatin1Char('#'), QLatin1Char(' '),
                          QLatin1Char('&'), QLatin1Char('=')})
        if (hostField.contains(c))
            throw Error(QStringLiteral("Имя сервера содержит недопустимый символ «%1». Укажите только имя или "
                                       "адрес компьютера: пароль в настройках не хранится.")
                            .arg(c));
    if (database.isEmpty())
        throw Error(QStringLiteral("Укажите имя базы данных на сервере."));
    // Checked even if all the hosts bring their own ports.
    if (a.port < 1 || a.port > 65535)
        throw Error(QStringLiteral("Порт сервера должен быть числом от 1 до 65535."));
    // The default is chosen from the whole host field, not per host, since a URI has one mode for
    // all its hosts.
    const QString mode = a.sslMode.isEmpty() ? defaultSslMode(hostField) : a.sslMode;
    if (!sslModes().contains(mode))
        throw Error(QStringLiteral("Неизвестный режим шифрования «%1».").arg(mode));
    QStringList hosts;
    for (const HostEntry &e : hostEntries(hostField)) {
        if (e.host.isEmpty())
            throw Error(QStringLiteral("Укажите сервер базы данных (имя или адрес компьютера)."));
        // An IPv6 address goes in brackets, or its colons would read as the start of a port.
        const QString host =
            e.host.contains(QLatin1Char(':')) ? QLatin1Char('[') + e.host + QLatin1Char(']') : encoded(e.host);
        hosts << host + QLatin1Char(':') + QString::number(e.port ? e.port : a.port);
    }
    RawUri raw;
    raw.scheme = QStringLiteral("postgresql");
    raw.hosts = hosts.join(QLatin1Char(','));
    raw.database = encoded(database);
    if (!user.isEmpty())
        raw.query.append({QStringLiteral("user"), encoded(user)});
    raw.query.append({QStringLiteral("sslmode"), mode});
    if (!a.sslRootCert.trimmed().isEmpty())
        raw.query.append({QStringLiteral("sslrootcert"), encoded(a.sslRootCert.trimmed())});
    for (const auto &[key, value] : a.otherOptions)
        raw.query.append({encoded(key), encoded(value)});
    // The other options were copied without a look at their keys, so the finished URI is checked
    // as a whole before it is returned.
    const QString uri = join(raw);
    refusePasswordInUri(uri);
    return uri;
}

// The reverse of serverUri. A text that is not a server URI gives nullopt, while one that is but
// cannot be accepted throws, so callers must handle both.
std::optional<ServerAddress> parseServerUri(const QString &uri) {
    if (!isServerUri(uri))
        return std::nullopt;
    // libpq reads it (or says why not), and it carries no password.
    refusePasswordInUri(uri);
    const RawUri raw = cut(uri);
    ServerAddress a;
    // The struct starts with "prefer". Cleared, a URI that names no mode stays that way, and
    // serverUri then picks the default for the host.
    a.sslMode.clear();
    a.database = decoded(raw.database);
    a.user = decoded(raw.userInfo.section(QLatin1Char(':'), 0, 0));
    // The hosts: one port for all when they share it (or give none).
    QStringList names;
    // Both forms of the host list are built in one pass, because whether the ports agree is known
    // only after the last entry. "db1:5433,db2:5433" becomes "db1,db2" with port 5433.
    // "db1:5433,db2" keeps its text, and the port becomes 5432, which then applies to db2.
    QStringList withPorts;
    QString sharedPort;
    bool samePort = true;
    bool first = true;
    for (const QString &entry : raw.hosts.split(QLatin1Char(','))) {
        QString host = entry;
        QString port;
        if (entry.startsWith(QLatin1Char('['))) {
            const qsizetype close = entry.indexOf(QLatin1Char(']'));
            host = entry.left(close + 1);
            if (entry.mid(close + 1).startsWith(QLatin1Char(':')))
                port = entry.mid(close + 2);
        } else if (entry.contains(QLatin1Char(':'))) {
            host = entry.section(QLatin1Char(':'), 0, 0);
            port = entry.section(QLatin1Char(':'), 1);
        }
        host = host.startsWith(QLatin1Char('[')) ? host.mid(1, host.size() - 2) : decoded(host);
        // Brackets go back on for the list: without them "::1" followed by ":5433" would look like
        // one longer address.
        const QString shown = host.contains(QLatin1Char(':')) ? QLatin1Char('[') + host + QLatin1Char(']') : host;
        names << shown;
        withPorts << (port.isEmpty() ? shown : shown + QLatin1Char(':') + port);
        if (first)
            sharedPort = port;
        else if (port != sharedPort)
            samePort = false;
        first = false;
    }
    if (samePort) {
        // A lone IPv6 address needs no brackets in the field.
        a.host = names.size() == 1 && names.first().startsWith(QLatin1Char('[')) ? names.first().mid(1).chopped(1)
                                                                                 : names.join(QLatin1Char(','));
        a.port = sharedPort.isEmpty() ? 5432 : sharedPort.toInt();
    } else {
        a.host = withPorts.join(QLatin1Char(','));
        a.port = 5432;
    }
    for (const auto &[key, value] : raw.query) {
        // Keys are compared decoded, since "%75ser" is also "user". A user given here replaces the
        // one before "@", and a later repeat of user, sslmode or sslrootcert replaces an earlier
        // one.
        const QString k = decoded(key);
        const QString v = decoded(value);
        if (k == QLatin1String("user"))
            a.user = v;
        else if (k == QLatin1String("sslmode"))
            a.sslMode = v;
        else if (k == QLatin1String("sslrootcert"))
            a.sslRootCert = v;
        else
            a.otherOptions.append({k, v});
    }
    return a;
}

// An option wins over the part before "@", and the last of several repeats wins, as in
// parseServerUri. A key without a value gives an empty string, not nullopt. Hosts and a database
// written in the path are not looked up.
std::optional<QString> uriOption(const QString &uri, const QString &key) {
    const RawUri raw = cut(uri);
    std::optional<QString> value;
    if (key == QLatin1String("user") && raw.hasUserInfo)
        value = decoded(raw.userInfo.section(QLatin1Char(':'), 0, 0));
    for (const auto &[k, v] : raw.query)
        if (decoded(k) == key)
            value = decoded(v);
    return value;
}

QString uriWithUser(const QString &uri, const QString &user) {
    RawUri raw = cut(uri);
    // The part before "@" holds only the user (a password is refused
    // anyway); the user then travels as an option of its own.
    raw.hasUserInfo = false;
    raw.userInfo.clear();
    // All user options must go, not just the first: one left behind would follow the new one and
    // win when uriOption reads the URI.
    raw.query.erase(std::remove_if(raw.query.begin(), raw.query.end(),
                                   [](const auto &item) { return decoded(item.first) == QLatin1String("user"); }),
                    raw.query.end());
    raw.query.prepend({QStringLiteral("user"), encoded(user)});
    return join(raw);
}

} // namespace vd
