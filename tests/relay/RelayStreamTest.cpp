// The reliable ordered stream of a relay connection: every message arrives once and in order through
// loss, duplication and reordering; acknowledgements ride on traffic; nonsense is refused.
#include "net/RelayStream.h"

#include "StreamDatagrams.h"

#include <functional>
#include <gtest/gtest.h>
#include <random>
#include <string>
#include <vector>

using namespace Tallowmere::Platform;
using Tallowmere::Testing::StreamHeader;
using Tallowmere::Testing::WithMessage;

namespace {

using Status = RelayStream::ReceiveStatus;

// Two ends and a link between them whose behaviour a test picks per datagram.
struct Link {
    // What happens to the n-th datagram of a direction (counted from 0).
    enum class Fate { Deliver, Drop, Duplicate, Delay };
    std::function<Fate(int)> toB = [](int) { return Fate::Deliver; };
    std::function<Fate(int)> toA = [](int) { return Fate::Deliver; };

    explicit Link(RelayStreamOptions options = {}) : a(options), b(options) {}
    RelayStream a, b;
    std::vector<std::string> gotA, gotB;
    int sentToB = 0, sentToA = 0;
    std::vector<std::string> delayedToB, delayedToA;
    Status lastStatus = Status::Ok;

    void Carry(RelayStream& from, RelayStream& to, std::vector<std::string>& got, int& count,
               std::function<Fate(int)>& fate, std::vector<std::string>& delayed, int64_t now) {
        std::vector<std::string> out;
        from.Flush(now, [&](std::string_view d) { out.emplace_back(d); });
        auto take = [&](const std::string& d) {
            auto s = to.Receive(d, now, [&](std::string_view m) {
                got.emplace_back(m);
                return true;
            });
            if (s != Status::Ok) lastStatus = s;
        };
        std::vector<std::string> late;
        late.swap(delayed); // delayed ones arrive after this turn's
        for (auto& d : out) {
            switch (fate(count++)) {
            case Fate::Deliver:
                take(d);
                break;
            case Fate::Drop:
                break;
            case Fate::Duplicate:
                take(d);
                take(d);
                break;
            case Fate::Delay:
                delayed.push_back(d);
                break;
            }
        }
        for (auto& d : late)
            take(d);
    }
    void Step(int64_t now) {
        Carry(a, b, gotB, sentToB, toB, delayedToB, now);
        Carry(b, a, gotA, sentToA, toA, delayedToA, now);
    }
};

std::string Msg(int i) {
    return std::to_string(i) + "m";
}

} // namespace

// A sends 300 messages at 100 a second and B answers every third; whatever the link does, each end gets
// the other's messages exactly once, in order, and nothing is left unacknowledged.
TEST(RelayStreamTest, EveryMessageArrivesOnceInOrderWhateverTheLinkDoes) {
    using Fate = Link::Fate;
    struct Case {
        const char* what;
        std::function<Fate(int)> toB, toA;
        enum { None, Some, Any } resends; // what the case needs of A's resends
    };
    auto every = [](int k, Fate f) { return [k, f](int n) { return n % k == k - 1 ? f : Fate::Deliver; }; };
    auto clean = [](int) { return Fate::Deliver; };
    // One in k at random, and one in ten delayed.
    auto random = [](int k, Fate f, unsigned seed) {
        return [k, f, rng = std::mt19937(seed)](int) mutable {
            auto r = rng() % static_cast<unsigned>(10 * k);
            return r < 10 ? f : r < 10 + static_cast<unsigned>(k) ? Fate::Delay : Fate::Deliver;
        };
    };
    const Case cases[] = {
        {"in order", clean, clean, Case::None},
        {"reordered", every(3, Fate::Delay), every(4, Fate::Delay), Case::None},
        {"duplicated", every(2, Fate::Duplicate), every(3, Fate::Duplicate), Case::None},
        {"a fifth lost at random", random(5, Fate::Drop, 1), clean, Case::Some},
        {"every 5th lost", every(5, Fate::Drop), clean, Case::Some},
        {"acks lost", clean, every(2, Fate::Drop), Case::Any},
        {"all acks lost for a while", clean, [](int n) { return n < 40 ? Fate::Drop : Fate::Deliver; },
         Case::Some},
        {"lost both ways and reordered", random(4, Fate::Drop, 2), random(3, Fate::Drop, 3), Case::Some},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Link link;
        link.toB = c.toB;
        link.toA = c.toA;
        int64_t now = 0;
        for (int i = 0; i < 300; ++i, now += 10000) {
            ASSERT_TRUE(link.a.Send(Msg(i), now));
            if (i % 3 == 0) {
                ASSERT_TRUE(link.b.Send(Msg(i / 3), now));
            }
            link.Step(now);
        }
        for (int i = 0; i < 1000; ++i, now += 10000) // 10 s more for the resends
            link.Step(now);
        EXPECT_EQ(link.lastStatus, Status::Ok);
        ASSERT_EQ(link.gotB.size(), 300u);
        ASSERT_EQ(link.gotA.size(), 100u);
        for (int i = 0; i < 300; ++i)
            ASSERT_EQ(link.gotB[static_cast<size_t>(i)], Msg(i));
        for (int i = 0; i < 100; ++i)
            ASSERT_EQ(link.gotA[static_cast<size_t>(i)], Msg(i));
        EXPECT_EQ(link.a.Unacknowledged(), 0u);
        EXPECT_EQ(link.b.Unacknowledged(), 0u);
        EXPECT_EQ(link.a.HeldEarly() + link.b.HeldEarly(), 0u);
        if (c.resends == Case::Some) {
            EXPECT_GT(link.a.Stats().resends, 0u);
        } else if (c.resends == Case::None) {
            EXPECT_EQ(link.a.Stats().resends, 0u);
        }
    }
}

// With traffic both ways the acknowledgements ride on messages; a one-way flow gets a bare one per ack
// delay; a flood gets one per `ackEvery` messages.
TEST(RelayStreamTest, AcknowledgementsRideOnTrafficAndWaitTheAckDelay) {
    {
        Link link;
        int64_t now = 0;
        for (int i = 0; i < 300; ++i, now += 33000) { // 30 a second each way
            link.a.Send(Msg(i), now);
            link.b.Send(Msg(i), now + 1000);
            link.Step(now);
            link.Step(now + 1000);
        }
        EXPECT_EQ(link.a.Stats().bareAcks + link.b.Stats().bareAcks, 0u);
        EXPECT_EQ(link.a.Stats().datagramsSent, 300u); // one datagram per message
        EXPECT_LE(link.a.Unacknowledged(), 1u);
    }
    {
        Link link;
        link.a.Send("one", 0);
        link.Step(0);
        ASSERT_EQ(link.gotB.size(), 1u);
        link.Step(49000);
        EXPECT_EQ(link.b.Stats().bareAcks, 0u) << "acknowledged before the ack delay";
        link.Step(50000);
        EXPECT_EQ(link.b.Stats().bareAcks, 1u);
        EXPECT_EQ(link.a.Unacknowledged(), 0u);
        link.Step(200000);
        EXPECT_EQ(link.b.Stats().bareAcks, 1u) << "an acknowledgement with nothing new to acknowledge";
        EXPECT_EQ(link.a.Stats().resends, 0u);
    }
    {
        Link link;
        for (int i = 0; i < 320; ++i) {
            link.a.Send(Msg(i), 0);
            link.Step(0);
        }
        EXPECT_EQ(link.b.Stats().bareAcks, 10u);
        EXPECT_EQ(link.a.Unacknowledged(), 0u);
    }
}

// A lost acknowledgement: the sender resends after its resend time, the receiver drops the copy and
// acknowledges again at once; resends back off.
TEST(RelayStreamTest, LostAckIsAnsweredByAResendAndAFreshAck) {
    Link link;
    bool dropAcks = true;
    link.toA = [&](int) { return dropAcks ? Link::Fate::Drop : Link::Fate::Deliver; };
    link.a.Send("x", 0);
    link.Step(0);
    link.Step(50000); // B's bare ack, lost
    link.Step(149000);
    EXPECT_EQ(link.a.Stats().resends, 0u);
    link.Step(150000);
    EXPECT_EQ(link.a.Stats().resends, 1u);
    EXPECT_EQ(link.b.Stats().duplicates, 1u);
    link.Step(299000); // backed off: the second resend waits twice as long
    EXPECT_EQ(link.a.Stats().resends, 1u);
    dropAcks = false;
    link.Step(450000);
    EXPECT_EQ(link.a.Stats().resends, 2u);
    EXPECT_EQ(link.a.Unacknowledged(), 0u) << "the duplicate's ack went out at once";
    EXPECT_EQ(link.gotB, std::vector<std::string>{"x"});
    EXPECT_FALSE(link.a.Stalled(10000000, 1000000));
}

TEST(RelayStreamTest, SequenceNumbersWrapAround) {
    RelayStreamOptions options;
    options.firstSequence = 0xfffffff0u;
    Link link(options);
    link.toB = [](int n) {
        return n % 4 == 2 ? Link::Fate::Drop : n % 3 == 1 ? Link::Fate::Delay : Link::Fate::Deliver;
    };
    int64_t now = 0;
    for (int i = 0; i < 64; ++i, now += 10000) {
        link.a.Send(Msg(i), now);
        link.Step(now);
    }
    for (int i = 0; i < 300; ++i, now += 10000)
        link.Step(now);
    EXPECT_EQ(link.lastStatus, Status::Ok);
    ASSERT_EQ(link.gotB.size(), 64u);
    for (int i = 0; i < 64; ++i)
        EXPECT_EQ(link.gotB[static_cast<size_t>(i)], Msg(i));
    EXPECT_EQ(link.a.Unacknowledged(), 0u);
}

TEST(RelayStreamTest, TheWindowBoundsWhatIsInFlightAndHeld) {
    RelayStreamOptions options;
    options.window = 8;
    RelayStream a(options), b(options);
    for (int i = 0; i < 8; ++i)
        EXPECT_TRUE(a.Send(Msg(i), 0));
    EXPECT_FALSE(a.Send("one too many", 0));
    std::vector<std::string> datagrams;
    a.Flush(0, [&](std::string_view d) { datagrams.emplace_back(d); });
    ASSERT_EQ(datagrams.size(), 1u);

    // The receiver holds up to window - 1 early ones; one further ahead is refused.
    auto accept = [](std::string_view) { return true; };
    EXPECT_EQ(b.Receive(WithMessage(StreamHeader(0, 0), 8, "h"), 0, accept), Status::Ok);
    EXPECT_EQ(b.HeldEarly(), 1u);
    EXPECT_EQ(b.Receive(WithMessage(StreamHeader(0, 0), 9, "far"), 0, accept), Status::OutOfWindow);
}

TEST(RelayStreamTest, NonsenseIsRefused) {
    auto fresh = [] {
        RelayStream s;
        s.Send("sent", 0);
        s.Flush(0, [](std::string_view) {});
        return s; // message 1 sent
    };
    struct Case {
        const char* what;
        std::string datagram;
        Status expected;
    };
    const Case cases[] = {
        {"empty", "", Status::Truncated},
        {"short header", StreamHeader(0, 0).substr(0, 7), Status::Truncated},
        {"bare ack", StreamHeader(1, 0), Status::Ok},
        {"ack of the past", StreamHeader(0xfffffff0u, 0), Status::Ok},
        {"ack of a message never sent", StreamHeader(2, 0), Status::AckNeverSent},
        {"selective ack of a message never sent", StreamHeader(0, 1), Status::AckNeverSent},
        {"message header cut", StreamHeader(0, 0) + std::string("\0\0\0", 3), Status::Truncated},
        {"length past the end", WithMessage(StreamHeader(0, 0), 1, "abc").substr(0, 14), Status::Truncated},
        {"endless length", StreamHeader(0, 0) + std::string("\0\0\0\1\xff\xff\xff\xff\xff\xff", 10),
         Status::Truncated},
        {"far ahead", WithMessage(StreamHeader(0, 0), 100000, "x"), Status::OutOfWindow},
        {"far behind", WithMessage(StreamHeader(0, 0), 0x90000000u, "x"), Status::OutOfWindow},
        {"next in order", WithMessage(StreamHeader(0, 0), 1, "x"), Status::Ok},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        RelayStream s = fresh();
        int delivered = 0;
        EXPECT_EQ(s.Receive(c.datagram, 0, [&](std::string_view) { return ++delivered, true; }), c.expected);
        if (c.expected != Status::Ok) {
            EXPECT_EQ(delivered, 0);
        }
    }
}

// The delivery callback may end the stream's owner: the stream stops at once.
TEST(RelayStreamTest, DeliveryCanStopTheStream) {
    auto b = std::make_unique<RelayStream>();
    std::string d = WithMessage(WithMessage(StreamHeader(0, 0), 1, "a"), 2, "b");
    int delivered = 0;
    auto s = b->Receive(d, 0, [&](std::string_view) {
        ++delivered;
        b.reset();
        return false;
    });
    EXPECT_EQ(s, Status::Stopped);
    EXPECT_EQ(delivered, 1);
}

// Limits that must hold before the stream keeps anything: `admit` sees each message once, when it first
// arrives (held early or delivered at once), never a copy; what waits ahead of a gap is capped in
// messages and in bytes.
TEST(RelayStreamTest, AdmitSeesEachArrivalOnceAndWhatIsHeldEarlyIsCapped) {
    RelayStreamOptions options;
    options.maxHeldMessages = 3;
    options.maxHeldBytes = 10;
    struct Case {
        const char* what;
        std::vector<std::pair<uint32_t, std::string>> messages; // one datagram each
        Status last;
        std::vector<std::string> admitted, delivered;
    };
    const Case cases[] = {
        {"held, then the gap closes",
         {{3, "c"}, {2, "b"}, {3, "c"}, {1, "a"}, {2, "b"}},
         Status::Ok,
         {"c", "b", "a"},
         {"a", "b", "c"}},
        {"as many held as allowed",
         {{2, "b"}, {3, "c"}, {4, "d"}, {1, "a"}},
         Status::Ok,
         {"b", "c", "d", "a"},
         {"a", "b", "c", "d"}},
        {"one message more held",
         {{2, "b"}, {3, "c"}, {4, "d"}, {5, "e"}},
         Status::HeldTooMuch,
         {"b", "c", "d", "e"},
         {}},
        {"more bytes held", {{2, "bbbbbb"}, {3, "cccccc"}}, Status::HeldTooMuch, {"bbbbbb", "cccccc"}, {}},
        {"bytes in order are not held",
         {{1, "aaaaaaaaaaaa"}, {2, "bbbbbbbbbbbb"}},
         Status::Ok,
         {"aaaaaaaaaaaa", "bbbbbbbbbbbb"},
         {"aaaaaaaaaaaa", "bbbbbbbbbbbb"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        RelayStream s(options);
        std::vector<std::string> admitted, delivered;
        Status last = Status::Ok;
        for (auto& [seq, bytes] : c.messages) {
            last = s.Receive(
                WithMessage(StreamHeader(0, 0), seq, bytes), 0,
                [&](std::string_view m) { return admitted.emplace_back(m), true; },
                [&](std::string_view m) { return delivered.emplace_back(m), true; });
            if (last != Status::Ok) break;
        }
        EXPECT_EQ(last, c.last);
        EXPECT_EQ(admitted, c.admitted);
        EXPECT_EQ(delivered, c.delivered);
        if (last == Status::Ok) {
            EXPECT_EQ(s.HeldEarly(), 0u);
            EXPECT_EQ(s.HeldEarlyBytes(), 0u);
        }
    }

    // A refusal stops the stream at once: nothing held, nothing delivered.
    RelayStream s(options);
    int delivered = 0;
    std::string d = WithMessage(WithMessage(StreamHeader(0, 0), 1, "a"), 2, "b");
    EXPECT_EQ(s.Receive(
                  d, 0, [](std::string_view m) { return m != "a"; },
                  [&](std::string_view) { return ++delivered, true; }),
              Status::Stopped);
    EXPECT_EQ(delivered, 0);
}

// A peer that does not acknowledge is given up after the time-out once the oldest message has been sent
// eight times, so a slow one (whose round trip stretches the resend times to their 2 s ceiling) gets as
// many tries as a fast one; a message never sent again (nothing flushes) is given up after three
// time-outs.
TEST(RelayStreamTest, AStreamStallsAfterTheTimeOutAndEightTries) {
    constexpr int64_t kTimeout = 10000000, kStep = 10000;
    struct Case {
        const char* what;
        int64_t rttUs;            // the round trip the sender has measured (-1: none, never flushed again)
        int64_t earliest, latest; // when Stalled first holds
    };
    const Case cases[] = {
        {"a fast peer", 1000, kTimeout, kTimeout + kStep},               // eight tries take 8.25 s
        {"a slow peer", 600000, kTimeout + 2000000, kTimeout + 6000000}, // the eighth try comes after 12 s
        {"nothing sent again", -1, 3 * kTimeout, 3 * kTimeout + kStep},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        RelayStream a, b;
        int64_t now = 0;
        if (c.rttUs >= 0) { // one message acknowledged after rttUs: the sender's round trip
            a.Send("probe", now);
            std::vector<std::string> out;
            a.Flush(now, [&](std::string_view d) { out.emplace_back(d); });
            now += c.rttUs;
            b.Receive(out[0], now, [](std::string_view) { return true; });
            b.FlushAll(now,
                       [&](std::string_view d) { a.Receive(d, now, [](std::string_view) { return true; }); });
            ASSERT_EQ(a.Unacknowledged(), 0u);
        }
        int64_t start = now;
        a.Send("x", now);
        a.Flush(now, [](std::string_view) {});
        int64_t stalledAt = -1;
        for (; now <= start + 4 * kTimeout && stalledAt < 0; now += kStep) {
            if (c.rttUs >= 0) a.Flush(now, [](std::string_view) {}); // every datagram lost
            if (a.Stalled(now, kTimeout)) stalledAt = now - start;
        }
        EXPECT_GE(stalledAt, c.earliest);
        EXPECT_LE(stalledAt, c.latest);
    }
}

// When a lost message is sent again, the ones sent after it that the mask could not name have waited
// behind the gap; their acknowledgement comes when the gap closes and says nothing of the link. The
// round trip stays the link's own (1 ms here).
TEST(RelayStreamTest, MessagesHeldBehindAGapGiveNoRoundTripSample) {
    RelayStream a, b;
    auto carry = [](RelayStream& from, RelayStream& to, int64_t now, auto&& keep) {
        std::vector<std::string> out;
        from.Flush(now, [&](std::string_view d) { out.emplace_back(d); });
        for (auto& d : out)
            if (keep(d)) to.Receive(d, now, [](std::string_view) { return true; });
    };
    auto all = [](const std::string&) { return true; };
    a.Send("probe", 0);
    carry(a, b, 0, all);
    b.FlushAll(1000, [&](std::string_view d) { a.Receive(d, 1000, [](std::string_view) { return true; }); });
    ASSERT_EQ(a.RoundTripUs(), 1000);

    a.Send("lost", 10000); // lost, and sent again after the resend time
    carry(a, b, 10000, [](const std::string&) { return false; });
    for (int i = 0; i < 40; ++i) // 100 ms later: held behind the gap, the acknowledgements lost
        a.Send(Msg(i), 110000);
    carry(a, b, 110000, all);
    b.Flush(110000, [](std::string_view) {});
    int64_t resend = 10000 + a.ResendTimeUs();
    carry(a, b, resend, all); // the lost one again, alone
    EXPECT_EQ(b.HeldEarly(), 0u);
    b.FlushAll(resend + 1000, [&](std::string_view d) {
        a.Receive(d, resend + 1000, [](std::string_view) { return true; });
    });
    EXPECT_EQ(a.Unacknowledged(), 0u);
    EXPECT_EQ(a.RoundTripUs(), 1000);
}
