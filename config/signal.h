#pragma once

#include "config/signallayout.h"
#include "config/treeviewitf.h"

#include <QByteArray>
#include <QString>

class QXmlStreamReader;
class QXmlStreamWriter;

namespace vx {

// A value taken from or put into a CAN frame payload.
//
// Signal record of the device image (16 bytes, little-endian):
//   0  u32  tag 0x47246947 (47 69 24 47)
//   4  u32  offset
//   8  u8   length (1, 2, 4)
//   9  u8   swap (0 / 1)
//  10  u8   shift
//  11  u8   0
//  12  u32  mask
//
// XML form: <signal id="ID"> with children name (receive signals only), offset,
// length, mask, shift, swap.
class Signal : public TreeViewItf
{
public:
    static constexpr quint32 ImageTag = 0x47246947u;
    static constexpr int RecordSize = 16;

    Signal() = default;
    ~Signal() override;

    // Columns: 0 name, 1 offset, 2 length, 3 mask, 4 shift, 5 swap.
    QString text(int column) const override;
    bool isNumeric(int column) const override;
    qint64 number(int column) const override;
    qint64 key() const override { return m_key; }

    virtual QString shortName() const;
    virtual bool fits(quint32 frameLength) const;
    virtual void writeXml(QXmlStreamWriter &writer) const;
    // Reads the <signal> element the reader stands on (id attribute, name and
    // layout children; unknown children are skipped) and leaves the reader on its
    // end. False with error set on the first fault.
    virtual bool readXml(QXmlStreamReader &reader, QString &error, int version);
    virtual QByteArray toImage(bool withRecord) const;

    int id() const { return m_id; }
    void setId(int id) { m_id = id; }
    const QString &name() const { return m_name; }
    void setName(const QString &name) { m_name = name; }
    void setKey(int key) { m_key = key; }

    const SignalLayout &layout() const { return m_layout; }
    void setLayout(const SignalLayout &layout) { m_layout = layout; }
    quint32 offset() const { return m_layout.offset; }
    void setOffset(quint32 offset) { m_layout.offset = offset; }
    quint32 length() const { return m_layout.length(); }
    void setLength(quint32 length) { m_layout.setLength(length); }
    quint32 mask() const { return m_layout.mask; }
    void setMask(quint32 mask) { m_layout.mask = mask; }
    quint32 shift() const { return m_layout.shift; }
    void setShift(quint32 shift) { m_layout.shift = shift; }
    bool swap() const { return m_layout.swap; }
    void setSwap(bool swap) { m_layout.swap = swap; }
    int bitCount() const { return m_layout.bitCount(); }
    int firstBit() const { return m_layout.firstBit(); }

protected:
    // The 16-byte signal record of the layout.
    QByteArray layoutRecord() const;
    // <signal id="xmlId"> with an optional name child and the layout children.
    void writeElement(QXmlStreamWriter &writer, qint64 xmlId, const QString *name) const;

private:
    int m_id = 0;
    QString m_name;
    int m_key = -1;
    SignalLayout m_layout;
};

} // namespace vx
