#pragma once

#include <QJsonObject>

namespace vx {
class DeviceConfiguration;
}

namespace vx::cli {

// The configuration as the JSON object printed by "vxgw dump":
// {"name", "serial", "signals": [{"id", "name", "bus", "message", "offset", "length",
//  "mask", "shift", "swap"}], "buses": [{"index", "mode", "rate", "termination",
//  "sendStats", "statsId", "txEnable", "busLoad", "name", "watermark",
//  "rx": [{"id", "type", "dlc", "cycle", "fd", "signals": [ids],
//          "forwards": [{"bus", "id", "type", "fd", "count", "dwords"}]}],
//  "tx": [{"id", "type", "dlc", "cycle", "fd",
//          "signals": [{"source", "offset", "length", "mask", "shift", "swap"}]}],
//  "forwardedIn": [{"id", "type", "dlc", "fd"}]}]}
// Identifiers are CAN ID texts, masks lower-case hexadecimal without prefix or
// padding, enumerations their table texts, bus numbers 0-based; forwards in
// ascending bus order.
QJsonObject configurationToJson(const DeviceConfiguration &configuration);

} // namespace vx::cli
