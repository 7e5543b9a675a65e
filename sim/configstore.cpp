/*
 * Keeps the gateway's stored software configuration and device image and runs the two transfers
 * that reach them. A send goes announce, begin block, data packets, then all sent. Data is
 * collected into m_announced at index m_currentBlock - 1. finishSend copies both announced blocks
 * into m_software and m_image, updates the gateway's has-config flag and mirrors the blocks to the
 * store folder. resetTransfer drops any unfinished send on open, end, a new announce, erase and a
 * closed connection, so stored blocks change only through finishSend, store or erase. Retrieval
 * serves the padded software bytes in Data-sized packets.
 */
#include "sim/configstore.h"

#include "app/crc32.h"
#include "link/commandcodes.h"
#include "link/errorcodes.h"
#include "link/msg_command.h"
#include "link/msg_data.h"
#include "sim/devicereplies.h"
#include "sim/gatewaystate.h"

#include <QDir>
#include <QFile>
#include <QSaveFile>
#include <QtEndian>

namespace vx::sim {

namespace {

// The device image header: tag, signal count, bus count, body size, body CRC.
constexpr quint32 ImageTag = 0x47572143u;
// Five little-endian words; validImage reads the tag at 0, the bus count at 8, the body size at 12
// and the body CRC at 16, and the word at 4 is not checked.
constexpr int ImageHeaderSize = 20;

quint32 paddedSize(quint32 size)
{
    // Rounds up to a multiple of 4: 0 stays 0, 5 becomes 8, 8 stays 8.
    return (size + 3u) & ~3u;
}
} // namespace

ConfigStore::ConfigStore(GatewayState &state)
    : m_state(state)
{
}

void ConfigStore::store(const QByteArray &softwareConfig)
{
    m_software.size = quint32(softwareConfig.size());
    m_software.bytes = softwareConfig;
    // Pads with 0xAA bytes so the block looks as a send leaves it: a 10-byte text gets 2 pad
    // bytes, giving 12 bytes while size stays 10.
    m_software.bytes.append(QByteArray(qsizetype(paddedSize(m_software.size) - m_software.size), '\xAA'));
    // The CRC covers the padded bytes, as the CRC of a sent block does when data() checks it.
    m_software.crc = crc32(m_software.bytes);
    m_state.setHasConfig(true);
    writeStore();
}

QList<quint32> ConfigStore::commandCodes() const
{
    return { cmd::ConfigOpen, cmd::ConfigAnnounce, cmd::ConfigBlockBegin, cmd::ConfigBlocksSent,
        cmd::ConfigEnd, cmd::ConfigDetails, cmd::ConfigPacket, cmd::ConfigErase };
}

void ConfigStore::command(const msg::Command &request, Replies &replies)
{
    // Codes outside commandCodes() get no reply; open and end both discard an unfinished send
    // without touching what is stored.
    switch (request.code()) {
    case cmd::ConfigOpen:
    case cmd::ConfigEnd:
        resetTransfer();
        replies.push_back(reply::acknowledge(request));
        return;
    case cmd::ConfigAnnounce:
        announce(request, replies);
        return;
    case cmd::ConfigBlockBegin:
        beginBlock(request, replies);
        return;
    case cmd::ConfigBlocksSent:
        finishSend(request, replies);
        return;
    case cmd::ConfigDetails:
        details(request, replies);
        return;
    case cmd::ConfigPacket:
        packet(request, replies);
        return;
    case cmd::ConfigErase:
        erase();
        replies.push_back(reply::acknowledge(request));
        return;
    default:
        return;
    }
}

void ConfigStore::announce(const msg::Command &request, Replies &replies)
{
    // A new announce starts from nothing, so blocks that were only partly received are lost.
    resetTransfer();
    // Block 1 is checked before block 2; the first failure clears the transfer and rejects with
    // the block number as detail.
    for (int b = 0; b < 2; ++b) {
        Announced &block = m_announced[size_t(b)];
        block.size = request.param<quint32>(3 * b);
        block.padded = request.param<quint32>(3 * b + 1);
        block.crc = request.param<quint32>(3 * b + 2);
        if (block.padded > MaxBlockSize) {
            resetTransfer();
            replies.push_back(reply::reject(
                request.routingId(), request.code(), DeviceError::err_flash_cfg_too_much, quint32(b + 1)));
            return;
        }
        // Size 10 with padded 12 passes; size 10 with padded 10 is rejected.
        if (block.padded != paddedSize(block.size)) {
            resetTransfer();
            replies.push_back(reply::reject(request.routingId(), request.code(),
                DeviceError::err_flash_cfg_size_mismatch, quint32(b + 1)));
            return;
        }
    }
    // The gateway reports while it prepares its storage.
    for (quint32 step = 1; step <= ProgressReports; ++step)
        replies.push_back(
            reply::command(request.routingId(), cmd::ConfigProgress, { step, ProgressReports }));
    replies.push_back(reply::acknowledge(request));
}

void ConfigStore::beginBlock(const msg::Command &request, Replies &replies)
{
    const quint8 number = request.param<quint8>(0);
    // The number is range-checked before it indexes m_announced; a block announced with padded
    // size 0 counts as not announced.
    if ((number != 1 && number != 2) || m_announced[number - 1].padded == 0) {
        replies.push_back(
            reply::reject(request.routingId(), request.code(), DeviceError::err_devcfg_unexpected, number));
        return;
    }
    m_currentBlock = number;
    // Beginning a block again discards the bytes of its earlier attempt.
    m_announced[number - 1].received.clear();
    replies.push_back(reply::acknowledge(request));
}

bool ConfigStore::data(const msg::Data &message, Replies &replies)
{
    // False leaves the message to other features; true means it was consumed, rejected or not.
    if (!route::belongsTo(message.routingId(), route::SendConfig))
        return false;
    const quint32 n = quint32(message.payloadLength());
    // No open block: never begun, or already complete.
    if (m_currentBlock == 0) {
        replies.push_back(reply::reject(message.routingId(), 0, DeviceError::err_devcfg_unexpected, n));
        return true;
    }
    Announced &block = m_announced[size_t(m_currentBlock - 1)];
    // With padded 12 and 8 bytes received, a 6-byte packet would reach 14 and is rejected; the 8
    // bytes are kept.
    if (quint32(block.received.size()) + n > block.padded) {
        replies.push_back(reply::reject(
            message.routingId(), 0, DeviceError::err_flash_cfg_out_of_bounds, quint32(m_currentBlock)));
        return true;
    }
    block.received.append(message.payload(), qsizetype(n));
    // Completion closes the block, so further data is rejected as unexpected until the next begin.
    if (quint32(block.received.size()) == block.padded) {
        const quint32 number = quint32(m_currentBlock);
        m_currentBlock = 0;
        // A refused block is dropped, so that the transfer can never be committed.
        if (crc32(block.received) != block.crc) {
            block.received.clear();
            replies.push_back(
                reply::reject(message.routingId(), 0, DeviceError::err_flash_cfg_crc_err, number));
            return true;
        }
        // Only block 2 is checked as an image, against the bus count of the current identity.
        if (number == 2 && !validImage(block.received, block.size, m_state.identity().buses)) {
            block.received.clear();
            replies.push_back(
                reply::reject(message.routingId(), 0, DeviceError::err_flash_cfg_validate_failed, number));
            return true;
        }
    }
    // The short-ack fault reports one byte fewer, except for an empty packet, which reports 0.
    replies.push_back(reply::acknowledgeData(message.routingId(), m_shortAck && n > 0 ? n - 1 : n));
    return true;
}

void ConfigStore::finishSend(const msg::Command &request, Replies &replies)
{
    // A block announced as empty has padded 0 and no bytes, so it passes; a block dropped for a
    // bad CRC fails here.
    for (int b = 0; b < 2; ++b) {
        const Announced &block = m_announced[size_t(b)];
        if (quint32(block.received.size()) != block.padded) {
            replies.push_back(reply::reject(request.routingId(), request.code(),
                DeviceError::err_flash_cfg_size_mismatch, quint32(b + 1)));
            return;
        }
    }
    // A block announced as empty is stored with size 0, so a send without block 1 leaves no
    // software configuration.
    m_software = { m_announced[0].received, m_announced[0].size, m_announced[0].crc };
    m_image = { m_announced[1].received, m_announced[1].size, m_announced[1].crc };
    m_state.setHasConfig(m_image.size > 0 || m_software.size > 0);
    resetTransfer();
    writeStore();
    replies.push_back(reply::acknowledge(request));
}

void ConfigStore::details(const msg::Command &request, Replies &replies)
{
    // The padded length, unless a test has set the reported total; the CRC is 0 when no software
    // configuration is stored.
    const quint32 total = m_overrideTotal ? m_reportedTotal : quint32(m_software.bytes.size());
    replies.push_back(reply::command(request.routingId(), cmd::ConfigDetails,
        { m_software.size, total, m_software.size ? m_software.crc : 0 }));
}

void ConfigStore::packet(const msg::Command &request, Replies &replies)
{
    // Packet index times the payload size, in 64 bits so a large index cannot wrap. With 3000
    // stored bytes and packets of 1416, index 2 gives the last 168 bytes and index 3 is out of
    // bounds.
    const quint64 offset = quint64(request.param<quint32>(0)) * msg::Data::MaxPayload;
    // With nothing stored, every index is rejected.
    if (offset >= quint64(m_software.bytes.size())) {
        replies.push_back(reply::reject(request.routingId(), request.code(),
            DeviceError::err_flash_cfg_out_of_bounds, request.param<quint32>(0)));
        return;
    }
    replies.push_back(reply::data(request.routingId(), msg::Data::KindConfigurationBlock,
        m_software.bytes.mid(qsizetype(offset), msg::Data::MaxPayload)));
}

void ConfigStore::erase()
{
    m_software = {};
    m_image = {};
    m_state.setHasConfig(false);
    resetTransfer();
    writeStore();
}

void ConfigStore::writeStore() const
{
    // Without a store folder, nothing goes to disk.
    if (m_storeDir.isEmpty())
        return;
    QDir().mkpath(m_storeDir);
    const std::pair<const Block *, const char *> files[]
        = { { &m_software, "software.bin" }, { &m_image, "image.bin" } };
    for (const auto &[block, name] : files) {
        const QString path = m_storeDir + QLatin1Char('/') + QLatin1String(name);
        // An empty block removes its file rather than writing an empty one.
        if (block->size == 0) {
            QFile::remove(path);
            continue;
        }
        // QSaveFile replaces the file only on commit; if the file cannot be opened, the block is
        // skipped without a report.
        QSaveFile file(path);
        if (file.open(QIODevice::WriteOnly)) {
            // left(size) cuts off the padding.
            file.write(block->bytes.left(qsizetype(block->size)));
            file.commit();
        }
    }
}

void ConfigStore::connectionClosed()
{
    // An unfinished send is abandoned; the stored blocks stay as they were.
    resetTransfer();
}

void ConfigStore::resetTransfer()
{
    m_announced = {};
    m_currentBlock = 0;
}

bool ConfigStore::validImage(const QByteArray &bytes, quint32 size, int busCount)
{
    // The size is checked before any header word is read; bytes may be longer than size because of
    // padding. Size 20 is a header with an empty body.
    if (size < quint32(ImageHeaderSize) || size > quint32(bytes.size()))
        return false;
    const char *p = bytes.constData();
    const quint32 bodySize = qFromLittleEndian<quint32>(p + 12);
    // The body must fill the rest of the size exactly, and its CRC covers the body only, without
    // header or padding.
    return qFromLittleEndian<quint32>(p) == ImageTag && qFromLittleEndian<quint32>(p + 8) == quint32(busCount)
        && bodySize == size - ImageHeaderSize
        && qFromLittleEndian<quint32>(p + 16) == crc32(p + ImageHeaderSize, qsizetype(bodySize));
}

} // namespace vx::sim
