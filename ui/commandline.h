#pragma once

#include <QString>
#include <QStringList>

namespace vx {

// What vxcangw was started with: "vxcangw [FILE]". The program has no options of its own (Qt
// takes its own, such as -platform, before this sees the arguments); a file manager starts it
// with the configuration file that was opened. "--" ends the options, for a file whose name
// begins with "-".
struct CommandLine {
    // The configuration file to open once the window is up, absolute; empty for none.
    QString configPath;
    // What is wrong with the arguments (said on standard error before any window opens).
    QString error;
};

// The arguments after the program's name, relative paths taken from the current folder.
CommandLine parseCommandLine(const QStringList &arguments);

// "usage: vxcangw [FILE]".
QString commandLineUsage();

} // namespace vx
