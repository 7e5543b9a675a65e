/*
 * Implements a frame definition's tree-view columns, its 20-byte image record and its DLC-based
 * sizes. Code-to-length lookups go to DLCTable and cycle names to CycleTable. toImage, isForward
 * and isValidFor are virtual; here toImage appends only the record.
 */
#include "config/canmessage.h"

#include "app/trace.h"
#include "config/cycletable.h"
#include "config/dlctable.h"
#include "config/imagebytes.h"

namespace vx {

CANMessage::CANMessage()
{
    traceLog(1, "vx::CANMessage::CANMessage");
}

CANMessage::CANMessage(const CANID &id, quint32 dlc, quint32 cycle, bool fd)
    : m_id(id)
    , m_dlc(dlc)
    , m_cycle(cycle)
    , m_fd(fd)
{
}

CANMessage::CANMessage(const CANMessage &other) = default;

CANMessage &CANMessage::operator=(const CANMessage &other) = default;

CANMessage::~CANMessage()
{
    if (m_cycle != CycleTable::Forward)
        traceLog(1, QStringLiteral("vx::CANMessage::~CANMessage: ") + m_id.text());
}

QString CANMessage::text(int column) const
{
    switch (column) {
    case 0:
        return m_id.text();
    case 1:
        return DLCTable::text(m_dlc);
    case 2:
        return m_id.typeText();
    case 3:
        return CycleTable::text(m_cycle);
    default:
        return QString();
    }
}

bool CANMessage::isNumeric(int column) const
{
    // Column 2, the type, is text only, and number gives 0 for it.
    return column == 0 || column == 1 || column == 3;
}

qint64 CANMessage::number(int column) const
{
    switch (column) {
    case 0:
        // Sorting by raw value puts every Standard ID before every Extended one, since bit 31
        // marks Extended.
        return m_id.raw();
    case 1:
        return m_dlc;
    case 3:
        return m_cycle;
    default:
        return 0;
    }
}

std::optional<Qt::GlobalColor> CANMessage::color() const
{
    if (m_cycle == CycleTable::Forward)
        return Qt::darkGreen;
    return std::nullopt;
}

QByteArray CANMessage::record() const
{
    QByteArray out;
    out.reserve(RecordSize);
    image::appendU32(out, ImageTag);
    image::appendU8(out, isForward() ? 1 : 0);
    image::appendU8(out, 0);
    image::appendU16(out, 0);
    image::appendU8(out, m_id.isExtended() ? 1 : 0);
    image::appendU8(out, quint8(m_cycle));
    image::appendU8(out, m_fd ? 1 : 0);
    image::appendU8(out, 0);
    // id() is written, not raw(), so bit 31 is absent and byte 8 carries the type.
    image::appendU32(out, m_id.id());
    image::appendU32(out, m_dlc);
    return out;
}

void CANMessage::toImage(QByteArray &image) const
{
    image += record();
}

bool CANMessage::isValidFor(bool busIsFD) const
{
    // An FD frame passes on an FD bus whatever its DLC code; the classic bound applies only when
    // the FD flag is clear.
    if (m_fd)
        return busIsFD;
    return m_dlc <= DLCTable::ClassicMaxCode;
}

void CANMessage::setDefinition(const CANMessage &definition)
{
    m_id = definition.m_id;
    m_dlc = definition.m_dlc;
    m_cycle = definition.m_cycle;
    m_fd = definition.m_fd;
}

quint32 CANMessage::payloadLength() const
{
    return DLCTable::payloadLength(m_dlc);
}

quint32 CANMessage::dwordCount() const
{
    return DLCTable::dwordCount(m_dlc);
}

ForwardRequirement CANMessage::forwardRequirement(bool destinationIsFD) const
{
    const quint32 length = payloadLength();
    // Up to 8 bytes, the first value is 1 and the second is 1 for 0 to 4 bytes or 2 for 5 to 8.
    // Longer payloads give length / 4 as the second value. The first value is one per started 8
    // bytes on a classic destination, so 64 bytes gives 8 and 16, or 1 and 16 on an FD bus.
    if (length < 9)
        return { 1, quint8(length < 5 ? 1 : 2) };
    return { quint8(destinationIsFD ? 1 : (length + 7) / 8), quint8(length / 4) };
}

QString CANMessage::summaryText() const
{
    return QStringLiteral("%1 [FD -> %2, DLC -> %3]").arg(m_id.text()).arg(m_fd ? 1 : 0).arg(m_dlc);
}

} // namespace vx
