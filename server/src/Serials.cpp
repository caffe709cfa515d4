/*
 * Hands out rising serial numbers per card, from the database counter or, when processes share it,
 * from a block in memory.
 */
#include "Serials.h"

#include <algorithm>

namespace Tallowmere::Server {

namespace {

constexpr int64_t kBlock = 64;

// Returns the last number of the run just reserved.
int64_t Bump(SqlSession& s, int64_t cardId, int64_t count) {
    return s.QueryInt("INSERT INTO card_serials (card_id, last_serial) VALUES (?, ?) ON CONFLICT (card_id) "
                      "DO UPDATE SET last_serial = card_serials.last_serial + excluded.last_serial "
                      "RETURNING last_serial",
                      {cardId, count});
}

} // namespace

int64_t SerialNumbers::Take(SqlSession& s, int64_t cardId, int64_t count) {
    if (!storage_.SharedByProcesses()) return Bump(s, cardId, count);
    std::lock_guard lock(mutex_);
    Block& b = blocks_[cardId];
    // Both ends count: next 5 and end 10 leave 6, so a request for 7 drops them.
    if (b.end - b.next + 1 < count) {
        int64_t size = std::max(kBlock, count), last = 0;
        storage_.Write([&](SqlSession& own) { last = Bump(own, cardId, size); });
        b = {last - size + 1, last};
    }
    b.next += count;
    return b.next - 1;
}

} // namespace Tallowmere::Server
