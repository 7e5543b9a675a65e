/*
 * Finds a DLC code by scanning the codes in order for the matching payload length.
 */
#include "config/dbcmessage.h"

#include "config/dlctable.h"

namespace vx {

quint32 DBCMessage::dlcForSize(quint64 bytes)
{
    for (quint32 code = 0; code < DLCTable::CodeCount; ++code) {
        if (DLCTable::payloadLength(code) == bytes)
            return code;
    }
    return 0;
}

} // namespace vx
