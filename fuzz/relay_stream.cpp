// The relay stream (reliable, ordered messages in unacknowledged datagrams), as both ends run it. The
// first byte picks one of two ways to drive it:
// - raw: one end takes datagrams from the input as the other end's, between its own sends and flushes
//   (what a broken or hostile peer can send). Nothing may crash, and what the end holds for the other
//   (messages in flight, messages held early) stays within its window.
// - link: two ends joined by a network that the input drives: it loses, duplicates, reorders and delays
//   datagrams (each is delivered or lost within a few steps, as on a real link), while both ends send
//   and flush at times the input picks. Every datagram of an end is one its peer takes, every message
//   arrives once and in order, and once the network is sound again everything sent arrives.
#include "FuzzSupport.h"
#include "net/RelayStream.h"

#include <cstddef>
#include <cstdint>
#include <deque>
#include <string>
#include <vector>

using namespace Tallowmere;
using Fuzz::Require;
using Platform::RelayStream;
using Platform::RelayStreamOptions;

namespace {

// The options, from the input's first bytes; the raw mode keeps the defaults, so that traffic recorded
// between two ends of the game reads as it was sent.
RelayStreamOptions OptionsFrom(Fuzz::InputReader& in) {
    RelayStreamOptions o;
    o.window = static_cast<uint32_t>(in.Number(2, 64));
    o.ackEvery = static_cast<uint32_t>(in.Number(1, 40));
    o.ackDelayUs = static_cast<int64_t>(in.Number(0, 100000));
    o.datagramBytes = static_cast<size_t>(in.Number(16, 1500));
    // near the wrap of the numbers, or from the start
    o.firstSequence = in.Byte() & 1 ? 0xffffffffu - static_cast<uint32_t>(in.Number(0, 80)) : 1;
    return o;
}

void RawPeer(Fuzz::InputReader& in) {
    RelayStreamOptions options;
    RelayStream stream(options);
    int64_t now = 1000000;
    size_t delivered = 0;
    while (!in.AtEnd()) {
        switch (in.Byte() % 4) {
        case 0: {
            std::string_view datagram = in.Record();
            auto status = stream.Receive(datagram, now, [&](std::string_view) {
                ++delivered;
                return true;
            });
            (void)RelayStream::ToString(status);
            break;
        }
        case 1:
            (void)stream.Send(in.Record(), now);
            break;
        case 2:
            stream.Flush(now, [&](std::string_view d) {
                Require(d.size() >= RelayStream::kHeaderBytes, "a datagram without its header");
            });
            break;
        case 3:
            now += static_cast<int64_t>(in.Number(0, 0xffffff)); // up to 16.7 s
            break;
        }
        Require(stream.Unacknowledged() <= options.window, "more messages in flight than the window");
        Require(stream.HeldEarly() <= options.window, "more messages held early than the window");
        (void)stream.Stalled(now, 5000000);
        (void)stream.NextDueUs();
    }
}

struct End {
    explicit End(const RelayStreamOptions& o) : stream(o) {}
    RelayStream stream;
    std::vector<std::string> sent, received;
    size_t nextMessage = 0;
    size_t checked = 0; // received messages found in order so far
};

struct InFlight {
    std::string bytes;
    int age = 0;
};

// A message of its end's own numbering, of a length the input picks.
std::string Message(char end, size_t n, size_t padding) {
    return std::string(1, end) + std::to_string(n) + ":" + std::string(padding, '.');
}

void Take(End& to, const std::string& datagram, int64_t now) {
    auto status = to.stream.Receive(datagram, now, [&](std::string_view m) {
        to.received.emplace_back(m);
        return true;
    });
    Require(status == RelayStream::ReceiveStatus::Ok, "a datagram of a sound peer was refused",
            RelayStream::ToString(status));
}

// The messages `to` received since the last check are the next ones `from` sent.
void CheckOrder(const End& from, End& to) {
    Require(to.received.size() <= from.sent.size(), "more messages arrived than were sent");
    for (; to.checked < to.received.size(); ++to.checked)
        Require(to.received[to.checked] == from.sent[to.checked],
                "a message arrived out of order, twice or changed",
                to.received[to.checked] + " / " + from.sent[to.checked]);
}

void Link(Fuzz::InputReader& in) {
    RelayStreamOptions options = OptionsFrom(in);
    End a(options), b(options);
    std::deque<InFlight> toB, toA;
    int64_t now = 1000000;
    constexpr int kMaxAge = 6; // a datagram not delivered by then is lost
    auto age = [](std::deque<InFlight>& link) {
        for (auto& d : link)
            ++d.age;
        std::erase_if(link, [](const InFlight& d) { return d.age > kMaxAge; });
    };
    auto send = [&](End& e, char name, size_t padding) {
        std::string m = Message(name, e.nextMessage, padding);
        if (e.stream.Send(m, now)) {
            e.sent.push_back(std::move(m));
            ++e.nextMessage;
        }
    };
    int steps = 0;
    while (!in.AtEnd() && ++steps < 3000) {
        uint8_t choice = in.Byte();
        int op = choice % 10;
        size_t pick = choice / 10 % 8;
        switch (op) {
        case 0:
            send(a, 'a', pick * 37);
            break;
        case 1:
            send(b, 'b', pick * 37);
            break;
        case 2:
            a.stream.Flush(now, [&](std::string_view d) { toB.push_back({std::string(d)}); });
            break;
        case 3:
            b.stream.Flush(now, [&](std::string_view d) { toA.push_back({std::string(d)}); });
            break;
        case 4:
        case 5: {
            auto& link = op == 4 ? toB : toA;
            if (pick < link.size()) {
                std::string d = std::move(link[pick].bytes);
                link.erase(link.begin() + static_cast<std::ptrdiff_t>(pick));
                Take(op == 4 ? b : a, d, now);
            }
            break;
        }
        case 6: // lost
            if (pick < toB.size()) toB.erase(toB.begin() + static_cast<std::ptrdiff_t>(pick));
            break;
        case 7: // sent twice by the network
            if (pick < toA.size()) toA.push_back({toA[pick].bytes, toA[pick].age});
            break;
        case 8:
            if (pick < toB.size()) toB.push_back({toB[pick].bytes, toB[pick].age});
            break;
        case 9:
            now += static_cast<int64_t>(in.Number(0, 0xffff)) * 8; // up to half a second
            break;
        }
        age(toB);
        age(toA);
        CheckOrder(a, b);
        CheckOrder(b, a);
    }
    // A sound network from now on: everything sent arrives within the resend back-off.
    for (int round = 0; round < 200; ++round) {
        if (b.received.size() == a.sent.size() && a.received.size() == b.sent.size() && toA.empty() &&
            toB.empty())
            break;
        now += 100000;
        a.stream.Flush(now, [&](std::string_view d) { toB.push_back({std::string(d)}); });
        b.stream.Flush(now, [&](std::string_view d) { toA.push_back({std::string(d)}); });
        while (!toB.empty() || !toA.empty()) {
            if (!toB.empty()) {
                std::string d = std::move(toB.front().bytes);
                toB.pop_front();
                Take(b, d, now);
            }
            if (!toA.empty()) {
                std::string d = std::move(toA.front().bytes);
                toA.pop_front();
                Take(a, d, now);
            }
        }
    }
    CheckOrder(a, b);
    CheckOrder(b, a);
    Require(b.received.size() == a.sent.size() && a.received.size() == b.sent.size(),
            "messages never arrived over a sound network");
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    Fuzz::InputReader in(data, size);
    if (in.Byte() & 1)
        Link(in);
    else
        RawPeer(in);
    return 0;
}
