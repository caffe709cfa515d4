/*
 * Counts the events going each way from INITIAL_DATA on and uses the counts to decide whether a
 * received digest may be compared with the local view of the opponent's side.
 */
#include "battleflow/StateSync.h"

#include "battle/FieldManager.h"
#include "battle/StateDigest.h"

namespace Tallowmere {

void StateSync::CountSent(uint8_t code) {
    // The flag is set before the count, so INITIAL_DATA itself is event 1.
    if (code == static_cast<uint8_t>(EEventType::INITIAL_DATA)) sending_ = true;
    if (sending_) ++sent_;
}

void StateSync::CountReceived(uint8_t code) {
    if (code == static_cast<uint8_t>(EEventType::INITIAL_DATA)) receiving_ = true;
    if (receiving_) ++received_;
}

StateDigestEvent StateSync::OwnDigest(const FieldManager& field, int32_t turn) const {
    return StateDigestEvent(turn, SideStateDigest(field, PlayerSide::PLAYER), received_);
}

StateSync::Check StateSync::Compare(const StateDigestEvent& digest, const FieldManager& field) {
    ++digests_;
    // With 12 events sent, a digest that has seen 11 raises digests_ but not compared_.
    if (digest.Seen != sent_) return Check::NotComparable;
    ++compared_;
    const uint32_t own = SideStateDigest(field, PlayerSide::ENEMY);
    if (own == digest.Digest) return Check::Matched;
    mismatches_.push_back({digest.Turn, own, digest.Digest});
    return Check::Mismatched;
}

} // namespace Tallowmere
