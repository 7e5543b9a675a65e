#pragma once

#include <QString>
#include <QStringList>
#include <QtGlobal>

namespace vx {

// A CAN identifier: up to 29 bits and a type (0 Standard, 1 Extended). A value of
// 0x800 or more, or with bit 31 set, is always Extended. The raw form carries the
// type in bit 31.
class CANID
{
public:
    enum Type : qint32 { Standard = 0, Extended = 1 };

    static constexpr quint32 StandardLimit = 0x800u;
    static constexpr quint32 ExtendedLimit = 0x20000000u;
    static constexpr quint32 ExtendedFlag = 0x80000000u;
    static constexpr quint32 IdMask = 0x1FFFFFFFu;

    CANID() = default;
    // From a raw value: Extended when 0x800 or more or bit 31 is set.
    static CANID fromRaw(quint32 raw);
    // From a value and a type; 0x800 or more or bit 31 set forces Extended.
    CANID(quint32 value, qint32 type);

    quint32 id() const { return m_id; }
    qint32 type() const { return m_type; }
    bool isExtended() const { return m_type == Extended; }
    quint32 raw() const { return isExtended() ? (ExtendedFlag | m_id) : m_id; }

    // "0x" and upper-case hexadecimal, 3 digits (Standard) or 8 (Extended).
    QString text() const;
    QString typeText() const { return typeText(m_type); }

    // Hexadecimal digits of an identifier of a type in its text: 3 (Standard) or 8 (Extended).
    static int digits(qint32 type) { return type == Extended ? 8 : 3; }
    // Exclusive upper bound of the identifiers of a type.
    static quint32 limit(qint32 type) { return type == Extended ? ExtendedLimit : StandardLimit; }
    // The text of an identifier formatted for a type, even one past that type's limit.
    static QString formatText(quint64 value, qint32 type);
    // "Standard", "Extended".
    static const QStringList &typeTexts();
    static QString typeText(qint32 type);
    // Looks a type text up; false when it is not in the list.
    static bool typeFromText(const QString &text, qint32 &type);

    bool operator==(const CANID &other) const { return m_id == other.m_id && m_type == other.m_type; }
    bool operator!=(const CANID &other) const { return !(*this == other); }
    // Every Standard identifier sorts before every Extended one; then by value.
    bool operator<(const CANID &other) const
    {
        return m_type != other.m_type ? m_type < other.m_type : m_id < other.m_id;
    }

private:
    quint32 m_id = 0;
    qint32 m_type = Standard;
};

} // namespace vx
