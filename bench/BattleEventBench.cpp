// Encoding and decoding one battle event (budget: 1 µs each), for the three shapes of content the codes
// use: integers only (CHARA_ATTACK, the commonest in a fight), a text and integers (INITIAL_DATA) and a
// double (TEST_PING).
// - Encode: the typed event's content array, written as one event of the relay's RaiseEvents message.
// - Decode: the relay's Events message of that one event read back, and the typed event built from it.
// - Content: the typed event from a content array alone, and the array from the typed event.
#include "battleflow/GameEvents.h"
#include "net/RelayProtocol.h"

#include <benchmark/benchmark.h>
#include <memory>

using namespace Tallowmere;
using namespace Tallowmere::Platform;

namespace {

std::shared_ptr<GameEventBase> Sample(int kind) {
    switch (kind) {
    case 1:
        return std::make_shared<InitializeDataEvent>("3f2c9a4e-user", 4, 17, 512, 6, 1280);
    case 2:
        return nullptr; // TEST_PING has no event class: its content travels as it is
    default:
        return std::make_shared<AttackEvent>(2, 1, 154, CARD_ATTRIBUTE::RED, 20);
    }
}

struct Wire {
    EEventType type;
    CustomEventContent content;
    std::string events; // the Events message that carries it to the receiver
};

Wire Make(int kind) {
    Wire w;
    if (kind == 2) {
        w.type = EEventType::TEST_PING;
        w.content = {1775044800.125};
    } else {
        auto event = Sample(kind);
        w.type = event->EventType;
        w.content = event->Serialize();
    }
    std::string batch;
    RelayWire::AppendEvent(batch, static_cast<uint8_t>(w.type), w.content);
    w.events = RelayWire::ForwardEvents(2, RelayWire::FinishRaiseEvents(batch, 1));
    return w;
}

const char* Label(int kind) {
    return kind == 1 ? "INITIAL_DATA" : kind == 2 ? "TEST_PING" : "CHARA_ATTACK";
}

void BM_EncodeEvent(benchmark::State& state) {
    const int kind = static_cast<int>(state.range(0));
    auto event = Sample(kind);
    const CustomEventContent ping = {1775044800.125};
    std::string batch;
    for (auto _ : state) {
        batch.clear();
        if (event) {
            RelayWire::AppendEvent(batch, static_cast<uint8_t>(event->EventType), event->Serialize());
        } else {
            RelayWire::AppendEvent(batch, static_cast<uint8_t>(EEventType::TEST_PING), ping);
        }
        std::string packet = RelayWire::FinishRaiseEvents(batch, 1);
        benchmark::DoNotOptimize(packet.data());
    }
    state.SetLabel(Label(kind));
}
BENCHMARK(BM_EncodeEvent)->Arg(0)->Arg(1)->Arg(2)->Unit(benchmark::kNanosecond);

void BM_DecodeEvent(benchmark::State& state) {
    const int kind = static_cast<int>(state.range(0));
    const Wire w = Make(kind);
    for (auto _ : state) {
        RelayWire::Decoded d = RelayWire::Decode(w.events);
        const auto& events = std::get<RelayWire::Events>(d.message).events;
        auto event = EventCreator::CreateFrom(static_cast<EEventType>(events[0].code), events[0].content);
        benchmark::DoNotOptimize(event.get());
        benchmark::DoNotOptimize(events.data());
    }
    state.SetLabel(Label(kind));
}
BENCHMARK(BM_DecodeEvent)->Arg(0)->Arg(1)->Arg(2)->Unit(benchmark::kNanosecond);

void BM_ContentToEvent(benchmark::State& state) {
    const Wire w = Make(static_cast<int>(state.range(0)));
    for (auto _ : state) {
        auto event = EventCreator::CreateFrom(w.type, w.content);
        benchmark::DoNotOptimize(event.get());
    }
    state.SetLabel(Label(static_cast<int>(state.range(0))));
}
BENCHMARK(BM_ContentToEvent)->Arg(0)->Arg(1)->Unit(benchmark::kNanosecond);

void BM_EventToContent(benchmark::State& state) {
    auto event = Sample(static_cast<int>(state.range(0)));
    for (auto _ : state) {
        CustomEventContent content = event->Serialize();
        benchmark::DoNotOptimize(content.data());
    }
    state.SetLabel(Label(static_cast<int>(state.range(0))));
}
BENCHMARK(BM_EventToContent)->Arg(0)->Arg(1)->Unit(benchmark::kNanosecond);

} // namespace

BENCHMARK_MAIN();
