// vendrake-db user …: the people who sign in to a server database, as
// "Сервис › Пользователи" manages them (a Руководитель's connection).
#include "usercommands.h"

#include "toolout.h"

#include "data/database.h"
#include "data/error.h"
#include "data/people.h"

#include <cstdio>
#include <string>
#include <termios.h>
#include <unistd.h>

using vd::tool::out;
using vd::tool::refuse;

namespace {

int userUsage() {
    return vd::tool::wrongCommandLine(QStringLiteral("user"));
}

// One line of standard input, without its line end.
std::optional<QString> readLine() {
    // Bytes are gathered first and decoded as UTF-8 in one go at the end, so a Cyrillic letter of
    // two bytes is never split.
    std::string line;
    // An int, not a char: EOF has to stay distinct from a byte of value 0xFF.
    int c;
    while ((c = std::fgetc(stdin)) != EOF && c != '\n')
        line.push_back(char(c));
    // End of input before any byte gives nullopt, while a bare line end gives an empty string. A
    // last line without a line end still counts: "abc" and then EOF returns "abc".
    if (c == EOF && line.empty())
        return std::nullopt;
    // Input with CRLF line ends would otherwise leave a carriage return as the last character of
    // the password.
    if (!line.empty() && line.back() == '\r')
        line.pop_back();
    return QString::fromStdString(line);
}

// Echo off on the terminal while it lives.
class HiddenInput {
public:
    HiddenInput() {
        // When the settings cannot be read, m_active stays false and the destructor leaves the
        // terminal alone, so the zeroed m_saved is never applied.
        if (::tcgetattr(STDIN_FILENO, &m_saved) == 0) {
            termios quiet = m_saved;
            // Only the echo goes; the terminal still delivers whole lines, so erasing a typed
            // character works as usual.
            quiet.c_lflag &= ~tcflag_t(ECHO);
            // TCSAFLUSH also drops input typed but not yet read, so keys pressed before the prompt
            // do not become part of the password.
            m_active = ::tcsetattr(STDIN_FILENO, TCSAFLUSH, &quiet) == 0;
        }
    }
    ~HiddenInput() {
        if (m_active)
            ::tcsetattr(STDIN_FILENO, TCSAFLUSH, &m_saved);
    }
    // A copy would restore the terminal a second time, perhaps while another object still needs
    // the echo off.
    HiddenInput(const HiddenInput &) = delete;
    HiddenInput &operator=(const HiddenInput &) = delete;

private:
    termios m_saved{};
    bool m_active = false;
};

// The new password: one line of standard input when that is not a terminal,
// else asked twice without echo.
QString newPassword() {
    // Input from a pipe or a file is read once, without prompt or repetition; lines after the
    // first are not looked at.
    if (!::isatty(STDIN_FILENO)) {
        const std::optional<QString> line = readLine();
        if (!line || line->isEmpty())
            throw vd::Error(QStringLiteral("пароль не задан: ожидалась одна строка на стандартном входе"));
        return *line;
    }
    auto ask = [](const char *prompt) {
        // Prompts go to standard error, which keeps standard output for results.
        std::fputs(prompt, stderr);
        std::fflush(stderr);
        std::optional<QString> line;
        {
            // The inner block ends the object's life right after the read, so echo is back before
            // anything else is printed.
            HiddenInput hidden;
            line = readLine();
        }
        // The Enter that ended the hidden line was not echoed, so the cursor is moved on here.
        std::fputs("\n", stderr);
        // End of input turns into an empty string, which the check for an empty password then
        // refuses.
        return line.value_or(QString());
    };
    const QString first = ask("Новый пароль: ");
    const QString second = ask("Повторите пароль: ");
    if (first.isEmpty())
        throw vd::Error(QStringLiteral("пароль не может быть пустым"));
    if (first != second)
        throw vd::Error(QStringLiteral("пароли не совпадают"));
    return first;
}

// An empty GUID from the lookup becomes an error here, so callers never store a lawyer's role with
// a blank link.
QString lawyerGuid(vd::Database &db, const QString &name) {
    const QString guid = vd::people::lawyerGuidByName(db, name);
    if (guid.isEmpty())
        throw vd::Error(QStringLiteral("в справочнике нет юриста «%1»").arg(name));
    return guid;
}

} // namespace

// Parses the options for all subcommands at once, then each branch refuses those it does not take.
// Returns 0 on success, 1 for a refusal and 2 for a wrong command line.
int userCommand(const QStringList &args) {
    if (args.size() < 3)
        return userUsage();
    const QString command = args[1];
    const QString uri = args[2];
    if (!vd::isServerUri(uri))
        return refuse(
            QStringLiteral("%1: пользователи есть только у базы данных на сервере (postgresql://…)").arg(uri));
    // Options after the positional arguments.
    QStringList positional;
    QString role, lawyer, name;
    // Kept apart from the text, so that --lawyer "" counts as given and fails in the lookup
    // instead of passing as absent.
    bool hasLawyer = false;
    for (int i = 3; i < args.size(); ++i) {
        // An option that comes last, without a value, fails this test and ends in the usage branch
        // below. The value itself is taken as it stands, even one starting with "--".
        if ((args[i] == QLatin1String("--role") || args[i] == QLatin1String("--lawyer") ||
             args[i] == QLatin1String("--name")) &&
            i + 1 < args.size()) {
            QString &target = args[i] == QLatin1String("--role")     ? role
                              : args[i] == QLatin1String("--lawyer") ? lawyer
                                                                     : name;
            // Must come before the next line, whose ++i moves args[i] from the option to its
            // value.
            hasLawyer = hasLawyer || args[i] == QLatin1String("--lawyer");
            target = args[++i];
        } else if (args[i].startsWith(QLatin1String("--"))) {
            return userUsage();
        } else {
            positional << args[i];
        }
    }
    try {
        vd::Database db;
        db.open(uri);
        namespace people = vd::people;
        if (command == QLatin1String("list")) {
            if (!positional.isEmpty() || !role.isEmpty() || hasLawyer || !name.isEmpty())
                return userUsage();
            for (const people::Person &p : people::list(db))
                std::printf("%s\n", QStringLiteral("%1\t%2\t%3\t%4\t%5")
                                        .arg(p.login, p.fullName, people::roleCaption(p.role), p.lawyerName,
                                             p.active ? QStringLiteral("активен") : QStringLiteral("отключён"))
                                        .toUtf8()
                                        .constData());
            return 0;
        }
        if (command == QLatin1String("add")) {
            if (positional.size() != 1 || role.isEmpty())
                return userUsage();
            const std::optional<people::Role> r = people::roleFromKey(role);
            if (!r)
                return userUsage();
            people::Person p;
            p.login = positional[0];
            p.fullName = name;
            p.role = *r;
            if (*r == people::Role::Lawyer) {
                if (!hasLawyer)
                    throw vd::Error(QStringLiteral("Юристу нужна запись юриста: --lawyer \"ФИО\""));
                p.lawyerGuid = lawyerGuid(db, lawyer);
            } else if (hasLawyer) {
                throw vd::Error(QStringLiteral("--lawyer задаётся только для роли lawyer"));
            }
            // The password is asked for last, after the role and the lawyer have been checked, so
            // nobody types one for a command that is refused anyway.
            people::add(db, p, newPassword());
            return 0;
        }
        if (command == QLatin1String("role")) {
            // Here the role is the second positional argument, as in "role URI LOGIN lawyer
            // --lawyer NAME"; the --role option belongs to add alone.
            if (positional.size() != 2 || !role.isEmpty() || !name.isEmpty())
                return userUsage();
            const std::optional<people::Role> r = people::roleFromKey(positional[1]);
            if (!r)
                return userUsage();
            if (*r == people::Role::Lawyer && !hasLawyer)
                throw vd::Error(QStringLiteral("Юристу нужна запись юриста: --lawyer \"ФИО\""));
            if (*r != people::Role::Lawyer && hasLawyer)
                throw vd::Error(QStringLiteral("--lawyer задаётся только для роли lawyer"));
            people::setRole(db, positional[0], *r, hasLawyer ? lawyerGuid(db, lawyer) : QString());
            return 0;
        }
        // The subcommands left take a login and nothing else.
        if (positional.size() != 1 || !role.isEmpty() || hasLawyer || !name.isEmpty())
            return userUsage();
        if (command == QLatin1String("disable") || command == QLatin1String("enable")) {
            people::setActive(db, positional[0], command == QLatin1String("enable"));
            return 0;
        }
        if (command == QLatin1String("password")) {
            people::setPassword(db, positional[0], newPassword());
            return 0;
        }
        return userUsage();
    } catch (const vd::Error &e) {
        return refuse(QStringLiteral("%1: %2").arg(uri, e.message()));
    }
}
