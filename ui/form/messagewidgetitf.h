#pragma once

#include "config/canmessage.h"

namespace vx {

// What the configuration form asks of its Receive and Transmit pages. Every operation that
// can change the configuration returns whether it did (false after Cancel or a refusal,
// whose box the page has shown).
class MessageWidgetItf
{
public:
    virtual ~MessageWidgetItf() = default;

    // Adds a message with an edited definition to the page's list.
    virtual bool addMessage(const CANMessage &definition) = 0;
    // Runs the message editor on the current message, then applies the result.
    virtual bool editMessage() = 0;
    // Applies an edited definition to the current message.
    virtual bool applyMessage(const CANMessage &definition) = 0;
    // Removes the current message (the form has asked already).
    virtual bool removeMessage() = 0;
    virtual bool addSignal() = 0;
    virtual bool editSignal() = 0;
    // Removes the current signal (the form has asked already).
    virtual bool removeSignal() = 0;
    // The current message's identifier, DLC, cycle and FD flag.
    virtual CANMessage messageDefinition() const = 0;
    virtual bool hasMessage() const = 0;
    // Shows the current message's row and signals again.
    virtual void refreshMessage() = 0;
    // Runs the message editor for a new message (or the current one with existing); true
    // with the edited definition after OK.
    virtual bool runMessageEditor(bool existing, CANMessage &definition) = 0;
};

} // namespace vx
