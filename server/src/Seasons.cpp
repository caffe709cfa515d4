/*
 * Keeps a table of back-to-back seasons filled, pays out those that have ended and answers two
 * season queries. MaintainCalendar drives the writing: it adds the seasons the table lacks,
 * storing their reward bands as JSON, then settles what is past its end and returns the time of
 * its next run. Settlement reads the stored bands back, so a season pays what was written when it
 * was created, even if the band table in the code has changed since. The routes just read,
 * comparing the clock with begin_at (inclusive) and end_at (exclusive).
 */
#include "Seasons.h"

#include "Collection.h"
#include "Players.h"
#include "Wallet.h"

#include <spdlog/spdlog.h>

namespace Tallowmere::Server {

namespace {

// Values of item_type in the stored rewards JSON. Settle and RewardItemsJson read them back, so a
// changed number would change the meaning of rows already written.
constexpr int kCardReward = 1, kStoneReward = 3, kArkReward = 4;

// Reads by position, so it must follow the column order of kSeasonColumns.
Season SeasonFrom(const SqlRow& row) {
    return {row.Int(0), row.Int(1), row.Int(2), row.Int(3), row.Int(4) != 0};
}

// Ends in a space because the callers append their WHERE clause directly.
constexpr const char* kSeasonColumns = "SELECT id, display_at, begin_at, end_at, calculated FROM seasons ";

// The bands of a new season: positions and what they win.
void CreateRewards(ServerContext& ctx, SqlSession& s, int64_t seasonId, int64_t now) {
    // Both ends of the rank range belong to the band.
    struct Band {
        int from, to, ark, stones;
        bool card;
    };
    // The ranges join without gaps or overlaps from 1 to 1000, so a position matches at most one
    // band: position 7 wins 100 ARK and 400 gacha points, position 1001 nothing.
    const Band bands[] = {{1, 1, 500, 1000, true},  {2, 2, 300, 800, true},   {3, 3, 200, 600, true},
                          {4, 10, 100, 400, false}, {11, 100, 0, 200, false}, {101, 1000, 0, 100, false}};
    // Starts at the season id and rises with each band that offers a card, so the bands of one
    // season ask with different values: season 5 uses 5, 6 and 7.
    int salt = static_cast<int>(seasonId);
    for (const Band& b : bands) {
        nlohmann::json items = nlohmann::json::array();
        if (b.ark > 0) items.push_back({{"item_type", kArkReward}, {"item_id", 0}, {"quantity", b.ark}});
        items.push_back({{"item_type", kStoneReward}, {"item_id", 0}, {"quantity", b.stones}});
        if (b.card) {
            // Without a usable card the band is still stored with its other items.
            if (int card = PickRewardCard(ctx.master, salt++); card > 0)
                items.push_back({{"item_type", kCardReward}, {"item_id", card}, {"quantity", 1}});
        }
        s.Execute("INSERT INTO season_rewards (season_id, rank_from, rank_to, rewards, created_at) VALUES "
                  "(?, ?, ?, ?, ?)",
                  {seasonId, int64_t{b.from}, int64_t{b.to}, items.dump(), now});
    }
}

// Inserts one unsettled season together with its bands and returns its id. The end is the begin
// plus the configured length, and display_at equals the begin. The caller picks a begin that fits
// the calendar; overlaps are not checked here.
int64_t AddSeason(ServerContext& ctx, SqlSession& s, int64_t begin, int64_t now) {
    int64_t end = begin + ctx.rules.seasonLength;
    auto row =
        s.QueryOne("INSERT INTO seasons (display_at, begin_at, end_at, calculated) VALUES (?, ?, ?, 0) "
                   "RETURNING id",
                   {begin, begin, end});
    int64_t id = row ? row->Int(0) : 0;
    CreateRewards(ctx, s, id, now);
    spdlog::info("season {} runs from {} to {}", id, IsoTime(begin), IsoTime(end));
    return id;
}

// Ranks the entries, pays the bands and marks the season, all in the caller's transaction, so that
// a failure part way leaves neither rankings nor rewards behind.
void Settle(ServerContext& ctx, SqlSession& s, const Season& season) {
    int64_t now = ctx.clock.Now();
    // Equal points are decided by the earlier update, then by the lower user id. The order is
    // therefore complete and no two players share a position.
    auto entries = s.Query("SELECT user_id FROM season_entries WHERE season_id = ? "
                           "ORDER BY rank_points DESC, updated_at ASC, user_id ASC",
                           {season.id});
    auto bands = s.Query(
        "SELECT rank_from, rank_to, rewards FROM season_rewards WHERE season_id = ? ORDER BY rank_from",
        {season.id});
    int position = 0;
    for (const auto& e : entries) {
        ++position;
        int64_t userId = e.Int(0);
        s.Execute("UPDATE season_entries SET final_ranking = ? WHERE season_id = ? AND user_id = ?",
                  {int64_t{position}, season.id, userId});
        // A player outside the bands gets a final_ranking but no wallet entry.
        for (const auto& band : bands) {
            if (position < band.Int(0) || position > band.Int(1)) continue;
            // The false turns parse exceptions off: malformed text gives a discarded value, which
            // is no array, so that band is skipped and the rest of the settlement goes on.
            nlohmann::json items = nlohmann::json::parse(band.Text(2), nullptr, false);
            if (!items.is_array()) continue;
            // One wallet entry gathers the items of the band and points to the season.
            WalletEntry entry(ctx, s, userId, "season_reward", "season", season.id);
            for (const auto& item : items) {
                int type = item.value("item_type", 0);
                int64_t quantity = item.value("quantity", int64_t{0});
                if (type == kStoneReward) {
                    entry.GachaPoints(quantity);
                } else if (type == kArkReward) {
                    entry.GrantArk(kFreeArk, static_cast<double>(quantity), ctx.rules.arkLifetime,
                                   "season " + std::to_string(season.id));
                } else if (type == kCardReward && quantity > 0) {
                    GrantCard(ctx, s, userId, item.value("item_id", 0), static_cast<int>(quantity), true);
                    entry.Cards(quantity);
                }
            }
            entry.Detail({{"season_id", season.id}, {"ranking", position}});
        }
    }
    // Takes the season out of the query in MaintainCalendar that looks for unsettled ones.
    s.Execute("UPDATE seasons SET calculated = 1 WHERE id = ?", {season.id});
    // Once only: a second settlement fails here and rolls back whole.
    s.Execute("INSERT INTO settlements (kind, ref_id, settled_at) VALUES ('season', ?, ?)", {season.id, now});
    spdlog::info("season {} settled: {} ranked players", season.id, position);
}

} // namespace

// Works in three steps whose order matters: fill the calendar, settle what has ended, then work
// out the next time. The last step relies on the settled seasons being marked already, or it would
// find an end in the past.
int64_t MaintainCalendar(ServerContext& ctx, SqlSession& s) {
    int64_t now = ctx.clock.Now();
    int64_t length = ctx.rules.seasonLength;
    auto last = s.QueryOne("SELECT MAX(end_at), COUNT(*) FROM seasons");
    // An aggregate query gives a row even for an empty table, so the count tells whether there are
    // seasons.
    if (!last || last->Int(1) == 0) {
        // First start: a season that began a week ago (at the start of that game day), the one before it
        // and the one after it.
        int64_t begin = GameDayStart(now) - 7 * 24 * 3600;
        // Created oldest first, so that ids rise with time. This first one ends where the second
        // begins, a week back, and is settled further down in the same call.
        AddSeason(ctx, s, begin - length, now);
        AddSeason(ctx, s, begin, now);
        AddSeason(ctx, s, begin + length, now);
    } else {
        int64_t lastEnd = last->Int(0);
        // Integer division drops the unfinished part: with lastEnd 1000, length 100 and now 1250,
        // the season begins at 1000 + 2 * 100 = 1200. The two that would have run from 1000 to
        // 1200 are not created.
        if (now >= lastEnd) {
            // The server was away past the whole calendar: the new season holds now, on the same rhythm.
            AddSeason(ctx, s, lastEnd + (now - lastEnd) / length * length, now);
        }
        // Runs after the catch-up above so that MAX(end_at) already includes the season made there
        // and the following one joins onto it.
        if (s.QueryInt("SELECT COUNT(*) FROM seasons WHERE begin_at > ?", {now}) == 0) {
            AddSeason(ctx, s, s.QueryInt("SELECT MAX(end_at) FROM seasons"), now);
        }
    }
    for (const auto& row :
         s.Query(std::string(kSeasonColumns) + "WHERE end_at <= ? AND calculated = 0 ORDER BY id", {now}))
        Settle(ctx, s, SeasonFrom(row));
    // Work again when a season ends or the next one begins (and a further one must be made).
    int64_t next =
        std::min(s.QueryInt("SELECT MIN(end_at) FROM seasons WHERE calculated = 0", {}, INT64_MAX),
                 s.QueryInt("SELECT MIN(begin_at) FROM seasons WHERE begin_at > ?", {now}, INT64_MAX));
    // INT64_MAX stands for no such season and loses to a real time in std::min. The floor of now +
    // 1 keeps the result in the future, so a caller waiting for it cannot loop without pause.
    return std::max(next, now + 1);
}

// As the end is exclusive, the second at which one season ends belongs to the next one alone.
// Empty when no season covers now.
std::optional<Season> CurrentSeason(ServerContext& ctx, SqlSession& s) {
    int64_t now = ctx.clock.Now();
    auto row = s.QueryOne(
        std::string(kSeasonColumns) + "WHERE begin_at <= ? AND end_at > ? ORDER BY id LIMIT 1", {now, now});
    if (!row) return std::nullopt;
    return SeasonFrom(*row);
}

// The season that ended last, whether or not it is settled yet; its calculated flag tells which.
std::optional<Season> PreviousSeason(ServerContext& ctx, SqlSession& s) {
    auto row = s.QueryOne(std::string(kSeasonColumns) + "WHERE end_at <= ? ORDER BY end_at DESC LIMIT 1",
                          {ctx.clock.Now()});
    if (!row) return std::nullopt;
    return SeasonFrom(*row);
}

std::optional<Season> NextSeason(ServerContext& ctx, SqlSession& s) {
    auto row = s.QueryOne(std::string(kSeasonColumns) + "WHERE begin_at > ? ORDER BY begin_at LIMIT 1",
                          {ctx.clock.Now()});
    if (!row) return std::nullopt;
    return SeasonFrom(*row);
}

// Languages other than "en" get the Japanese form.
std::string SeasonName(int64_t seasonId, const std::string& lang) {
    return (lang == "en" ? "Season " : "シーズン ") + std::to_string(seasonId);
}

Json SeasonJson(const Season& season, const std::string& lang) {
    Json j;
    j["season_id"] = season.id;
    j["season_name"] = SeasonName(season.id, lang);
    j["display_date"] = IsoTime(season.displayAt);
    j["begin_date"] = IsoTime(season.beginAt);
    j["end_date"] = IsoTime(season.endAt);
    j["calculated"] = season.calculated;
    return j;
}

// Takes the parsed JSON of a band. A value that is no array, such as the discarded result of a
// failed parse, gives an empty list. Types other than ARK and gacha points are named as cards.
Json RewardItemsJson(ServerContext& ctx, const nlohmann::json& stored, const std::string& lang) {
    Json items = Json::array();
    if (!stored.is_array()) return items;
    for (const auto& item : stored) {
        int type = item.value("item_type", 0);
        int id = item.value("item_id", 0);
        std::string name = type == kArkReward     ? "ARK"
                           : type == kStoneReward ? (lang == "en" ? "Gacha points" : "ガチャポイント")
                                                  : ctx.master.CardName(id, lang);
        Json r;
        r["name"] = name;
        r["item_type"] = type;
        r["item_id"] = id;
        r["quantity"] = item.value("quantity", 0);
        r["icon_uri"] = "";
        items.push_back(r);
    }
    return items;
}

void RegisterSeasonRoutes(Router& router, ServerContext& ctx) {
    router.Add("GET", "/battles/season", {}, [&ctx](Call& call) {
        Json j;
        ctx.storage.Read([&](SqlSession& s) {
            // A missing season becomes null, so the three keys are present in the answer in either
            // case.
            auto json = [&](const std::optional<Season>& season) {
                return season ? SeasonJson(*season, call.Lang()) : Json(nullptr);
            };
            j["previous_season"] = json(PreviousSeason(ctx, s));
            j["current_season"] = json(CurrentSeason(ctx, s));
            j["next_season"] = json(NextSeason(ctx, s));
        });
        return JsonReply(j);
    });

    router.Add("GET", "/battles/season/rewards", {}, [&ctx](Call& call) {
        Json j;
        ctx.storage.Read([&](SqlSession& s) {
            // The return type is spelled out because one branch returns nullptr and the other a
            // Json, from which no single type could be deduced.
            auto bands = [&](const std::optional<Season>& season) -> Json {
                if (!season) return nullptr;
                Json list = Json::array();
                for (const auto& row :
                     s.Query("SELECT id, season_id, rank_from, rank_to, created_at, rewards "
                             "FROM season_rewards WHERE season_id = ? ORDER BY rank_from",
                             {season->id})) {
                    Json band;
                    band["reward_id"] = row.Int(0);
                    band["season_id"] = row.Int(1);
                    band["rank_from"] = row.Int(2);
                    band["rank_to"] = row.Int(3);
                    band["created_at"] = IsoTime(row.Int(4));
                    band["rewards"] =
                        RewardItemsJson(ctx, nlohmann::json::parse(row.Text(5), nullptr, false), call.Lang());
                    list.push_back(band);
                }
                return list;
            };
            j["current_season"] = bands(CurrentSeason(ctx, s));
            j["previous_season"] = bands(PreviousSeason(ctx, s));
        });
        return JsonReply(j);
    });
}

} // namespace Tallowmere::Server
