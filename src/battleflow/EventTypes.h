#pragma once
// The codes of the battle events between the two clients, and their content: an ordered array of
// 32-bit integers, doubles, floats and texts (the engine layer's content array keeps the four kinds
// apart end to end, so a receiver can check every element's kind).
#include "net/ContentArray.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace Tallowmere {

// One byte on the wire. Code 6 is not assigned; a received code outside this list is ignored.
enum class EEventType : uint8_t {
    INITIAL_DATA = 0,
    CHARA_MOVE = 1,
    CHARA_HP_CHANGE = 2,
    CHARA_ATTACK = 3,
    SYSTEM_STANDBY = 4,
    SYSTEM_CARD_SKILL = 5,
    SYSTEM_TURN_END = 7,
    SYSTEM_AREA_CHANGE = 8,
    SYSTEM_CREATE_OBJECT = 9,
    OBJECT_HP_CHANGE = 10,
    SYSTEM_CARD_STOP = 11,
    SYSTEM_CARD_STOP_RETURN_FAILED = 12,
    SYSTEM_CARD_STOP_RETURN_SUCCESS = 13,
    CHARA_DEBUFF_ADD = 14,
    CHARA_DEBUFF_REMOVE = 15,
    OBJECT_REMOVE = 16,
    TEST_PING = 17,
    TEST_PONG = 18,
    MEASURE_DELAY = 19,
    // A client's digest of its own side at a turn end (clients without it drop an unknown code).
    SYSTEM_STATE_DIGEST = 20,
};

using CustomEventContent = Platform::ContentArray;

// Every assigned code, in code order.
const std::vector<EEventType>& AllEventTypes();
bool IsAssignedEventType(uint8_t code);
// The code's name ("CHARA_MOVE"); the decimal number for a code that is not assigned.
std::string EventTypeName(EEventType type);
// The code of a name as EventTypeName writes it (assigned codes only).
std::optional<EEventType> EventTypeFromName(std::string_view name);

} // namespace Tallowmere
