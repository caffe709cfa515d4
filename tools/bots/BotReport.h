#pragma once
// The lines between the bots and their coordinator, and the pairing of the two halves of a battle.
//
// A worker writes one JSON object per line on its standard output:
//   {"type":"ready","bot":B,"user_id":U}                    signed in, data loaded
//   {"type":"battle","bot":B,"user_id":U,"opponent":NAME,"opponent_id":U2,"room":R,"mode":M,
//    "result":"WIN"|"LOSE"|"DRAW"|"NO_CONTEST","turns":T,"seconds":S}   a battle it finished
//   {"type":"log","bot":B,"level":"error"|"warning","text":X} a line of its client's log
//   {"type":"error","bot":B,"text":X}                       a failure of the bot itself
//   {"type":"done","bot":B,"battles":N}                     its last line
//
// The coordinator prints one line per battle once both halves are in:
//   {"room":R,"mode":M,"bots":[{"name":A,"result":"WIN"},{"name":B,"result":"LOSE"}],"turns":T,"seconds":S}
// (the bots in name order; turns and seconds the larger of the two sides').
#include <cstdint>
#include <map>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

namespace Tallowmere::Bots {

struct BattleHalf {
    std::string bot, userId, opponent, opponentId, mode, result;
    int32_t room = 0;
    int32_t turns = 0;
    double seconds = 0;
};

nlohmann::json ToJson(const BattleHalf& half);
// Nullopt (with the reason) for a line that is not a whole battle half.
std::optional<BattleHalf> BattleHalfFrom(const nlohmann::json& line, std::string* why = nullptr);
// Whether two sides' results belong to one battle: a win and a loss, two draws or two no-contests.
bool ResultsAgree(const std::string& a, const std::string& b);

class BattlePairing {
public:
    struct Outcome {
        std::optional<nlohmann::json> battle; // the whole battle, once both halves are in
        std::string problem;                  // a half that cannot belong to a battle
    };
    // Adds one side's half: a battle is whole when the other side's half (the same room, the two user
    // ids crossed) is in. A second half from the same side, or results that disagree, is a problem.
    Outcome Add(const BattleHalf& half);
    // The halves whose other side never reported.
    std::vector<BattleHalf> Unpaired() const;
    size_t Battles() const { return battles_; }

private:
    std::map<std::string, BattleHalf> waiting_; // by room and the two user ids
    std::map<std::string, int> seen_;           // halves per room, user and opponent
    size_t battles_ = 0;
};

} // namespace Tallowmere::Bots
