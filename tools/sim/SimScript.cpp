/*
 * Turns script text into a SimScript, or into one error message that names the place.
 * ParseSimScript drives a single Reader from the top down: the fighters, the frame count, then the
 * steps, whose frames are checked against that count. The reader's methods write straight into the
 * script being built and signal trouble by returning false, while the message waits in the reader
 * until ParseSimScript wraps it in a Result. Elements of a receive step go through ExpectedKind
 * and ContentValueFromJson, which return their own Result. Sorting comes last, so messages use
 * positions from the file.
 */
#include "SimScript.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <fmt/format.h>
#include <limits>
#include <utility>

namespace Tallowmere::Sim {

using Platform::ContentValue;
using Platform::Key;
using Kind = ContentValue::Kind;

namespace {

// The cast to unsigned char is needed because std::toupper is undefined for negative values, which
// a plain char holds for bytes above 127 where char is signed.
std::string Upper(std::string_view s) {
    std::string out(s);
    for (char& c : out)
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return out;
}

// Quotes a JSON value inside an error message. The replace handler keeps dump from throwing on
// invalid UTF-8, and a text over 40 bytes is cut to 37 plus three dots, so the quote stays within
// 40.
std::string Describe(const nlohmann::json& j) {
    std::string text = j.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
    return text.size() > 40 ? text.substr(0, 37) + "..." : text;
}

// Collects the first error of a parse; every reader returns false once one is set.
class Reader {
public:
    // Returns false so that a reader can end with "return Fail(...)". A later message never
    // overwrites an earlier one, so the reported error is the first one met.
    bool Fail(std::string message) {
        if (error.empty()) error = std::move(message);
        return false;
    }

    // Reads an integer within min and max, both included. A decimal such as 5.0 is refused, since
    // the JSON library stores it as a float. `out` keeps its old value on failure, which is how
    // the defaults in SimStep and SimFighter survive.
    bool Int64(const nlohmann::json& j, const std::string& path, int64_t min, int64_t max, int64_t& out) {
        if (!j.is_number_integer())
            return Fail(fmt::format("{}: expected an integer, got {}", path, Describe(j)));
        // Unsigned values above the int64 maximum must be caught before the conversion below.
        // Otherwise 18446744073709551615 would turn into -1 and could pass the range check.
        if (j.is_number_unsigned() &&
            j.get<uint64_t>() > static_cast<uint64_t>(std::numeric_limits<int64_t>::max()))
            return Fail(fmt::format("{}: {} is out of range ({} to {})", path, Describe(j), min, max));
        int64_t v = j.get<int64_t>();
        if (v < min || v > max)
            return Fail(fmt::format("{}: {} is out of range ({} to {})", path, v, min, max));
        out = v;
        return true;
    }

    // Narrows through Int64, so a caller that passes its own min and max has to keep them within
    // 32 bits: the cast below relies on that check.
    bool Int32(const nlohmann::json& j, const std::string& path, int32_t& out,
               int64_t min = std::numeric_limits<int32_t>::min(),
               int64_t max = std::numeric_limits<int32_t>::max()) {
        int64_t v = 0;
        if (!Int64(j, path, min, max, v)) return false;
        out = static_cast<int32_t>(v);
        return true;
    }

    // Accepts an object whose keys all appear in `keys`, which turns a misspelt key into an error
    // instead of a silent default. It does not notice absent keys; the callers look for the
    // required ones themselves.
    bool Object(const nlohmann::json& j, const std::string& path,
                std::initializer_list<std::string_view> keys) {
        if (!j.is_object()) return Fail(fmt::format("{}: expected an object, got {}", path, Describe(j)));
        for (const auto& [k, v] : j.items())
            if (std::find(keys.begin(), keys.end(), k) == keys.end())
                return Fail(fmt::format("{}: unknown key \"{}\"", path, k));
        return true;
    }

    // `chara` is required and may be any 32-bit integer, while `level` is optional, must be at
    // least 1 and otherwise stays at the default of 1 from SimFighter.
    bool Fighter(const nlohmann::json& root, const char* name, SimFighter& out) {
        auto it = root.find(name);
        if (it == root.end()) return Fail(fmt::format("\"{}\" is missing", name));
        std::string path = name;
        if (!Object(*it, path, {"chara", "level"})) return false;
        auto chara = it->find("chara");
        if (chara == it->end()) return Fail(path + ".chara is missing");
        if (!Int32(*chara, path + ".chara", out.chara)) return false;
        if (auto level = it->find("level"); level != it->end())
            return Int32(*level, path + ".level", out.level, 1, std::numeric_limits<int32_t>::max());
        return true;
    }

    // The name is folded to upper case before the lookup, so "Left", "left" and "LEFT" all match.
    // New table entries must therefore be written in upper case. The message quotes the spelling
    // from the script, not the folded one.
    bool KeyName(const nlohmann::json& j, const std::string& path, Key& out) {
        static constexpr std::array<std::pair<std::string_view, Key>, 6> keys{{{"LEFT", Key::Left},
                                                                               {"RIGHT", Key::Right},
                                                                               {"UP", Key::Up},
                                                                               {"DOWN", Key::Down},
                                                                               {"Z", Key::Z},
                                                                               {"X", Key::X}}};
        if (!j.is_string()) return Fail(fmt::format("{}: expected a key name, got {}", path, Describe(j)));
        std::string name = Upper(j.get<std::string>());
        for (const auto& [n, k] : keys) {
            if (n == name) {
                out = k;
                return true;
            }
        }
        return Fail(fmt::format("{}: unknown key \"{}\" (keys: Left, Right, Up, Down, Z, X)", path,
                                j.get<std::string>()));
    }

    // Takes a name in any case or the number of an attribute. The number is compared with the enum
    // values in the table, not with a range, so a number lying in a gap between them is refused
    // and no cast can produce an unlisted attribute.
    bool Attribute(const nlohmann::json& j, const std::string& path, CARD_ATTRIBUTE& out) {
        static constexpr std::array<std::pair<std::string_view, CARD_ATTRIBUTE>, 6> names{
            {{"RED", CARD_ATTRIBUTE::RED},
             {"BLUE", CARD_ATTRIBUTE::BLUE},
             {"GREEN", CARD_ATTRIBUTE::GREEN},
             {"WHITE", CARD_ATTRIBUTE::WHITE},
             {"BLACK", CARD_ATTRIBUTE::BLACK},
             {"NONE", CARD_ATTRIBUTE::NONE}}};
        if (j.is_string()) {
            std::string name = Upper(j.get<std::string>());
            for (const auto& [n, a] : names) {
                if (n == name) {
                    out = a;
                    return true;
                }
            }
            return Fail(fmt::format("{}: unknown attribute \"{}\"", path, j.get<std::string>()));
        }
        int32_t v = 0;
        if (!Int32(j, path, v)) return false;
        for (const auto& [n, a] : names) {
            if (static_cast<int32_t>(a) == v) {
                out = a;
                return true;
            }
        }
        return Fail(fmt::format("{}: {} is no attribute (1 to 5, 9)", path, v));
    }

    // Fills step.code before the content, because the kind of each element depends on the code and
    // on its position. A missing content leaves the list empty and is no error.
    bool Receive(const nlohmann::json& j, const std::string& path, SimStep& step) {
        if (!Object(j, path, {"code", "content"})) return false;
        auto code = j.find("code");
        if (code == j.end()) return Fail(path + ".code is missing");
        if (!code->is_string())
            return Fail(fmt::format("{}.code: expected a code name, got {}", path, Describe(*code)));
        auto type = EventTypeFromName(Upper(code->get<std::string>()));
        if (!type) return Fail(fmt::format("{}.code: unknown code \"{}\"", path, code->get<std::string>()));
        step.code = *type;
        auto content = j.find("content");
        if (content == j.end()) return true;
        if (!content->is_array())
            return Fail(fmt::format("{}.content: expected a list, got {}", path, Describe(*content)));
        for (size_t i = 0; i < content->size(); ++i) {
            // The same JSON number can become different kinds here: 3 at index 0 is a Double for
            // TEST_PING, a Float for MEASURE_DELAY and an Int for codes in the default group.
            auto value = ContentValueFromJson((*content)[i], ExpectedKind(step.code, i));
            if (!value) return Fail(fmt::format("{}.content[{}]: {}", path, i, value.Error()));
            step.content.push_back(std::move(value).Value());
        }
        return true;
    }

    // Reads one step in three passes: the frame, then the single action, then the keys that belong
    // to that action. `index` is the position in the file and goes into both the messages and the
    // step.
    bool Step(const nlohmann::json& j, size_t index, int64_t frames, SimStep& step) {
        const std::string path = fmt::format("steps[{}]", index);
        step.index = index;
        if (!Object(j, path,
                    {"frame", "press", "hold", "for", "launch", "attribute", "buff", "receive", "debuff",
                     "pause", "dump"}))
            return false;
        auto frame = j.find("frame");
        if (frame == j.end()) return Fail(path + ".frame is missing");
        // The upper bound is the script's own frame count and is included: with frames at 600, a
        // step at 600 is accepted and one at 601 is refused.
        if (!Int64(*frame, path + ".frame", 0, frames, step.frame)) return false;

        static constexpr std::array<std::pair<std::string_view, SimAction>, 7> actions{
            {{"press", SimAction::Press},
             {"hold", SimAction::Hold},
             {"launch", SimAction::Launch},
             {"receive", SimAction::Receive},
             {"debuff", SimAction::Debuff},
             {"pause", SimAction::Pause},
             {"dump", SimAction::Dump}}};
        // `value` doubles as the "action found" mark. A second hit in the table is an error, so a
        // step with "press" and "dump" fails, and a step with neither ends with `value` still
        // null.
        const nlohmann::json* value = nullptr;
        std::string name;
        for (const auto& [n, a] : actions) {
            auto it = j.find(std::string(n));
            if (it == j.end()) continue;
            if (value) return Fail(fmt::format("{}: one action per step (\"{}\" and \"{}\")", path, name, n));
            value = &*it;
            name = n;
            step.action = a;
        }
        if (!value) return Fail(path + ": no action (press, hold, launch, receive, debuff, pause or dump)");
        // The key check above lets "for", "attribute" and "buff" through on any step, so this ties
        // them to their owner: "for" beside "press" is refused. It reads step.action and must stay
        // after the loop that sets it.
        auto only = [&](std::string_view key, SimAction owner) {
            if (j.contains(std::string(key)) && step.action != owner)
                return Fail(fmt::format("{}: \"{}\" belongs to another action", path, key));
            return true;
        };
        if (!only("for", SimAction::Hold) || !only("attribute", SimAction::Launch) ||
            !only("buff", SimAction::Launch))
            return false;
        const std::string at = path + "." + name;
        switch (step.action) {
        case SimAction::Press:
            return KeyName(*value, at, step.key);
        case SimAction::Hold: {
            if (!KeyName(*value, at, step.key)) return false;
            auto n = j.find("for");
            if (n == j.end()) return Fail(path + ".for is missing (the number of frames to hold)");
            // The length is limited by kMaxFrames and not by the frames left, so a hold may be
            // longer than the rest of the run.
            return Int64(*n, path + ".for", 1, kMaxFrames, step.holdFrames);
        }
        case SimAction::Launch: {
            if (!Int32(*value, at, step.attackId)) return false;
            if (auto a = j.find("attribute");
                a != j.end() && !Attribute(*a, path + ".attribute", step.attribute))
                return false;
            // An absent buff leaves the optional empty, which stays distinct from an explicit 0.
            if (auto b = j.find("buff"); b != j.end()) {
                int32_t buff = 0;
                if (!Int32(*b, path + ".buff", buff)) return false;
                step.buff = buff;
            }
            return true;
        }
        case SimAction::Receive:
            return Receive(*value, at, step);
        case SimAction::Debuff:
            return Int32(*value, at, step.debuffId);
        case SimAction::Pause:
        case SimAction::Dump:
            if (!value->is_boolean())
                return Fail(fmt::format("{}: expected true or false, got {}", at, Describe(*value)));
            step.flag = value->get<bool>();
            return true;
        }
        // Every action in the enum returns inside the switch. This line covers a value outside it
        // and gives the function a result on all paths.
        return Fail(at + ": unknown action");
    }

    std::string error;
};

} // namespace

// An empty result means "no expectation", not "not allowed": the element is still accepted and
// takes the kind its JSON form suggests. INITIAL_DATA expects a text at index 0 and integers at 1
// to 5; codes without a case of their own expect integers at 0 to 4.
std::optional<Kind> ExpectedKind(EEventType code, size_t index) {
    switch (code) {
    case EEventType::INITIAL_DATA:
        if (index == 0) return Kind::String;
        return index < 6 ? std::optional<Kind>(Kind::Int) : std::nullopt;
    case EEventType::TEST_PING:
    case EEventType::TEST_PONG:
        return index == 0 ? std::optional<Kind>(Kind::Double) : std::nullopt;
    case EEventType::MEASURE_DELAY:
        return index == 0 ? std::optional<Kind>(Kind::Float) : std::nullopt;
    case EEventType::SYSTEM_STANDBY:
        return std::nullopt;
    default:
        return index < 5 ? std::optional<Kind>(Kind::Int) : std::nullopt;
    }
}

// Tries the plain forms first and the tagged object last. A plain text is accepted whatever kind
// is expected. Booleans, null, lists and objects with another shape end in the error at the
// bottom.
Platform::Result<ContentValue> ContentValueFromJson(const nlohmann::json& j, std::optional<Kind> expected) {
    using R = Platform::Result<ContentValue>;
    auto integer = [](const nlohmann::json& v) -> R {
        if (!v.is_number_integer()) return R::Fail("expected an integer, got " + Describe(v));
        // Unsigned and signed values are tested apart, since reading a huge unsigned value as
        // int64 could wrap it into range. Once the test passes, both conversions below keep the
        // value.
        bool fits = v.is_number_unsigned() ? v.get<uint64_t>() <= static_cast<uint64_t>(INT32_MAX)
                                           : v.get<int64_t>() >= INT32_MIN && v.get<int64_t>() <= INT32_MAX;
        if (!fits) return R::Fail(Describe(v) + " does not fit a 32-bit integer");
        return ContentValue(static_cast<int32_t>(v.get<int64_t>()));
    };
    if (j.is_string()) return ContentValue(j.get<std::string>());
    if (j.is_number()) {
        // The expected kind is tested before the number's own form, so 5 becomes 5.0 where a
        // Double is due. An empty `expected` equals neither kind and falls through to the integer
        // and decimal cases.
        if (expected == Kind::Double) return ContentValue(j.get<double>());
        if (expected == Kind::Float) return ContentValue(j.get<float>());
        if (j.is_number_integer()) return integer(j);
        return ContentValue(j.get<double>()); // a decimal where an integer is expected stays what it is
    }
    // The tag overrides the expectation: {"double": 5} gives a Double even where an Int is due.
    // With two keys the choice would be ambiguous, so exactly one is required.
    if (j.is_object() && j.size() == 1) {
        // iteration_proxy_value is a temporary: take the key and value out of the object iterator
        const auto it = j.begin();
        const std::string& kind = it.key();
        const nlohmann::json& v = it.value();
        if (kind == "int") return integer(v);
        if (kind == "double" || kind == "float") {
            if (!v.is_number()) return R::Fail("expected a number, got " + Describe(v));
            return kind == "double" ? ContentValue(v.get<double>()) : ContentValue(v.get<float>());
        }
        if (kind == "string") {
            if (!v.is_string()) return R::Fail("expected a text, got " + Describe(v));
            return ContentValue(v.get<std::string>());
        }
    }
    return R::Fail("expected a number, a text or {\"int\"|\"double\"|\"float\"|\"string\": value}, got " +
                   Describe(j));
}

// Stops at the first error and then returns no partial script. "steps" may be missing, which gives
// a run without steps, while "player", "enemy" and "frames" are required.
Platform::Result<SimScript> ParseSimScript(std::string_view text) {
    using R = Platform::Result<SimScript>;
    auto parsed = Platform::Json::Parse(text);
    if (!parsed) return R::Fail(parsed.Error());
    const nlohmann::json& root = *parsed;
    Reader r;
    SimScript script;
    if (!r.Object(root, "the script", {"player", "enemy", "frames", "steps"})) return R::Fail(r.error);
    if (!r.Fighter(root, "player", script.player) || !r.Fighter(root, "enemy", script.enemy))
        return R::Fail(r.error);
    auto frames = root.find("frames");
    if (frames == root.end()) return R::Fail("\"frames\" is missing");
    // Has to come before the steps, because script.frames is the limit for their frame numbers.
    if (!r.Int64(*frames, "frames", 0, kMaxFrames, script.frames)) return R::Fail(r.error);
    if (auto steps = root.find("steps"); steps != root.end()) {
        if (!steps->is_array()) return R::Fail("steps: expected a list, got " + Describe(*steps));
        for (size_t i = 0; i < steps->size(); ++i) {
            SimStep step;
            if (!r.Step((*steps)[i], i, script.frames, step)) return R::Fail(r.error);
            script.steps.push_back(std::move(step));
        }
    }
    // The sort must be stable to keep file order within a frame: steps at frames 10, 5, 10 come
    // out with indexes 1, 0, 2.
    std::stable_sort(script.steps.begin(), script.steps.end(),
                     [](const SimStep& a, const SimStep& b) { return a.frame < b.frame; });
    return script;
}

} // namespace Tallowmere::Sim
