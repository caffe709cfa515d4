#pragma once
// The player's own state as the answers show it: the player record of /users/me, battle points that
// recharge one by one, ARK lots, daily counters, the position in the season's ranking.
#include "Context.h"
#include "Router.h"

#include <optional>

namespace Tallowmere::Server {

struct Player {
    int64_t id = 0;
    std::string displayName;
    std::string lang = "ja";
    bool firstLogin = true;
    int64_t defaultDeck = 0;
    int64_t iconVersion = 0;
    std::string phoneNumber;
    int battlePoints = 0;
    std::optional<int64_t> nextBattlePointAt; // absent while the points are full
    int64_t gachaPoints = 0;
    int rankId = 1;
    int rankPoints = 0;
    int64_t seasonId = 0;
};

// The player's row as stored; 404 when there is none.
Player LoadPlayer(SqlSession& s, int64_t userId);
// The player as of now (battle points recharged up to the maximum, the rank values carried into a new
// season), computed without writing: what reads show.
Player CurrentPlayer(ServerContext& ctx, SqlSession& s, int64_t userId);
// The same, written back when it changed: what writes start from.
Player RefreshPlayer(ServerContext& ctx, SqlSession& s, int64_t userId);

// The answer of /users/me (and of the calls that change the record).
Json PlayerRecord(ServerContext& ctx, SqlSession& s, const Player& p);

std::string IconUri(const ServerContext& ctx, int64_t userId, int64_t iconVersion);

struct ArkBalance {
    double free = 0, paid = 0;
};
ArkBalance ArkOf(SqlSession& s, int64_t userId, int64_t now);
constexpr int kFreeArk = 1, kPaidArk = 2;

struct DailyCounters {
    int64_t experience = 0, gachaPoints = 0;
};
DailyCounters DailyOf(SqlSession& s, int64_t userId, int day);
void AddDaily(SqlSession& s, int64_t userId, int day, int64_t experience, int64_t gachaPoints);

// 1-based position in the season's ranking as committed; 0 when the player has not played a ranked battle
// in it.
int RankingPosition(ServerContext& ctx, SqlSession& s, int64_t seasonId, int64_t userId);

// Takes one battle point (the recharge clock starts when the points were full). False when none is left.
bool SpendBattlePoint(ServerContext& ctx, SqlSession& s, const Player& p);
// Gives one back (a cancelled or void ranked battle), never above the maximum.
void ReturnBattlePoint(ServerContext& ctx, SqlSession& s, int64_t userId);

} // namespace Tallowmere::Server
