#pragma once

#include "config/canid.h"
#include "config/forwarddestination.h"
#include "config/treeviewitf.h"

#include <QByteArray>
#include <QString>

namespace vx {

// One frame definition on one bus: identifier, DLC code, cycle index and CAN FD flag.
// Plain values describe the frames a bus carries through forwards from other buses.
//
// Message record of the device image (20 bytes, little-endian):
//   0  u32  tag 0x476D2447 (47 24 6D 47)
//   4  u8   forward flag (1 for a forwarded receive message)
//   5  3    0
//   8  u8   identifier type (0 Standard, 1 Extended)
//   9  u8   cycle index 0..11
//  10  u8   FD flag
//  11  u8   0
//  12  u32  identifier (29 bits, no type bit)
//  16  u32  DLC code
class CANMessage : public TreeViewItf
{
public:
    static constexpr quint32 ImageTag = 0x476D2447u;
    static constexpr int RecordSize = 20;

    CANMessage();
    CANMessage(const CANID &id, quint32 dlc, quint32 cycle = 0, bool fd = false);
    CANMessage(const CANMessage &other);
    CANMessage &operator=(const CANMessage &other);
    ~CANMessage() override;

    // Columns: 0 ID, 1 DLC, 2 type, 3 cycle.
    QString text(int column) const override;
    bool isNumeric(int column) const override;
    qint64 number(int column) const override;
    // The raw identifier.
    qint64 key() const override { return m_id.raw(); }
    // Forwarded-in frames (cycle "FWD") are dark green.
    std::optional<Qt::GlobalColor> color() const override;

    // Appends the message's image records.
    virtual void toImage(QByteArray &image) const;
    virtual bool isForward() const { return false; }
    // An FD frame needs an FD bus; a classic frame needs a DLC code up to 8.
    virtual bool isValidFor(bool busIsFD) const;

    const CANID &id() const { return m_id; }
    void setId(const CANID &id) { m_id = id; }
    quint32 dlc() const { return m_dlc; }
    void setDlc(quint32 dlc) { m_dlc = dlc; }
    quint32 cycle() const { return m_cycle; }
    void setCycle(quint32 cycle) { m_cycle = cycle; }
    bool fd() const { return m_fd; }
    void setFd(bool fd) { m_fd = fd; }
    // Takes identifier, DLC code, cycle and FD flag of another definition.
    void setDefinition(const CANMessage &definition);

    quint32 payloadLength() const;
    quint32 dwordCount() const;
    // What forwarding this message onto a bus (CAN FD or not) needs.
    ForwardRequirement forwardRequirement(bool destinationIsFD) const;
    // "<ID text> [FD -> 0|1, DLC -> <code>]".
    QString summaryText() const;

protected:
    // The 20-byte message record.
    QByteArray record() const;

private:
    CANID m_id;
    quint32 m_dlc = 0;
    quint32 m_cycle = 0;
    bool m_fd = false;
};

} // namespace vx
