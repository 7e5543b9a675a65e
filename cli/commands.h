#pragma once

#include "cli/clicommon.h"

// Entry points of the vxgw commands; each returns the process exit status.
namespace vx::cli {

#define VX_COMMAND(name, synopsis, summary, function)                                                        \
    int function(const CommandEntry &entry, const QStringList &arguments);
#include "cli/commandlist.h"
#undef VX_COMMAND

} // namespace vx::cli
