/*
 * Turns keys, touches and button calls into moves and attacks of the local fighter, and runs its
 * freeze and charge timers. Each frame the timers run down first, then input is read, then the
 * charge grows and is drawn. Moves and attacks pass through CheckActionSuccess, where a status
 * effect can cancel them, before the BaseChara version does the work. The move freeze is shared by
 * keys, flicks, buttons and knock-back, though only keys and flicks wait for it.
 */
#include "battle/MyChara.h"

#include "battle/FieldManager.h"
#include "platform/App.h"
#include "platform/Input.h"
#include "platform/Widgets.h"

#include <algorithm>
#include <cmath>
#include <nlohmann/json.hpp>

namespace Tallowmere {

using Platform::Key;

// A missing or non-numeric FlickThreshold leaves the current value in place.
void MyChara::Configure(const nlohmann::json& props) {
    BaseChara::Configure(props);
    if (auto it = props.find("FlickThreshold"); it != props.end() && it->is_number())
        FlickThreshold = it->get<float>();
}

// The flag is set only once there is a node, so an early call does no harm and a later one still
// binds. The gauges are optional and may stay null, which SetFill allows for.
void MyChara::BindGauges() {
    if (gaugesBound_ || !NodePtr()) return;
    gaugesBound_ = true;
    ChargeProgress = Optional<Platform::Image>("ChargeProgress");
    ChargeMax = Optional<Platform::Image>("ChargeMax");
}

void MyChara::SetFill(Platform::Image* image, float fill) {
    if (image) image->SetFillAmount(fill);
}

void MyChara::Awake() {
    BaseChara::Awake();
    BindGauges();
    SetCharaType(CHARA_TYPE::OWN);
    // This goes through the override below, so the move sound is requested here as well as the
    // creation sound.
    MoveCharactor(0, 1);
    SetFill(ChargeProgress, 0);
    SetFill(ChargeMax, 0);
    MoveFreezeTime = Common().MoveInterval;
    _chargeTimeMax = Common().ChargeTime;
    PlaySe(&SoundManager::SE_CHARA_CREATE);
    UpdateDebuffIcon();
}

void MyChara::Update() {
    BaseChara::Update();
    if (_Pause) return;
    // A replayed fighter moves, acts and carries its effects as the recording says.
    if (FieldManager* field = GetField(); field && field->IsPlayback()) return;
    float dt = FrameTime();
    // Both timers run down before input is read, so a freeze that ends in this frame no longer
    // blocks it. They go on below zero; any value of zero or less means free to act.
    _freezeTime_attack -= dt;
    _freezeTime_move -= dt;
    KeyControll();
    FlickControll();
    BindGauges();
    _chargeTime += dt;
    // With a target of 2 s, 1.99 plus a frame of 0.02 gives 2.01: the full gauge lights and the
    // charge is held at 2.
    if (_chargeTime > _chargeTimeMax) {
        SetFill(ChargeMax, 1);
        _chargeTime = _chargeTimeMax;
    }
    // A target of zero counts as fully charged and avoids dividing by zero.
    SetFill(ChargeProgress, _chargeTimeMax > 0 ? _chargeTime / _chargeTimeMax : 1.f);
    StepDebuffTimers(dt);
}

// Taking the larger value keeps a short move freeze from cutting a longer one already running.
void MyChara::StartMoveFreeze() {
    _freezeTime_move = std::max(_freezeTime_move, MoveFreezeTime);
}

// Attacks need a fresh key press, with Z winning over X, while moves read held keys and so repeat
// each time the freeze runs out. Up and Down count only while neither Left nor Right is held: Up
// with Left moves left.
void MyChara::KeyControll() {
    if (ExistDebuffType(DEBUFF_TYPE::DEBUFF_FREEZE)) return;
    const auto& input = Platform::App::Current().Input();
    if (input.GetKeyDown(Key::Z)) {
        NormalAttack();
    } else if (input.GetKeyDown(Key::X)) {
        CardAttack();
    }
    // The latches are only ever cleared.
    if (!input.GetKey(Key::Up)) _keyUp = false;
    if (!input.GetKey(Key::Down)) _keyDown = false;
    if (!input.GetKey(Key::Left)) _keyLeft = false;
    if (!input.GetKey(Key::Right)) _keyRight = false;
    if (_freezeTime_move > 0) return;
    bool left = input.GetKey(Key::Left), right = input.GetKey(Key::Right);
    if (left) {
        // The freeze starts whether or not the move succeeds, so a held key against the edge
        // doesn't retry every frame.
        StartMoveFreeze();
        MoveLeft();
    }
    if (right) {
        StartMoveFreeze();
        MoveRight();
    }
    if (input.GetKey(Key::Up) && !left && !right) {
        StartMoveFreeze();
        MoveUp();
    }
    if (input.GetKey(Key::Down) && !left && !right) {
        StartMoveFreeze();
        MoveDown();
    }
}

// Follows one finger that went down on the left half and allows it one move until it is lifted and
// put down again. Travel is measured from the starting point, and the larger axis decides: with
// threshold 30, (40, 10) moves right, while (40, 40) does nothing.
void MyChara::FlickControll() {
    if (ExistDebuffType(DEBUFF_TYPE::DEBUFF_FREEZE)) return;
    auto& app = Platform::App::Current();
    const auto& touches = app.Input().Touches();
    if (touches.empty()) {
        // With no touches left the finger is forgotten, so an end that was never seen can't block
        // the next touch.
        touchId = -1;
        return;
    }
    float half = app.ScreenSize().x * 0.5f;
    for (const auto& touch : touches) {
        switch (touch.phase) {
        case Platform::TouchPhase::Began:
            if (touch.position.x < half && touchId == -1) {
                touchStartPos = touch.position;
                touchId = touch.fingerId;
                touchMoved = false;
            }
            break;
        case Platform::TouchPhase::Moved: {
            if (touch.fingerId != touchId || touchMoved) break;
            Platform::Vec2 p = touch.position;
            // Leaving here keeps touchMoved false, so the same flick can still count on a later
            // movement, once the freeze is over.
            if (p.x >= half || _freezeTime_move > 0) break;
            float dx = p.x - touchStartPos.x, dy = p.y - touchStartPos.y;
            bool called = false;
            if (std::fabs(dy) < std::fabs(dx)) {
                if (dx > FlickThreshold) {
                    MoveRight();
                    called = true;
                } else if (dx < -FlickThreshold) {
                    MoveLeft();
                    called = true;
                }
            } else if (std::fabs(dy) > std::fabs(dx)) {
                if (dy > FlickThreshold) {
                    MoveUp();
                    called = true;
                } else if (dy < -FlickThreshold) {
                    MoveDown();
                    called = true;
                }
            }
            if (called) {
                StartMoveFreeze();
                touchMoved = true;
            }
            break;
        }
        case Platform::TouchPhase::Ended:
        case Platform::TouchPhase::Canceled:
            if (touch.fingerId == touchId) touchId = -1;
            break;
        case Platform::TouchPhase::Stationary:
            break;
        }
    }
}

// The sound is requested before the base class decides, so a refused move asks for it too.
bool MyChara::MoveCharactor(int32_t x, int32_t y) {
    PlaySe(&SoundManager::SE_CHARA_MOVE);
    return BaseChara::MoveCharactor(x, y);
}

// Confusion swaps the direction. The BaseChara calls are qualified on purpose: going through the
// override of the opposite move would check the status effects twice and swap the direction back.
// The other three moves work alike.
bool MyChara::MoveUp() {
    if (!CheckActionSuccess()) return false;
    return ExistDebuffType(DEBUFF_TYPE::DEBUFF_CONFUSION) ? BaseChara::MoveDown() : BaseChara::MoveUp();
}

bool MyChara::MoveDown() {
    if (!CheckActionSuccess()) return false;
    return ExistDebuffType(DEBUFF_TYPE::DEBUFF_CONFUSION) ? BaseChara::MoveUp() : BaseChara::MoveDown();
}

bool MyChara::MoveLeft() {
    if (!CheckActionSuccess()) return false;
    return ExistDebuffType(DEBUFF_TYPE::DEBUFF_CONFUSION) ? BaseChara::MoveRight() : BaseChara::MoveLeft();
}

bool MyChara::MoveRight() {
    if (!CheckActionSuccess()) return false;
    return ExistDebuffType(DEBUFF_TYPE::DEBUFF_CONFUSION) ? BaseChara::MoveLeft() : BaseChara::MoveRight();
}

// A negative result lets the action go ahead, 0 cancels it without damage, and a positive one is
// also the HP lost. At 100 HP a result of 5 shows "-5" and sets HP to 95, with -1 in place of an
// attack id.
bool MyChara::CheckActionSuccess() {
    int32_t damage = CheckDebuffActionCancel();
    if (damage < 0) return true;
    BindParts();
    if (damage > 0) {
        SetText(DamageText, std::to_string(-damage));
        SetHP(_HP - damage, -1);
    } else {
        SetText(DamageText, "");
    }
    StartMoveFreeze();
    PlayAnimation("Damage");
    return false;
}

// Returning early for a freeze or pause keeps the charge. Past that point it is spent, even when a
// status effect cancels the attack.
void MyChara::NormalAttack() {
    if (_freezeTime_attack > 0 || ExistDebuffType(DEBUFF_TYPE::DEBUFF_FREEZE) || _Pause) return;
    if (CheckActionSuccess()) {
        if (_chargeTime >= _chargeTimeMax) {
            BaseChara::ChargeAttack();
        } else {
            BaseChara::NormalAttack();
        }
    }
    BindGauges();
    _chargeTime = 0;
    SetFill(ChargeMax, 0);
}

void MyChara::CardAttack() {
    if (_freezeTime_attack > 0 || ExistDebuffType(DEBUFF_TYPE::DEBUFF_FREEZE) || _Pause) return;
    if (CheckActionSuccess()) BaseChara::CardAttack();
}

void MyChara::SetHP(int32_t newHP, int32_t AttackId) {
    // The old HP is read before the base call changes it, since recovery from status effects
    // compares it with the new value.
    int32_t before = _HP;
    BaseChara::SetHP(newHP, AttackId);
    ApplyDebuffRecovery(before, newHP);
}

// Resuming clears both freezes and forgets the finger, so one held down through the pause must be
// lifted and put down again before it can flick.
void MyChara::SetPause(bool p) {
    BaseChara::SetPause(p);
    if (p) return;
    _freezeTime_attack = 0;
    _freezeTime_move = 0;
    _keyUp = _keyDown = _keyLeft = _keyRight = false;
    touchId = -1;
    touchMoved = false;
}

// Calls the base move directly, so neither confusion nor a cancelling status effect can stop the
// slide. The freeze is renewed at each step, which holds back keys and flicks until it ends.
void MyChara::ForceMoveLeft() {
    if (_freezeTime_move < 0) _freezeTime_move = 0;
    bool moved = BaseChara::MoveLeft();
    StartMoveFreeze();
    if (moved) Tasks().RunDelayed(MoveFreezeTime, [this] { ForceMoveLeft(); });
}

void MyChara::SetAttackFreezeTime(float t) {
    _freezeTime_attack = std::max(_freezeTime_attack, t);
}

void MyChara::SetMoveFreezeTime(float t) {
    _freezeTime_move = std::max(_freezeTime_move, t);
}

// The freeze started here doesn't hold back the next button press, but it does delay keys and
// flicks.
void MyChara::CharaMove(MoveDirection direction) {
    if (ExistDebuffType(DEBUFF_TYPE::DEBUFF_FREEZE) || _Pause) return;
    StartMoveFreeze();
    switch (direction) {
    case MoveDirection::LEFT:
        MoveLeft();
        break;
    case MoveDirection::RIGHT:
        MoveRight();
        break;
    case MoveDirection::UP:
        MoveUp();
        break;
    case MoveDirection::DOWN:
        MoveDown();
        break;
    }
}

} // namespace Tallowmere
