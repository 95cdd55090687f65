/*
 * Builds the address of a server database from its separate parts and takes such an address apart
 * again. serverUri checks the parts before it assembles anything and throws at the first bad one,
 * with a message for the person. parseServerUri fills in defaults for what an address omits. Both
 * directions refuse a password through refusePasswordInUri.
 */
#include "serveraddress.h"

#include "data/database.h"
#include "data/error.h"
#include "data/pgengine.h"

#include <QUrl>
#include <QUrlQuery>

namespace vd {

QStringList sslModes() {
    return {QStringLiteral("disable"), QStringLiteral("allow"),     QStringLiteral("prefer"),
            QStringLiteral("require"), QStringLiteral("verify-ca"), QStringLiteral("verify-full")};
}

QString serverUri(const ServerAddress &a) {
    const QString host = a.host.trimmed();
    const QString database = a.database.trimmed();
    const QString user = a.user.trimmed();
    if (host.isEmpty())
        throw Error(QStringLiteral("Укажите сервер базы данных (имя или адрес компьютера)."));
    // A host is a name or an address: "user:password@host" or "host/db"
    // would smuggle other parts (a password) into the stored address.
    for (const QChar c : {QLatin1Char('@'), QLatin1Char('/'), QLatin1Char('?'), QLatin1Char('#'), QLatin1Char(' ')})
        if (host.contains(c))
            throw Error(QStringLiteral("Имя сервера содержит недопустимый символ «%1». Укажите только имя или "
                                       "адрес компьютера: пароль в настройках не хранится.")
                            .arg(c));
    if (database.isEmpty())
        throw Error(QStringLiteral("Укажите имя базы данных на сервере."));
    if (a.port < 1 || a.port > 65535)
        throw Error(QStringLiteral("Порт сервера должен быть числом от 1 до 65535."));
    if (!sslModes().contains(a.sslMode))
        throw Error(QStringLiteral("Неизвестный режим шифрования «%1».").arg(a.sslMode));
    QUrl url;
    url.setScheme(QStringLiteral("postgresql"));
    url.setHost(host);
    // QUrl answers a host it cannot take by emptying it, so this catches what the character test
    // lets through, such as a port typed after the name.
    if (!url.isValid() || url.host().isEmpty())
        throw Error(QStringLiteral("Имя сервера не годится для адреса: укажите имя или адрес компьютера."));
    url.setPort(a.port);
    url.setPath(QLatin1Char('/') + database);
    QUrlQuery query;
    if (!user.isEmpty())
        query.addQueryItem(QStringLiteral("user"), user);
    query.addQueryItem(QStringLiteral("sslmode"), a.sslMode);
    url.setQuery(query);
    const QString uri = url.toString(QUrl::FullyEncoded);
    refusePasswordInUri(uri);
    return uri;
}

std::optional<ServerAddress> parseServerUri(const QString &uri) {
    if (!isServerUri(uri))
        return std::nullopt;
    refusePasswordInUri(uri);
    const QUrl url(uri, QUrl::StrictMode);
    ServerAddress a;
    a.host = url.host();
    a.port = url.port(5432);
    // The path begins with the slash that serverUri put there; mid(1) leaves the bare name, or an
    // empty one when there is no path.
    a.database = url.path(QUrl::FullyDecoded).mid(1);
    const QUrlQuery query(url);
    // A user in the query wins over one written before the host; serverUri itself writes only the
    // query form.
    a.user = query.hasQueryItem(QStringLiteral("user"))
                 ? query.queryItemValue(QStringLiteral("user"), QUrl::FullyDecoded)
                 : url.userName(QUrl::FullyDecoded);
    // Without this item the struct's own default, prefer, stands.
    if (query.hasQueryItem(QStringLiteral("sslmode")))
        a.sslMode = query.queryItemValue(QStringLiteral("sslmode"));
    return a;
}

} // namespace vd
