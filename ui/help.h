#pragma once

namespace vx {

// Opens "vxcangw.chm" beside the executable with the desktop's default viewer.
void openHelp();

} // namespace vx
