/*
 * Answers requests for the rank table and for season rankings. A ranking handler finds its season,
 * works out which positions to show, lets RankingRows number and cut the entries, and has RowsJson
 * turn them into the reply. The current season is ordered live by points, the previous one by its
 * stored final ranking. Where there is no season, or the player has no position to centre on, the
 * list is empty rather than an error.
 */
#include "Rankings.h"

#include "Players.h"
#include "Ranks.h"
#include "Seasons.h"

namespace Tallowmere::Server {

namespace {

constexpr int kTopCount = 100;
// Counted on each side of the player, so a full window has 21 rows.
constexpr int kAround = 10;

// Rows of a season with their position: live order for a running season, the settled order after.
std::vector<SqlRow> RankingRows(SqlSession& s, int64_t seasonId, bool settled, int64_t from, int64_t to) {
    // On equal points the entry updated earlier stands higher, and then the lower user id, so no
    // two live entries tie. RankingPosition has to order entries the same way, or the window would
    // not centre on the player.
    std::string order = settled ? "e.final_ranking" : "e.rank_points DESC, e.updated_at ASC, e.user_id ASC";
    // The numbering sits in a subquery because SQL does not let a WHERE clause filter on a window
    // function of its own level. Both bounds are inclusive, and a range past the last entry just
    // yields fewer rows. Settled positions are numbered afresh too, so they equal final_ranking
    // only while the stored ranks run 1, 2, 3 without gaps.
    std::string sql =
        "SELECT pos, user_id, display_name, icon_version, rank_id, rank_points, created_at, updated_at "
        "FROM (SELECT ROW_NUMBER() OVER (ORDER BY " +
        order +
        ") AS pos, e.user_id, u.display_name, u.icon_version, e.rank_id, e.rank_points, "
        "e.created_at, e.updated_at FROM season_entries e JOIN users u ON u.id = e.user_id "
        "WHERE e.season_id = ?) ranked WHERE pos BETWEEN ? AND ? ORDER BY pos";
    return s.Query(sql, {seasonId, from, to});
}

// The column numbers follow the SELECT list in RankingRows; reordering one means changing the
// other.
Json RowsJson(ServerContext& ctx, const std::vector<SqlRow>& rows) {
    Json list = Json::array();
    for (const auto& r : rows) {
        Json e;
        e["ranking"] = r.Int(0);
        e["user_id"] = std::to_string(r.Int(1));
        e["display_name"] = r.Text(2);
        e["icon_uri"] = IconUri(ctx, r.Int(1), r.Int(3));
        e["rank_id"] = r.Int(4);
        e["rank_points"] = r.Int(5);
        e["created_at"] = IsoTime(r.Int(6));
        e["updated_at"] = IsoTime(r.Int(7));
        list.push_back(e);
    }
    return list;
}

} // namespace

void RegisterRankingRoutes(Router& router, ServerContext& ctx) {
    router.Add("GET", "/battles/ranks", {}, [](Call& call) {
        // A `lang` in the query string wins over the caller's language, and a value other than
        // "en" gives Japanese.
        std::string lang = call.http.has_param("lang") ? call.http.get_param_value("lang") : call.Lang();
        Json ranks = Json::object();
        for (const RankInfo& r : Ladder())
            ranks[std::to_string(r.id)] = RankObject(r, lang == "en" ? "en" : "ja");
        return JsonReply(ranks);
    });

    router.Add("GET", "/battles/ranking/all", {}, [&ctx](Call&) {
        Json j;
        ctx.storage.Write([&](SqlSession& s) {
            auto season = CurrentSeason(ctx, s);
            j["ranking"] =
                season ? RowsJson(ctx, RankingRows(s, season->id, false, 1, kTopCount)) : Json::array();
        });
        return JsonReply(j);
    });

    router.Add("GET", "/battles/ranking/me", {}, [&ctx](Call& call) {
        Json j;
        ctx.storage.Write([&](SqlSession& s) {
            Player p = RefreshPlayer(ctx, s, call.UserId());
            auto season = CurrentSeason(ctx, s);
            // Stays 0 without a season, so the `me > 0` test below also guards the use of
            // `season`. Position 4 asks for rows 1 to 14, position 50 for rows 40 to 60.
            int me = season ? RankingPosition(s, season->id, p.id) : 0;
            j["ranking"] = me > 0 ? RowsJson(ctx, RankingRows(s, season->id, false, std::max(1, me - kAround),
                                                              me + kAround))
                                  : Json::array();
        });
        return JsonReply(j);
    });

    // Builds both handlers for the previous season. `around` is captured by value because the
    // handler outlives this call.
    auto previous = [&ctx](bool around) {
        return [&ctx, around](Call& call) {
            Json j;
            ctx.storage.Write([&](SqlSession& s) {
                auto season = PreviousSeason(ctx, s);
                // Both values stay 0 when there is no previous season or the player took no part
                // in it. The top list is still sent then, while the list around the player stays
                // empty.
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
                        rows = RowsJson(ctx, RankingRows(s, season->id, true, 1, kTopCount));
                    else if (ownRank > 0)
                        rows = RowsJson(ctx, RankingRows(s, season->id, true,
                                                         std::max<int64_t>(1, ownRank - kAround),
                                                         ownRank + kAround));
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
