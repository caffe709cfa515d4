// Relay wire messages, as either end receives them: a message (kind byte and MessagePack body) from the
// other end of a relay connection. Checks, besides that nothing crashes:
// - whatever decodes encodes to a message that decodes to the same encoding (no field is lost or
//   changes kind on the way);
// - the relay's quick count of a RaiseEvents message agrees with the full decoding;
// - a RaiseEvents message forwarded as Events carries the same events.
#include "FuzzSupport.h"
#include "net/RelayProtocol.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <variant>

using namespace Tallowmere;
using namespace Tallowmere::Platform;
using Tallowmere::Fuzz::Require;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::string_view packet(reinterpret_cast<const char*>(data), size);
    RelayWire::Decoded decoded = RelayWire::Decode(packet);
    std::optional<uint32_t> plain = RelayWire::CountPlainRaiseEvents(packet);
    if (plain) {
        Require(decoded.status == RelayWire::DecodeStatus::Ok &&
                    std::holds_alternative<RelayWire::RaiseEvents>(decoded.message),
                "the quick count took a RaiseEvents message that does not decode", decoded.error);
        Require(std::get<RelayWire::RaiseEvents>(decoded.message).events.size() == *plain,
                "the quick count and the decoding disagree on the number of events");
    }
    if (decoded.status != RelayWire::DecodeStatus::Ok) {
        Require(!decoded.error.empty(), "a refused message without a reason");
        return 0;
    }

    std::string encoded = RelayWire::Encode(decoded.message);
    RelayWire::Decoded again = RelayWire::Decode(encoded);
    Require(again.status == RelayWire::DecodeStatus::Ok, "an encoded message does not decode", again.error);
    Require(RelayWire::Encode(again.message) == encoded, "a message changes when encoded again");
    Require(RelayWire::KindOf(again.message) == RelayWire::KindOf(decoded.message), "the kind changed");

    if (auto* raise = std::get_if<RelayWire::RaiseEvents>(&decoded.message)) {
        RelayWire::Decoded forwarded = RelayWire::Decode(RelayWire::ForwardEvents(-7, packet));
        Require(forwarded.status == RelayWire::DecodeStatus::Ok, "forwarded events do not decode",
                forwarded.error);
        // compared encoded: a NaN content value equals nothing, itself included
        Require(RelayWire::Encode(forwarded.message) ==
                    RelayWire::Encode(RelayWire::Events{.sender = -7, .events = raise->events}),
                "forwarded events differ from the raised ones");
        // the diagnostic texts of every content
        for (const RelayEvent& e : raise->events)
            (void)ToString(e.content);
    }
    return 0;
}
