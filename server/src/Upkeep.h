#pragma once
// The server's periodic work: the season calendar and its settlements, the auction rounds, their price
// steps and settlements. It runs when it is due by the server clock: before any request that comes after
// the due time (so answers always see it done), and from a background thread once a second otherwise.
// Requests never do it inside their own transactions, so reads stay reads.
#include "Context.h"

#include <atomic>
#include <mutex>

namespace Tallowmere::Server {

class Upkeep {
public:
    explicit Upkeep(ServerContext& ctx) : ctx_(ctx) {}
    // Cheap when nothing is due (one atomic read); otherwise does the work, once, whoever asks.
    void RunIfDue();
    // Does the work now, due or not.
    void Run();
    // How often the work ran (for tests).
    int64_t Runs() const { return runs_.load(); }

private:
    ServerContext& ctx_;
    std::mutex mutex_;
    std::atomic<int64_t> nextDue_{INT64_MIN};
    std::atomic<int64_t> runs_{0};
};

} // namespace Tallowmere::Server
