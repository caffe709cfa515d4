/*
 * Runs one fighter on the field: its moves between panels, its HP with bar and texts, and its
 * skeleton body. MoveCharactor and SetHP change the logical state at once and raise events; Update
 * then lets the picture catch up, gliding the node to _targetPosition and the bar to
 * PlayerHPProgress_To. Hit tests follow a third, slightly late position taken from _positionPool.
 * Methods that touch the layout parts call BindParts first, so they also work before Awake.
 */
#include "battle/BaseChara.h"

#include "battle/BaseObject.h"
#include "battle/FieldManager.h"
#include "battle/SingleField.h"
#include "net/Log.h"
#include "platform/App.h"
#include "platform/Skeleton.h"
#include "platform/Text.h"
#include "platform/Widgets.h"

#include <algorithm>
#include <nlohmann/json.hpp>

namespace Tallowmere {

using Platform::Node;

namespace {
const COMMON_PARAMS& NoCommonParams() {
    static const COMMON_PARAMS none;
    return none;
}
} // namespace

void BaseChara::Configure(const nlohmann::json& props) {
    // Replaces the whole list and skips entries that are not strings. BindParts reads the names
    // once, so this has to come before it; an empty array brings back the default names.
    if (auto it = props.find("DebuffIcons"); it != props.end() && it->is_array()) {
        debuffIconNames_.clear();
        for (const auto& name : *it)
            if (name.is_string()) debuffIconNames_.push_back(name.get<std::string>());
    }
}

void BaseChara::Awake() {
    BaseAnimator::Awake();
    BindParts();
}

void BaseChara::BindParts() {
    // Without a node the flag stays false, so a later call tries again.
    if (partsBound_ || !NodePtr()) return;
    partsBound_ = true;
    BodyObj = Optional("BodyObj");
    PlayerHPText = Optional<Platform::Text>("PlayerHPText");
    PlayerHPProgress = Optional<Platform::Image>("PlayerHPProgress");
    DamageText = Optional<Platform::Text>("DamageText");
    RecoverText = Optional<Platform::Text>("RecoverText");
    DebuffBody = Optional("DebuffBody");
    if (debuffIconNames_.empty())
        for (int i = 0; i < kDebuffTypeCount; ++i)
            debuffIconNames_.push_back("DebuffIcon_" + std::to_string(i));
    DebuffIcons.clear();
    for (const auto& name : debuffIconNames_) {
        Node* icon = DebuffBody ? DebuffBody->FindDeep(name) : nullptr;
        // Reported only when DebuffBody exists; otherwise one missing parent would log an error
        // for every icon.
        if (DebuffBody && !icon)
            Platform::Log::Errorf("{} on '{}': status icon '{}' is missing from the layout", TypeName(),
                                  GetNode().Name(), name);
        // A missing icon is stored as null, so that positions in DebuffIcons still match
        // debuffIconNames_.
        DebuffIcons.push_back(icon);
    }
    // Starts the glide target at the layout position, so Update leaves the node in place until the
    // first move.
    _targetPosition = GetNode().AnchoredPosition();
}

FieldManager* BaseChara::GetField() const {
    // Cached once found; while there is no parent or no field above it, each call searches again.
    if (!Field && NodePtr() && GetNode().Parent())
        Field = GetNode().Parent()->GetBehaviourInParent<FieldManager>();
    return Field;
}

const COMMON_PARAMS& BaseChara::Common() const {
    FieldManager* field = GetField();
    return field ? field->CommonParams() : NoCommonParams();
}

float BaseChara::FrameTime() const {
    return static_cast<float>(Platform::App::Current().Time().deltaTime);
}

void BaseChara::SetText(Platform::Text* text, const std::string& value) {
    if (text) text->SetText(value);
}

// ---- frame step ----

void BaseChara::Update() {
    BindParts();
    float dt = FrameTime();
    float moveSpeed = Common().MoveSpeed;

    // Glide: an easing blend toward the target that arrives when the fraction reaches 1.
    _currentMoveTime = std::min(_currentMoveTime + dt, moveSpeed);
    // MoveSpeed is a duration in seconds. The fraction applies to the distance still left: with
    // 0.2 s and steps of 0.05 s it is 0.25, 0.5, 0.75, 1, leaving 75%, 37.5%, 9.4% and 0% of the
    // way. Zero or less jumps straight to the target.
    float fraction = moveSpeed > 0 ? _currentMoveTime / moveSpeed : 1.f;
    GetNode().SetAnchoredPosition(
        Platform::Vec3::Lerp(GetNode().AnchoredPosition(), _targetPosition, fraction));

    if (PlayerHPProgress) {
        // Moves by a fixed amount per Update, whatever dt is, and stops exactly at the target:
        // with a step of 5, 23 towards 12 goes 18, 13, 12.
        if (PlayerHPProgress_From > PlayerHPProgress_To)
            PlayerHPProgress_From = std::max(PlayerHPProgress_From - _step_progress, PlayerHPProgress_To);
        else if (PlayerHPProgress_From < PlayerHPProgress_To)
            PlayerHPProgress_From = std::min(PlayerHPProgress_From + _step_progress, PlayerHPProgress_To);
        PlayerHPProgress->SetFillAmount(
            _MAX_HP > 0 ? static_cast<float>(PlayerHPProgress_From) / static_cast<float>(_MAX_HP) : 0.f);
    }

    // The pool drains one entry per frame once 0.06 s have passed since the last move.
    if (_positionPool.size() >= 2) {
        // Only a move resets this timer, not a pop. The last entry stays in the pool, so the
        // hit-test position ends on the current panel.
        _poolRefreshTime += dt;
        if (_poolRefreshTime >= 0.06f) _positionPool.pop_front();
    }
}

PanelPos BaseChara::GetHitTestPosition() const {
    // After (1, 1) and then (2, 1) are pooled, hits are still tested against (1, 1) until the pool
    // drains.
    return _positionPool.empty() ? _currentPosition : _positionPool.front();
}

// ---- moves ----

bool BaseChara::MoveCharactor(int32_t x, int32_t y) {
    // Every refusal comes before the first change, so a false result leaves position, pool and
    // animation as they were.
    BindParts();
    FieldManager* field = GetField();
    if (!field || !field->IsInside(x, y)) return false;
    SingleField* panel = field->GetSingleField(x, y);
    if (!panel) return false;
    // The opponent's client checked the panel before it raised the move.
    if (_CharaType == CHARA_TYPE::OWN &&
        (panel->GetFieldOwner() != FIELD_OWNER::OWN || panel->GetFieldState() == FIELD_STATE::BREAK))
        return false;
    // An object that moves through this method may find itself on the panel, and must not block
    // its own move.
    if (BaseObject* object = field->GetObject(x, y); object && object != this) {
        const ObjectDetail& kind = object->GetObjectDetail();
        if (!kind.Ride) return false;
        // An opponent stepping onto an own RideBreak object sets its HP to 0; the attack id is -1
        // because no attack caused it.
        if (kind.RideBreak && object->GetIsOwn() && _CharaType == CHARA_TYPE::ENEMY) object->SetHP(0, -1);
    }
    _lastPosition = _currentPosition;
    _currentPosition = {x, y};
    _positionPool.push_back(_currentPosition);
    _poolRefreshTime = 0;
    Platform::Vec3 origin = panel->GetOriginalPosition();
    // Depth follows the row: row 0 gets -1 and row 2 gets -3.
    _targetPosition = {origin.x, origin.y, -static_cast<float>(y + 1)};
    // Raised after the new position, pool entry and target are set, so listeners see the finished
    // move.
    m_charaMovedEvent.Invoke(_lastPosition, _currentPosition);
    _currentMoveTime = 0;
    if (auto* body = GetBody()) body->State().SetAnimation(0, "Move", false);
    return true;
}

bool BaseChara::MoveUp() {
    // Rows count downwards, so up is y - 1. The four direction methods leave the border checks to
    // MoveCharactor.
    return MoveCharactor(_currentPosition.x, _currentPosition.y - 1);
}
bool BaseChara::MoveDown() {
    return MoveCharactor(_currentPosition.x, _currentPosition.y + 1);
}
bool BaseChara::MoveLeft() {
    return MoveCharactor(_currentPosition.x - 1, _currentPosition.y);
}
bool BaseChara::MoveRight() {
    return MoveCharactor(_currentPosition.x + 1, _currentPosition.y);
}

void BaseChara::NormalAttack() {
    m_charaNormalAttackEvent.Invoke(_currentPosition.x, _currentPosition.y);
}
void BaseChara::ChargeAttack() {
    m_charaChargeAttackEvent.Invoke(_currentPosition.x, _currentPosition.y);
}
void BaseChara::CardAttack() {
    m_charaCardAttackEvent.Invoke(_currentPosition.x, _currentPosition.y);
}

// ---- HP ----

void BaseChara::SetMaxHP(int32_t v) {
    BindParts();
    // Also refills HP and sets both ends of the bar, so nothing animates; unlike SetHP, it raises
    // no HP event.
    _HP = _MAX_HP = v;
    PlayerHPProgress_From = PlayerHPProgress_To = v;
    SetText(PlayerHPText, std::to_string(v));
    if (PlayerHPProgress) PlayerHPProgress->SetFillAmount(v > 0 ? 1.f : 0.f);
}

void BaseChara::SetHP(int32_t newHP, int32_t AttackId) {
    BindParts();
    // A shield skips the whole change, but the event below is still raised with the old HP.
    if (!ExistDebuffType(DEBUFF_TYPE::BUFF_SHIELD)) {
        // The inner max keeps the upper bound from falling below 0, which std::clamp does not
        // allow. At 30 HP, a new value of -20 becomes 0 and the text shows -30, the HP really
        // lost.
        newHP = std::clamp(newHP, 0, std::max(_MAX_HP, 0));
        if (newHP < _HP) {
            PlaySe(&SoundManager::SE_ATTACK_HIT);
            SetText(DamageText, std::to_string(newHP - _HP));
            PlayAnimation("Damage");
            if (Node* parent = GetNode().Parent()) {
                // The effect is created under the parent at the fighter's current place, raised by
                // 1.2, so it does not move along with the fighter.
                Platform::Vec3 at = GetNode().AnchoredPosition();
                at.y += 1.2f;
                if (FieldManager* field = GetField()) field->Effects().CreateCommonHitEffect(*parent, at);
            }
        } else if (newHP > _HP) {
            PlaySe(&SoundManager::SE_RECOVER);
            SetText(RecoverText, std::to_string(newHP - _HP));
            // The qualified call bypasses the override below, so the body is not asked to play
            // "Recover".
            if (HasAnimation("Recover")) BaseAnimator::PlayAnimation("Recover");
        }
        // The bar restarts from the HP before this change, even if an earlier drain is unfinished:
        // 100 to 70 and then 50 restarts it at 70.
        PlayerHPProgress_From = _HP;
        PlayerHPProgress_To = newHP;
        _HP = newHP;
        SetText(PlayerHPText, std::to_string(_HP));
    }
    m_charaHPChangedEvent.Invoke(_HP, AttackId);
}

// ---- animation and body ----

void BaseChara::PlayAnimation(const std::string& name) {
    // Attack animations are named by the attack records; a fighter without that clip only moves its body.
    if (HasAnimation(name)) BaseAnimator::PlayAnimation(name);
    // These two names play only the fighter's own clip and leave the body as it is.
    if (name == "Miss" || name == "Destroy") return;
    if (auto* body = GetBody()) body->State().SetAnimation(0, name, false);
}

void BaseChara::OnStartAnimation(const std::string&) {}
void BaseChara::OnFinishAnimation(const std::string&) {}

void BaseChara::SetCharaBodyData(int32_t ResourceId) {
    BindParts();
    // Only one body is ever made; a failed creation leaves the flag false, so a later call can try
    // again.
    if (_createdBodyData) return;
    Node& anchor = BodyObj ? *BodyObj : GetNode();
    auto* body = Platform::SkeletonNode::CreateForCharacter(anchor, ResourceId);
    if (!body) return;
    _createdBodyData = true;
    _bodyAnimation = body;
    Tasks().RunDelayed(0.1, [this] {
        // Fetched again because the body may be gone by the time the delay has passed.
        auto* skeleton = GetBody();
        if (!skeleton) return;
        auto& state = skeleton->State();
        state.SetAnimation(0, "Wait", true);
        state.DefaultMix = 0;
        Platform::Ref<Platform::SkeletonNode> ref(skeleton);
        state.onComplete.Add([ref](const Platform::TrackEntry& entry) {
            // "Wait" already loops. Any other animation that completes, such as "Move" or
            // "Damage", hands the body back to it here.
            if (entry.animation == "Wait") return;
            if (auto* s = ref.Get()) s->State().SetAnimation(0, "Wait", true);
        });
    });
}

} // namespace Tallowmere
