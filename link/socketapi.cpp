#include "link/socketapi.h"

#include <csignal>

namespace vx::net {

bool startup(QString *error)
{
    // A peer that closes while we write must give EPIPE, not kill the process.
    if (std::signal(SIGPIPE, SIG_IGN) == SIG_ERR) {
        if (error)
            *error = QStringLiteral("Could not start network API.");
        return false;
    }
    return true;
}

void cleanup() {}

} // namespace vx::net
