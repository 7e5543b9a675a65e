#pragma once

#include <QString>

// Access to the private network namespace that tests/net/netns-run makes for NETNS tests.
namespace vx::test {

class NetNs
{
public:
    // True inside netns-run (VX_NETNS_PEER is set).
    static bool active();
    static QString peerName();
    static QString hostAddress();
    static QString peerAddress();
    static QString hostInterface();
    static QString peerInterface();

    // A socket (socket(2) arguments) that lives in the peer namespace, for a test that must send
    // or receive as the gateway would. The caller owns the descriptor (e.g. hands it to
    // QUdpSocket::setSocketDescriptor); -1 with errorText filled on failure.
    static int peerSocket(int domain, int type, int protocol = 0, QString *errorText = nullptr);

    // Runs this program again inside netns-run (the script at netnsRun) and returns its exit
    // status; for programs that make their own namespace, such as the benchmarks. A skip (77,
    // no namespace here) is said on standard error under the program's name.
    static int rerunInside(const QString &netnsRun, const char *programName);
};

} // namespace vx::test

// Skips the current test function unless it runs inside netns-run.
#define VX_REQUIRE_NETNS()                                                                                   \
    do {                                                                                                     \
        if (!vx::test::NetNs::active())                                                                      \
            QSKIP("needs the private network namespace of tests/net/netns-run");                             \
    } while (false)
