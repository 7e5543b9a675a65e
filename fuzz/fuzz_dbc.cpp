// A DBC file's text through the parser, then every message with every signal imported into
// a bus, as the import dialog and vxgw import-dbc do.
#include "config/dbcimporter.h"
#include "config/dbcparser.h"
#include "config/dbcselection.h"
#include "config/deviceconfiguration.h"
#include "config/dlctable.h"

#include <QByteArray>

#include <cstddef>
#include <cstdint>
#include <cstdlib>

// When parse() returns false the run aborts, as it does when any bound checked below fails. An
// abort is what the fuzzer records as a finding.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    // fromRawData wraps the fuzzer's buffer without a copy, so the parser reads exactly the bytes
    // given.
    const QByteArray text = QByteArray::fromRawData(reinterpret_cast<const char *>(data), qsizetype(size));
    vx::DBCParser parser;
    if (!parser.parse(text))
        std::abort();
    // Each parsed message must come from its own message line, so the map cannot hold more
    // messages than lines counted.
    if (parser.messages().size() > parser.messageLines())
        std::abort();
    qsizetype signalCount = 0;
    for (auto entry = parser.messages().cbegin(); entry != parser.messages().cend(); ++entry) {
        // The map key must equal the message's own key(), and dlc must be a non-zero code below
        // CodeCount.
        if (entry.key() != entry->key() || entry->dlc == 0 || entry->dlc >= vx::DLCTable::CodeCount)
            std::abort();
        signalCount += entry->signalList.size();
        for (const vx::DBCSignal &signal : entry->signalList) {
            vx::SignalLayout layout;
            // A signal that converts to a layout must give a layout of valid length and a
            // non-empty description.
            if (signal.toLayout(layout) && (!layout.hasValidLength() || signal.layoutDescription().isEmpty()))
                std::abort();
        }
    }
    // Signals summed over all messages cannot exceed the signal lines counted.
    if (signalCount > parser.signalLines())
        std::abort();
    vx::DBCSelection selection(parser.takeMessages());
    selection.setAllMessages(true);
    vx::DeviceConfiguration configuration(vx::DeviceConfiguration::LumoBusCount);
    vx::importDBCMessages(selection.messages(), configuration, 1);
    return 0;
}
