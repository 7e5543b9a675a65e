/*
 * Appends records into fixed 4096-record chunks, copying as many as fit in the last chunk per pass
 * and starting a new chunk when that one is full.
 */
#include "ops/capturebuffer.h"

#include <algorithm>
#include <cstring>

namespace vx {

void CaptureBuffer::append(const CANFrameRecord &record)
{
    append(&record, 1);
}

void CaptureBuffer::append(const CANFrameRecord *records, qsizetype count)
{
    while (count > 0) {
        const qsizetype slot = m_size % ChunkFrames;
        // A chunk is added only when every existing one is full: after 4096 records in one chunk,
        // slot is 0 and 1 * 4096 equals the size.
        if (slot == 0 && qsizetype(m_chunks.size()) * ChunkFrames == m_size)
            // Not value-initialised: every record is written before it is read.
            m_chunks.push_back(std::shared_ptr<Chunk>(new Chunk));
        const qsizetype n = std::min(count, ChunkFrames - slot);
        std::memcpy(m_chunks.back()->data() + slot, records, size_t(n) * sizeof(CANFrameRecord));
        records += n;
        count -= n;
        m_size += n;
    }
}

void CaptureBuffer::clear()
{
    m_chunks.clear();
    m_size = 0;
}

} // namespace vx
