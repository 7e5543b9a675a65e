#pragma once

#include <QString>
#include <QtGlobal>

namespace vx {

// The statistics CAN ID as typed in the settings page's three-digit hexadecimal field.
// A field left with fewer than three digits is Incomplete (the page shows the stored
// identifier again); three digits from 800 on are OutOfRange (the "Invalid ID" box).
class StatsIdInput
{
public:
    static constexpr int Digits = 3;
    enum Kind { Incomplete, OutOfRange, Valid };

    explicit StatsIdInput(const QString &text);

    Kind kind() const { return m_kind; }
    // The identifier (only meaningful when Valid).
    quint32 value() const { return m_value; }

private:
    Kind m_kind = Incomplete;
    quint32 m_value = 0;
};

} // namespace vx
