// The device link's byte stream, cut into messages as the connection thread does.
// The first byte picks the chunk size so that headers and payloads split everywhere.
#include "link/messagereader.h"
#include "link/networkmessage.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size == 0)
        return 0;
    const qsizetype chunk = qsizetype(data[0]) + 1;
    vx::MessageReader reader;
    int valid = 0;
    for (size_t pos = 1; pos < size;) {
        const qsizetype n = std::min<qsizetype>(chunk, qsizetype(size - pos));
        for (auto &message : reader.feed(reinterpret_cast<const char *>(data + pos), n))
            valid += message->isValid() ? 1 : 0;
        pos += size_t(n);
    }
    return valid < 0;
}
