/*
 * Normalizes CAN identifiers: a value at or above the standard range, or with bit 31 set, is
 * stored masked to 29 bits as Extended. Also formats identifiers and type names as text.
 */
#include "config/canid.h"

namespace vx {

namespace {
bool forcesExtended(quint32 value)
{
    return value >= CANID::StandardLimit || (value & CANID::ExtendedFlag);
}
} // namespace

CANID CANID::fromRaw(quint32 raw)
{
    return CANID(raw, forcesExtended(raw) ? Extended : Standard);
}

CANID::CANID(quint32 value, qint32 type)
{
    if (forcesExtended(value)) {
        // The mask clears the top three bits, so 0x80000123 stores 0x123 Extended and 0xE0000001
        // stores 0x1.
        m_id = value & IdMask;
        m_type = Extended;
        return;
    }
    m_id = value;
    // Any type other than Extended, including unknown numbers, becomes Standard.
    m_type = type == Extended ? Extended : Standard;
}

QString CANID::text() const
{
    return formatText(m_id, m_type);
}

QString CANID::formatText(quint64 value, qint32 type)
{
    // The width only pads; 0x1234 formatted as Standard still prints in full as 0x1234.
    return QStringLiteral("0x")
        + QStringLiteral("%1").arg(value, type == Extended ? 8 : 3, 16, QLatin1Char('0')).toUpper();
}

const QStringList &CANID::typeTexts()
{
    static const QStringList texts { QStringLiteral("Standard"), QStringLiteral("Extended") };
    return texts;
}

QString CANID::typeText(qint32 type)
{
    return type == Extended ? typeTexts().at(1) : typeTexts().at(0);
}

bool CANID::typeFromText(const QString &text, qint32 &type)
{
    const qsizetype index = typeTexts().indexOf(text);
    if (index < 0)
        return false;
    type = qint32(index);
    return true;
}

} // namespace vx
