#pragma once

#include "config/signallayout.h"

#include <QString>
#include <QtGlobal>

namespace vx {

// One signal of a DBC message, as read from its "SG_" line. Only start, length and byte
// order reach the configuration (as a SignalLayout); the rest is shown to the user.
struct DBCSignal {
    QString name;
    // The DBC start bit renumbered so that bit 0 is the most significant bit of byte 0.
    qint32 start = 0;
    quint32 length = 0;
    double factor = 0;
    double offset = 0;
    // The physical range of the raw values (raw x factor + offset).
    double minimum = 0;
    double maximum = 0;
    bool isSigned = false;
    bool littleEndian = false;
    bool import = false;

    // 8 x (start / 8) + 7 - (start mod 8).
    static qint32 renumberStart(qint32 dbcStart);

    // Sets minimum and maximum from length, sign, factor and offset.
    void computeRange();
    // The placement of the value in a 1-, 2- or 4-byte read; false when it needs more than
    // 4 bytes.
    bool toLayout(SignalLayout &layout) const;
    // One line for the debug trace: the DBC placement and what it becomes.
    QString layoutDescription() const;
};

} // namespace vx
