/*
 * Translates battle event types to and from their names and tells whether a raw code is a known
 * type. All lookups scan the one table kNames, so a type missing there is unknown to every
 * function here.
 */
#include "battleflow/EventTypes.h"

#include <array>
#include <utility>

namespace Tallowmere {

namespace {
using Entry = std::pair<EEventType, std::string_view>;
// The size is explicit and must match the rows: too many fail to compile, while too few leave
// zeroed entries with empty names that the lookups would also scan.
constexpr std::array<Entry, 20> kNames{{
    {EEventType::INITIAL_DATA, "INITIAL_DATA"},
    {EEventType::CHARA_MOVE, "CHARA_MOVE"},
    {EEventType::CHARA_HP_CHANGE, "CHARA_HP_CHANGE"},
    {EEventType::CHARA_ATTACK, "CHARA_ATTACK"},
    {EEventType::SYSTEM_STANDBY, "SYSTEM_STANDBY"},
    {EEventType::SYSTEM_CARD_SKILL, "SYSTEM_CARD_SKILL"},
    {EEventType::SYSTEM_TURN_END, "SYSTEM_TURN_END"},
    {EEventType::SYSTEM_AREA_CHANGE, "SYSTEM_AREA_CHANGE"},
    {EEventType::SYSTEM_CREATE_OBJECT, "SYSTEM_CREATE_OBJECT"},
    {EEventType::OBJECT_HP_CHANGE, "OBJECT_HP_CHANGE"},
    {EEventType::SYSTEM_CARD_STOP, "SYSTEM_CARD_STOP"},
    {EEventType::SYSTEM_CARD_STOP_RETURN_FAILED, "SYSTEM_CARD_STOP_RETURN_FAILED"},
    {EEventType::SYSTEM_CARD_STOP_RETURN_SUCCESS, "SYSTEM_CARD_STOP_RETURN_SUCCESS"},
    {EEventType::CHARA_DEBUFF_ADD, "CHARA_DEBUFF_ADD"},
    {EEventType::CHARA_DEBUFF_REMOVE, "CHARA_DEBUFF_REMOVE"},
    {EEventType::OBJECT_REMOVE, "OBJECT_REMOVE"},
    {EEventType::TEST_PING, "TEST_PING"},
    {EEventType::TEST_PONG, "TEST_PONG"},
    {EEventType::MEASURE_DELAY, "MEASURE_DELAY"},
    {EEventType::SYSTEM_STATE_DIGEST, "SYSTEM_STATE_DIGEST"},
}};
} // namespace

// Built on the first call, in table order, and shared afterwards.
const std::vector<EEventType>& AllEventTypes() {
    static const std::vector<EEventType> all = [] {
        std::vector<EEventType> v;
        for (const auto& [type, name] : kNames)
            v.push_back(type);
        return v;
    }();
    return all;
}

bool IsAssignedEventType(uint8_t code) {
    for (const auto& entry : kNames)
        if (static_cast<uint8_t>(entry.first) == code) return true;
    return false;
}

// A type without a row gives its number as text, which EventTypeFromName does not turn back.
std::string EventTypeName(EEventType type) {
    for (const auto& [t, name] : kNames)
        if (t == type) return std::string(name);
    return std::to_string(static_cast<unsigned>(type));
}

// Matches the exact spelling, including case; anything else gives nullopt.
std::optional<EEventType> EventTypeFromName(std::string_view name) {
    for (const auto& [type, n] : kNames)
        if (n == name) return type;
    return std::nullopt;
}

} // namespace Tallowmere
