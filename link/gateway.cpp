/*
 * Holds one connected gateway: its discovery record, its Capabilities message with the decoded
 * fields, and its open configuration.
 */
#include "link/gateway.h"

#include "link/messageheader.h"
#include "link/msg_capabilities.h"

namespace vx {

Gateway::Gateway(const Device &device, QObject *parent)
    : QObject(parent)
    , m_device(device)
{
}

Gateway::~Gateway() = default;

bool Gateway::setCapabilities(const QByteArray &message)
{
    // The fields are decoded from just past the message header.
    if (message.size() != msg::Capabilities::Length)
        return false;
    m_message = message;
    m_capabilities = DeviceCapabilities::decode(message.constData() + MessageHeader::Size);
    m_hasCapabilities = true;
    return true;
}

void Gateway::setConfiguration(const QSharedPointer<DeviceConfiguration> &configuration)
{
    m_configuration = configuration;
}

} // namespace vx
