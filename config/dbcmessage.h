#pragma once

#include "config/canid.h"
#include "config/dbcsignal.h"

#include <QList>
#include <QMap>
#include <QString>

namespace vx {

// One message of a DBC file ("BO_" line) with its signals in file order.
struct DBCMessage {
    QString name;
    CANID id;
    quint32 dlc = 0;
    bool fd = false;
    bool selected = false;
    QList<DBCSignal> signalList;

    // The identifier with bit 31 set when extended: the table key.
    quint32 key() const { return id.raw(); }
    // The DLC code of a payload size in bytes (0..8, 12, 16, 20, 24, 32, 48, 64); 0 for
    // any other size.
    static quint32 dlcForSize(quint64 bytes);
};

// The messages of a DBC file by key, so that everything walks them in one order.
using DBCMessageTable = QMap<quint32, DBCMessage>;

} // namespace vx
