#pragma once

#include <QString>
#include <QStringList>

// The real tools that read what vxgw writes (python-can, tshark, can-utils), used as the
// oracle of the capture formats. A test that needs one skips without it on a developer's
// machine, and fails without it in CI (CI=true) or when run as root, where the
// dependency script has installed it.
namespace vx::test {

// The path of a tool on PATH, or empty.
QString findTool(const QString &name);
// A Python 3 that imports python-can (Debian's /usr/bin/python3 first), or empty.
QString pythonWithCan();
bool toolsRequired();

// Runs a tool; output gets its standard output, or when it fails its status and both outputs.
bool runTool(const QString &program, const QStringList &arguments, QString &output, int timeoutMs = 60000);

} // namespace vx::test

// Skips (or, where the tools must be there, fails) the test when path is empty.
#define VX_REQUIRE_TOOL(path, what)                                                                          \
    do {                                                                                                     \
        if ((path).isEmpty()) {                                                                              \
            if (vx::test::toolsRequired())                                                                   \
                QFAIL(what " is missing (installed by scripts/deps)");                                       \
            QSKIP(what " is missing (installed by scripts/deps)");                                           \
        }                                                                                                    \
    } while (false)
