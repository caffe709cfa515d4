/*
 * Turns battle halves into JSON lines and back, and joins the two halves of each battle. The
 * worker writes with ToJson; the reading side checks a line with BattleHalfFrom and gives the
 * result to BattlePairing::Add, which keeps the first half until the second one comes. Unpaired is
 * meaningful only after the last Add, since until then a half may just be early.
 */
#include "BotReport.h"

#include <algorithm>

namespace Tallowmere::Bots {

// The keys must stay the same as those BattleHalfFrom looks up, as it refuses a line that lacks
// one.
nlohmann::json ToJson(const BattleHalf& h) {
    return {{"type", "battle"},
            {"bot", h.bot},
            {"user_id", h.userId},
            {"opponent", h.opponent},
            {"opponent_id", h.opponentId},
            {"room", h.room},
            {"mode", h.mode},
            {"result", h.result},
            {"turns", h.turns},
            {"seconds", h.seconds}};
}

std::optional<BattleHalf> BattleHalfFrom(const nlohmann::json& line, std::string* why) {
    auto fail = [why](const std::string& text) -> std::optional<BattleHalf> {
        if (why) *why = text;
        return std::nullopt;
    };
    if (!line.is_object() || line.value("type", "") != "battle") return fail("not a battle line");
    BattleHalf h;
    // Each key is paired with a pointer into h, so a new text field needs just one more entry. The
    // first missing or mistyped one ends the read.
    for (auto [key, field] : {std::pair{"bot", &h.bot},
                              {"user_id", &h.userId},
                              {"opponent", &h.opponent},
                              {"opponent_id", &h.opponentId},
                              {"mode", &h.mode},
                              {"result", &h.result}}) {
        auto it = line.find(key);
        if (it == line.end() || !it->is_string()) return fail(std::string("no text \"") + key + "\"");
        *field = it->get<std::string>();
    }
    for (auto [key, field] : {std::pair{"room", &h.room}, {"turns", &h.turns}}) {
        auto it = line.find(key);
        if (it == line.end() || !it->is_number_integer())
            return fail(std::string("no integer \"") + key + "\"");
        *field = it->get<int32_t>();
    }
    auto seconds = line.find("seconds");
    // Whole numbers pass as well: 12 is read as 12.0.
    if (seconds == line.end() || !seconds->is_number()) return fail("no number \"seconds\"");
    h.seconds = seconds->get<double>();
    return h;
}

// Any other text disagrees, even with itself, so two equal but unknown results are still a
// problem.
bool ResultsAgree(const std::string& a, const std::string& b) {
    if (a == "WIN") return b == "LOSE";
    if (a == "LOSE") return b == "WIN";
    return (a == "DRAW" || a == "NO_CONTEST") && a == b;
}

namespace {
std::string BattleKey(const BattleHalf& h) {
    // Sorting the ids gives both sides the same key: in room 7, u1 against u2 and u2 against u1
    // both make "7|u1|u2".
    const auto [low, high] = std::minmax(h.userId, h.opponentId);
    return std::to_string(h.room) + "|" + low + "|" + high;
}
} // namespace

BattlePairing::Outcome BattlePairing::Add(const BattleHalf& half) {
    Outcome outcome;
    const std::string key = BattleKey(half);
    // Counted per reporting side, for example "7|u1|u2|u1". The count stays after the battle is
    // paired, so a late repeat is caught here and cannot wait as a new half.
    if (++seen_[key + "|" + half.userId] > 1) {
        outcome.problem = half.bot + " reported room " + std::to_string(half.room) + " against " +
                          half.opponent + " more than once";
        return outcome;
    }
    auto other = waiting_.find(key);
    if (other == waiting_.end()) {
        waiting_[key] = half;
        return outcome;
    }
    // Copied before the erase, which destroys the stored half.
    const BattleHalf first = other->second;
    waiting_.erase(other);
    // Disagreeing results do not hold the battle back: the outcome then carries both the problem
    // and the battle, and the battle is counted.
    if (!ResultsAgree(first.result, half.result))
        outcome.problem = "room " + std::to_string(half.room) + ": " + first.bot + " says " + first.result +
                          ", " + half.bot + " says " + half.result;
    const BattleHalf& a = first.bot < half.bot ? first : half;
    const BattleHalf& b = first.bot < half.bot ? half : first;
    outcome.battle = nlohmann::json{
        {"room", half.room},
        {"mode", half.mode},
        {"bots", {{{"name", a.bot}, {"result", a.result}}, {{"name", b.bot}, {"result", b.result}}}},
        {"turns", std::max(a.turns, b.turns)},
        {"seconds", std::max(a.seconds, b.seconds)}};
    ++battles_;
    return outcome;
}

std::vector<BattleHalf> BattlePairing::Unpaired() const {
    std::vector<BattleHalf> out;
    for (const auto& [key, half] : waiting_)
        out.push_back(half);
    return out;
}

} // namespace Tallowmere::Bots
