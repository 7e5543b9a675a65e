// An unloaded diagnostic log image, read for its packets and turned into text as the log
// conversion does.
#include "ops/logimage.h"

#include <QByteArray>

#include <cstddef>
#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray image = QByteArray::fromRawData(reinterpret_cast<const char *>(data), qsizetype(size));
    const QMap<quint32, QByteArray> packets = vx::LogImage::packets(image);
    qsizetype payloads = 0;
    for (const QByteArray &payload : packets) {
        if (payload.size() > vx::LogImage::MaxPayload || payload.size() % 4 != 0)
            std::abort();
        payloads += payload.size();
    }
    if (vx::LogImage::text(packets).size() > payloads)
        std::abort();
    return 0;
}
