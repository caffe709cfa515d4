#include "net/RelayStream.h"

#include <algorithm>
#include <cstdlib>
#include <limits>

namespace Tallowmere::Platform {

namespace {

constexpr uint32_t kHalf = 0x80000000u;
constexpr int64_t kMinFastResendUs = 20000; // a lost message is sent again at most this often
// A message counts as stalled after the time-out only once it has been sent this many times: on a
// loaded machine the round trip stretches the resend times to their ceiling, and a peer that is only
// slow must get as many tries as a fast one before it is given up. Three time-outs end any wait.
constexpr uint32_t kStallTries = 8;

void Put32(std::string& out, uint32_t v) {
    char b[4] = {static_cast<char>(v >> 24), static_cast<char>(v >> 16), static_cast<char>(v >> 8),
                 static_cast<char>(v)};
    out.append(b, 4);
}

uint32_t Get32(const char* p) {
    auto u = [&](int i) { return static_cast<uint32_t>(static_cast<unsigned char>(p[i])); };
    return u(0) << 24 | u(1) << 16 | u(2) << 8 | u(3);
}

void PutVarint(std::string& out, size_t v) {
    while (v >= 0x80) {
        out.push_back(static_cast<char>((v & 0x7f) | 0x80));
        v >>= 7;
    }
    out.push_back(static_cast<char>(v));
}

size_t VarintBytes(size_t v) {
    size_t n = 1;
    while (v >= 0x80) {
        v >>= 7;
        ++n;
    }
    return n;
}

// A length of at most 5 bytes (32 bits); false when it runs past the end or is longer.
bool GetVarint(std::string_view in, size_t& pos, size_t& value) {
    value = 0;
    for (int shift = 0; shift < 35; shift += 7) {
        if (pos >= in.size()) return false;
        auto b = static_cast<unsigned char>(in[pos++]);
        value |= static_cast<size_t>(b & 0x7f) << shift;
        if (!(b & 0x80)) return true;
    }
    return false;
}

// b is after a in sequence order (wrapping), by less than half the number space.
bool After(uint32_t b, uint32_t a) {
    uint32_t d = b - a;
    return d != 0 && d < kHalf;
}

} // namespace

std::string_view RelayStream::ToString(ReceiveStatus status) {
    switch (status) {
    case ReceiveStatus::Ok:
        return "ok";
    case ReceiveStatus::Truncated:
        return "a truncated datagram";
    case ReceiveStatus::OutOfWindow:
        return "a sequence outside the window";
    case ReceiveStatus::AckNeverSent:
        return "an acknowledgement of a message never sent";
    case ReceiveStatus::HeldTooMuch:
        return "more held ahead of a gap than allowed";
    case ReceiveStatus::Stopped:
        return "stopped";
    }
    return "?";
}

bool RelayStream::Send(std::string_view message, int64_t nowUs) {
    if (pending_.size() >= options_.window) return false;
    Pending p;
    p.seq = nextSeq_++;
    p.bytes.assign(message);
    p.firstSentUs = p.lastSentUs = nowUs;
    pending_.push_back(std::move(p));
    ++unsent_;
    ++stats_.messagesSent;
    return true;
}

bool RelayStream::Stalled(int64_t nowUs, int64_t timeoutUs) const {
    if (pending_.empty()) return false;
    const Pending& oldest = pending_.front();
    int64_t waited = nowUs - oldest.firstSentUs;
    return oldest.tries > 0 && waited > timeoutUs && (oldest.tries >= kStallTries || waited > 3 * timeoutUs);
}

int64_t RelayStream::ResendTimeUs() const {
    int64_t measured = srttUs_ < 0 ? 0 : srttUs_ + 4 * rttVarUs_;
    return std::max(options_.resendFloorUs, measured);
}

int64_t RelayStream::ResendAfter(const Pending& p) const {
    int64_t t = ResendTimeUs();
    for (uint32_t i = 1; i < p.sends && t < options_.resendCeilingUs; ++i)
        t *= 2;
    return std::min(t, options_.resendCeilingUs);
}

void RelayStream::Sample(int64_t rttUs) {
    rttUs = std::max<int64_t>(0, rttUs);
    if (srttUs_ < 0) {
        srttUs_ = rttUs;
        rttVarUs_ = rttUs / 2;
        return;
    }
    rttVarUs_ = (3 * rttVarUs_ + std::llabs(srttUs_ - rttUs)) / 4;
    srttUs_ = (7 * srttUs_ + rttUs) / 8;
}

void RelayStream::OweAck(int64_t nowUs, bool soon) {
    if (!ackOwed_) {
        ackOwed_ = true;
        ackDueUs_ = nowUs + options_.ackDelayUs;
    }
    ++unackedReceived_;
    // A duplicate means the other end resends for want of our acknowledgement: answer at once.
    if (soon || unackedReceived_ >= options_.ackEvery) ackDueUs_ = std::min(ackDueUs_, nowUs);
}

RelayStream::ReceiveStatus RelayStream::Acknowledge(uint32_t ack, uint32_t mask, int64_t nowUs) {
    uint32_t highestSent = nextSeq_ - 1 - static_cast<uint32_t>(unsent_);
    if (After(ack, highestSent)) return ReceiveStatus::AckNeverSent;
    for (uint32_t m = mask, i = 0; m; m >>= 1, ++i)
        if ((m & 1) && After(ack + 2 + i, highestSent)) return ReceiveStatus::AckNeverSent;
    // A round-trip sample comes from the newest message this acknowledges that was sent once (its
    // sample is not ambiguous) and waited behind no gap: once a message acknowledged here was resent or
    // held early, the ones after it were held until the gap closed, and their wait says nothing of the
    // link.
    bool sampled = false, clean = true;
    int64_t newestSentUs = 0;
    while (!pending_.empty() && pending_.front().sends > 0 && !After(pending_.front().seq, ack)) {
        const Pending& p = pending_.front();
        clean = clean && !p.resent && !p.acked;
        if (clean) {
            sampled = true;
            newestSentUs = p.lastSentUs;
        }
        pending_.pop_front();
    }
    if (sampled) Sample(nowUs - newestSentUs);
    if (mask) {
        // The other end holds later messages: those before the newest of them that are still missing
        // were lost (or are late). Each is sent again at once, unless it was sent too recently for this
        // acknowledgement to have seen it.
        uint32_t newestHeld = ack + 33 - static_cast<uint32_t>(__builtin_clz(mask));
        int64_t recent = std::max<int64_t>(kMinFastResendUs, srttUs_ < 0 ? 0 : srttUs_ + rttVarUs_);
        for (Pending& p : pending_) {
            if (!After(newestHeld, p.seq)) break;
            uint32_t bit = p.seq - (ack + 2);
            if (bit < 32 && (mask & (1u << bit))) {
                p.acked = true;
            } else if (!p.acked && !p.lost && p.sends > 0 && nowUs - p.lastSentUs >= recent) {
                p.lost = true;
                resendCheckUs_ = std::min(resendCheckUs_, nowUs);
            }
        }
    }
    return ReceiveStatus::Ok;
}

RelayStream::ReceiveStatus RelayStream::ReceiveImpl(std::string_view datagram, int64_t nowUs, DeliverFn admit,
                                                    void* admitContext, DeliverFn deliver, void* context) {
    if (datagram.size() < kHeaderBytes) return ReceiveStatus::Truncated;
    ++stats_.datagramsReceived;
    if (auto s = Acknowledge(Get32(datagram.data()), Get32(datagram.data() + 4), nowUs);
        s != ReceiveStatus::Ok)
        return s;
    size_t pos = kHeaderBytes;
    while (pos < datagram.size()) {
        if (datagram.size() - pos < 4) return ReceiveStatus::Truncated;
        uint32_t seq = Get32(datagram.data() + pos);
        pos += 4;
        size_t length = 0;
        if (!GetVarint(datagram, pos, length) || length > datagram.size() - pos)
            return ReceiveStatus::Truncated;
        std::string_view message = datagram.substr(pos, length);
        pos += length;

        uint32_t ahead = seq - (received_ + 1);
        if (ahead >= kHalf) { // behind: already delivered
            if (received_ - seq >= 2 * options_.window) return ReceiveStatus::OutOfWindow;
            ++stats_.duplicates;
            OweAck(nowUs, true);
            continue;
        }
        if (ahead >= options_.window) return ReceiveStatus::OutOfWindow;
        if (ahead > 0) { // early: held until the gap closes
            size_t at = ahead - 1;
            if (held_.size() <= at) held_.resize(at + 1);
            if (held_[at]) {
                ++stats_.duplicates;
                OweAck(nowUs, true);
                continue;
            }
            if (admit && !admit(admitContext, message)) return ReceiveStatus::Stopped;
            if (heldCount_ + 1 > options_.maxHeldMessages || heldBytes_ + length > options_.maxHeldBytes)
                return ReceiveStatus::HeldTooMuch;
            held_[at].emplace(message);
            ++heldCount_;
            heldBytes_ += length;
            OweAck(nowUs, true); // a gap: the sender learns at once what to send again
            continue;
        }
        if (admit && !admit(admitContext, message)) return ReceiveStatus::Stopped;
        received_ = seq;
        OweAck(nowUs, false);
        ++stats_.messagesDelivered;
        if (!deliver(context, message)) return ReceiveStatus::Stopped;
        // The next ones may be waiting already.
        while (!held_.empty()) {
            std::optional<std::string> next = std::move(held_.front());
            held_.pop_front();
            if (!next) break;
            --heldCount_;
            heldBytes_ -= next->size();
            ++received_;
            ++stats_.messagesDelivered;
            std::string bytes = std::move(*next); // the stream may be gone when deliver returns
            if (!deliver(context, bytes)) return ReceiveStatus::Stopped;
        }
    }
    return ReceiveStatus::Ok;
}

void RelayStream::StartDatagram() {
    datagram_.clear();
    Put32(datagram_, received_);
    uint32_t mask = 0;
    for (size_t i = 0; i < held_.size() && i < 32; ++i)
        if (held_[i]) mask |= 1u << i;
    Put32(datagram_, mask);
}

void RelayStream::FlushImpl(int64_t nowUs, EmitFn emit, void* context) {
    StartDatagram();
    size_t messages = 0;
    auto emitDatagram = [&] {
        emit(context, datagram_);
        ++stats_.datagramsSent;
        if (messages == 0) ++stats_.bareAcks;
        ackOwed_ = false;
        unackedReceived_ = 0;
    };
    auto put = [&](Pending& p) {
        size_t bytes = 4 + VarintBytes(p.bytes.size()) + p.bytes.size();
        if (messages > 0 && datagram_.size() + bytes > options_.datagramBytes) {
            emitDatagram();
            StartDatagram();
            messages = 0;
        }
        Put32(datagram_, p.seq);
        PutVarint(datagram_, p.bytes.size());
        datagram_.append(p.bytes);
        ++messages;
    };
    int64_t nextCheck = std::numeric_limits<int64_t>::max();
    size_t sent = pending_.size() - unsent_;
    for (size_t i = 0; i < pending_.size(); ++i) {
        Pending& p = pending_[i];
        if (i >= sent) {
            put(p);
            p.sends = p.tries = 1;
            p.firstSentUs = p.lastSentUs = nowUs;
        } else if (p.acked) {
            continue;
        } else if (forceAll_ || p.lost || nowUs >= p.lastSentUs + ResendAfter(p)) {
            put(p);
            if (p.lost && !forceAll_ && nowUs < p.lastSentUs + ResendAfter(p)) {
                ++stats_.fastResends;
            } else {
                ++p.sends; // backs off only when the resend time ran out
            }
            ++p.tries;
            p.lost = false;
            p.resent = true;
            p.lastSentUs = nowUs;
            ++stats_.resends;
        }
        nextCheck = std::min(nextCheck, p.lastSentUs + ResendAfter(p));
    }
    unsent_ = 0;
    resendCheckUs_ = nextCheck;
    if (messages > 0 || (ackOwed_ && nowUs >= ackDueUs_)) emitDatagram();
}

} // namespace Tallowmere::Platform
