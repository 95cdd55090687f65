/*
 * Turns the error text of a failed PostgreSQL connection into Russian advice by searching it for
 * known phrases. The text loses the program's own lead-in and is lowercased, then goes down a
 * table whose first matching entry supplies the sentence. The full message puts that sentence, or
 * a general one, before the server's words in their original case. Whether a retry may help is
 * decided from a separate phrase list, so a new phrase may have to be added in both places.
 */
#include "signinreason.h"

#include <QStringList>

namespace vd::signin {

namespace {

// A failure libpq or the server describes, by the words of its message (the
// server's in English, or in Russian when it speaks Russian), and what the
// person is told. The first entry whose words all occur wins.
struct Known {
    // Must be in lower case: the message is lowercased before the search but these are not, so one
    // capital letter would keep an entry from matching.
    std::initializer_list<const char *> words;
    const char *reason; // %1: the user name
};

// Order matters, so narrow entries stand above broad ones. A pg_hba.conf refusal that also says
// "no encryption" must meet the two-word entry before the general one, and the bare "ssl" entry
// comes after the certificate entries because libpq's certificate errors usually contain "SSL"
// too.
const Known kKnown[] = {
    {{"no password supplied"}, "Введите пароль."},
    {{"password authentication failed"}, "Неверное имя пользователя или пароль."},
    {{"не прошёл проверку подлинности"}, "Неверное имя пользователя или пароль."},
    {{"не прошел проверку подлинности"}, "Неверное имя пользователя или пароль."},
    {{"is not permitted to log in"},
     "Вход для пользователя «%1» отключён. Если это ошибка, обратитесь к руководителю практики."},
    {{"нет прав для входа"},
     "Вход для пользователя «%1» отключён. Если это ошибка, обратитесь к руководителю практики."},
    {{"role", "does not exist"}, "Пользователя «%1» на сервере нет. Проверьте имя пользователя."},
    {{"database", "does not exist"},
     "На сервере нет базы данных, указанной в настройках. Проверьте её имя в «Сервис › Настройки»."},
    {{"permission denied for database"}, "У пользователя «%1» нет права подключаться к этой базе данных."},
    {{"connect privilege"}, "У пользователя «%1» нет права подключаться к этой базе данных."},
    {{"no pg_hba.conf entry", "no encryption"},
     "Сервер не принимает подключения без шифрования. Выберите в настройках режим шифрования «verify-full»."},
    {{"no pg_hba.conf entry"},
     "Сервер не принимает подключения этого пользователя с этого компьютера. Обратитесь к тому, кто настраивал "
     "сервер (файл pg_hba.conf)."},
    {{"too many connections"}, "К серверу подключено слишком много рабочих мест. Попробуйте позже."},
    {{"remaining connection slots are reserved"}, "К серверу подключено слишком много рабочих мест. Попробуйте позже."},
    {{"the database system is starting up"}, "Сервер базы данных запускается. Попробуйте через минуту."},
    {{"the database system is shutting down"}, "Сервер базы данных останавливается. Попробуйте позже."},
    {{"the database system is in recovery mode"}, "Сервер базы данных восстанавливается после сбоя. Попробуйте позже."},
    {{"root certificate file", "does not exist"},
     "Нет файла корневого сертификата, которым проверяется сервер. Укажите его в «Сервис › Настройки» (поле "
     "«Корневой сертификат») или положите в ~/.postgresql/root.crt."},
    {{"could not read root certificate file"},
     "Файл корневого сертификата не читается. Проверьте путь к нему в «Сервис › Настройки»."},
    {{"does not match host name"},
     "Сертификат сервера выдан на другое имя. Возможно, это не ваш сервер; если ваш — укажите в настройках то имя "
     "сервера, на которое выдан сертификат."},
    {{"certificate verify failed"},
     "Сертификат сервера не подписан указанным корневым сертификатом. Возможно, это не ваш сервер; подключение "
     "прервано."},
    {{"server does not support ssl"}, "Сервер не поддерживает шифрование (TLS), а в настройках оно обязательно."},
    {{"ssl"}, "Не удалось установить защищённое соединение с сервером (TLS)."},
    {{"could not translate host name"}, "Компьютер с именем сервера из настроек не найден в сети."},
    {{"name or service not known"}, "Компьютер с именем сервера из настроек не найден в сети."},
    {{"connection refused"},
     "Сервер базы данных не отвечает. Проверьте, что он запущен, и имя сервера и порт в «Сервис › Настройки»."},
    {{"timeout expired"}, "Сервер базы данных не ответил вовремя. Проверьте сеть и имя сервера в настройках."},
    {{"timed out"}, "Сервер базы данных не ответил вовремя. Проверьте сеть и имя сервера в настройках."},
    {{"no route to host"}, "Сервер недоступен по сети. Проверьте сеть и имя сервера в настройках."},
    {{"network is unreachable"}, "Сервер недоступен по сети. Проверьте сеть и имя сервера в настройках."},
    {{"server closed the connection unexpectedly"}, "Сервер прервал подключение. Попробуйте ещё раз."},
};

// The message without the program's own lead-in and libpq's level words.
QString serverWords(const QString &message) {
    QString text = message.trimmed();
    const QString lead = QStringLiteral("Не удалось подключиться к серверу базы данных:");
    // The lead-in is removed once and only at the start, which is why the text is trimmed first. A
    // message that is nothing but the lead-in comes out empty.
    if (text.startsWith(lead))
        text = text.mid(lead.size()).trimmed();
    return text;
}

} // namespace

QString knownReason(const QString &message, const QString &user) {
    const QString text = serverWords(message).toLower();
    for (const Known &k : kKnown) {
        // The words may occur in any order and anywhere in the text. An entry with no words would
        // leave this true and match every message, hiding all the entries below it.
        bool all = true;
        for (const char *w : k.words)
            all = all && text.contains(QString::fromUtf8(w));
        if (all) {
            const QString reason = QString::fromUtf8(k.reason);
            // QString::arg warns at run time when the text has no place marker, so the name is
            // filled in only where %1 occurs.
            return reason.contains(QLatin1String("%1")) ? reason.arg(user) : reason;
        }
    }
    return QString();
}

// One phrase is enough, wherever it stands. "session is read-only" and "server is in hot standby
// mode" are listed here but not in kKnown, so for them this returns true while knownReason may
// find nothing. A refused password matches none of the phrases and gives false.
bool serverUnreachable(const QString &message) {
    const QString text = serverWords(message).toLower();
    for (const char *w : {"connection refused", "timeout expired", "timed out", "no route to host",
                          "network is unreachable", "the database system is starting up",
                          "the database system is shutting down", "the database system is in recovery mode",
                          "server closed the connection unexpectedly", "could not translate host name",
                          "name or service not known", "session is read-only", "server is in hot standby mode"})
        if (text.contains(QString::fromUtf8(w)))
            return true;
    return false;
}

QString reasonInRussian(const QString &message, const QString &user) {
    const QString known = knownReason(message, user);
    const QString words = serverWords(message);
    const QString lead = known.isEmpty() ? QStringLiteral("Не удалось подключиться к серверу базы данных.") : known;
    // With an empty message only the general sentence is returned, without an "Ответ сервера"
    // part. For "FATAL: too many connections" the result is the advice to try later, a blank line,
    // then that text unchanged.
    return words.isEmpty() ? lead : lead + QStringLiteral("\n\nОтвет сервера: ") + words;
}

} // namespace vd::signin
