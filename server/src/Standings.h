#pragma once
// The ranked standings of the running seasons, kept in memory in ranking order (rank points, highest
// first; then who reached them first; then the user id) so that a position, and the rows at positions,
// cost O(log N) at N ranked players instead of counting everyone ahead. The database stays the truth:
// every change of a standing takes the next number of `ranking_clock`, and Sync applies the changes
// committed since the last it saw, so several server processes on one database agree.
#include "Storage.h"

#include <cstdint>
#include <memory>
#include <shared_mutex>
#include <vector>

namespace Tallowmere::Server {

struct Standing {
    int64_t userId = 0;
    int rankId = 1, points = 0;
    int64_t createdAt = 0, updatedAt = 0;
};

class Standings {
public:
    Standings();
    ~Standings();

    // Applies what was committed since the last call: read through `current` when it is a read
    // transaction, otherwise in a read transaction of its own (never one that may still roll back).
    void Sync(Storage& storage, SqlSession& current);
    // 1-based position in the season; 0 when the player has no standing in it.
    int Position(int64_t seasonId, int64_t userId) const;
    // The position the player will have with this standing, before it is committed.
    int PositionWith(int64_t seasonId, int64_t userId, int points, int64_t updatedAt) const;
    // The standings at positions `from` to `to` (1-based, both included), in order.
    std::vector<Standing> Range(int64_t seasonId, int from, int to) const;
    size_t Count(int64_t seasonId) const;

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
    mutable std::shared_mutex mutex_;
};

// Writes the player's standing in the season and numbers the change (the caller's write transaction).
void SaveStanding(SqlSession& s, int64_t seasonId, int64_t userId, int rankId, int points, int64_t now);

} // namespace Tallowmere::Server
