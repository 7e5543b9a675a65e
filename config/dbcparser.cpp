#include "config/dbcparser.h"

#include <QElapsedTimer>
#include <QFile>
#include <QRegularExpression>

#include <charconv>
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

// Decimal digits (as the patterns capture them) as an unsigned number; false when it does not
// fit 64 bits.
bool toNumber(QStringView digits, quint64 &value)
{
    if (digits.isEmpty())
        return false;
    value = 0;
    for (const QChar c : digits) {
        const quint64 digit = quint64(c.unicode() - u'0');
        if (digit > 9 || value > (std::numeric_limits<quint64>::max() - digit) / 10)
            return false;
        value = value * 10 + digit;
    }
    return true;
}

// A factor or offset as the signal pattern captures it (digits, '-', '.', 'E', '+'); 0 when it
// is no number as a whole, such as "-" or "1.2.3".
double toDouble(QStringView text)
{
    char buffer[64];
    if (text.size() >= qsizetype(sizeof buffer))
        return 0;
    for (qsizetype i = 0; i < text.size(); ++i)
        buffer[i] = char(text.at(i).unicode());
    double value = 0;
    const char *end = buffer + text.size();
    const std::from_chars_result result = std::from_chars(buffer, end, value);
    return result.ec == std::errc() && result.ptr == end ? value : 0;
}

// Whether text starts with the three-character keyword as a case-insensitive pattern sees it
// (PCRE2 in UTF mode also takes the long s, U+017F, for s). A line that fails this can never
// match the pattern that begins with the keyword, so the pattern is not run on it.
bool keywordAt(QStringView line, qsizetype at, const char (&keyword)[4])
{
    if (line.size() < at + 3)
        return false;
    for (int i = 0; i < 3; ++i) {
        const char16_t c = line.at(at + i).unicode();
        const char16_t k = char16_t(keyword[i]);
        const bool same = c == k || (k >= u'A' && k <= u'Z' && c == k + 32) || (k == u'S' && c == 0x017F);
        if (!same)
            return false;
    }
    return true;
}

// [[:space:]] without Unicode properties: the ASCII white space characters.
bool isPatternSpace(QChar c)
{
    const char16_t u = c.unicode();
    return u == u' ' || (u >= u'\t' && u <= u'\r');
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

// The text comes from QString::fromUtf8, which never leaves invalid UTF-16 behind.
constexpr QRegularExpression::MatchOptions Unchecked = QRegularExpression::DontCheckSubjectStringMatchOption;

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
    m_current = m_messages.end();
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
    // Each pattern runs only on lines that begin as it requires; that keeps the parse fast.
    if (keywordAt(line, 0, "BO_")) {
        const QRegularExpressionMatch message
            = messagePattern().match(line, 0, QRegularExpression::NormalMatch, Unchecked);
        if (message.hasMatch()) {
            readMessage(message.capturedView(2), message.capturedView(3), message.capturedView(4));
            return;
        }
    }
    if (!line.isEmpty() && isPatternSpace(line.front()) && keywordAt(line, 1, "SG_")) {
        if (signalPattern().match(line, 0, QRegularExpression::NormalMatch, Unchecked).hasMatch()) {
            if (!readSignal(line))
                ++m_skippedSignalLines;
            return;
        }
    }
    if (keywordAt(line, 0, "BA_")) {
        const QRegularExpressionMatch attribute
            = attributePattern().match(line, 0, QRegularExpression::NormalMatch, Unchecked);
        if (attribute.hasMatch()) {
            readAttribute(attribute.capturedView(2), attribute.capturedView(3));
            return;
        }
    }
    // A message that the pattern does not take still ends the one before: its signals
    // must not land there.
    if (startsWithKeyword(line, QLatin1StringView("BO_")))
        m_current = m_messages.end();
    else if (startsWithKeyword(line, QLatin1StringView("SG_")))
        ++m_skippedSignalLines;
}

void DBCParser::readMessage(QStringView raw, QStringView name, QStringView size)
{
    ++m_messageLines;
    m_current = m_messages.end();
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
    m_current = m_messages.insert(entry.key(), entry);
}

bool DBCParser::readSignal(QStringView line)
{
    if (m_current == m_messages.end())
        return false;
    // The pattern matched, so the fields stand where it put them and are read by position
    // (faster than asking the match for each capture): one blank, "SG_", one blank, the
    // name up to the next blank, " : ", start "|" length "@" order, the sign, one blank,
    // then "(factor,offset)" in whichever of the four notations matched; none of these
    // numbers holds a comma or a parenthesis.
    qsizetype at = 5;
    while (!isPatternSpace(line.at(at)))
        ++at;
    const QStringView name = line.sliced(5, at - 5);
    at += 3;
    const auto next = [line](qsizetype from, char16_t c) {
        while (line.at(from) != c)
            ++from;
        return from;
    };
    const qsizetype bar = next(at, u'|');
    const qsizetype atSign = next(bar, u'@');
    qsizetype sign = atSign + 1;
    while (line.at(sign) != u'+' && line.at(sign) != u'-')
        ++sign;
    const qsizetype open = sign + 2;
    const qsizetype comma = next(open, u',');
    const qsizetype close = next(comma, u')');
    quint64 start = 0;
    quint64 length = 0;
    if (!toNumber(line.sliced(at, bar - at), start) || start > quint64(std::numeric_limits<qint32>::max() - 7)
        || !toNumber(line.sliced(bar + 1, atSign - bar - 1), length)
        || length > std::numeric_limits<quint32>::max())
        return false;
    DBCSignal signal;
    signal.name = name.toString();
    signal.start = DBCSignal::renumberStart(qint32(start));
    signal.length = quint32(length);
    signal.littleEndian = line.sliced(atSign + 1, sign - atSign - 1) == u"1";
    signal.isSigned = line.at(sign) == u'-';
    signal.factor = toDouble(line.sliced(open + 1, comma - open - 1));
    signal.offset = toDouble(line.sliced(comma + 1, close - comma - 1));
    signal.computeRange();
    m_current->signalList.append(std::move(signal));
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
