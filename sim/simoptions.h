#pragma once

#include "sim/captureoptions.h"
#include "sim/faultplan.h"
#include "sim/gatewayidentity.h"

#include <QHash>
#include <QHostAddress>
#include <QString>
#include <QStringList>

namespace vx::sim {

// The simulator's command line, parsed.
struct SimOptions {
    static constexpr quint16 DefaultPort = 31415;

    GatewayIdentity identity;
    QHostAddress address;
    quint16 port = DefaultPort;
    bool verbose = false;
    FaultPlan faults;
    // Command code -> device error code of the rejection to answer it with.
    QHash<quint32, qint32> rejections;
    // Command codes never answered.
    QList<quint32> ignored;
    // A configuration file stored as if a send had put it there.
    QString configFile;
    // Where the stored blocks are written whenever they change (for tests).
    QString storeDir;
    // Data packets acknowledged with one byte less than they carried.
    bool shortAck = false;
    // Received messages processed one per poll; those not yet processed are lost when the
    // program resets the connection.
    bool dropInputOnReset = false;
    // The padded size reported for the stored configuration instead of the real one; -1: the real one.
    qint64 retrieveTotal = -1;
    // Capture traffic and diagnostic log.
    CaptureOptions capture;

    // Parses the arguments (program name first). False with the error text, or with an empty
    // text and the text to print in helpText when help or the version was asked for.
    static bool parse(const QStringList &arguments, SimOptions &options, QString &error, QString &helpText);
};

} // namespace vx::sim
