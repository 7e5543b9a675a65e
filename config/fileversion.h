#pragma once

namespace vx {

// Index of a configuration file version in the list "1.1", "1.2", "1.3"; the signal
// readers take it because version 1.1 stored qualified receive signal names.
enum FileVersion : int { FileVersion11 = 0, FileVersion12 = 1, FileVersion13 = 2 };

} // namespace vx
