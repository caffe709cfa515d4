/*
 * Builds the JSON of the rank table and of the season ranking lists. The running season is read
 * from the standings in memory, with names and icons looked up in the database, while the previous
 * season comes wholly from its stored entries. Both paths fill the same Row type, and RowsJson
 * gives them one format. Positions start at 1, and 0 stands for a player without a place, which
 * leads to an empty list around the player.
 */
#include "Rankings.h"

#include "Players.h"
#include "Ranks.h"
#include "Seasons.h"

namespace Tallowmere::Server {

namespace {

constexpr int kTopCount = 100;
// Places shown on either side of the player, so up to 21 rows with the player's own.
constexpr int kAround = 10;

// One line of a list, whichever source it came from. The name stays empty and the icon version 0
// when a live standing has no row in users.
struct Row {
    int64_t position = 0;
    Standing standing;
    std::string displayName;
    int64_t iconVersion = 0;
};

// The running season's rows at positions from..to, from the standings in memory.
std::vector<Row> LiveRows(ServerContext& ctx, SqlSession& s, int64_t seasonId, int from, int to) {
    std::vector<Row> rows;
    // Standings carry no position, so it is counted here. This relies on Range giving them in
    // order and starting at the same clamped position: a `from` of -5 counts from 1.
    int position = std::max(1, from);
    for (const Standing& st : ctx.standings.Range(seasonId, from, to)) {
        Row r;
        r.position = position++;
        r.standing = st;
        // A missing user leaves the name empty but keeps the row, so the positions after it stay
        // right.
        if (auto u = s.QueryOne("SELECT display_name, icon_version FROM users WHERE id = ?", {st.userId})) {
            r.displayName = u->Text(0);
            r.iconVersion = u->Int(1);
        }
        rows.push_back(std::move(r));
    }
    return rows;
}

// A settled season's rows at final positions from..to.
std::vector<Row> SettledRows(SqlSession& s, int64_t seasonId, int64_t from, int64_t to) {
    std::vector<Row> rows;
    // Here the position is the stored one, not a count, so an entry dropped by the join leaves a
    // gap and moves nobody up. Holding the lower end at 1 keeps out entries whose final_ranking is
    // 0.
    for (const auto& r : s.Query(
             "SELECT e.final_ranking, e.user_id, u.display_name, u.icon_version, e.rank_id, e.rank_points, "
             "e.created_at, e.updated_at FROM season_entries e JOIN users u ON u.id = e.user_id "
             "WHERE e.season_id = ? AND e.final_ranking BETWEEN ? AND ? ORDER BY e.final_ranking",
             {seasonId, std::max<int64_t>(1, from), to})) {
        Row row;
        row.position = r.Int(0);
        // Filled by place, so the order must follow the fields of Standing; the columns are
        // numbered as in the SELECT above.
        row.standing = {r.Int(1), static_cast<int>(r.Int(4)), static_cast<int>(r.Int(5)), r.Int(6), r.Int(7)};
        row.displayName = r.Text(2);
        row.iconVersion = r.Int(3);
        rows.push_back(std::move(row));
    }
    return rows;
}

Json RowsJson(ServerContext& ctx, const std::vector<Row>& rows) {
    Json list = Json::array();
    for (const auto& r : rows) {
        Json e;
        e["ranking"] = r.position;
        e["user_id"] = std::to_string(r.standing.userId);
        e["display_name"] = r.displayName;
        e["icon_uri"] = IconUri(ctx, r.standing.userId, r.iconVersion);
        e["rank_id"] = r.standing.rankId;
        e["rank_points"] = r.standing.points;
        e["created_at"] = IsoTime(r.standing.createdAt);
        e["updated_at"] = IsoTime(r.standing.updatedAt);
        list.push_back(e);
    }
    return list;
}

} // namespace

void RegisterRankingRoutes(Router& router, ServerContext& ctx) {
    router.Add("GET", "/battles/ranks", {}, [](Call& call) {
        // A `lang` parameter in the address wins over the caller's language; a value other than
        // "en" gives Japanese.
        std::string lang = call.http.has_param("lang") ? call.http.get_param_value("lang") : call.Lang();
        Json ranks = Json::object();
        for (const RankInfo& r : Ladder())
            ranks[std::to_string(r.id)] = RankObject(r, lang == "en" ? "en" : "ja");
        return JsonReply(ranks);
    });

    router.Add("GET", "/battles/ranking/all", {}, [&ctx](Call&) {
        Json j;
        ctx.storage.Read([&](SqlSession& s) {
            // Has to come before LiveRows, which takes its order from memory and not from the
            // database.
            ctx.standings.Sync(ctx.storage, s);
            auto season = CurrentSeason(ctx, s);
            j["ranking"] = season ? RowsJson(ctx, LiveRows(ctx, s, season->id, 1, kTopCount)) : Json::array();
        });
        return JsonReply(j);
    });

    router.Add("GET", "/battles/ranking/me", {}, [&ctx](Call& call) {
        Json j;
        ctx.storage.Read([&](SqlSession& s) {
            auto season = CurrentSeason(ctx, s);
            int me = season ? RankingPosition(ctx, s, season->id, call.UserId()) : 0;
            j["ranking"] =
                me > 0 ? RowsJson(ctx, LiveRows(ctx, s, season->id, std::max(1, me - kAround), me + kAround))
                       : Json::array();
        });
        return JsonReply(j);
    });

    // Makes the handler for either list of the previous season. `around` is copied into the
    // handler, because this function object is gone when requests arrive.
    auto previous = [&ctx](bool around) {
        return [&ctx, around](Call& call) {
            Json j;
            ctx.storage.Read([&](SqlSession& s) {
                auto season = PreviousSeason(ctx, s);
                // Both lists report these two, and they stay 0 when there is no previous season or
                // the player has no entry in it.
                int64_t ownRank = 0, ownPoints = 0;
                Json rows = Json::array();
                if (season) {
                    if (auto own = s.QueryOne("SELECT final_ranking, rank_points FROM season_entries WHERE "
                                              "season_id = ? AND user_id = ?",
                                              {season->id, call.UserId()})) {
                        ownRank = own->Int(0);
                        ownPoints = own->Int(1);
                    }
                    if (!around)
                        rows = RowsJson(ctx, SettledRows(s, season->id, 1, kTopCount));
                    else if (ownRank > 0)
                        rows =
                            RowsJson(ctx, SettledRows(s, season->id, ownRank - kAround, ownRank + kAround));
                }
                j["ranking"] = rows;
                j["own_rank"] = ownRank;
                j["own_points"] = ownPoints;
            });
            return JsonReply(j);
        };
    };
    router.Add("GET", "/battles/ranking/previous", {}, previous(false));
    router.Add("GET", "/battles/ranking/previousclose", {}, previous(true));
}

} // namespace Tallowmere::Server
