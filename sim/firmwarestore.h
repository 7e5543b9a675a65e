#pragma once

#include "link/deviceversion.h"
#include "sim/gatewayfeature.h"

#include <QByteArray>

namespace vx::sim {

// The gateway's side of a firmware update (routing id 0x07000000):
//
//   0x2222  begin, word 0 the package size -> acknowledgement; 0 bytes or more than
//           MaxPackageSize: err_flash_fw_too_large
//   Data    the next bytes of the package -> acknowledgement of code 0 with word 1 the
//           bytes taken; outside a transfer: err_bl_unexpected, beyond the announced
//           size: err_bl_too_long
//   0x2223  validate -> acknowledgement when every byte arrived and the package checks
//           out: an application package whose body has the size and CRC its header
//           gives; otherwise err_bl_upload_corrupt
//   0x2224  end, also the abort -> acknowledgement
//
// A validated package is installed at the next restart (installPending).
class FirmwareStore : public GatewayFeature
{
public:
    static constexpr quint32 MaxPackageSize = 16 * 1024 * 1024;

    FirmwareStore() = default;

    // Faults for tests: acknowledge data packets with one byte less than they carried.
    void setShortAck(bool on) { m_shortAck = on; }

    // True, with the version, when a validated package waits for the restart; it is
    // then taken.
    bool installPending(DeviceVersion &version);
    bool hasPending() const { return m_validated; }

    QList<quint32> commandCodes() const override;
    void command(const msg::Command &request, Replies &replies) override;
    bool data(const msg::Data &message, Replies &replies) override;
    void connectionClosed() override;

private:
    bool validate();

    bool m_receiving = false;
    quint32 m_expected = 0;
    QByteArray m_package;
    bool m_validated = false;
    DeviceVersion m_pendingVersion;
    bool m_shortAck = false;
};

} // namespace vx::sim
