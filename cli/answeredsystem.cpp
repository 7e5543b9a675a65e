/*
 * Passes each device answer to the base System handling first, then emits answered with the
 * request's code, read from the reply's first parameter.
 */
#include "cli/answeredsystem.h"

#include "link/msg_command.h"

namespace vx::cli {

void AnsweredSystem::ack(const msg::Command &command)
{
    act::System::ack(command);
    emit answered(command.param<quint32>(0), true, QString());
}

void AnsweredSystem::rejected(const msg::Command &command)
{
    act::System::rejected(command);
    emit answered(command.param<quint32>(0), false, rejectionText(command));
}

} // namespace vx::cli
