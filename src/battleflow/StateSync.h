#pragma once
// The desync check of an online battle. Each client is the authority for its own side; at every turn end
// it raises the digest of that side (SYSTEM_STATE_DIGEST), and the other client compares it with the
// digest of its own view of that side. The events of a battle travel reliably and in order, so when the
// digest arrives the receiver holds every change the sender made before it; the comparison is fair only
// if the sender had also received every event the receiver sent by then (which could still change the
// sender's side, a steal for instance): the digest carries the sender's count of received events, and a
// digest that has not seen them all is not compared.
//
// Nothing here changes the battle: a mismatch is counted, kept with both digests and reported to the
// caller, which logs it and shows it.
#include "battleflow/GameEvents.h"

#include <cstdint>
#include <vector>

namespace Tallowmere {

class FieldManager;

class StateSync {
public:
    struct Mismatch {
        int32_t turn = 0;
        uint32_t own = 0;      // this client's digest of the opponent's side
        uint32_t reported = 0; // the opponent's digest of its side
    };
    enum class Check { Matched, Mismatched, NotComparable };

    // Every event raised to the opponent / received from it, from each side's INITIAL_DATA on: what a
    // client raises before it (its fighter's first placing, while it may still be alone in the room) is
    // left out on both sides, since the stream is in order and that event starts it.
    void CountSent(uint8_t code);
    void CountReceived(uint8_t code);
    int32_t Sent() const { return sent_; }
    int32_t Received() const { return received_; }

    // The digest of this client's own side at the end of `turn`.
    StateDigestEvent OwnDigest(const FieldManager& field, int32_t turn) const;
    // Compares a received digest with this client's view of the opponent's side.
    Check Compare(const StateDigestEvent& digest, const FieldManager& field);

    // Digests received, and those of them that could be compared.
    int32_t DigestsReceived() const { return digests_; }
    int32_t Compared() const { return compared_; }
    int32_t MismatchCount() const { return static_cast<int32_t>(mismatches_.size()); }
    const std::vector<Mismatch>& Mismatches() const { return mismatches_; }

private:
    bool sending_ = false, receiving_ = false;
    int32_t sent_ = 0, received_ = 0, digests_ = 0, compared_ = 0;
    std::vector<Mismatch> mismatches_;
};

} // namespace Tallowmere
