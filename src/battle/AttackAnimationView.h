#pragma once
// The looping attack preview: an attack's whole pattern played on a small grid of markers, outside the
// running field (card selection, card detail). It has no fighters, damage, panel changes or objects and
// plays every attack type the same way: the launch-point timeline launches preview attacks from
// charaPosition, each steps through its hit timeline and lights the panels it covers; the strike-wait
// markers grow toward the next frame's panels; the target markers show frame 0 of the hit timeline.
// After the last launch frame and the last preview attack, the preview waits _interval (2 s) and starts
// over.
//
// Layout: the view's node holds one panel node per cell named "Field_{row}_{column}" (18 for the default
// 6 × 3). Settings: "charaPosition" [x, y] (default [0, 1]) and "FieldSize" [columns, rows] (default
// [6, 3]). On each panel the view creates, hidden, the markers "AttackAnimation_Wait" (first child, with a
// scaled child "Body"), "AttackAnimation_Attack" and "AttackAnimation_Trap"; Init adds
// "AttackAnimation_Target" markers as first children.
//
// The records come from the master data given to the view (SetMasterData), else from the process-wide
// default (SetDefaultMasterData; the client points it at its master-data store). Random hit frames are
// drawn from the view's own generator, seeded at every Init from the whole seconds of the fixed-step
// time, so a preview never disturbs the battle's shared generator.
#include "masterdata/BattleMasterData.h"
#include "masterdata/BattleRecords.h"
#include "platform/Behaviour.h"
#include "shell/core/Xorshift.h"

#include <cstdint>
#include <vector>

namespace Tallowmere::Platform {
class Node;
}

namespace Tallowmere {

// One live preview attack.
struct st_AttackViewObject {
    PanelPos startPosition;
    int32_t attackId = 0;
    int32_t step = 0;            // frame of the hit timeline, from 0
    float time = 0;              // time spent in the current frame
    st_Timeline FixedTimeline;   // the hit timeline with its random frames resolved
    bool created = false;        // the current frame has been shown once
    int32_t objectAttackId = -1; // the attack of the object it places, -1 for none
};

class AttackAnimationView : public Platform::Behaviour {
public:
    // Marker templates.
    static constexpr const char* kAttackMarker = "AttackAnimation_Attack";
    static constexpr const char* kTrapMarker = "AttackAnimation_Trap";
    static constexpr const char* kWaitMarker = "AttackAnimation_Wait";
    static constexpr const char* kTargetMarker = "AttackAnimation_Target";

    // ---- settings ----
    PanelPos charaPosition{0, 1};
    PanelPos FieldSize{6, 3};
    float _interval = 2.0f;
    void Configure(const nlohmann::json& props) override;

    // Creates the markers of every panel.
    void Awake() override;
    // One display frame of a running preview.
    void Update() override;

    // Starts the preview of the attack, or stops it for -1. A new Init starts from the first launch frame.
    void Init(int32_t AttackId);

    void SetMasterData(const BattleMasterData* master) { master_ = master; }
    static void SetDefaultMasterData(const BattleMasterData* master);

    // ---- state, for the screens and tests ----
    bool IsRunning() const { return _init; }
    int32_t GetCurrentStep() const { return currentStep; }
    const AttackDetail& GetAttackData() const { return _AttackData; }
    const std::vector<st_AttackViewObject>& GetAttackObjs() const { return AttackObjs; }
    const std::vector<Platform::Node*>& GetTargets() const { return Targets; }
    // The panel node of column x, row y and its markers; nullptr outside the grid or when missing.
    Platform::Node* GetPanel(int32_t x, int32_t y) const;
    Platform::Node* GetAttackMarker(int32_t x, int32_t y) const { return At(Attacks, x, y); }
    Platform::Node* GetTrapMarker(int32_t x, int32_t y) const { return At(Traps, x, y); }
    Platform::Node* GetWaitMarker(int32_t x, int32_t y) const { return At(WaitObjs, x, y); }

    // The preview mapping: the hit mapping, never mirrored, limited to the grid.
    template <class Fn>
    void ForEachPreviewTarget(const st_Timeline& timeline, const PositionGrid& cells, PanelPos start,
                              Fn&& fn) const;
    // The fixed split of the grid: ONLY_ME passes the left half, ONLY_ENEMY the right half.
    bool PassesPreviewFilter(FIELD_FILTER filter, PanelPos target) const;

private:
    const BattleMasterData& Master() const;
    void Bind();
    bool Inside(PanelPos p) const { return p.x >= 0 && p.x < FieldSize.x && p.y >= 0 && p.y < FieldSize.y; }
    size_t Index(int32_t x, int32_t y) const {
        return static_cast<size_t>(x) * static_cast<size_t>(FieldSize.y) + static_cast<size_t>(y);
    }
    Platform::Node* At(const std::vector<Platform::Node*>& grid, int32_t x, int32_t y) const;
    // Where a launch frame puts its preview attacks (a front-column launch: the middle of the grid).
    std::vector<PanelPos> LaunchPanels(size_t frame) const;
    void CreatePreviewAttack(int32_t attackId, PanelPos start);

    std::vector<Platform::Node*> Panels, Attacks, Traps, WaitObjs; // [column, row]
    std::vector<Platform::Node*> Targets;
    std::vector<st_AttackViewObject> AttackObjs;
    bool _init = false;
    bool _created = false;
    int32_t currentStep = 0;
    float currentTime = 0;
    AttackDetail _AttackData;
    st_Timeline _sourcePos;
    st_Timeline hitTimeline_;
    Xorshift random_{uint64_t{0}};
    const BattleMasterData* master_ = nullptr;
    bool bound_ = false;
    std::vector<int32_t> kinds_; // per panel, this frame: 0 none, 1 attack, 2 object
    std::vector<float> waits_;   // per panel, this frame: the strike-wait fraction
};

template <class Fn>
void AttackAnimationView::ForEachPreviewTarget(const st_Timeline& timeline, const PositionGrid& cells,
                                               PanelPos start, Fn&& fn) const {
    const PanelPos anchor{timeline.AnchorX, timeline.AnchorY};
    for (size_t i = 0; i < cells.size(); ++i)
        for (size_t j = 0; j < cells[i].size(); ++j) {
            if (cells[i][j] != 1) continue;
            PanelPos target = MapHitCell(static_cast<int32_t>(i), static_cast<int32_t>(j), start, anchor,
                                         timeline.Absolute, false, FieldExtent{});
            if (Inside(target)) fn(static_cast<int32_t>(j), static_cast<int32_t>(i), target);
        }
}

} // namespace Tallowmere
