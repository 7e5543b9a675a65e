/*
 * Instantiates both message templates here, matching the header's extern declarations.
 */
#include "config/message.h"

namespace vx {

template class Message<RXSignal>;
template class Message<TXSignal>;

} // namespace vx
