#pragma once

#include <QByteArray>
#include <QList>
#include <QString>
#include <QtGlobal>

namespace vx {

// The parsed form of one received multicast DNS datagram: only what discovery uses.
//
// Datagram (all numbers big-endian):
//   offset 0   u16 identifier, u16 flags
//   offset 4   u16 question count      offset 6   u16 answer count
//   offset 8   u16 authority count     offset 10  u16 additional count
//   offset 12  questions: name, u16 type, u16 class (skipped)
//              records, answers then authority then additional:
//              name, u16 type, u16 class, u32 time to live, u16 data length, data
// Names are length-prefixed labels (1..63 bytes) ending in a zero byte; a length byte
// of 0xC0 or more starts a compression pointer whose low 14 bits (with the next byte)
// are an offset from the start of the datagram. Length bytes 0x40..0xBF (the old
// extended and reserved label types) make a name unreadable.
// Record data by type:
//   12 PTR   target name                         (stored when the data is 2 bytes or more)
//   33 SRV   u16 priority, u16 weight, u16 port, target name   (stored when 8 bytes or more)
//   16 TXT   length-prefixed strings "key=value"
//   28 AAAA  16-byte IPv6 address                (stored when the data is exactly 16 bytes)
//    1 A     4-byte IPv4 address                 (stored when the data is exactly 4 bytes)
//
// Reading never goes outside the datagram and takes time linear in its size, whatever
// the bytes: each name follows at most 16 pointers and 64 labels and is at most 255
// bytes long, and every record read consumes at least 10 bytes.
class MdnsPacket
{
public:
    struct PTRRecord {
        QString name;
        QString target;
    };
    struct SRVRecord {
        QString name;
        quint16 priority = 0;
        quint16 weight = 0;
        quint16 port = 0;
        QString target;
    };
    struct ARecord {
        QString name;
        quint32 address = 0;
    };
    struct AAAARecord {
        QString name;
        QByteArray address; // 16 bytes
    };
    struct TXTEntry {
        QString key;
        QString value;
    };

    static constexpr int MaxPointerHops = 16;
    static constexpr int MaxLabels = 64;
    static constexpr int MaxNameLength = 255;

    MdnsPacket() = default;
    explicit MdnsPacket(const QByteArray &datagram);

    bool isEmpty() const;
    const QList<PTRRecord> &ptrRecords() const { return m_ptr; }
    const QList<SRVRecord> &srvRecords() const { return m_srv; }
    const QList<ARecord> &aRecords() const { return m_a; }
    const QList<AAAARecord> &aaaaRecords() const { return m_aaaa; }
    const QList<TXTEntry> &txtEntries() const { return m_txt; }

    // Reads the name at pos into name (labels joined with dots, as far as it could be
    // read). pos moves past the name's bytes in place: past its end, or past the first
    // pointer it followed; when the name breaks before any pointer, to the end of the
    // datagram, since nothing after it can be located. False when the name runs past
    // the datagram, breaks a limit or uses a label type other than plain or pointer.
    static bool readName(const QByteArray &datagram, int &pos, QString &name);

    // Appends the entries of TXT record data to entries (see the key / value rule in
    // the source).
    static void readTXT(const QByteArray &datagram, int begin, int end, QList<TXTEntry> &entries);

private:
    bool readRecord(const QByteArray &datagram, int &pos);

    QList<PTRRecord> m_ptr;
    QList<SRVRecord> m_srv;
    QList<ARecord> m_a;
    QList<AAAARecord> m_aaaa;
    QList<TXTEntry> m_txt;
};

} // namespace vx
