#pragma once
// The scenario script of tallowmere-sim (README.md describes the form): the two fighters, the number of
// frames and the steps, each acting before the field's step of its frame.
#include "battleflow/EventTypes.h"
#include "masterdata/BattleRecords.h"
#include "net/Json.h"
#include "platform/Input.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace Tallowmere::Sim {

struct SimFighter {
    int32_t chara = 0;
    int32_t level = 1;
};

enum class SimAction { Press, Hold, Launch, Receive, Debuff, Pause, Dump };

struct SimStep {
    int64_t frame = 0;
    size_t index = 0; // position in the file, for messages and for the order within a frame
    SimAction action = SimAction::Dump;
    Platform::Key key = Platform::Key::Count; // Press, Hold
    int64_t holdFrames = 0;                   // Hold
    int32_t attackId = 0;                     // Launch
    CARD_ATTRIBUTE attribute = CARD_ATTRIBUTE::NONE;
    std::optional<int32_t> buff;                // Launch: the screen's buff points when absent
    EEventType code = EEventType::INITIAL_DATA; // Receive
    CustomEventContent content;
    int32_t debuffId = 0; // Debuff
    bool flag = true;     // Pause: pause or resume; Dump: print or not
};

struct SimScript {
    SimFighter player, enemy;
    int64_t frames = 0;
    std::vector<SimStep> steps; // in acting order: by frame, then file order
};

// The longest run a script may ask for (about 4.6 hours of battle at 60 frames a second).
inline constexpr int64_t kMaxFrames = 1'000'000;

// Reads a script; the error names the place ("steps[2].hold: unknown key 'Space'").
Platform::Result<SimScript> ParseSimScript(std::string_view text);

// One received element from its JSON form. A number takes the kind the code expects at that place
// (integers must fit 32 bits); {"int": n}, {"double": x}, {"float": x} and {"string": s} say the kind.
Platform::Result<Platform::ContentValue>
ContentValueFromJson(const nlohmann::json& j, std::optional<Platform::ContentValue::Kind> expected);
// The kind a code expects at an element, when it expects one there.
std::optional<Platform::ContentValue::Kind> ExpectedKind(EEventType code, size_t index);

} // namespace Tallowmere::Sim
