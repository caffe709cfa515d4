#pragma once
// The field's queued launches and live attacks. A launch fires an attack from the points of its
// launch-point timeline, frame by frame; every launch point becomes a live attack that steps through the
// attack's hit timeline and hits the panels of its frames.
#include "masterdata/BattleRecords.h"

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

namespace Tallowmere {

// One launch in the queue.
struct st_SourcePos {
    std::string Name;        // the attack's SourcePos timeline
    float Interval = 0;      // time spent in the current frame
    int32_t CurrentStep = 0; // current frame of the launch-point timeline
    bool Created = false;    // the current frame's launch points have fired
    int32_t AttackId = 0;
    CARD_ATTRIBUTE Attribute = CARD_ATTRIBUTE::NONE;
    int32_t BuffPoint = 0; // added to the damage
};

// One live attack.
struct st_AttackObject {
    PanelPos startPosition; // in the attacker's own view
    int32_t attackId = 0;
    int32_t currentStep = 0; // frame of the hit timeline, from 0
    float interval = 0;      // time spent in the current frame
    bool reverse = false;    // the opponent's attack: its targets are mirrored
    // It has hit (or passed through) a fighter, or reached a broken panel as a ground attack.
    bool damagedChara = false;
    // Unique ids of the objects it has hit, one list per object list: ids are numbered per list, so the
    // two lists share numbers.
    std::vector<int32_t> damagedObjectIds;      // objects of OwnObjects
    std::vector<int32_t> damagedEnemyObjectIds; // objects of EnemyObjects
    AttackDetail Detail;                        // the record at creation
    bool EffectCreated = false;                 // the current frame's per-panel effects were created
    CARD_ATTRIBUTE Attribute = CARD_ATTRIBUTE::NONE;
    int32_t BuffPoint = 0;
    bool Executed = false;        // the current frame's specials were executed
    st_Timeline FixedTimeline;    // the hit timeline with its random frames fixed
    int32_t createdEffectId = -1; // the beam of a normal or charged attack

    bool HasHitObject() const { return !damagedObjectIds.empty() || !damagedEnemyObjectIds.empty(); }
    static bool Contains(const std::vector<int32_t>& ids, int32_t id) {
        return std::find(ids.begin(), ids.end(), id) != ids.end();
    }
};

} // namespace Tallowmere
