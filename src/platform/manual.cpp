#include "manual.h"

#include "version.h"

#include <QStringList>

namespace vd::platform {

namespace {

constexpr int kWidth = 79;

QString u(const char *text) {
    return QString::fromUtf8(text);
}

// The paragraphs of a text: blank lines separate them, a single line break
// is a space.
QStringList paragraphs(const char *text) {
    QStringList out;
    const QStringList blocks = u(text).split(QStringLiteral("\n\n"), Qt::SkipEmptyParts);
    for (const QString &b : blocks) {
        const QString p = b.simplified();
        if (!p.isEmpty())
            out << p;
    }
    return out;
}

// Fills a paragraph to the terminal's width, every line indented.
QString wrap(const QString &text, int indent) {
    const QString pad(indent, QLatin1Char(' '));
    QString out;
    QString line;
    const QStringList words = text.split(QLatin1Char(' '), Qt::SkipEmptyParts);
    for (const QString &w : words) {
        if (!line.isEmpty() && indent + line.size() + 1 + w.size() > kWidth) {
            out += pad + line + QLatin1Char('\n');
            line.clear();
        }
        line += (line.isEmpty() ? QString() : QStringLiteral(" ")) + w;
    }
    if (!line.isEmpty())
        out += pad + line + QLatin1Char('\n');
    return out;
}

// A tagged entry of --help: the tag, then the text below it, further in.
QString entry(const QString &tag, const QString &text, int indent) {
    QString out = QString(indent, QLatin1Char(' ')) + tag + QLatin1Char('\n');
    return out + wrap(text, indent + 4);
}

QString optionTag(const ManualOption &o) {
    QString tag = u(o.name);
    if (*o.argument)
        tag += QLatin1Char(' ') + u(o.argument);
    return tag;
}

QStringList usageLines(const Manual &m) {
    QStringList lines;
    const QString program = u(m.program);
    for (const ManualCommand &c : m.commands)
        lines << program + QLatin1Char(' ') + u(c.name) +
                     (*c.arguments ? QLatin1Char(' ') + u(c.arguments) : QString());
    if (*m.synopsis)
        lines << program + QLatin1Char(' ') + u(m.synopsis);
    if (!m.options.empty()) {
        QStringList names;
        for (const ManualOption &o : m.options)
            names << u(o.name);
        lines << program + QLatin1Char(' ') + names.join(QStringLiteral(" | "));
    }
    return lines;
}

// Text for roff. A backslash is printed by \e; a hyphen that starts a word
// or follows another hyphen is a minus (an option's dashes, which a reader
// copies), every one when `literal`; a line must not start with a control
// character ('.' or '\'').
QString roff(const QString &text, bool literal = false) {
    QString out;
    for (int i = 0; i < text.size(); ++i) {
        const QChar c = text[i];
        if (c == QLatin1Char('\\')) {
            out += QStringLiteral("\\e");
        } else if (c == QLatin1Char('-') && (literal || i == 0 || text[i - 1].isSpace() ||
                                             text[i - 1] == QLatin1Char('-') || text[i - 1] == QLatin1Char('[') ||
                                             text[i - 1] == QLatin1Char('(') || text[i - 1] == QLatin1Char('|'))) {
            out += QStringLiteral("\\-");
        } else {
            out += c;
        }
    }
    if (out.startsWith(QLatin1Char('.')) || out.startsWith(QLatin1Char('\'')))
        out.prepend(QStringLiteral("\\&"));
    return out;
}

QString bold(const QString &text) {
    return QStringLiteral("\\fB") + roff(text, true) + QStringLiteral("\\fR");
}

void roffParagraphs(QString &out, const char *text, const QString &first, const QString &next) {
    bool isFirst = true;
    for (const QString &p : paragraphs(text)) {
        out += (isFirst ? first : next) + roff(p) + QLatin1Char('\n');
        isFirst = false;
    }
}

} // namespace

QString versionLine(const Manual &m) {
    return u(m.program) + QLatin1Char(' ') + programVersion();
}

QString usageText(const Manual &m) {
    const QString program = u(m.program);
    QStringList commands;
    for (const ManualCommand &c : m.commands)
        commands << u(c.name);
    QString line = program + QStringLiteral(": неверная командная строка");
    if (!commands.isEmpty())
        line += QStringLiteral("; команды: ") + commands.join(QStringLiteral(", "));
    return line + QStringLiteral("; подробнее: %1 --help\n").arg(program);
}

QString helpText(const Manual &m) {
    QString out = wrap(versionLine(m) + QStringLiteral(" — ") + u(m.summary), 0) + QStringLiteral("\nИспользование:\n");
    for (const QString &l : usageLines(m))
        out += QStringLiteral("  ") + l + QLatin1Char('\n');
    for (const QString &p : paragraphs(m.description))
        out += QLatin1Char('\n') + wrap(p, 0);
    if (!m.commands.empty()) {
        out += QStringLiteral("\nКоманды:\n");
        for (const ManualCommand &c : m.commands) {
            out += entry(u(c.name) + (*c.arguments ? QLatin1Char(' ') + u(c.arguments) : QString()), u(c.summary), 2);
            for (const ManualOption &o : c.options)
                out += entry(optionTag(o), paragraphs(o.text).join(QLatin1Char(' ')), 6);
        }
    }
    if (!m.options.empty()) {
        out += QStringLiteral("\nПараметры:\n");
        for (const ManualOption &o : m.options)
            out += entry(optionTag(o), paragraphs(o.text).join(QLatin1Char(' ')), 2);
    }
    if (!m.exitCodes.empty()) {
        out += QStringLiteral("\nКоды завершения:\n");
        for (const ManualExitCode &e : m.exitCodes)
            out += entry(QString::number(e.code), paragraphs(e.text).join(QLatin1Char(' ')), 2);
    }
    out += QStringLiteral("\nПодробнее: man %1\n").arg(u(m.program));
    return out;
}

QString manPage(const Manual &m, const QString &version, const QString &date) {
    const QString program = u(m.program);
    QString out;
    out += QStringLiteral(".\\\" Written by the build from the program's manual table; do not edit.\n");
    out += QStringLiteral(".TH %1 1 \"%2\" \"Vendrake %3\" \"Команды пользователя\"\n")
               .arg(roff(program.toUpper(), true), date, version);
    // Paths and commands are long words: no hyphenation, a ragged right edge.
    out += QStringLiteral(".nh\n.ad l\n");
    out += QStringLiteral(".SH ИМЯ\n") + roff(program, true) + QStringLiteral(" \\- ") + roff(u(m.summary)) +
           QLatin1Char('\n');

    out += QStringLiteral(".SH СИНТАКСИС\n.nf\n");
    for (const ManualCommand &c : m.commands)
        out += bold(program + QLatin1Char(' ') + u(c.name)) +
               (*c.arguments ? QLatin1Char(' ') + roff(u(c.arguments), true) : QString()) + QLatin1Char('\n');
    if (*m.synopsis)
        out += bold(program) + QLatin1Char(' ') + roff(u(m.synopsis), true) + QLatin1Char('\n');
    for (const ManualOption &o : m.options)
        out += bold(program) + QLatin1Char(' ') + bold(u(o.name)) + QLatin1Char('\n');
    out += QStringLiteral(".fi\n");

    out += QStringLiteral(".SH ОПИСАНИЕ\n");
    roffParagraphs(out, m.description, QString(), QStringLiteral(".PP\n"));

    if (!m.commands.empty()) {
        out += QStringLiteral(".SH КОМАНДЫ\n");
        for (const ManualCommand &c : m.commands) {
            out += QStringLiteral(".TP\n") + bold(u(c.name)) +
                   (*c.arguments ? QLatin1Char(' ') + roff(u(c.arguments), true) : QString()) + QLatin1Char('\n');
            roffParagraphs(out, c.text, QString(), QStringLiteral(".IP\n"));
            if (!c.options.empty()) {
                out += QStringLiteral(".RS\n");
                for (const ManualOption &o : c.options) {
                    out += QStringLiteral(".TP\n") + bold(u(o.name)) +
                           (*o.argument ? QLatin1Char(' ') + roff(u(o.argument), true) : QString()) + QLatin1Char('\n');
                    roffParagraphs(out, o.text, QString(), QStringLiteral(".IP\n"));
                }
                out += QStringLiteral(".RE\n");
            }
        }
    }
    if (!m.options.empty()) {
        out += QStringLiteral(".SH ПАРАМЕТРЫ\n");
        for (const ManualOption &o : m.options) {
            out += QStringLiteral(".TP\n") + bold(u(o.name)) +
                   (*o.argument ? QLatin1Char(' ') + roff(u(o.argument), true) : QString()) + QLatin1Char('\n');
            roffParagraphs(out, o.text, QString(), QStringLiteral(".IP\n"));
        }
    }
    if (!m.exitCodes.empty()) {
        out += QStringLiteral(".SH \"КОДЫ ЗАВЕРШЕНИЯ\"\n");
        for (const ManualExitCode &e : m.exitCodes) {
            out += QStringLiteral(".TP\n") + bold(QString::number(e.code)) + QLatin1Char('\n');
            roffParagraphs(out, e.text, QString(), QStringLiteral(".IP\n"));
        }
    }
    if (!m.files.empty()) {
        out += QStringLiteral(".SH ФАЙЛЫ\n");
        for (const ManualFile &f : m.files) {
            out += QStringLiteral(".TP\n") + QStringLiteral("\\fI") + roff(u(f.path), true) + QStringLiteral("\\fR\n");
            roffParagraphs(out, f.text, QString(), QStringLiteral(".IP\n"));
        }
    }
    if (*m.notes) {
        out += QStringLiteral(".SH ЗАМЕЧАНИЯ\n");
        roffParagraphs(out, m.notes, QString(), QStringLiteral(".PP\n"));
    }
    if (!m.examples.empty()) {
        out += QStringLiteral(".SH ПРИМЕРЫ\n");
        for (const ManualExample &e : m.examples) {
            out += QStringLiteral(".PP\n");
            roffParagraphs(out, e.text, QString(), QStringLiteral(".PP\n"));
            out += QStringLiteral(".PP\n.RS 4\n.nf\n");
            for (const QString &line : u(e.command).split(QLatin1Char('\n')))
                out += roff(line, true) + QLatin1Char('\n');
            out += QStringLiteral(".fi\n.RE\n");
        }
    }
    if (!m.seeAlso.empty()) {
        out += QStringLiteral(".SH \"СМ. ТАКЖЕ\"\n");
        QStringList refs;
        for (const char *ref : m.seeAlso) {
            QString r = u(ref);
            const int paren = r.indexOf(QLatin1Char('('));
            refs << (paren > 0 ? bold(r.left(paren)) + r.mid(paren) : bold(r));
        }
        out += refs.join(QStringLiteral(",\n")) + QLatin1Char('\n');
    }
    return out;
}

std::optional<int> answerInfoOption(const QStringList &arguments, const Manual &m, std::FILE *out) {
    if (arguments.isEmpty())
        return std::nullopt;
    const QString &a = arguments.first();
    QString text;
    if (a == QLatin1String("--help") || a == QLatin1String("-h"))
        text = helpText(m);
    else if (a == QLatin1String("--version") || a == QLatin1String("-V"))
        text = versionLine(m) + QLatin1Char('\n');
    else
        return std::nullopt;
    std::fputs(text.toUtf8().constData(), out);
    std::fflush(out);
    return 0;
}

} // namespace vd::platform
