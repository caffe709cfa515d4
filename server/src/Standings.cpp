/*
 * Keeps an in-memory copy of the season rankings and answers position queries from it.
 * SaveStanding writes a numbered change to the database only; the copy learns of it when Sync
 * reads the rows whose number is above the last one applied. The queries see nothing newer than
 * the latest Sync, so call it first when fresh positions matter. They hold the mutex shared, while
 * Sync takes it exclusively just to apply rows.
 */
#include "Standings.h"

#include <ext/pb_ds/assoc_container.hpp>
#include <ext/pb_ds/tree_policy.hpp>
#include <mutex>
#include <tuple>
#include <unordered_map>

namespace Tallowmere::Server {

namespace {

// Smaller keys rank higher. Points are widened before being negated so that the lowest int cannot
// overflow: 120 points gives -120, which sorts before -100. The user id makes keys unique, so full
// ties still have a fixed order.
struct Key {
    int points;
    int64_t updatedAt, userId;
    bool operator<(const Key& o) const {
        return std::tuple(-int64_t{points}, updatedAt, userId) <
               std::tuple(-int64_t{o.points}, o.updatedAt, o.userId);
    }
};

using OrderTree = __gnu_pbds::tree<Key, __gnu_pbds::null_type, std::less<Key>, __gnu_pbds::rb_tree_tag,
                                   __gnu_pbds::tree_order_statistics_node_update>;

// Both containers hold the same users: the tree gives the order, the map finds the key a user is
// stored under.
struct SeasonTable {
    OrderTree order;
    std::unordered_map<int64_t, Standing> byUser;

    void Put(const Standing& st) {
        auto it = byUser.find(st.userId);
        // The old key must be rebuilt from the map before the map entry is overwritten, or the
        // stale key would stay in the tree and shift everyone behind it.
        if (it != byUser.end()) order.erase(Key{it->second.points, it->second.updatedAt, st.userId});
        byUser[st.userId] = st;
        order.insert(Key{st.points, st.updatedAt, st.userId});
    }
};

// Seasons before the newest this many are settled by their final ranking and no longer kept.
constexpr int64_t kSeasonsKept = 2;

} // namespace

struct Standings::Impl {
    std::unordered_map<int64_t, SeasonTable> seasons;
    int64_t seen = -1; // the last change applied; -1 before the first load
    int64_t newestSeason = 0;

    void Apply(const SqlRow& r) {
        int64_t season = r.Int(0);
        // With newest season 7, seasons up to 5 are dropped and 6 and 7 stay.
        if (season <= newestSeason - kSeasonsKept) return;
        seasons[season].Put(
            {r.Int(1), static_cast<int>(r.Int(2)), static_cast<int>(r.Int(3)), r.Int(4), r.Int(5)});
        if (season > newestSeason) {
            newestSeason = season;
            for (auto it = seasons.begin(); it != seasons.end();)
                it = it->first <= newestSeason - kSeasonsKept ? seasons.erase(it) : std::next(it);
        }
    }
    const SeasonTable* Find(int64_t season) const {
        auto it = seasons.find(season);
        return it == seasons.end() ? nullptr : &it->second;
    }
};

Standings::Standings() : impl_(std::make_unique<Impl>()) {}
Standings::~Standings() = default;

void Standings::Sync(Storage& storage, SqlSession& current) {
    int64_t seen;
    {
        std::shared_lock lock(mutex_);
        seen = impl_->seen;
    }
    constexpr const char* kColumns =
        "SELECT season_id, user_id, rank_id, rank_points, created_at, updated_at, seq "
        "FROM season_entries ";
    std::vector<SqlRow> rows;
    int64_t clock = 0;
    // Assigns its results instead of appending, since the storage may run it again after a
    // conflict.
    auto read = [&](SqlSession& s) {
        if (seen < 0) {
            // First load: the seasons still running, and where the numbering stands.
            clock = s.QueryInt("SELECT seq FROM ranking_clock WHERE id = 1");
            rows = s.Query(std::string(kColumns) +
                           "WHERE season_id IN (SELECT id FROM seasons WHERE calculated = 0) ORDER BY seq");
        } else {
            rows = s.Query(std::string(kColumns) + "WHERE seq > ? ORDER BY seq", {seen});
        }
    };
    if (current.ReadOnly())
        read(current);
    else
        storage.Read(read);
    if (rows.empty() && seen >= 0) return;
    std::unique_lock lock(mutex_);
    if (seen < 0 && impl_->seen >= 0) return; // another thread loaded meanwhile; the next call goes on
    for (const auto& r : rows) {
        if (r.Int(6) <= impl_->seen && impl_->seen >= 0) continue; // applied by a thread that saw more
        impl_->Apply(r);
        impl_->seen = std::max(impl_->seen, r.Int(6));
    }
    // The clock can be ahead of the loaded rows, whose query leaves out calculated seasons. Taking
    // it over also marks the load as done when there were no rows.
    if (seen < 0) impl_->seen = std::max(impl_->seen, clock);
}

int Standings::Position(int64_t seasonId, int64_t userId) const {
    std::shared_lock lock(mutex_);
    const SeasonTable* t = impl_->Find(seasonId);
    if (!t) return 0;
    auto it = t->byUser.find(userId);
    if (it == t->byUser.end()) return 0;
    return static_cast<int>(t->order.order_of_key(Key{it->second.points, it->second.updatedAt, userId})) + 1;
}

int Standings::PositionWith(int64_t seasonId, int64_t userId, int points, int64_t updatedAt) const {
    std::shared_lock lock(mutex_);
    const SeasonTable* t = impl_->Find(seasonId);
    if (!t) return 1;
    Key mine{points, updatedAt, userId};
    // The stored entry may be counted among those ahead, and the player cannot be behind
    // themselves. Falling from 100 to 80 with rivals at 120 and 90 counts three keys, less the own
    // one is two, so position 3.
    int64_t ahead = static_cast<int64_t>(t->order.order_of_key(mine));
    auto it = t->byUser.find(userId);
    if (it != t->byUser.end() && Key{it->second.points, it->second.updatedAt, userId} < mine) --ahead;
    return static_cast<int>(ahead) + 1;
}

std::vector<Standing> Standings::Range(int64_t seasonId, int from, int to) const {
    std::vector<Standing> out;
    std::shared_lock lock(mutex_);
    const SeasonTable* t = impl_->Find(seasonId);
    if (!t || from > to) return out;
    from = std::max(from, 1);
    // Gives end() when the start lies past the last player, so the result is then empty.
    auto it = t->order.find_by_order(static_cast<size_t>(from - 1));
    for (int pos = from; pos <= to && it != t->order.end(); ++pos, ++it)
        out.push_back(t->byUser.at(it->userId));
    return out;
}

size_t Standings::Count(int64_t seasonId) const {
    std::shared_lock lock(mutex_);
    const SeasonTable* t = impl_->Find(seasonId);
    return t ? t->order.size() : 0;
}

void SaveStanding(SqlSession& s, int64_t seasonId, int64_t userId, int rankId, int points, int64_t now) {
    // The clock's row stays locked until this transaction ends, so changes are numbered in commit order.
    int64_t seq = s.QueryInt("UPDATE ranking_clock SET seq = seq + 1 WHERE id = 1 RETURNING seq");
    // The update leaves created_at out, so a player's first entry time in the season survives
    // later changes.
    s.Execute(
        "INSERT INTO season_entries (season_id, user_id, rank_id, rank_points, created_at, updated_at, seq) "
        "VALUES (?, ?, ?, ?, ?, ?, ?) ON CONFLICT (season_id, user_id) DO UPDATE SET "
        "rank_id = excluded.rank_id, rank_points = excluded.rank_points, updated_at = excluded.updated_at, "
        "seq = excluded.seq",
        {seasonId, userId, int64_t{rankId}, int64_t{points}, now, now, seq});
}

} // namespace Tallowmere::Server
