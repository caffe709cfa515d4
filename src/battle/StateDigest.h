#pragma once
// A digest of the battle state one side's client is the authority for: its fighter's panel, HP and
// status effects, its field objects (unique id, kind, panel, HP) and the owner and state of the panels of
// its own area. Both clients can compute it for either side: everything is taken in that side's own view
// (columns counted from its own left edge, panel owners as "this side" or "the other side"), so the
// owner's digest of its side equals the other client's digest of the same side whenever the two agree.
//
// Contract: integers only, in a fixed order (objects are combined so that their list order does not
// matter), no allocation, no floating point and no library hash, so every machine and build gives the
// same number. Timers (status effect times, panel reset timers, object lifetimes) are not part of it:
// each client counts them with its own frames.
#include "battle/BattleTypes.h"

#include <cstdint>

namespace Tallowmere {

class FieldManager;

// The digest of one side; 0 for a field that is not set up.
uint32_t SideStateDigest(const FieldManager& field, PlayerSide side);
// Both sides together: the digest of a whole field's state as this client holds it.
uint32_t FieldStateDigest(const FieldManager& field);

} // namespace Tallowmere
