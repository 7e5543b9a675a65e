#pragma once

namespace vx {

// The process-wide "message preview enabled" flag: mirrors the checked state of the
// main window's Message Preview action; the message pages show their preview pane while
// it is set. False at start.
bool messagePreviewEnabled();
void setMessagePreviewEnabled(bool enabled);

} // namespace vx
