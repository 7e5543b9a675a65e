#pragma once

#include <QCommandLineParser>
#include <QString>
#include <QStringList>

class QJsonDocument;

// Shared plumbing of the vxgw commands: exit codes, error output, the -v trace.
namespace vx::cli {

enum ExitCode { Success = 0, Failure = 1, UsageError = 2 };

struct CommandEntry {
    const char *name;
    const char *synopsis;
    const char *summary;
    int (*run)(const CommandEntry &entry, const QStringList &arguments);
};

// Parses arguments (without the program and command names) with the options every
// command takes (-v, -h). Returns false after printing a usage error or the help text;
// exitCode then says which.
bool parseCommandLine(
    QCommandLineParser &parser, const CommandEntry &entry, const QStringList &arguments, int &exitCode);
// parseCommandLine, then exactly positionals positional arguments: fewer is the usage
// error "missing <missing>", more names the first one too many.
bool parseCommandLine(QCommandLineParser &parser, const CommandEntry &entry, const QStringList &arguments,
    int positionals, int &exitCode, const char *missing = "FILE");

int fail(const QString &text);
int usageError(const QString &text);
void printLine(const QString &text);
void printError(const QString &text);
// Prints the document indented, as one block on standard output.
void printJson(const QJsonDocument &document);

// Parses a decimal or 0x-prefixed unsigned number; false on anything else.
bool parseUnsigned(const QString &text, quint32 &value);

} // namespace vx::cli
