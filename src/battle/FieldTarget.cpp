// The target preview of FieldManager: the panels a selected card's attack aims at.
#include "battle/FieldManager.h"
#include "battle/SingleField.h"

namespace Tallowmere {

void FieldManager::ShowTarget(int32_t attackId, PanelPos charaPosition) {
    for (SingleField* panel : _SingleFields)
        if (panel) panel->SetTargetVisible(false);
    if (attackId == -1 || !initialized_) return;

    const AttackDetail attack = MasterData().GetAttackData(attackId);
    if (attack.AttackId == -1 || attack.Type == ATTACK_TYPE::AREA_STEAL_FRONT_REVERSE) return;
    const st_Timeline sourcePos = MasterData().GetSourcePos(attack.SourcePos);
    const st_Timeline timeline = MasterData().GetTimeline(attack.Timeline);
    if (timeline.Frames.empty()) return;

    // The launch points of the first launch frame, where the launch would put them: a front-column launch
    // stands on the leftmost opponent column (the rightmost own one for AREA_STEAL_REVERSE), and the lead-in
    // frame is mapped from there, so patterns wider than one column keep their shape.
    const int32_t column =
        attack.Type == ATTACK_TYPE::AREA_STEAL_REVERSE ? RightmostOwnFieldX() : LeftmostEnemyFieldX();
    for (PanelPos launch : LaunchPoints(sourcePos, 0, charaPosition, column))
        ConvertFieldPosition(timeline.Frames[0].Positions, launch, {timeline.AnchorX, timeline.AnchorY},
                             timeline.Absolute, false, [this](int32_t, int32_t, PanelPos target) {
                                 if (SingleField* panel = GetSingleField(target))
                                     panel->SetTargetVisible(true);
                             });
}

} // namespace Tallowmere
