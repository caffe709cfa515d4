/*
 * Keeps the panels of a battle field and decides when a changed panel goes back to normal. Init
 * stores the scene first, since the timer lengths come from its master data, then fills the two
 * side views and builds the grid. The per-panel vectors share one Index, so a panel, its node and
 * its timers sit in the same slot. Area changes meet in areaChange, which may start a timer;
 * Update counts the timers down, resets the panel and raises the reset to the scene. Changes
 * received from the opponent are applied without being raised again, so they do not echo between
 * clients.
 */
#include "battle/FieldManager.h"

#include "battle/BaseEffect.h"
#include "battle/EnemyChara.h"
#include "battle/FieldEffects.h"
#include "battle/MyChara.h"
#include "battle/SingleField.h"
#include "net/Log.h"
#include "platform/App.h"
#include "platform/Node.h"
#include "platform/Templates.h"

#include <algorithm>
#include <cmath>
#include <fmt/format.h>
#include <nlohmann/json.hpp>
#include <type_traits>

namespace Tallowmere {

using Platform::Node;

namespace {
// A function-local static, so the reference handed out by MasterData before Init stays valid after
// the call.
const BattleMasterData& EmptyMasterData() {
    static const BattleMasterData empty;
    return empty;
}
} // namespace

// A missing key keeps the current value; a pair of the wrong shape is logged and keeps it too. A
// PanelTemplate that is not a string is passed over without a log line.
void FieldManager::Configure(const nlohmann::json& props) {
    auto pair = [&](const char* key, auto& out) {
        auto it = props.find(key);
        if (it == props.end()) return;
        if (!it->is_array() || it->size() != 2 || !(*it)[0].is_number() || !(*it)[1].is_number()) {
            Platform::Log::Errorf("FieldManager: {} must be [x, y]", key);
            return;
        }
        using T = std::remove_reference_t<decltype(out.x)>;
        out = {(*it)[0].get<T>(), (*it)[1].get<T>()};
    };
    pair("FieldSize", FieldSize);
    pair("SingleSize", _SingleSize);
    if (auto it = props.find("PanelTemplate"); it != props.end() && it->is_string())
        PanelTemplate = it->get<std::string>();
}

const BattleMasterData& FieldManager::MasterData() const {
    return SceneScript ? SceneScript->GetMasterData() : EmptyMasterData();
}

bool FieldManager::IsTraining() const {
    return SceneScript && SceneScript->IsTraining();
}

FieldManager::FieldManager() : ownEffects_(std::make_unique<FieldEffects>(*this)) {}

// Defined here because the header only forward-declares FieldEffects, and the unique_ptr needs the
// complete type to delete it.
FieldManager::~FieldManager() = default;

IBattleEffects& FieldManager::Effects() const {
    return effects_ ? *effects_ : *ownEffects_;
}

// Only the pointer is kept and nothing here deletes it, so the caller must keep the hook alive
// until it is replaced or the field is gone.
void FieldManager::SetEffects(IBattleEffects* effects) {
    effects_ = effects;
}

// Keeps the order of the remaining effects; an effect that is not listed changes nothing.
void FieldManager::RemoveEffect(BaseEffect* effect) {
    EffectList.erase(std::remove(EffectList.begin(), EffectList.end(), effect), EffectList.end());
}

void FieldManager::Init(IBattleScene& scene, MyChara* player1, EnemyChara* player2) {
    if (initialized_) {
        Platform::Log::Warning("the field is already built");
        return;
    }
    // Must come before BuildGrid, which turns the size into an unsigned count. One bad side
    // replaces both: 5 x 0 becomes 3 x 3, not 5 x 3.
    if (FieldSize.x < 1 || FieldSize.y < 1) {
        Platform::Log::Errorf("field size {} x {} has no panels; using 3 x 3", FieldSize.x, FieldSize.y);
        FieldSize = {3, 3};
    }
    // Set before CommonParams is read below; without the scene that call would answer the empty
    // store and its timer lengths.
    SceneScript = &scene;
    PlayerChara1 = player1 ? player1 : GetNode().GetBehaviourInChildren<MyChara>();
    PlayerChara2 = player2 ? player2 : GetNode().GetBehaviourInChildren<EnemyChara>();
    for (BaseChara* fighter : {static_cast<BaseChara*>(PlayerChara1), static_cast<BaseChara*>(PlayerChara2)})
        if (fighter) fighter->SetField(this);

    // The fighters must be settled by now, as they are entered in both views. The object lists go
    // in by address, so later additions show through either view; enemySide is the same data with
    // own and opponent swapped.
    playerSide = {PlayerSide::PLAYER,      PlayerChara1,     PlayerChara2,       &OwnObjects,
                  &EnemyObjects,           FIELD_OWNER::OWN, FIELD_OWNER::ENEMY, scene.GetPlayer1Params(),
                  scene.GetPlayer2Params()};
    enemySide = {PlayerSide::ENEMY,
                 PlayerChara2,
                 PlayerChara1,
                 &EnemyObjects,
                 &OwnObjects,
                 FIELD_OWNER::ENEMY,
                 FIELD_OWNER::OWN,
                 scene.GetPlayer2Params(),
                 scene.GetPlayer1Params()};
    const COMMON_PARAMS& common = CommonParams();
    _MaxFieldTime = {common.FieldResetTime_Break, common.FieldResetTime_Crack, common.FieldResetTime_Steal};
    BuildGrid();
    // Set last: until then GetSingleField and GetSingleFieldObjects answer nullptr, so nobody
    // reaches a half-built grid.
    initialized_ = true;
}

void FieldManager::BuildGrid() {
    // Both areas together: 3 x 3 gives 6 columns of 3 rows, 18 panels. Index runs down a column
    // first, so (4, 1) is slot 4 * 3 + 1 = 13.
    size_t count = static_cast<size_t>(2 * FieldSize.x) * static_cast<size_t>(FieldSize.y);
    _SingleFieldObjects.assign(count, nullptr);
    _SingleFields.assign(count, nullptr);
    _FieldTimes.assign(count, st_FieldTime{});
    ownAttackGrid_.assign(count, 0);
    enemyAttackGrid_.assign(count, 0);
    strikeWaitGrid_.assign(count, 0.f);

    for (int32_t y = 0; y < FieldSize.y; ++y) {
        for (int32_t x = 0; x < 2 * FieldSize.x; ++x) {
            Node* node = Platform::Templates::Create(PanelTemplate, &GetNode());
            // A missing template still yields a plain node, and the SingleField behaviour is added
            // below when absent, so no slot of the grid stays null.
            if (!node) node = GetNode().Create<Node>(PanelTemplate);
            node->SetName(fmt::format("Field_{}_{}", x, y));
            auto* panel = node->GetBehaviour<SingleField>();
            if (!panel) panel = node->AddBehaviour<SingleField>();

            node->SetAnchoredPosition(GridPosition(x, y));
            // Has to follow the positioning, because PanelRestPosition later answers this recorded
            // position.
            panel->RecordOriginalPosition();

            _SingleFieldObjects[Index(x, y)] = node;
            _SingleFields[Index(x, y)] = panel;
            // With FieldSize.x = 3, columns 0 to 2 belong to OWN and 3 to 5 to ENEMY. areaChange
            // compares this default owner to decide on a timer.
            panel->SetDefaultFieldOwner(x <= FieldSize.x - 1 ? FIELD_OWNER::OWN : FIELD_OWNER::ENEMY);
            // The argument grows by 10 per column and by about 3.33 per row, rounded down: rows 0,
            // 1, 2 of column 0 give 0, 3, 6, and panel (5, 2) gives 56.
            panel->Show(static_cast<int32_t>(std::floor(static_cast<float>(y) * 3.33f)) + 10 * x);
        }
    }
}

// Centres the columns on the node's origin: with w = 2.25 and 3 columns per side, x = 0 lies at
// -5.625 and x = 5 at 5.625. Rows go downwards: with h = 2.05 and 3 rows, y = 0 lies at 0.25 and y
// = 2 at -3.85, each also 0.1 lower in z than the row above. The result is multiplied by the
// parent's x scale, or by 1 without a parent.
Platform::Vec3 FieldManager::GridPosition(int32_t x, int32_t y) const {
    float scale = NodePtr() && GetNode().Parent() ? GetNode().Parent()->Scale().x : 1.f;
    float w = _SingleSize.x, h = _SingleSize.y;
    float px = w * static_cast<float>(x) + w * 0.5f - w * 2.f * static_cast<float>(FieldSize.x) * 0.5f;
    float py =
        h * static_cast<float>(FieldSize.y) * 0.5f - h * 0.5f - h * static_cast<float>(y) - 1.2f - 0.6f;
    float pz = -static_cast<float>(y) / 10.f;
    return Platform::Vec3{px * scale, py * scale, pz * scale};
}

// Outside the grid, or before Init, the formula answers instead: column -1 of the default field
// lies at -7.875 before scaling, one panel width left of column 0.
Platform::Vec3 FieldManager::PanelRestPosition(int32_t x, int32_t y) const {
    if (const SingleField* panel = GetSingleField(x, y)) return panel->GetOriginalPosition();
    return GridPosition(x, y);
}

PlayerSideManager* FieldManager::getPlayerSideManager(PlayerSide side) {
    switch (side) {
    case PlayerSide::PLAYER:
        return &playerSide;
    case PlayerSide::ENEMY:
        return &enemySide;
    }
    // Reached only by a value outside the enum, such as a number cast to PlayerSide.
    Platform::Log::Errorf("getPlayerSideManager: no side {}", static_cast<int32_t>(side));
    return nullptr;
}

Node* FieldManager::GetSingleFieldObjects(int32_t x, int32_t y) const {
    if (!initialized_ || !IsInside(x, y)) return nullptr;
    return _SingleFieldObjects[Index(x, y)];
}

SingleField* FieldManager::GetSingleField(int32_t x, int32_t y) const {
    if (!initialized_ || !IsInside(x, y)) return nullptr;
    return _SingleFields[Index(x, y)];
}

st_FieldTime FieldManager::GetFieldTime(int32_t x, int32_t y) const {
    if (!initialized_ || !IsInside(x, y)) return {};
    return _FieldTimes[Index(x, y)];
}

// Update returns early while paused, so the panel timers keep their remaining time and go on from
// there afterwards.
void FieldManager::SetPause(bool p) {
    if (PlayerChara1) PlayerChara1->SetPause(p);
    if (PlayerChara2) PlayerChara2->SetPause(p);
    _Pause = p;
    Effects().SetPause(p);
}

void FieldManager::SetFieldDefaultOwner(int32_t x, int32_t y) {
    if (SingleField* panel = GetSingleField(x, y)) panel->SetDefaultFieldOwner();
}

void FieldManager::SetFieldDefaultState(int32_t x, int32_t y) {
    if (SingleField* panel = GetSingleField(x, y)) panel->SetDefaultFieldState();
}

void FieldManager::AreaChange(int32_t x, int32_t y, EChangeAreaType type) {
    areaChange(x, y, type, playerSide);
}

void FieldManager::AreaChange(int32_t x, int32_t y, EChangeAreaType type, PlayerSide side) {
    if (PlayerSideManager* manager = getPlayerSideManager(side)) areaChange(x, y, type, *manager);
}

void FieldManager::areaChange(int32_t x, int32_t y, EChangeAreaType type, const PlayerSideManager& side) {
    SingleField* panel = GetSingleField(x, y);
    if (!panel) return;
    // The plain rule times the panels of the side's own area (the side's client runs them, the other one
    // its mirror) and everything in training. A change made for a side on a panel of the other side's area
    // would then be timed on neither client, as both look at it from the side that does not own it by
    // default, and the panel would stay broken, cracked or given away for the rest of the battle; so such
    // a change is timed as well. Only a steal of such a panel needs no timer: it hands the panel back to
    // its default owner.
    FIELD_OWNER defaultOwner = panel->GetDefaultFieldOwner();
    bool timed = defaultOwner == side.FieldOwner || IsTraining() ||
                 (defaultOwner == side.OpponentFieldOwner && type != EChangeAreaType::AREA_STEAL);
    // A reference into the vector: writing a full time here starts or restarts the countdown that
    // UpdateFieldTimers runs, and 0 stops it.
    st_FieldTime& timer = _FieldTimes[Index(x, y)];
    switch (type) {
    case EChangeAreaType::AREA_CRACK:
        panel->SetFieldState(FIELD_STATE::CRACK);
        if (timed) timer.CrackTime = _MaxFieldTime.CrackTime;
        break;
    case EChangeAreaType::AREA_BREAK:
        panel->SetFieldState(FIELD_STATE::BREAK);
        if (timed) {
            timer.BreakTime = _MaxFieldTime.BreakTime;
            // A crack timer left running would end during the break and reset the panel too early.
            timer.CrackTime = 0;
        }
        break;
    case EChangeAreaType::AREA_STEAL:
    case EChangeAreaType::AREA_STEAL_REVERSE: {
        // Both steals toggle the current owner: for playerSide an ENEMY panel becomes OWN, and an
        // OWN panel becomes ENEMY. They differ only in the timed rule above.
        FIELD_OWNER owner =
            panel->GetFieldOwner() == side.OpponentFieldOwner ? side.FieldOwner : side.OpponentFieldOwner;
        panel->SetFieldOwner(owner, EFFECT_CHANGE::STRONG);
        if (timed) timer.StealTime = _MaxFieldTime.StealTime;
        break;
    }
    default:
        break;
    }
}

void FieldManager::ReceiveAreaChange(int32_t x, int32_t y, int32_t type) {
    // Checked before the cast, since the number comes from the other client and may match no
    // change type.
    if (type < static_cast<int32_t>(EChangeAreaType::AREA_CRACK) ||
        type > static_cast<int32_t>(EChangeAreaType::AREA_STEAL_REVERSE))
        return;
    // With 6 columns, the opponent's column 1 is column 4 here.
    int32_t column = ReverseXPosition(x);
    switch (static_cast<EChangeAreaType>(type)) {
    case EChangeAreaType::AREA_DEFAULT_STATE:
        SetFieldDefaultState(column, y);
        break;
    case EChangeAreaType::AREA_DEFAULT_OWNER:
        SetFieldDefaultOwner(column, y);
        break;
    default:
        areaChange(column, y, static_cast<EChangeAreaType>(type), enemySide);
        break;
    }
}

// Off the field, or on a panel in another state, nothing happens and nothing is raised. Otherwise
// the local panel changes first, then the scene is told in local coordinates.
bool FieldManager::BreakCrackedPanel(PanelPos pos) {
    SingleField* panel = GetSingleField(pos);
    if (!panel || panel->GetFieldState() != FIELD_STATE::CRACK) return false;
    AreaChange(pos.x, pos.y, EChangeAreaType::AREA_BREAK);
    if (SceneScript) SceneScript->RaiseAreaChange(pos.x, pos.y, EChangeAreaType::AREA_BREAK);
    return true;
}

// ---- queries ----

int32_t FieldManager::RightmostOwnFieldX() const {
    for (int32_t x = 2 * FieldSize.x - 1; x >= 0; --x)
        for (int32_t y = 0; y < FieldSize.y; ++y)
            if (IsSameFieldOwner(false, {x, y})) return x;
    return 0;
}

// Without an ENEMY panel the answer is one past the last column, which makes GetEnemyAreaTotalX 0.
int32_t FieldManager::LeftmostEnemyFieldX() const {
    for (int32_t x = 0; x < 2 * FieldSize.x; ++x)
        for (int32_t y = 0; y < FieldSize.y; ++y)
            if (IsSameFieldOwner(true, {x, y})) return x;
    return 2 * FieldSize.x;
}

// Counts from the foremost ENEMY column to the right edge, whoever owns the panels between: on a
// 6-column field, one ENEMY panel in column 2 gives 6 - 2 = 4.
int32_t FieldManager::GetEnemyAreaTotalX() const {
    return 2 * FieldSize.x - LeftmostEnemyFieldX();
}

int32_t FieldManager::CountOwner(FIELD_OWNER owner) const {
    int32_t count = 0;
    for (const SingleField* panel : _SingleFields)
        if (panel && panel->GetFieldOwner() == owner) ++count;
    return count;
}

int32_t FieldManager::TotalOwnAreaCount() const {
    return CountOwner(FIELD_OWNER::OWN);
}

int32_t FieldManager::TotalEnemyAreaCount() const {
    return CountOwner(FIELD_OWNER::ENEMY);
}

bool FieldManager::IsSameFieldOwner(bool enemy, PanelPos pos) const {
    const SingleField* panel = GetSingleField(pos);
    return panel && panel->GetFieldOwner() == (enemy ? FIELD_OWNER::ENEMY : FIELD_OWNER::OWN);
}

// ONLY_ME and ONLY_ENEMY are meant from the attacker's side, so for the opponent's attack ONLY_ME
// asks for ENEMY panels. ALL does not look at the panel and is true even off the field; an unknown
// filter lets nothing through.
bool FieldManager::CheckAttackFilter(FIELD_FILTER filter, bool enemy, PanelPos pos) const {
    switch (filter) {
    case FIELD_FILTER::ALL:
        return true;
    case FIELD_FILTER::ONLY_ME:
        return IsSameFieldOwner(enemy, pos);
    case FIELD_FILTER::ONLY_ENEMY:
        return IsSameFieldOwner(!enemy, pos);
    }
    return false;
}

// ---- frame step ----

float FieldManager::FrameTime() const {
    return static_cast<float>(Platform::App::Current().Time().deltaTime);
}

void FieldManager::Update() {
    if (!initialized_ || _Pause) return;
    // Attacks step before the timers, so a timer they start already loses this frame's time. The
    // queue comes last, so an attack it adds takes its first step in the next frame.
    UpdateAttackObject();
    if (!playback_) UpdateFieldTimers(FrameTime());
    UpdateAttackQueue();
}

bool FieldManager::FighterStandsOn(int32_t x, int32_t y) const {
    PanelPos pos{x, y};
    return (PlayerChara1 && PlayerChara1->GetPosition() == pos) ||
           (PlayerChara2 && PlayerChara2->GetPosition() == pos);
}

// A timer above 0 is running; at 0 or below it is stopped. With 0.01 s left, a frame of 0.016 s
// brings it to -0.006: the panel is reset and the change raised once, and later frames skip it.
void FieldManager::UpdateFieldTimers(float dt) {
    auto raise = [this](int32_t x, int32_t y, EChangeAreaType type) {
        if (SceneScript) SceneScript->RaiseAreaChange(x, y, type);
    };
    for (int32_t x = 0; x < 2 * FieldSize.x; ++x) {
        for (int32_t y = 0; y < FieldSize.y; ++y) {
            st_FieldTime& t = _FieldTimes[Index(x, y)];
            if (t.CrackTime > 0) {
                t.CrackTime -= dt;
                if (t.CrackTime <= 0) {
                    SetFieldDefaultState(x, y);
                    raise(x, y, EChangeAreaType::AREA_DEFAULT_STATE);
                }
            }
            if (t.BreakTime > 0) {
                t.BreakTime -= dt;
                if (t.BreakTime <= 0) {
                    SetFieldDefaultState(x, y);
                    raise(x, y, EChangeAreaType::AREA_DEFAULT_STATE);
                }
            }
            if (t.StealTime > 0) {
                t.StealTime -= dt;
                if (t.StealTime <= 0) {
                    // The panel must not change owner under a fighter, whichever of the two stands
                    // there.
                    if (FighterStandsOn(x, y)) {
                        // Left at 0 or below, the timer would count as stopped and the panel would
                        // never return to its default owner. One frame's time keeps it running; if
                        // the next frame is shorter, the check comes a little later.
                        t.StealTime = dt; // checked again next frame
                    } else {
                        SetFieldDefaultOwner(x, y);
                        raise(x, y, EChangeAreaType::AREA_DEFAULT_OWNER);
                    }
                }
            }
        }
    }
}

// The effect and object lists hold plain pointers, so clearing them forgets the entries without
// destroying them.
void FieldManager::OnDestroy() {
    EffectList.clear();
    OwnObjects.clear();
    EnemyObjects.clear();
    AttackObjects.clear();
    AttackQueue.clear();
}

} // namespace Tallowmere
