#pragma once

#include <QString>

// The socket layer's process start-up and clean-up. On Linux there is nothing to start,
// but the failure path stays so that the entry point keeps its message for it.
namespace vx::net {

bool startup(QString *error = nullptr);
void cleanup();

} // namespace vx::net
