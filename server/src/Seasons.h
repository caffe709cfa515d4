#pragma once
// The season calendar: seasons of fixed length one after another, always one running now and one after
// it. A season that has ended is settled once: its final ranking is fixed and every ranked player gets
// the rewards of their ranking band.
#include "Context.h"
#include "Router.h"

#include <optional>

namespace Tallowmere::Server {

struct Season {
    int64_t id = 0;
    int64_t displayAt = 0, beginAt = 0, endAt = 0;
    bool calculated = false;
};

// Creates the seasons the calendar lacks around now and settles those that have ended (write transaction).
// The time at which there is work again.
int64_t MaintainCalendar(ServerContext& ctx, SqlSession& s);
// The seasons around now (the server's upkeep keeps the calendar up to date).
std::optional<Season> CurrentSeason(ServerContext& ctx, SqlSession& s);
std::optional<Season> PreviousSeason(ServerContext& ctx, SqlSession& s);
std::optional<Season> NextSeason(ServerContext& ctx, SqlSession& s);

std::string SeasonName(int64_t seasonId, const std::string& lang);
Json SeasonJson(const Season& season, const std::string& lang);
// The reward items of a band as the answers show them (names in the language).
Json RewardItemsJson(ServerContext& ctx, const nlohmann::json& stored, const std::string& lang);

void RegisterSeasonRoutes(Router& router, ServerContext& ctx);

} // namespace Tallowmere::Server
