/*
 * Trims the text and accepts exactly three hexadecimal digits: below CANID::StandardLimit is
 * Valid, otherwise OutOfRange; wrong length or non-hex text stays Incomplete.
 */
#include "ui/form/statsidinput.h"

#include "config/canid.h"

namespace vx {

StatsIdInput::StatsIdInput(const QString &text)
{
    const QString digits = text.trimmed();
    if (digits.size() != Digits)
        return;
    bool ok = false;
    const uint value = digits.toUInt(&ok, 16);
    if (!ok)
        return;
    m_value = value;
    m_kind = value < CANID::StandardLimit ? Valid : OutOfRange;
}

} // namespace vx
