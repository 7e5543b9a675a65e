#pragma once

#include "link/device.h"
#include "link/tcpclient.h"

#include <QObject>
#include <QSharedPointer>
#include <QString>

#include <functional>

class QCommandLineParser;

namespace vx {
class IActivity;
}

namespace vx::cli {

// The connection of an online command: resolves --device, connects, and runs activities to
// their end on the command's event loop. The connection is stopped when the session ends.
//
//   DeviceSession session;
//   DeviceSession::addOptions(parser);           // --device, --local-address
//   if (!session.open(parser, error)) return fail(error);
//   auto query = makeActivity<act::Capabilities>(&session.client());
//   switch (session.run(query, [&] { query->request(); }, error)) { ... }
class DeviceSession : public QObject
{
    Q_OBJECT
public:
    enum class Outcome { Completed, Error, TimedOut, ConnectionLost };

    // Shown when the link ends while a command waits for the device.
    static QString connectionLostText();

    DeviceSession();
    ~DeviceSession() override;

    static void addOptions(QCommandLineParser &parser);
    // After the command line is parsed: false after a usage error when --device is
    // missing or malformed (an address without brackets gets the hint to write
    // [ADDRESS]:PORT) or --local-address is not an IPv6 address.
    static bool checkOptions(const QCommandLineParser &parser, int &exitCode);
    // --local-address as given (empty when not).
    static QString localAddress(const QCommandLineParser &parser);
    // Resolves --device and connects from --local-address (if given). False with the error
    // text: a gateway not found, or the connection's own failure text naming the address
    // and the system's reason ("Could not connect to device [fd10::2]:31415: Connection
    // refused").
    bool open(const QCommandLineParser &parser, QString &error);
    bool open(const Device &device, const QString &localAddress, QString &error);
    void close();

    // Registers the activity, calls start (which sends its first request) and waits until it
    // completes, reports an error, times out or the link is lost. error gets the activity's
    // error text or connectionLostText(). The activity is unregistered afterwards.
    Outcome run(
        const QSharedPointer<IActivity> &activity, const std::function<void()> &start, QString &error);

    TCPClient &client() { return m_client; }
    const Device &device() const { return m_device; }
    bool isLost() const { return m_lost; }

signals:
    // The link ended while open (the connection thread's connectionLost()).
    void lost();

private:
    TCPClient m_client;
    Device m_device;
    bool m_lost = false;
};

} // namespace vx::cli
