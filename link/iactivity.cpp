#include "link/iactivity.h"

#include "app/trace.h"
#include "link/errorcodes.h"
#include "link/msg_command.h"

#include <atomic>

namespace vx {

namespace {
std::atomic<int> liveActivities { 0 };
}

IActivity::IActivity(TCPClient *connection)
    : NetworkFriend(connection)
{
    ++liveActivities;
}

IActivity::~IActivity()
{
    const int live = --liveActivities;
    traceLog(1, "vx::IActivity::~IActivity: %d", live);
}

int IActivity::liveCount()
{
    return liveActivities;
}

QString IActivity::rejectionText(const msg::Command &rejection)
{
    return QStringLiteral("Fatal error: %1 %2 %3")
        .arg(errorName(rejection.status()))
        .arg(rejection.param<quint32>(0))
        .arg(rejection.param<quint32>(1));
}

} // namespace vx
