#pragma once

#include "ops/canframerecord.h"

#include <QtGlobal>

#include <array>
#include <memory>
#include <vector>

namespace vx {

// The capture buffer: captured frame records in arrival order, append-only until
// cleared. Records live in fixed chunks that never move, so memory stays at the record
// size per frame plus one partly filled chunk, and growing never copies what is there.
//
// A copy shares the chunks and is a snapshot: the records below its size never change,
// while the original goes on appending above that size and may be cleared (which only
// drops its own share). That lets a save read a copy taken under a lock without the
// lock, while capture continues or starts again.
class CaptureBuffer
{
public:
    static constexpr qsizetype ChunkFrames = 4096;

    void append(const CANFrameRecord &record);
    void append(const CANFrameRecord *records, qsizetype count);
    void clear();

    qsizetype size() const { return m_size; }
    bool isEmpty() const { return m_size == 0; }
    const CANFrameRecord &at(qsizetype index) const
    {
        return (*m_chunks[size_t(index / ChunkFrames)])[size_t(index % ChunkFrames)];
    }
    // Bytes held for records, whole chunks counted.
    qsizetype storageBytes() const { return qsizetype(m_chunks.size() * sizeof(Chunk)); }

private:
    using Chunk = std::array<CANFrameRecord, ChunkFrames>;

    std::vector<std::shared_ptr<Chunk>> m_chunks;
    qsizetype m_size = 0;
};

} // namespace vx
