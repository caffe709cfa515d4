#pragma once
// The reliable, ordered stream of one relay connection, carried in ENet's unsequenced (unacknowledged)
// packets. Each end of a connection holds one: the relay one per peer, the client one for its
// connection. ENet's own reliable channel acknowledges every datagram with a datagram of its own, in the
// same service call, before the application has anything to say back; this stream instead lets the
// acknowledgements ride on the messages going the other way, so that an event costs one datagram in and
// one out at the relay.
//
// A datagram (relay/PROTOCOL.md, "The stream"), integers big-endian:
//   ack   u32  the highest sequence received in order from the other end (0: none yet)
//   mask  u32  bit i: sequence ack + 2 + i has been received too (it waits for an earlier one)
//   then zero or more messages: seq u32, length (LEB128 varint), the message's bytes
// Messages are numbered from 1 in the order Send() queued them; numbers wrap at 2^32. A datagram holding
// no message is a bare acknowledgement.
//
//   stream.Send(bytes, now);                         // false: the window of unacknowledged messages is full
//   stream.Receive(datagram, now, [](std::string_view m) { ...; return true; });  // in order, once each
//   stream.Receive(datagram, now, admit, deliver);   // admit(m) sees each message once, when it arrives
//   stream.Flush(now, [](std::string_view datagram) { send it unsequenced });     // new, resends, acks
//
// Times are microseconds of one steady clock, given by the caller (tests step them).
#include <algorithm>
#include <cstdint>
#include <deque>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>

namespace Tallowmere::Platform {

struct RelayStreamOptions {
    uint32_t window = 4096;            // messages in flight (sent, not acknowledged) and held early
    int64_t ackDelayUs = 50000;        // an acknowledgement waits this long for a message to ride on
    uint32_t ackEvery = 32;            // ... or until this many messages wait for one
    int64_t resendFloorUs = 150000;    // a message is sent again after max(this, rtt + 4 deviations)
    int64_t resendCeilingUs = 2000000; // the longest wait between two sends of a message (back-off)
    size_t datagramBytes = 1200;       // messages are packed up to this size (one larger goes alone)
    uint32_t firstSequence = 1;        // both ends start here (tests move it near the wrap)
    // What may wait ahead of a gap for the message that closes it; more ends the stream (HeldTooMuch).
    uint32_t maxHeldMessages = 4096;
    size_t maxHeldBytes = 8u << 20;
};

struct RelayStreamStats {
    uint64_t messagesSent = 0, messagesDelivered = 0;
    uint64_t datagramsSent = 0, datagramsReceived = 0;
    uint64_t resends = 0;     // messages sent again for want of an acknowledgement
    uint64_t fastResends = 0; // ... of them, because later messages were acknowledged first
    uint64_t bareAcks = 0;    // datagrams holding only an acknowledgement
    uint64_t duplicates = 0;  // messages received again (an acknowledgement was lost or late)
};

class RelayStream {
public:
    static constexpr size_t kHeaderBytes = 8;

    enum class ReceiveStatus {
        Ok,
        Truncated,    // shorter than its header, or a message that runs past the end
        OutOfWindow,  // a sequence far outside the window
        AckNeverSent, // acknowledges a message that was never sent
        HeldTooMuch,  // more messages or bytes ahead of a gap than the options allow
        Stopped,      // a callback asked to stop (the stream may be gone)
    };

    explicit RelayStream(RelayStreamOptions options = {})
        : options_(options), nextSeq_(options.firstSequence), received_(options.firstSequence - 1) {}

    // Queues a message with the next sequence number. False (nothing queued) when `window` messages are
    // still unacknowledged: the other end is not reading.
    bool Send(std::string_view message, int64_t nowUs);

    // Takes one datagram of the other end: applies its acknowledgements and delivers the messages that
    // are next in order (held early ones follow once the gap is filled). `deliver(std::string_view)`
    // returns false to stop at once; the stream is not touched after that (its owner may be gone).
    template <class Deliver>
    ReceiveStatus Receive(std::string_view datagram, int64_t nowUs, Deliver&& deliver) {
        return ReceiveImpl(datagram, nowUs, nullptr, nullptr, Thunk<Deliver>, &deliver);
    }
    // The same, and `admit(std::string_view)` sees every message once, when it first arrives, whether it
    // is delivered at once or held ahead of a gap (never a copy received again): the place for limits
    // that must hold before the stream keeps anything. False stops at once, as `deliver` does.
    template <class Admit, class Deliver>
    ReceiveStatus Receive(std::string_view datagram, int64_t nowUs, Admit&& admit, Deliver&& deliver) {
        return ReceiveImpl(datagram, nowUs, Thunk<Admit>, &admit, Thunk<Deliver>, &deliver);
    }

    // Emits the datagrams due now: messages not sent yet, those whose resend time has come, and a bare
    // acknowledgement when one has been owed too long. `emit(std::string_view)` sends one datagram.
    template <class Emit>
    void Flush(int64_t nowUs, Emit&& emit) {
        if (!HasDue(nowUs)) return;
        FlushImpl(
            nowUs,
            [](void* context, std::string_view d) {
                (*static_cast<std::remove_reference_t<Emit>*>(context))(d);
            },
            &emit);
    }
    // Everything not acknowledged yet (and an acknowledgement), now, whatever the timers say: for the last
    // datagrams before a graceful disconnect, which go on ENet's reliable channel.
    template <class Emit>
    void FlushAll(int64_t nowUs, Emit&& emit) {
        forceAll_ = true;
        ackOwed_ = true;
        ackDueUs_ = nowUs;
        FlushImpl(
            nowUs,
            [](void* context, std::string_view d) {
                (*static_cast<std::remove_reference_t<Emit>*>(context))(d);
            },
            &emit);
        forceAll_ = false;
    }

    // Whether Flush would emit anything now.
    bool HasDue(int64_t nowUs) const {
        return unsent_ > 0 || (ackOwed_ && nowUs >= ackDueUs_) ||
               (!pending_.empty() && nowUs >= resendCheckUs_);
    }
    // When Flush next has something to do, leaving aside messages queued since the last Flush: an owed
    // acknowledgement or a resend (INT64_MAX: nothing).
    int64_t NextDueUs() const {
        int64_t due = ackOwed_ ? ackDueUs_ : INT64_MAX;
        return pending_.empty() ? due : std::min(due, resendCheckUs_);
    }
    // The oldest message has waited for its acknowledgement longer than `timeoutUs` since it was first
    // sent and has been sent eight times, or has waited three times as long: the other end is not reading.
    bool Stalled(int64_t nowUs, int64_t timeoutUs) const;

    size_t Unacknowledged() const { return pending_.size(); }
    size_t HeldEarly() const { return heldCount_; }
    size_t HeldEarlyBytes() const { return heldBytes_; }
    int64_t ResendTimeUs() const;
    int64_t RoundTripUs() const { return srttUs_; } // smoothed; -1 before the first sample
    const RelayStreamStats& Stats() const { return stats_; }
    static std::string_view ToString(ReceiveStatus status);

private:
    using DeliverFn = bool (*)(void*, std::string_view);
    using EmitFn = void (*)(void*, std::string_view);

    struct Pending {
        uint32_t seq = 0;
        uint32_t sends = 0;  // 0: not sent yet; then 1 and one more each time the resend time ran out
        uint32_t tries = 0;  // times sent, fast resends included
        bool acked = false;  // selectively acknowledged (still behind a gap)
        bool lost = false;   // later ones arrived while this did not: resent at the next flush
        bool resent = false; // its acknowledgement gives no round-trip sample
        int64_t firstSentUs = 0, lastSentUs = 0;
        std::string bytes;
    };

    template <class F>
    static bool Thunk(void* context, std::string_view m) {
        return (*static_cast<std::remove_reference_t<F>*>(context))(m);
    }
    ReceiveStatus ReceiveImpl(std::string_view datagram, int64_t nowUs, DeliverFn admit, void* admitContext,
                              DeliverFn deliver, void* context);
    void FlushImpl(int64_t nowUs, EmitFn emit, void* context);
    ReceiveStatus Acknowledge(uint32_t ack, uint32_t mask, int64_t nowUs);
    void Sample(int64_t rttUs);
    int64_t ResendAfter(const Pending& p) const;
    void OweAck(int64_t nowUs, bool soon);
    void StartDatagram();

    RelayStreamOptions options_;
    RelayStreamStats stats_;
    // Sending.
    uint32_t nextSeq_ = 1;
    std::deque<Pending> pending_; // in sequence order: sent or queued, not acknowledged in order yet
    size_t unsent_ = 0;           // the last unsent_ of pending_ have never been sent
    int64_t resendCheckUs_ = 0;   // no resend is due before this
    int64_t srttUs_ = -1, rttVarUs_ = 0;
    bool forceAll_ = false;
    // Receiving.
    uint32_t received_ = 0;                       // the highest sequence received in order
    std::deque<std::optional<std::string>> held_; // held_[i]: sequence received_ + 2 + i
    size_t heldCount_ = 0, heldBytes_ = 0;
    bool ackOwed_ = false;
    uint32_t unackedReceived_ = 0;
    int64_t ackDueUs_ = 0;
    std::string datagram_; // the one being built
};

} // namespace Tallowmere::Platform
