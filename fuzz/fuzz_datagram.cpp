// A capture datagram as it arrives from the network, parsed as the capture receiver does,
// then summarised and formatted as the capture file does.
#include "ops/candatagram.h"
#include "ops/capturefile.h"
#include "ops/capturesummary.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    vx::CANDatagram datagram;
    datagram.process(reinterpret_cast<const char *>(data), qsizetype(size));
    vx::CaptureSummary summary;
    vx::CaptureFile file { vx::CaptureBuffer() };
    char line[vx::CaptureFile::MaxLineLength];
    for (const vx::CANFrameRecord &frame : datagram.frames()) {
        if (frame.length() > vx::CANFrameRecord::MaxData)
            std::abort();
        summary.update(frame);
        if (file.formatLine(frame, line) - line > vx::CaptureFile::MaxLineLength)
            std::abort();
    }
    return 0;
}
