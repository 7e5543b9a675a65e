/*
 * Receives a firmware package over Data messages and validates it. FirmwareBegin sets the expected
 * size, data appends up to it, and FirmwareValidate checks the package and records its version.
 * installPending hands that version over once, at the next restart. End and a closed connection
 * discard the bytes but leave a validated version pending.
 */
#include "sim/firmwarestore.h"

#include "app/crc32.h"
#include "link/commandcodes.h"
#include "link/errorcodes.h"
#include "link/firmwarepackage.h"
#include "link/msg_command.h"
#include "link/msg_data.h"
#include "sim/devicereplies.h"

#include <QtEndian>

namespace vx::sim {

bool FirmwareStore::installPending(DeviceVersion &version)
{
    if (!m_validated)
        return false;
    // Clearing the flag makes a second restart keep the identity as it is.
    m_validated = false;
    version = m_pendingVersion;
    return true;
}

QList<quint32> FirmwareStore::commandCodes() const
{
    return { cmd::FirmwareBegin, cmd::FirmwareValidate, cmd::FirmwareEnd };
}

void FirmwareStore::command(const msg::Command &request, Replies &replies)
{
    switch (request.code()) {
    case cmd::FirmwareBegin: {
        const quint32 size = request.param<quint32>(0);
        // A size of 0 or above MaxPackageSize is rejected and stops any upload in progress.
        if (size == 0 || size > MaxPackageSize) {
            m_receiving = false;
            replies.push_back(reply::reject(
                request.routingId(), request.code(), DeviceError::err_flash_fw_too_large, size));
            return;
        }
        m_receiving = true;
        m_expected = size;
        m_package.clear();
        m_package.reserve(qsizetype(size));
        replies.push_back(reply::acknowledge(request));
        return;
    }
    case cmd::FirmwareValidate:
        if (!validate()) {
            // The detail is the number of bytes received so far.
            replies.push_back(reply::reject(request.routingId(), request.code(),
                DeviceError::err_bl_upload_corrupt, quint32(m_package.size())));
            return;
        }
        replies.push_back(reply::acknowledge(request));
        return;
    case cmd::FirmwareEnd:
        // The validated flag is left alone, so an end after a successful validate keeps the
        // install pending.
        m_receiving = false;
        m_package.clear();
        replies.push_back(reply::acknowledge(request));
        return;
    default:
        return;
    }
}

bool FirmwareStore::data(const msg::Data &message, Replies &replies)
{
    if (!route::belongsTo(message.routingId(), route::Firmware))
        return false;
    const quint32 n = quint32(message.payloadLength());
    if (!m_receiving) {
        replies.push_back(reply::reject(message.routingId(), 0, DeviceError::err_bl_unexpected, n));
        return true;
    }
    // With 1000 expected and 900 received, a 200-byte packet is rejected and the 900 bytes are
    // kept.
    if (quint32(m_package.size()) + n > m_expected) {
        replies.push_back(reply::reject(message.routingId(), 0, DeviceError::err_bl_too_long, n));
        return true;
    }
    m_package.append(message.payload(), qsizetype(n));
    replies.push_back(reply::acknowledgeData(message.routingId(), m_shortAck && n > 0 ? n - 1 : n));
    return true;
}

void FirmwareStore::connectionClosed()
{
    m_receiving = false;
    m_package.clear();
}

bool FirmwareStore::validate()
{
    // Only a complete upload still in progress can validate.
    if (!m_receiving || quint32(m_package.size()) != m_expected)
        return false;
    const FirmwarePackage package(m_package);
    // Packages the FirmwarePackage reader finds invalid, and bootloader packages, are refused.
    if (!package.isValid() || package.isBootloader())
        return false;
    const char *p = m_package.constData();
    const quint32 bodySize = qFromLittleEndian<quint32>(p + FirmwarePackage::BodySizeOffset);
    const quint32 bodyCrc = qFromLittleEndian<quint32>(p + FirmwarePackage::BodyCrcOffset);
    // The body is everything after the header; its length must equal the header's body size and
    // its CRC the header's body CRC.
    const QByteArray body = m_package.mid(FirmwarePackage::HeaderSize);
    if (bodySize != quint32(body.size()) || bodyCrc != crc32(body))
        return false;
    m_validated = true;
    m_pendingVersion = package.version();
    return true;
}

} // namespace vx::sim
