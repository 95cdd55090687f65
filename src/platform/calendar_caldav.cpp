#include "calendar.h"
#include "data/error.h"

#include <QUrl>

#include <curl/curl.h>

#include <algorithm>
#include <cctype>
#include <memory>

namespace vd {
namespace {

struct CurlDeleter {
    void operator()(CURL *c) const noexcept { curl_easy_cleanup(c); }
};
using CurlHandle = std::unique_ptr<CURL, CurlDeleter>;

struct SlistDeleter {
    void operator()(curl_slist *l) const noexcept { curl_slist_free_all(l); }
};
using CurlList = std::unique_ptr<curl_slist, SlistDeleter>;

void ensureCurlInitialised() {
    // Once per process, before the first handle (the program has one thread).
    static const CURLcode initialised = curl_global_init(CURL_GLOBAL_DEFAULT);
    if (initialised != CURLE_OK)
        throw Error(QString::fromUtf8(curl_easy_strerror(initialised)));
}

// The status line of the last response (after any 100 Continue or an
// authentication round), kept for the message of a failed request.
size_t onHeader(char *data, size_t size, size_t count, void *user) {
    const size_t n = size * count;
    const QByteArray line = QByteArray(data, qsizetype(n)).trimmed();
    if (line.startsWith("HTTP/"))
        *static_cast<QByteArray *>(user) = line;
    return n;
}

// The response body is not needed; it is read and dropped.
size_t onBody(char *, size_t size, size_t count, void *) {
    return size * count;
}

// "403 Forbidden" from "HTTP/1.1 403 Forbidden".
QString statusText(long code, const QByteArray &statusLine) {
    const qsizetype space = statusLine.indexOf(' ');
    QString text = space < 0 ? QString() : QString::fromLatin1(statusLine.mid(space + 1)).trimmed();
    if (!text.startsWith(QString::number(code)))
        text = QString::number(code);
    return QStringLiteral("HTTP %1").arg(text);
}

// Where the server part of an address that starts at `serverStart` ends: at
// the path, the query, the fragment or the end.
qsizetype serverEndOf(const QString &text, qsizetype serverStart) {
    qsizetype end = text.size();
    for (const QChar c : {u'/', u'?', u'#'}) {
        const qsizetype i = text.indexOf(c, serverStart);
        if (i >= 0)
            end = std::min(end, i);
    }
    return end;
}

// The address as typed, for messages, without the user name and password
// that may precede an "@" in the server part.
QString shownAddress(const QString &typed) {
    QString text = typed.trimmed();
    const qsizetype schemeEnd = text.indexOf(QLatin1String("://"));
    const qsizetype serverStart = schemeEnd < 0 ? 0 : schemeEnd + 3;
    const qsizetype at = text.left(serverEndOf(text, serverStart)).lastIndexOf(QLatin1Char('@'));
    if (at >= serverStart)
        text.remove(serverStart, at + 1 - serverStart);
    return text;
}

// The first character that may not stand in an address's path as it is
// (a percent sign only when no two hex digits follow it); null when none.
QChar badPathCharacter(const QString &path) {
    static const QString forbidden = QStringLiteral("\"<>\\^`{|}");
    for (qsizetype i = 0; i < path.size(); ++i) {
        const QChar c = path.at(i);
        if (c == u'%') {
            const auto hex = [&](qsizetype j) {
                return j < path.size() && path.at(j).unicode() < 0x80 && std::isxdigit(path.at(j).unicode()) != 0;
            };
            if (!hex(i + 1) || !hex(i + 2))
                return c;
        } else if (c.unicode() < 0x20 || c.unicode() == 0x7F || c.isSpace() || forbidden.contains(c)) {
            return c;
        }
    }
    return {};
}

QUrl parseCollectionUrl(const QString &typed) {
    const QString text = typed.trimmed();
    const auto refuse = [&text](const QString &what) {
        return Error(QStringLiteral("Адрес календаря CalDAV %1: «%2»").arg(what, shownAddress(text)));
    };

    const qsizetype schemeEnd = text.indexOf(QLatin1String("://"));
    const QString scheme = schemeEnd < 0 ? QString() : text.left(schemeEnd).toLower();
    if (scheme != QLatin1String("http") && scheme != QLatin1String("https"))
        throw refuse(QStringLiteral("должен начинаться с http:// или https://"));

    const qsizetype pathStart = serverEndOf(text, schemeEnd + 3);
    const QString server = text.mid(schemeEnd + 3, pathStart - schemeEnd - 3);
    if (std::any_of(server.begin(), server.end(), [](QChar c) { return c.isSpace(); }))
        throw refuse(QStringLiteral("содержит пробел в имени сервера"));
    // A space in the path is what it looks like, part of a collection's name
    // (servers show such names with spaces), so it is sent encoded as %20.
    QString path = text.mid(pathStart);
    path.replace(QLatin1Char(' '), QLatin1String("%20"));

    QUrl url(text.left(pathStart) + path, QUrl::StrictMode);
    if (!url.isValid()) {
        if (url.host().isEmpty())
            throw refuse(QStringLiteral("содержит неверное имя сервера или порт"));
        const QChar bad = badPathCharacter(path);
        if (bad.isNull())
            throw refuse(QStringLiteral("записан неверно"));
        if (bad.isPrint())
            throw refuse(QStringLiteral("содержит недопустимый символ «%1»").arg(bad));
        throw refuse(QStringLiteral("содержит недопустимый символ с кодом U+%1")
                         .arg(QString::number(bad.unicode(), 16).toUpper().rightJustified(4, u'0')));
    }
    if (url.host().isEmpty())
        throw refuse(QStringLiteral("не содержит имени сервера"));
    // A password belongs in ~/.netrc, never in the program's settings.
    if (!url.password().isEmpty())
        throw refuse(QStringLiteral("не должен содержать пароль, укажите его в ~/.netrc"));
    url.setQuery(QString());
    url.setFragment(QString());
    QString collection = url.path(QUrl::FullyEncoded);
    if (!collection.endsWith(QLatin1Char('/')))
        collection += QLatin1Char('/');
    url.setPath(collection, QUrl::TolerantMode);
    return url;
}

} // namespace

CalDavStore::CalDavStore(const QString &collectionUrl)
    : m_url(parseCollectionUrl(collectionUrl).toString(QUrl::FullyEncoded)) {}

QString CalDavStore::describe() const {
    return QUrl(m_url).toString(QUrl::RemoveUserInfo);
}

QString CalDavStore::resourceUrl(const QString &uid) const {
    return m_url + QString::fromLatin1(QUrl::toPercentEncoding(uid, "@")) + QStringLiteral(".ics");
}

void CalDavStore::add(const Appointment &appointment) {
    const auto fail = [this](const QString &reason) { return Error(calendarErrorText(*this, reason)); };

    const QString uid = newEventUid();
    QByteArray body;
    try {
        body = appointmentToICalendar(appointment, uid);
        ensureCurlInitialised();
    } catch (const Error &e) {
        throw fail(e.message());
    }

    CurlHandle curl(curl_easy_init());
    if (!curl)
        throw fail(QStringLiteral("не удалось создать соединение"));

    CurlList headers;
    for (const char *h : {"Content-Type: text/calendar; charset=utf-8", "If-None-Match: *", "Expect:"}) {
        curl_slist *longer = curl_slist_append(headers.get(), h);
        if (!longer)
            throw fail(QStringLiteral("нет памяти"));
        (void)headers.release(); // the list grew in place: `longer` owns it
        headers.reset(longer);
    }

    const QByteArray url = resourceUrl(uid).toUtf8();
    char errorBuffer[CURL_ERROR_SIZE] = {};
    QByteArray statusLine;
    CURL *c = curl.get();
    curl_easy_setopt(c, CURLOPT_ERRORBUFFER, errorBuffer);
    curl_easy_setopt(c, CURLOPT_URL, url.constData());
    curl_easy_setopt(c, CURLOPT_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(c, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(c, CURLOPT_CONNECTTIMEOUT, kConnectTimeoutSeconds);
    curl_easy_setopt(c, CURLOPT_TIMEOUT, kTotalTimeoutSeconds);
    curl_easy_setopt(c, CURLOPT_USERAGENT, "Vendrake/1.1");
    // The user name and password come from ~/.netrc when it has the host;
    // the program itself never sees or keeps them.
    curl_easy_setopt(c, CURLOPT_NETRC, long(CURL_NETRC_OPTIONAL));
    curl_easy_setopt(c, CURLOPT_HTTPAUTH, long(CURLAUTH_BASIC | CURLAUTH_DIGEST));
    // The body is in memory, so libcurl can send it again after an
    // authentication round.
    curl_easy_setopt(c, CURLOPT_CUSTOMREQUEST, "PUT");
    curl_easy_setopt(c, CURLOPT_POSTFIELDS, body.constData());
    curl_easy_setopt(c, CURLOPT_POSTFIELDSIZE_LARGE, curl_off_t(body.size()));
    curl_easy_setopt(c, CURLOPT_HTTPHEADER, headers.get());
    curl_easy_setopt(c, CURLOPT_HEADERFUNCTION, onHeader);
    curl_easy_setopt(c, CURLOPT_HEADERDATA, &statusLine);
    curl_easy_setopt(c, CURLOPT_WRITEFUNCTION, onBody);

    const CURLcode rc = curl_easy_perform(c);
    if (rc != CURLE_OK) {
        const QString reason =
            errorBuffer[0] ? QString::fromUtf8(errorBuffer) : QString::fromUtf8(curl_easy_strerror(rc));
        throw fail(reason);
    }
    long code = 0;
    curl_easy_getinfo(c, CURLINFO_RESPONSE_CODE, &code);
    // 201 Created (or 204 from some servers); anything else stored nothing
    // that we asked for.
    if (code < 200 || code >= 300)
        throw fail(statusText(code, statusLine));
}

} // namespace vd
