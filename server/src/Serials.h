#pragma once
// Serial numbers of new card copies, counted per card in `card_serials`. On a database that several
// processes share, a transaction that bumped the shared counter inside itself would conflict with every
// other one granting the same card; there each process takes a block of numbers at a time in a short
// transaction of its own and hands them out from memory. (A block a process did not use up is skipped:
// serial numbers stay unique and rising, not gapless.)
#include "Storage.h"

#include <mutex>
#include <unordered_map>

namespace Tallowmere::Server {

class SerialNumbers {
public:
    explicit SerialNumbers(Storage& storage) : storage_(storage) {}
    // The last of `count` consecutive new serial numbers of the card.
    int64_t Take(SqlSession& s, int64_t cardId, int64_t count);

private:
    struct Block {
        int64_t next = 1, end = 0; // next to hand out, last of the block
    };
    Storage& storage_;
    std::mutex mutex_;
    std::unordered_map<int64_t, Block> blocks_;
};

} // namespace Tallowmere::Server
