// Several relays side by side on loopback, sharing their lobby through a Redis of the benchmark's own:
// RelayCluster/N runs N rooms over four relays (8,000 of the budget: every event delivered, p99 under
// 10 ms). The pairs take the relays in turn and each partner first reaches the next relay, which sends
// it to its room's relay (players of different relays meet), then all raise 30 events a second.
#include "RelayLoad.h"

using namespace Tallowmere;
using namespace Tallowmere::Bench;

namespace {

void RelayCluster(benchmark::State& state) {
    enet_initialize();
    BenchRedis redis;
    if (!redis.Running()) {
        state.SkipWithError("redis-server did not start");
        return;
    }
    BenchApi api;
    constexpr int kRelays = 4;
    const int rooms = static_cast<int>(state.range(0));
    std::vector<std::unique_ptr<BenchRelay>> relays;
    std::vector<BenchRelay*> all;
    for (int i = 0; i < kRelays; ++i) {
        Relay::RelayOptions options = BenchOptions(api.Url(), Relay::RelayOptions{}.maxMessagesPerSecond);
        options.maxPeers = Relay::kMaxRelayPeers; // 4,000 players, and partners passing through
        options.presence = redis.Url();
        relays.push_back(std::make_unique<BenchRelay>(options));
        all.push_back(relays.back().get());
    }
    PlayRooms(state, all, rooms);
}
BENCHMARK(RelayCluster)->Arg(2000)->Arg(8000)->Unit(benchmark::kMillisecond)->Iterations(1)->UseRealTime();

} // namespace
