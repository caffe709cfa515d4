/*
 * Plays one attack over and over on a small grid of panel markers. Init loads the attack's
 * records, resets the clock and marks the panels of the first hit frame. Update then launches
 * preview attacks, steps the live ones, gathers what they cover in kinds_ and waits_, and shows
 * the markers from those two arrays. These arrays and the marker grids share one index, column by
 * column, and are sized once by Bind, so Configure has to set FieldSize before the first Bind.
 */
#include "battle/AttackAnimationView.h"

#include "net/Log.h"
#include "platform/App.h"
#include "platform/Node.h"
#include "platform/Templates.h"

#include <algorithm>
#include <cmath>
#include <fmt/format.h>
#include <nlohmann/json.hpp>

namespace Tallowmere {

using Platform::Node;

namespace {
// Borrowed, not owned: views without their own master data read it at each lookup, so it must stay
// alive while it is set here.
const BattleMasterData* g_defaultMaster = nullptr;

const BattleMasterData& EmptyMaster() {
    static const BattleMasterData empty;
    return empty;
}

// Accepts null, so callers can pass markers that were not created, and calls SetActive only on a
// change, since Update runs this for the whole grid every frame.
void SetShown(Node* node, bool shown) {
    if (node && node->ActiveSelf() != shown) node->SetActive(shown);
}
} // namespace

void AttackAnimationView::SetDefaultMasterData(const BattleMasterData* master) {
    g_defaultMaster = master;
}

const BattleMasterData& AttackAnimationView::Master() const {
    if (master_) return *master_;
    if (g_defaultMaster) return *g_defaultMaster;
    return EmptyMaster();
}

void AttackAnimationView::Configure(const nlohmann::json& props) {
    // A missing key keeps the current value silently; a malformed one is logged and keeps it too.
    auto pair = [&](const char* key, PanelPos& out) {
        auto it = props.find(key);
        if (it == props.end()) return;
        if (!it->is_array() || it->size() != 2 || !(*it)[0].is_number_integer() ||
            !(*it)[1].is_number_integer()) {
            Platform::Log::Errorf("AttackAnimationView: {} must be [x, y]", key);
            return;
        }
        out = {(*it)[0].get<int32_t>(), (*it)[1].get<int32_t>()};
    };
    pair("charaPosition", charaPosition);
    pair("FieldSize", FieldSize);
    // Bind multiplies the sides as size_t, where a negative side would become a huge panel count.
    if (FieldSize.x < 1 || FieldSize.y < 1) {
        Platform::Log::Errorf("AttackAnimationView: a grid of {} x {} has no panels; using 6 x 3",
                              FieldSize.x, FieldSize.y);
        FieldSize = {6, 3};
    }
}

void AttackAnimationView::Awake() {
    Bind();
}

// Runs its body once, as soon as the view has a node. Awake, Init and Update all call it, so the
// arrays are sized whichever comes first.
void AttackAnimationView::Bind() {
    if (bound_ || !NodePtr()) return;
    bound_ = true;
    const size_t count = static_cast<size_t>(FieldSize.x) * static_cast<size_t>(FieldSize.y);
    Panels.assign(count, nullptr);
    Attacks.assign(count, nullptr);
    Traps.assign(count, nullptr);
    WaitObjs.assign(count, nullptr);
    kinds_.assign(count, 0);
    waits_.assign(count, 0.f);
    for (int32_t x = 0; x < FieldSize.x; ++x) {
        for (int32_t y = 0; y < FieldSize.y; ++y) {
            // The name puts the row first, the index the column: column 4, row 1 of a 6 x 3 grid
            // is "Field_1_4" at index 4 * 3 + 1 = 13. A missing panel leaves null in its slots,
            // which the readers check.
            Node* panel = Require(fmt::format("Field_{}_{}", y, x));
            if (!panel) continue;
            const size_t i = Index(x, y);
            Panels[i] = panel;
            auto marker = [panel](const char* name) {
                Node* node = Platform::Templates::Create(name, panel);
                SetShown(node, false);
                return node;
            };
            Attacks[i] = marker(kAttackMarker);
            Traps[i] = marker(kTrapMarker);
            WaitObjs[i] = marker(kWaitMarker);
            // Beneath the other markers.
            if (WaitObjs[i]) WaitObjs[i]->SetSiblingIndex(0);
        }
    }
}

Node* AttackAnimationView::At(const std::vector<Node*>& grid, int32_t x, int32_t y) const {
    // The size test also covers calls made before Bind, while the grids are still empty.
    if (!Inside({x, y}) || grid.size() != static_cast<size_t>(FieldSize.x) * static_cast<size_t>(FieldSize.y))
        return nullptr;
    return grid[Index(x, y)];
}

Node* AttackAnimationView::GetPanel(int32_t x, int32_t y) const {
    return At(Panels, x, y);
}

bool AttackAnimationView::PassesPreviewFilter(FIELD_FILTER filter, PanelPos target) const {
    // With 6 columns, 0 to 2 are the own half and 3 to 5 the opponent's; with 5, the middle column
    // 2 counts as the opponent's.
    const int32_t half = FieldSize.x / 2;
    switch (filter) {
    case FIELD_FILTER::ALL:
        return true;
    case FIELD_FILTER::ONLY_ME:
        return target.x < half;
    case FIELD_FILTER::ONLY_ENEMY:
        return target.x >= half;
    }
    return false;
}

std::vector<PanelPos> AttackAnimationView::LaunchPanels(size_t frame) const {
    // The grid's fixed split: the own front column and the opponent's front column.
    const int32_t column =
        _AttackData.Type == ATTACK_TYPE::AREA_STEAL_REVERSE ? FieldSize.x / 2 - 1 : FieldSize.x / 2;
    return LaunchPoints(_sourcePos, frame, charaPosition, column);
}

void AttackAnimationView::Init(int32_t AttackId) {
    Bind();
    for (Node* target : Targets)
        if (target) target->Destroy();
    Targets.clear();
    AttackObjs.clear();
    // Object attacks still waiting to appear belong to the previous preview.
    Tasks().CancelAll();
    currentStep = 0;
    currentTime = 0;

    // Update does nothing once _init is false, so markers still lit have to be hidden here.
    if (AttackId == -1) {
        _init = false;
        for (auto* grid : {&Attacks, &Traps, &WaitObjs})
            for (Node* marker : *grid)
                SetShown(marker, false);
        return;
    }

    const double fixedSeconds = Platform::App::HasCurrent() ? Platform::App::Current().Time().fixedTime : 0;
    // Whole seconds only: two Inits at 12.1 and 12.7 both seed with 12 and draw the same random
    // frames.
    random_.SetSeed(static_cast<int32_t>(std::floor(fixedSeconds)));

    _AttackData = Master().GetAttackData(AttackId);
    const bool absent = _AttackData.AttackId == -1;
    // An absent attack launches nothing (its lookups would only repeat the miss in the log).
    _sourcePos = absent ? st_Timeline{} : Master().GetSourcePos(_AttackData.SourcePos);
    hitTimeline_ = absent ? st_Timeline{} : Master().GetTimeline(_AttackData.Timeline);
    // Set even for an absent attack, so that the next Update still clears the markers left lit by
    // the previous one.
    _init = true;
    _created = false;

    if (absent || _AttackData.Type == ATTACK_TYPE::AREA_STEAL_FRONT_REVERSE || hitTimeline_.Frames.empty())
        return;
    // As on the field: frame 0 mapped from the launch cells as they lie around charaPosition, then, for a
    // front-column launch, every marker moved onto the opponent's first column of the grid in its row.
    st_Timeline launchCells = _sourcePos;
    // Cleared on a copy, because LaunchPanels still needs the flag in _sourcePos.
    launchCells.LeftmostEnemyField = false;
    const bool front = _sourcePos.LeftmostEnemyField;
    // Keeps one marker per panel. Several launches can cover the same panel, and the front-column
    // shift merges more: on 6 columns, targets (1, 2) and (4, 2) both become (3, 2).
    std::vector<Node*> marked;
    for (PanelPos launch : LaunchPoints(launchCells, 0, charaPosition, 0)) {
        ForEachPreviewTarget(hitTimeline_, hitTimeline_.Frames[0].Positions, launch,
                             [this, front, &marked](int32_t, int32_t, PanelPos target) {
                                 if (front) target.x = FieldSize.x / 2;
                                 Node* panel = Panels[Index(target.x, target.y)];
                                 if (!panel || std::find(marked.begin(), marked.end(), panel) != marked.end())
                                     return;
                                 marked.push_back(panel);
                                 Node* marker = Platform::Templates::Create(kTargetMarker, panel);
                                 if (!marker) return;
                                 marker->SetSiblingIndex(0);
                                 Targets.push_back(marker);
                             });
    }
}

// Adds one live attack, or nothing when the record is absent. Random frames are resolved once,
// here, so the attack keeps the same panels through all its Updates.
void AttackAnimationView::CreatePreviewAttack(int32_t attackId, PanelPos start) {
    AttackDetail detail = Master().GetAttackData(attackId);
    if (detail.AttackId == -1) return;
    st_Timeline timeline = Master().GetTimeline(detail.Timeline);
    if (timeline.Random) {
        const FIELD_FILTER filter = timeline.FieldFilter;
        // Half the columns, rounded up: 6 gives 3 and 5 gives 3.
        const FieldExtent extent{(FieldSize.x + 1) / 2, FieldSize.y};
        timeline = FixRandomFrames(
            timeline, start, false, extent,
            [this, filter](PanelPos target) { return Inside(target) && PassesPreviewFilter(filter, target); },
            [this](int32_t count) { return random_.RandomRange(0, count); });
    }
    st_AttackViewObject attack;
    attack.startPosition = start;
    attack.attackId = attackId;
    attack.FixedTimeline = std::move(timeline);
    // objectAttackId stays -1 unless the object exists and has an attack of its own; an object
    // without one is therefore shown with the attack marker, not the trap marker.
    if (detail.ObjectId != -1) {
        ObjectDetail object = Master().GetObjectData(detail.ObjectId);
        if (object.ObjectId != -1 && object.AttackId != -1) attack.objectAttackId = object.AttackId;
    }
    // This can reallocate AttackObjs, so a direct call from inside Update's loop would leave its
    // references dangling.
    AttackObjs.push_back(std::move(attack));
}

void AttackAnimationView::Update() {
    if (!_init) return;
    Bind();
    const float dt = static_cast<float>(Platform::App::Current().Time().deltaTime);
    currentTime += dt;

    // Launching.
    const auto launchFrames = static_cast<int32_t>(_sourcePos.Frames.size());
    if (currentStep < launchFrames) {
        const st_Frame& frame = _sourcePos.Frames[static_cast<size_t>(currentStep)];
        // A launch frame fires on its first Update and then waits out its Speed. With Speed 0.5
        // and steps of 0.25 s, the first Update fires, the second advances currentStep, and the
        // third fires the next frame.
        if (currentTime >= frame.Speed && _created) {
            ++currentStep;
            _created = false;
            currentTime = 0;
        } else if (!_created) {
            _created = true;
            for (PanelPos launch : LaunchPanels(static_cast<size_t>(currentStep)))
                CreatePreviewAttack(_AttackData.AttackId, launch);
        }
    } else if (currentTime > _interval && AttackObjs.empty()) {
        // currentTime restarted when the last launch frame ended, so the pause counts from there;
        // attacks that outlive it delay the restart until the list is empty.
        currentStep = 0;
        currentTime = 0;
        _created = false;
    }

    // Rebuilt from nothing each frame, so a panel goes dark as soon as no live attack covers it.
    std::fill(kinds_.begin(), kinds_.end(), 0);
    std::fill(waits_.begin(), waits_.end(), 0.f);
    // Runs backwards so that erasing element n does not shift the elements still to be visited.
    for (size_t n = AttackObjs.size(); n-- > 0;) {
        st_AttackViewObject& attack = AttackObjs[n];
        const auto& frames = attack.FixedTimeline.Frames;
        // Catches an attack whose timeline has no frames, before frames is indexed.
        if (static_cast<size_t>(attack.step) >= frames.size()) {
            AttackObjs.erase(AttackObjs.begin() + static_cast<std::ptrdiff_t>(n));
            continue;
        }
        const st_Timeline& timeline = attack.FixedTimeline;
        const st_Frame& frame = frames[static_cast<size_t>(attack.step)];
        const float stepTime = frame.Speed;
        if (static_cast<size_t>(attack.step) + 1 < frames.size()) {
            // 0.3 s into a 0.6 s frame gives 0.5. A frame ends once its time exceeds stepTime, so
            // the fraction never passes 1. Where attacks overlap, the largest fraction wins.
            const float wait = stepTime > 0 ? attack.time / stepTime : 0.f;
            ForEachPreviewTarget(timeline, frames[static_cast<size_t>(attack.step) + 1].Positions,
                                 attack.startPosition, [&](int32_t, int32_t, PanelPos target) {
                                     float& cell = waits_[Index(target.x, target.y)];
                                     cell = std::max(cell, wait);
                                 });
        }
        // Frame 0 is only the lead-in: its panels are not lit, while the wait markers already grow
        // on those of frame 1.
        if (attack.step >= 1) {
            // Copied to a local because the delayed task runs later, when this list element may
            // have moved or gone.
            const int32_t objectAttack = attack.objectAttackId;
            const bool firstShow = !attack.created;
            ForEachPreviewTarget(timeline, frame.Positions, attack.startPosition,
                                 [&](int32_t, int32_t, PanelPos target) {
                                     // Where attacks overlap, the one earliest in the list is
                                     // visited last and decides the kind.
                                     kinds_[Index(target.x, target.y)] = objectAttack != -1 ? 2 : 1;
                                     if (objectAttack == -1 || !firstShow) return;
                                     // The object's own attack, once the object would stand there.
                                     Tasks().RunDelayed(stepTime, [this, objectAttack, target] {
                                         CreatePreviewAttack(objectAttack, target);
                                     });
                                 });
        }
        attack.time += dt;
        // Set after the panels were visited, so firstShow holds for one Update per frame and each
        // object attack is scheduled once, not on every Update.
        attack.created = true;
        if (attack.time > stepTime) {
            ++attack.step;
            // Time beyond stepTime is dropped, not carried into the next frame.
            attack.time = 0;
            attack.created = false;
            // Has to stay the last step: the erase invalidates attack, frame and frames.
            if (static_cast<size_t>(attack.step) >= frames.size())
                AttackObjs.erase(AttackObjs.begin() + static_cast<std::ptrdiff_t>(n));
        }
    }

    for (int32_t x = 0; x < FieldSize.x; ++x) {
        for (int32_t y = 0; y < FieldSize.y; ++y) {
            const size_t i = Index(x, y);
            SetShown(Attacks[i], kinds_[i] == 1);
            SetShown(Traps[i], kinds_[i] == 2);
            Node* wait = WaitObjs[i];
            if (!wait) continue;
            const float fraction = waits_[i];
            // At fraction 0, as on the first Update of each hit frame, the marker is hidden and
            // its scale left alone.
            SetShown(wait, fraction > 0);
            if (fraction > 0)
                if (Node* body = wait->Find("Body")) body->SetScale({fraction, fraction});
        }
    }
}

} // namespace Tallowmere
