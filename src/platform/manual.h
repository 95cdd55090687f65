#pragma once

#include <QString>
#include <QStringList>

#include <cstdio>
#include <optional>
#include <vector>

namespace vd::platform {

// A program's manual, written once: its --help text and its manual page
// (roff, section 1) are both made from it. Texts are UTF-8; a command's or
// option's name, its arguments and the examples' commands are printed as
// typed. Blank lines in a text separate paragraphs.
struct ManualOption {
    const char *name;     // "--demo"
    const char *argument; // "N", or "" for a flag
    const char *text;
};

struct ManualCommand {
    const char *name;      // "create"
    const char *arguments; // "ПУТЬ [--demo]"
    const char *summary;   // one line for --help
    const char *text;      // the manual page's paragraphs
    std::vector<ManualOption> options = {};
};

struct ManualExample {
    const char *command;
    const char *text;
};

struct ManualExitCode {
    int code;
    const char *text;
};

struct ManualFile {
    const char *path;
    const char *text;
};

struct Manual {
    const char *program;  // "vendrake-db"
    const char *summary;  // the NAME line after the dash
    const char *synopsis; // without commands: the arguments after the name
    const char *description;
    std::vector<ManualCommand> commands;
    std::vector<ManualOption> options;
    std::vector<ManualExitCode> exitCodes;
    std::vector<ManualExample> examples;
    std::vector<ManualFile> files;
    const char *notes = ""; // the section "ЗАМЕЧАНИЯ", when not empty
    std::vector<const char *> seeAlso = {};
};

// "vendrake-db 1.1.0".
QString versionLine(const Manual &m);
// One line for a wrong command line: the program, the commands' names and
// where to read more (every failure of the tool is one line on stderr).
QString usageText(const Manual &m);
// The text of --help: name and summary, usage, the description, every
// command with its options, the options, the exit codes.
QString helpText(const Manual &m);
// The manual page, dated `date` ("yyyy-MM-dd") and carrying `version`.
QString manPage(const Manual &m, const QString &version, const QString &date);

// Answers --help/-h and --version/-V when it is the first argument: prints
// the help or the version line to `out` and gives 0. Otherwise nothing.
std::optional<int> answerInfoOption(const QStringList &arguments, const Manual &m, std::FILE *out = stdout);

} // namespace vd::platform
