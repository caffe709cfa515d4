#include "Upkeep.h"

#include "Auctions.h"
#include "Seasons.h"

#include <algorithm>

namespace Tallowmere::Server {

namespace {
// Work made due by another process (or an edit of the database) is found within this.
constexpr int64_t kLongestWait = 60;
constexpr int64_t kUpkeepLock = 0x746d5f75706b; // "tm_upk"
} // namespace

void Upkeep::RunIfDue() {
    if (ctx_.clock.Now() < nextDue_.load(std::memory_order_acquire)) return;
    std::lock_guard lock(mutex_);
    if (ctx_.clock.Now() < nextDue_.load(std::memory_order_acquire)) return; // done while we waited
    Run();
}

void Upkeep::Run() {
    int64_t next = INT64_MAX;
    ctx_.storage.Write(
        [&](SqlSession& s) { next = std::min(MaintainCalendar(ctx_, s), MaintainAuctions(ctx_, s)); });
    ++runs_;
    nextDue_.store(std::min(next, ctx_.clock.Now() + kLongestWait), std::memory_order_release);
}

} // namespace Tallowmere::Server
