#pragma once

#include <QCommandLineParser>
#include <QString>
#include <QStringList>

class QJsonDocument;

// Shared plumbing of the vxgw commands: exit codes, error output, the options every
// command takes (-v trace, -q quiet, -h help), file problems in the system's words.
namespace vx::cli {

enum ExitCode { Success = 0, Failure = 1, UsageError = 2 };

struct CommandEntry {
    const char *name;
    const char *synopsis;
    const char *summary;
    int (*run)(const CommandEntry &entry, const QStringList &arguments);
};

// Parses arguments (without the program and command names) with the options every
// command takes (-v, -q, -h). Returns false after printing a usage error or the help text;
// exitCode then says which.
bool parseCommandLine(
    QCommandLineParser &parser, const CommandEntry &entry, const QStringList &arguments, int &exitCode);
// parseCommandLine, then exactly positionals positional arguments: fewer is the usage
// error "missing <missing>", more names the first one too many.
bool parseCommandLine(QCommandLineParser &parser, const CommandEntry &entry, const QStringList &arguments,
    int positionals, int &exitCode, const char *missing = "FILE");

// False after the usage error "missing --NAME" for the first option of names not set.
bool requireOptions(const QCommandLineParser &parser, const QStringList &names, int &exitCode);

// -v and -q for the rest of the process (the options before the command name).
void setVerbose();
void setQuiet();
bool isQuiet();

int fail(const QString &text);
int usageError(const QString &text);
void printLine(const QString &text);
void printError(const QString &text);
// A progress text on standard error, unless -q was given.
void printProgress(const QString &text);
// Prints the document indented, as one block on standard output.
void printJson(const QJsonDocument &document);

// Parses a decimal or 0x-prefixed unsigned number; false on anything else.
bool parseUnsigned(const QString &text, quint32 &value);

// Why a file cannot be read, in the system's words ("No such file or directory", "Is a
// directory", "Permission denied"); empty when it can.
QString readProblem(const QString &path);
// Why a file cannot be written there (its folder missing or not writable, a directory in
// its place); empty when it can.
QString writeProblem(const QString &path);
// Why a folder cannot take new files; empty when it can.
QString folderProblem(const QString &path);
// "Failed to load configuration 'FILE': REASON", the reason being the system's when the
// file cannot be read, else the reader's text.
QString loadFailureText(const QString &path, const QString &readerError);

} // namespace vx::cli
