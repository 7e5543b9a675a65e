#pragma once

#include <QCommandLineOption>
#include <QHostAddress>
#include <QList>
#include <QString>

class QCommandLineParser;

namespace vx::sim {

class CaptureStreamer;
class LogStore;

// The simulator's options for its capture stream and its diagnostic log.
struct CaptureOptions {
    static constexpr quint32 DefaultLogSize = 16384;

    // A candump -L log to replay; empty for the synthetic mix.
    QString trafficFile;
    // Capture frames per second; 0 keeps the traffic's own pace.
    double trafficRate = 0;
    quint32 logSize = DefaultLogSize;
    bool logFaults = false;

    static QList<QCommandLineOption> options();
    // False with the error text for a value that cannot be used.
    bool read(const QCommandLineParser &parser, QString &error);
    // Loads the traffic into the streamer (sending from address) and fills the log.
    bool apply(const QHostAddress &address, CaptureStreamer &streamer, LogStore &log, QString &error) const;
};

} // namespace vx::sim
