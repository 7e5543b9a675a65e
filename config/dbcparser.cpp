#include "config/dbcparser.h"

#include <QElapsedTimer>
#include <QFile>
#include <QRegularExpression>

#include <limits>

namespace vx {

namespace {

const QRegularExpression &messagePattern()
{
    static const QRegularExpression pattern(
        QStringLiteral(R"re(^(BO_)[[:space:]]?(\d+).*?((?:[a-z][a-z0-9_]*)).*?(\d+))re"),
        QRegularExpression::CaseInsensitiveOption);
    return pattern;
}

const QRegularExpression &signalPattern()
{
    static const QRegularExpression pattern(
        QStringLiteral(
            R"re(^[[:space:]](SG_)\s([a-z0-9_]+)\s:\s([0-9]+)\|([0-9]+)\@([0-1]+)([+-])\s)re"
            R"re((\(([\-0-9.]+),([\-0-9.]+)\)|\(([\-0-9]E[\-\+0-9]+),([\-0-9.]+)\)|)re"
            R"re(\(([\-0-9]E[\-\+0-9]+),([\-0-9]E[\-\+0-9]+)\)|\(([\-0-9.]+),([\-0-9]E[\-\+0-9]+)\))\s)re"),
        QRegularExpression::CaseInsensitiveOption);
    return pattern;
}

const QRegularExpression &attributePattern()
{
    static const QRegularExpression pattern(
        QStringLiteral(R"re(^(BA_)\s"VFrameFormat"\sBO_\s([0-9]+)\s([0-9]+))re"),
        QRegularExpression::CaseInsensitiveOption);
    return pattern;
}

// Decimal digits as an unsigned number; false when it does not fit 64 bits.
bool toNumber(QStringView digits, quint64 &value)
{
    bool ok = false;
    value = digits.toULongLong(&ok, 10);
    return ok;
}

// The line starts with the keyword (after blanks), not with a longer word such as BO_TX_BU_.
bool startsWithKeyword(QStringView line, QLatin1StringView keyword)
{
    const QStringView text = line.trimmed();
    if (!text.startsWith(keyword, Qt::CaseInsensitive))
        return false;
    if (text.size() == keyword.size())
        return true;
    const QChar next = text.at(keyword.size());
    return !(next.isLetter() || next == u'_');
}

} // namespace

void DBCParser::setProgress(Progress progress, int intervalMs)
{
    m_progress = std::move(progress);
    m_intervalMs = intervalMs;
}

void DBCParser::reset()
{
    m_messages.clear();
    m_fdKeys.clear();
    m_hasCurrent = false;
    m_cancelled = false;
    m_error.clear();
    m_messageLines = 0;
    m_signalLines = 0;
    m_skippedSignalLines = 0;
}

bool DBCParser::parseFile(const QString &path)
{
    reset();
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        m_error = file.errorString();
        return false;
    }
    return parse(file.readAll());
}

bool DBCParser::parse(const QByteArray &bytes)
{
    reset();
    const QString text = QString::fromUtf8(bytes);
    const QStringView all(text);
    QElapsedTimer clock;
    clock.start();
    qsizetype from = 0;
    while (from < all.size()) {
        qsizetype end = all.indexOf(u'\n', from);
        if (end < 0)
            end = all.size();
        QStringView line = all.mid(from, end - from);
        if (line.endsWith(u'\r'))
            line.chop(1);
        from = end + 1;
        if (m_progress && clock.elapsed() > m_intervalMs) {
            if (!m_progress(m_messageLines, m_signalLines)) {
                m_cancelled = true;
                return false;
            }
            clock.restart();
        }
        readLine(line);
    }
    for (const quint32 key : std::as_const(m_fdKeys)) {
        auto entry = m_messages.find(key);
        if (entry != m_messages.end())
            entry->fd = true;
    }
    return true;
}

void DBCParser::readLine(QStringView line)
{
    const QRegularExpressionMatch message = messagePattern().match(line);
    if (message.hasMatch()) {
        readMessage(message.capturedView(2), message.capturedView(3), message.capturedView(4));
        return;
    }
    const QRegularExpressionMatch signalLine = signalPattern().match(line);
    if (signalLine.hasMatch()) {
        if (!readSignal(signalLine))
            ++m_skippedSignalLines;
        return;
    }
    const QRegularExpressionMatch attribute = attributePattern().match(line);
    if (attribute.hasMatch()) {
        readAttribute(attribute.capturedView(2), attribute.capturedView(3));
        return;
    }
    // A message that the pattern does not take still ends the one before: its signals
    // must not land there.
    if (startsWithKeyword(line, QLatin1StringView("BO_")))
        m_hasCurrent = false;
    else if (startsWithKeyword(line, QLatin1StringView("SG_")))
        ++m_skippedSignalLines;
}

void DBCParser::readMessage(QStringView raw, QStringView name, QStringView size)
{
    ++m_messageLines;
    m_hasCurrent = false;
    quint64 rawId = 0;
    quint64 bytes = 0;
    if (!toNumber(raw, rawId) || rawId > std::numeric_limits<quint32>::max())
        return;
    if (!toNumber(size, bytes))
        return;
    DBCMessage entry;
    entry.dlc = DBCMessage::dlcForSize(bytes);
    if (entry.dlc == 0)
        return;
    entry.name = name.toString();
    entry.id = CANID::fromRaw(quint32(rawId));
    entry.fd = entry.dlc > 8;
    m_currentKey = entry.key();
    m_hasCurrent = true;
    m_messages.insert(m_currentKey, entry);
}

bool DBCParser::readSignal(const QRegularExpressionMatch &match)
{
    if (!m_hasCurrent)
        return false;
    quint64 start = 0;
    quint64 length = 0;
    if (!toNumber(match.capturedView(3), start) || start > quint64(std::numeric_limits<qint32>::max() - 7)
        || !toNumber(match.capturedView(4), length) || length > std::numeric_limits<quint32>::max())
        return false;
    DBCSignal signal;
    signal.name = match.capturedView(2).toString();
    signal.start = DBCSignal::renumberStart(qint32(start));
    signal.length = quint32(length);
    signal.littleEndian = match.capturedView(5) == u"1";
    signal.isSigned = match.capturedView(6) == u"-";
    // Captures 8 to 15: the factor and offset of whichever of the four notations matched.
    for (int first = 8; first <= 14; first += 2) {
        if (!match.hasCaptured(first))
            continue;
        signal.factor = match.capturedView(first).toDouble();
        signal.offset = match.capturedView(first + 1).toDouble();
        break;
    }
    signal.computeRange();
    m_messages[m_currentKey].signalList.append(signal);
    ++m_signalLines;
    return true;
}

void DBCParser::readAttribute(QStringView raw, QStringView format)
{
    quint64 rawId = 0;
    quint64 value = 0;
    if (!toNumber(raw, rawId) || rawId > std::numeric_limits<quint32>::max() || !toNumber(format, value))
        return;
    // The same identifier rules as the message line, so that the attribute finds its message.
    if (value == 14 || value == 15)
        m_fdKeys.insert(CANID::fromRaw(quint32(rawId)).raw());
}

} // namespace vx
