#pragma once

#include "link/device.h"

#include <QString>

namespace vx::cli {

// How long the online commands look for a gateway named by serial number or name.
inline constexpr int DefaultResolveTimeoutMs = 5000;

// Resolves the --device argument of the online commands to a gateway record:
//   "[ADDRESS]:PORT"  taken as it is; a link-local address needs its interface
//                     ("[fe80::1%eth0]:31415");
//   all digits        a serial number, looked up by discovery;
//   anything else     a gateway name (the SRV host without ".local"), looked up by discovery.
// Discovery waits at most timeoutMs. Connect with device.endpoint(). False with the error
// text when the text is malformed or no such gateway answered.
bool resolveDevice(
    const QString &text, Device &device, QString &error, int timeoutMs = DefaultResolveTimeoutMs);

// Checks the form of a --device text without looking anything up: "[ADDRESS]:PORT" must
// parse, and an address written without brackets gets the hint to write it with them.
// False with the problem.
bool checkDeviceText(const QString &text, QString &error);

} // namespace vx::cli
