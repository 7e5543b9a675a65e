#pragma once

#include <QString>

namespace vx {

// The name of a device error code (the status of a rejection), -10 to 71; an empty
// text for any other code.
QString errorName(qint32 code);

} // namespace vx
