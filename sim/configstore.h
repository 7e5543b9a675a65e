#pragma once

#include "sim/gatewayfeature.h"

#include <QByteArray>
#include <QString>

#include <array>

namespace vx::sim {

class GatewayState;

// The gateway's stored configuration and the two transfers that reach it.
//
// Send (routing id 0x03000000):
//   0x1116  open                 -> acknowledgement
//   0x1117  announce: word 0..2 block 1 size, padded size, CRC; word 3..5 block 2
//           -> ProgressReports x Command 0x111D (word 0 step, word 1 steps), then the
//           acknowledgement; a padded size that is not the size rounded up to a multiple
//           of 4 is rejected with err_flash_cfg_size_mismatch, a block above MaxBlockSize
//           with err_flash_cfg_too_much
//   0x1118  begin block (byte 0: 1 or 2) -> acknowledgement; a block that was not
//           announced: err_devcfg_unexpected
//   Data    the next bytes of the block -> acknowledgement of code 0 with word 1 the bytes
//           taken; bytes outside a block: err_devcfg_unexpected, beyond its padded size:
//           err_flash_cfg_out_of_bounds. When a block is complete its CRC is checked
//           (err_flash_cfg_crc_err, detail the block number) and block 2 must be a device
//           image whose header, sizes and CRC check out (err_flash_cfg_validate_failed)
//   0x1119  all sent -> acknowledgement; the blocks replace what was stored (a send
//           without block 1 leaves no software configuration); an announced block that
//           did not arrive whole: err_flash_cfg_size_mismatch
//   0x111C  end, also the abort -> acknowledgement; an unfinished send changes nothing
//
// Retrieve (routing id 0x04000000): 0x1116 open -> acknowledgement; 0x111A -> Command
// 0x111A with word 0 size, word 1 padded size, word 2 CRC of the stored software
// configuration (all 0 when there is none); 0x111B word 0 packet index -> Data with the
// 1416 bytes from index x 1416 (fewer at the end), or err_flash_cfg_out_of_bounds.
//
// 0x111E (routing id 0x05000000) erases everything -> acknowledgement.
class ConfigStore : public GatewayFeature
{
public:
    static constexpr int ProgressReports = 4;
    static constexpr quint32 MaxBlockSize = 16 * 1024 * 1024;

    // A stored block: its bytes as they arrived (padded), the size before padding, the CRC.
    struct Block {
        QByteArray bytes;
        quint32 size = 0;
        quint32 crc = 0;
    };

    explicit ConfigStore(GatewayState &state);

    // Stores a software configuration (the text of a configuration file) as if a send
    // had put it there.
    void store(const QByteArray &softwareConfig);
    const Block &softwareConfig() const { return m_software; }
    const Block &image() const { return m_image; }

    // Faults for tests: acknowledge data packets with one byte less than they carried;
    // report this padded size in the retrieval details instead of the stored one.
    void setShortAck(bool on) { m_shortAck = on; }
    void setReportedTotal(quint32 total)
    {
        m_reportedTotal = total;
        m_overrideTotal = true;
    }
    // Writes the stored blocks, cut to their sizes, to software.bin and image.bin in this
    // folder whenever they change (an empty block removes its file).
    void setStoreDir(const QString &dir) { m_storeDir = dir; }

    QList<quint32> commandCodes() const override;
    void command(const msg::Command &request, Replies &replies) override;
    bool data(const msg::Data &message, Replies &replies) override;
    void connectionClosed() override;

private:
    struct Announced {
        quint32 size = 0;
        quint32 padded = 0;
        quint32 crc = 0;
        QByteArray received;
    };

    void announce(const msg::Command &request, Replies &replies);
    void beginBlock(const msg::Command &request, Replies &replies);
    void finishSend(const msg::Command &request, Replies &replies);
    void details(const msg::Command &request, Replies &replies);
    void packet(const msg::Command &request, Replies &replies);
    void erase();
    void resetTransfer();
    void writeStore() const;
    static bool validImage(const QByteArray &bytes, quint32 size, int busCount);

    GatewayState &m_state;
    Block m_software;
    Block m_image;
    std::array<Announced, 2> m_announced;
    int m_currentBlock = 0;
    bool m_shortAck = false;
    bool m_overrideTotal = false;
    quint32 m_reportedTotal = 0;
    QString m_storeDir;
};

} // namespace vx::sim
