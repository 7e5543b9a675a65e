/*
 * Supplies the frames the capture stream sends, with times in microseconds that never decrease.
 * When no log is loaded, a synthetic mix of periodic messages is used, and each call takes the
 * message due soonest. After a candump -L log is loaded, its sorted frames replay in passes, each
 * pass shifted by the recorded period, and the synthetic mix is no longer used. rewind() returns
 * both sources to their start. naturalRate() gives the source's frames per second, which the
 * streamer uses for its time scale and catch-up limit. dlcFor() turns a data length into a CAN DLC
 * code.
 */
#include "sim/capturetraffic.h"

#include <QFile>
#include <QRegularExpression>

#include <algorithm>

namespace vx::sim {

namespace {

// length is in data bytes; cycleMs is the message's period.
struct MixEntry {
    quint32 identifier;
    bool extended;
    bool fd;
    int length;
    int cycleMs;
};

// A bus of a small vehicle network: engine and chassis messages at fast rates, body and
// diagnostics slower, a few FD frames and J1939-style extended identifiers.
constexpr MixEntry Mix[] = {
    { 0x0C4, false, false, 8, 10 },
    { 0x0D0, false, false, 8, 10 },
    { 0x130, false, false, 6, 10 },
    { 0x1A0, false, false, 8, 20 },
    { 0x1F5, false, true, 16, 20 },
    { 0x0CF00400, true, false, 8, 20 },
    { 0x260, false, false, 4, 50 },
    { 0x18FEF100, true, false, 8, 50 },
    { 0x2C1, false, false, 8, 100 },
    { 0x320, false, false, 3, 100 },
    { 0x3E9, false, true, 32, 100 },
    { 0x18FEEE00, true, false, 8, 100 },
    { 0x1CFF0012, true, true, 64, 100 },
    { 0x410, false, false, 2, 200 },
    { 0x4A2, false, false, 8, 200 },
    { 0x5B0, false, false, 1, 500 },
    { 0x18FECA00, true, false, 8, 500 },
    { 0x6F1, false, false, 8, 1000 },
    { 0x7DF, false, false, 8, 1000 },
    { 0x7E8, false, false, 8, 1000 },
};

} // namespace

CaptureTraffic::CaptureTraffic()
{
    // The cycle is stored in microseconds. The due time and counter are set by rewind() below.
    for (const MixEntry &entry : Mix)
        m_periodic.append({ entry.identifier, entry.extended, entry.fd, entry.length,
            quint64(entry.cycleMs) * 1000, 0, 0 });
    rewind();
}

bool CaptureTraffic::loadCandump(const QString &path, QString &error)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text)) {
        error = QStringLiteral("cannot read the traffic \"%1\": %2").arg(path, file.errorString());
        return false;
    }
    // Groups: 1 is the seconds, 2 is up to six fraction digits, 3 is a 1 to 8 digit hex identifier
    // after the skipped interface name, 4 is the "#" and one hex flags digit that mark FD, and 5
    // is the hex data or R with an optional length.
    static const QRegularExpression line(QStringLiteral(
        "^\\((\\d+)\\.(\\d{1,6})\\)\\s+\\S+\\s+([0-9A-Fa-f]{1,8})#(#[0-9A-Fa-f])?([0-9A-Fa-f]*|R\\d*)\\s*$"));
    QList<Frame> frames;
    quint64 first = 0;
    int number = 0;
    while (!file.atEnd()) {
        // Blank lines are counted too, so error messages give the file's own line numbers.
        const QString text = QString::fromLatin1(file.readLine()).trimmed();
        ++number;
        if (text.isEmpty())
            continue;
        const QRegularExpressionMatch match = line.match(text);
        if (!match.hasMatch()) {
            error = QStringLiteral("%1:%2: not a candump -L line").arg(path).arg(number);
            return false;
        }
        // The fraction is padded on the right to six digits: "(12.5)" becomes 12500000 µs.
        const quint64 time = match.captured(1).toULongLong() * 1000000
            + match.captured(2).leftJustified(6, QLatin1Char('0')).toULongLong();
        if (frames.isEmpty())
            first = time;
        Frame frame;
        // Times are relative to the first frame. Earlier lines clamp to 0, and the sort below then
        // puts them first.
        frame.timeUs = time >= first ? time - first : 0;
        frame.identifier = match.captured(3).toUInt(nullptr, 16) & 0x1FFFFFFFu;
        // Eight hex digits mark an extended identifier. The value is masked to 29 bits.
        frame.extended = match.captured(3).size() == 8;
        frame.fd = !match.captured(4).isEmpty();
        const QString data = match.captured(5);
        // Remote frames carry no data, so an "R3" length is dropped and the DLC becomes 0.
        if (!data.startsWith(QLatin1Char('R')))
            frame.data = QByteArray::fromHex(data.toLatin1());
        if (frame.data.size() > (frame.fd ? 64 : 8)) {
            error = QStringLiteral("%1:%2: too many data bytes").arg(path).arg(number);
            return false;
        }
        frame.dlc = dlcFor(int(frame.data.size()));
        frames.append(frame);
    }
    if (frames.isEmpty()) {
        error = QStringLiteral("no frames in \"%1\"").arg(path);
        return false;
    }
    // A stable sort keeps frames with equal times in file order.
    std::stable_sort(
        frames.begin(), frames.end(), [](const Frame &a, const Frame &b) { return a.timeUs < b.timeUs; });
    const quint64 span = frames.last().timeUs;
    // The next pass follows after the mean gap between frames.
    m_recordedPeriodUs = span + (frames.size() > 1 ? span / quint64(frames.size() - 1) : 1000);
    // Frames that all share one time give a period of 0. Raising it to 1 keeps naturalRate() from
    // dividing by zero.
    m_recordedPeriodUs = std::max<quint64>(m_recordedPeriodUs, 1);
    m_recorded = frames;
    rewind();
    return true;
}

double CaptureTraffic::naturalRate() const
{
    // Frames per period: the three frames above over 450 µs give about 6667 frames per second.
    if (!m_recorded.isEmpty())
        return double(m_recorded.size()) * 1e6 / double(m_recordedPeriodUs);
    double rate = 0;
    for (const Periodic &p : m_periodic)
        rate += 1e6 / double(p.cycleUs);
    return rate;
}

void CaptureTraffic::rewind()
{
    m_position = 0;
    m_pass = 0;
    // Spread the first frames so that messages of one cycle do not all come at once.
    quint64 phase = 0;
    for (Periodic &p : m_periodic) {
        // The phase steps 1370 µs, taken modulo each entry's cycle, so the first three 10 ms
        // messages are due at 1370, 2740 and 4110 µs.
        phase = (phase + 1370) % p.cycleUs;
        p.dueUs = phase;
        p.counter = 0;
    }
}

CaptureTraffic::Frame CaptureTraffic::next()
{
    // A loaded log takes precedence over the synthetic mix.
    return m_recorded.isEmpty() ? nextSynthetic() : nextRecorded();
}

CaptureTraffic::Frame CaptureTraffic::nextSynthetic()
{
    // On a tie, min_element returns the first entry, so messages due together come out in table
    // order.
    Periodic &p = *std::min_element(m_periodic.begin(), m_periodic.end(),
        [](const Periodic &a, const Periodic &b) { return a.dueUs < b.dueUs; });
    Frame frame;
    frame.timeUs = p.dueUs;
    frame.identifier = p.identifier;
    frame.extended = p.extended;
    frame.fd = p.fd;
    frame.dlc = dlcFor(p.length);
    frame.data.resize(p.length);
    // A rolling counter first, then slowly moving signal values and a checksum last.
    for (int i = 0; i < p.length; ++i)
        frame.data[i] = char((p.counter >> (i == 0 ? 0 : 4)) * quint32(i + 1) + p.identifier * quint32(i));
    frame.data[0] = char(p.counter);
    if (p.length > 1) {
        quint8 sum = 0;
        for (int i = 0; i + 1 < p.length; ++i)
            sum = quint8(sum + quint8(frame.data.at(i)));
        frame.data[p.length - 1] = char(sum ^ 0xFF);
    }
    ++p.counter;
    // Advancing by one cycle keeps each message exactly periodic.
    p.dueUs += p.cycleUs;
    return frame;
}

CaptureTraffic::Frame CaptureTraffic::nextRecorded()
{
    Frame frame = m_recorded.at(m_position);
    // Pass k is shifted by k periods; the stored frame itself stays unchanged.
    frame.timeUs += m_pass * m_recordedPeriodUs;
    if (++m_position == m_recorded.size()) {
        m_position = 0;
        ++m_pass;
    }
    return frame;
}

// Up to 8 bytes, the code is the length. Longer lengths take the smallest FD size that holds them:
// 12 to 64 bytes map to codes 9 to 15, so 10 bytes give 9 and 33 give 14. Anything over 64 also
// gives 15.
quint8 CaptureTraffic::dlcFor(int length)
{
    static constexpr int Lengths[] = { 12, 16, 20, 24, 32, 48, 64 };
    if (length <= 8)
        return quint8(length);
    quint8 code = 9;
    for (int size : Lengths) {
        if (length <= size)
            return code;
        ++code;
    }
    return 15;
}

} // namespace vx::sim
