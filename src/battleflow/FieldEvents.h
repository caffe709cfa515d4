#pragma once
// What the battle events do to the field: the part of applying an event that changes the field and the
// fighters, shared by the battle screen (the opponent's events) and the replay (both sides' events).
#include "battleflow/GameEvents.h"

namespace Tallowmere {

class FieldManager;

// An event of the opponent, its columns in the sender's view (mirrored here). True for the codes that
// change the field (moves, HP, attacks, panels, objects, status effects); other codes are left to the
// caller.
bool ApplyOpponentFieldEvent(FieldManager& field, const GameEventBase& event);
// An event this client raised, applied again to a field in playback: the change the event stood for, in
// this client's own view, without the rules that decided it (no hooks fire on a replay's scene). True for
// the same codes.
bool ApplyOwnFieldEvent(FieldManager& field, const GameEventBase& event);

} // namespace Tallowmere
