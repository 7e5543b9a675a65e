/*
 * Parses one mDNS datagram into lists of PTR, SRV, A and AAAA records and TXT entries. The
 * constructor checks the 12-byte header and steps over the questions. It then hands each answer,
 * authority and additional record in turn to readRecord. readRecord reads the owner name through
 * readName and stores the data of the types it knows, leaving readTXT to split TXT data. A failure
 * stops parsing but keeps whatever was already stored, so a truncated datagram gives a partial
 * packet.
 */
#include "link/mdnspacket.h"

#include "link/dnswire.h"

#include <QtEndian>

namespace vx {

namespace {

// Identifier, flags and four u16 counts.
constexpr int HeaderSize = 12;
// Type, class, TTL and data length after the owner name: 2 + 2 + 4 + 2 bytes.
constexpr int RecordFixedSize = 10;
// Type and class that follow a question name.
constexpr int QuestionFixedSize = 4;

// readTXT stops looking for the "=" separator at the first byte outside this range.
bool isPrintable(uchar c)
{
    return c >= 0x20 && c <= 0x7E;
}

} // namespace

MdnsPacket::MdnsPacket(const QByteArray &datagram)
{
    if (datagram.size() < HeaderSize)
        return;
    const auto *bytes = reinterpret_cast<const uchar *>(datagram.constData());
    const int questions = qFromBigEndian<quint16>(bytes + 4);
    const int sections[3] = { qFromBigEndian<quint16>(bytes + 6), qFromBigEndian<quint16>(bytes + 8),
        qFromBigEndian<quint16>(bytes + 10) };
    // With no records in any section there is nothing to store, so the questions are not even
    // walked.
    if (sections[0] == 0 && sections[1] == 0 && sections[2] == 0)
        return;

    int pos = HeaderSize;
    // A question name that breaks, or lacks its 4 trailing bytes, ends parsing, since later
    // positions cannot be found.
    for (int i = 0; i < questions; ++i) {
        QString name;
        if (!readName(datagram, pos, name) || pos + QuestionFixedSize > datagram.size())
            return;
        pos += QuestionFixedSize;
    }
    // The answer, authority and additional counts are read in that order, and all three sections
    // feed the same lists.
    for (const int count : sections) {
        for (int i = 0; i < count; ++i) {
            if (!readRecord(datagram, pos))
                return;
        }
    }
}

bool MdnsPacket::isEmpty() const
{
    return m_ptr.isEmpty() && m_srv.isEmpty() && m_a.isEmpty() && m_aaaa.isEmpty() && m_txt.isEmpty();
}

// Reads one record at pos; false when the datagram ends before its fixed part, which
// ends the section and so the reading.
bool MdnsPacket::readRecord(const QByteArray &datagram, int &pos)
{
    QString owner;
    // The result is not checked here. A name broken before any pointer sets pos to the datagram
    // size, so the fixed-part test below then fails.
    readName(datagram, pos, owner);
    if (pos + RecordFixedSize > datagram.size())
        return false;
    const auto *bytes = reinterpret_cast<const uchar *>(datagram.constData());
    const quint16 type = qFromBigEndian<quint16>(bytes + pos);
    // The type sits at offset 0 of the fixed part and the data length at offset 8, after class and
    // TTL.
    const int length = qFromBigEndian<quint16>(bytes + pos + 8);
    const int begin = pos + RecordFixedSize;
    const int end = begin + length;
    // pos moves past the data before the data is checked, so the next record can still be found
    // when this one is unusable.
    pos = end;
    // Data running past the datagram is not stored. pos is now beyond the end, so the next
    // readRecord call fails its fixed-part test and reading stops.
    if (end > datagram.size())
        return true;

    switch (type) {
    case dns::PTR:
        if (length > 1) {
            PTRRecord record { owner, {} };
            // A copy of begin is used, so reading the target never moves pos; the target may
            // follow a pointer outside the record data.
            int at = begin;
            readName(datagram, at, record.target);
            m_ptr.append(record);
        }
        break;
    case dns::SRV:
        // The three u16 fields take 6 bytes, and the target needs at least 2 more.
        if (length > 7) {
            SRVRecord record;
            record.name = owner;
            record.priority = qFromBigEndian<quint16>(bytes + begin);
            record.weight = qFromBigEndian<quint16>(bytes + begin + 2);
            record.port = qFromBigEndian<quint16>(bytes + begin + 4);
            int at = begin + 6;
            readName(datagram, at, record.target);
            m_srv.append(record);
        }
        break;
    case dns::TXT:
        // Entries of every TXT record go into one list, with no owner name kept.
        readTXT(datagram, begin, end, m_txt);
        break;
    case dns::AAAA:
        if (length == 16)
            m_aaaa.append(AAAARecord { owner, datagram.mid(begin, 16) });
        break;
    case dns::A:
        if (length == 4)
            m_a.append(ARecord { owner, qFromBigEndian<quint32>(bytes + begin) });
        break;
    default:
        break;
    }
    return true;
}

bool MdnsPacket::readName(const QByteArray &datagram, int &pos, QString &name)
{
    const auto *bytes = reinterpret_cast<const uchar *>(datagram.constData());
    const int size = int(datagram.size());
    QByteArray text;
    int at = pos;
    int resume = -1; // where the caller goes on once a pointer has been followed
    int hops = 0;
    int labels = 0;
    int length = 1; // the final zero byte
    bool complete = false;

    // A pointer target is at most 0x3FFF, so the loop also ends when it jumps past the datagram;
    // complete then stays false.
    while (at >= 0 && at < size) {
        const uchar lead = bytes[at];
        if (lead == 0) {
            complete = true;
            if (resume < 0)
                resume = at + 1;
            break;
        }
        // Only the first pointer sets resume, because in place the name ends with that 2-byte
        // pointer.
        if (lead >= 0xC0) {
            // The hop limit ends loops such as a pointer to itself.
            if (at + 1 >= size || hops == MaxPointerHops)
                break;
            ++hops;
            if (resume < 0)
                resume = at + 2;
            // The low 6 bits of the lead byte and the next byte form the offset: C0 0C gives 12,
            // the first byte after the header.
            at = ((lead & 0x3F) << 8) | bytes[at + 1];
            continue;
        }
        // lengthcounts the length bytes and the final zero byte. After "local" it is 1 + 6 = 7, so
        // a label that would pass 255 stops the name.
        if (lead > 63 || labels == MaxLabels || at + 1 + lead > size || length + 1 + lead > MaxNameLength)
            break;
        if (labels > 0)
            text += '.';
        text.append(reinterpret_cast<const char *>(bytes + at + 1), lead);
        length += 1 + lead;
        ++labels;
        at += 1 + lead;
    }
    // On a break the name holds the labels read so far.
    name = QString::fromUtf8(text);
    pos = resume >= 0 ? resume : size;
    return complete;
}

// Each string is scanned up to its end or its first byte outside printable ASCII; the key
// is what comes before the last "=" in the scanned part and the value everything after
// that "=" to the end of the string. Without such an "=", or with "=" first, no entry.
void MdnsPacket::readTXT(const QByteArray &datagram, int begin, int end, QList<TXTEntry> &entries)
{
    const auto *bytes = reinterpret_cast<const uchar *>(datagram.constData());
    int at = begin;
    while (at < end) {
        // Each string is one length byte and that many bytes; a zero length gives no entry and
        // moves on by 1.
        const int length = bytes[at];
        const int first = at + 1;
        const int last = first + length;
        // A string running past the record data ends the record, keeping the entries already
        // appended.
        if (last > end)
            return;
        int separator = -1;
        for (int i = first; i < last && isPrintable(bytes[i]); ++i) {
            if (bytes[i] == '=')
                separator = i;
        }
        // "=x" has its separator at first and gives no entry. For "a=b=c" the key is "a=b" and the
        // value "c".
        if (separator > first) {
            const char *chars = reinterpret_cast<const char *>(bytes);
            entries.append(TXTEntry { QString::fromLatin1(chars + first, separator - first),
                QString::fromUtf8(chars + separator + 1, last - separator - 1) });
        }
        at = last;
    }
}

} // namespace vx
