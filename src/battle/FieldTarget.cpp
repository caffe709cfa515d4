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

    // Frame 0 of the hit timeline is mapped from where the launch-point timeline puts the launch relative
    // to the fighter (or at its absolute cells), with no front-column substitution; on a front-column
    // timeline every marker then moves onto the leftmost column holding an opponent panel, in its row.
    st_Timeline launchCells = sourcePos;
    launchCells.LeftmostEnemyField = false;
    const bool front = sourcePos.LeftmostEnemyField;
    const int32_t column = LeftmostEnemyFieldX();
    for (PanelPos launch : LaunchPoints(launchCells, 0, charaPosition, 0))
        ConvertFieldPosition(timeline.Frames[0].Positions, launch, {timeline.AnchorX, timeline.AnchorY},
                             timeline.Absolute, false,
                             [this, front, column](int32_t, int32_t, PanelPos target) {
                                 if (front) target.x = column;
                                 if (SingleField* panel = GetSingleField(target))
                                     panel->SetTargetVisible(true);
                             });
}

} // namespace Tallowmere
