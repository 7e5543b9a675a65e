#pragma once

#include "config/dbcmessage.h"

#include <QStringList>

namespace vx {

class DeviceConfiguration;

// Adds the selected DBC messages, in key order so that reports read the same on every run,
// to one bus of a configuration as receive messages whose signals (those marked for import)
// become receive signals. Returns the problems, one line each:
//   "Message ID exits: %1"                       the identifier is in use on the bus
//   "Could not import signal %1 from message %2"  the signal needs more than 4 bytes
//   "Message %1 has no signals."                  nothing of it could be imported; the bus
//                                                 is left as it was
// A bus out of range imports nothing.
QStringList importDBCMessages(const DBCMessageTable &messages, DeviceConfiguration &configuration, int bus);

} // namespace vx
