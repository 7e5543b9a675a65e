#include "ui/previewflag.h"

namespace vx {

namespace {
bool previewEnabled = false; // touched on the GUI thread only
}

bool messagePreviewEnabled()
{
    return previewEnabled;
}
void setMessagePreviewEnabled(bool enabled)
{
    previewEnabled = enabled;
}

} // namespace vx
