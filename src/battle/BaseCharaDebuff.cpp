// The status effects of BaseChara: adding and removing, their numbers, timers, recovery and icons.
#include "battle/BaseChara.h"
#include "platform/Animator.h"
#include "platform/Node.h"
#include "shell/core/CommonUtils.h"

#include <algorithm>
#include <cmath>

namespace Tallowmere {

// The pointer leads into the vector and holds only until the next entry is added or removed, so
// callers use it at once or look the kind up again. AddDebuff keeps one entry per kind, which
// makes the first match the only one.
st_DebuffData* BaseChara::FindDebuff(DEBUFF_TYPE Type) {
    for (auto& e : _currentDebuffDetail)
        if (e.Detail.Type == Type) return &e;
    return nullptr;
}

// Two lists run side by side: _debuffType drives the icons and blinking, _currentDebuffDetail the
// numbers and timers. A kind added through this method alone shows its icon, but ExistDebuffType
// stays false for it and no timer runs.
void BaseChara::AddDebuffType(DEBUFF_TYPE Type) {
    if (std::find(_debuffType.begin(), _debuffType.end(), Type) != _debuffType.end()) return;
    _debuffType.push_back(Type);
    UpdateDebuffIcon();
}

void BaseChara::AddDebuff(const DebuffDetail& Debuff) {
    AddDebuffType(Debuff.Type);
    st_DebuffData fresh;
    fresh.Detail = Debuff;
    // A kind that is already carried does not stack: the new record replaces the entry whole, so
    // both timers and the counted damage start at 0 again.
    if (st_DebuffData* existing = FindDebuff(Debuff.Type)) {
        *existing = fresh;
    } else {
        _currentDebuffDetail.push_back(fresh);
    }
    // Raised last, so a listener that asks for the effect already finds the new record.
    m_charaDebuffAddEvent.Invoke(Debuff.DebuffId);
}

bool BaseChara::ExistDebuffType(DEBUFF_TYPE Type) const {
    return std::any_of(_currentDebuffDetail.begin(), _currentDebuffDetail.end(),
                       [Type](const st_DebuffData& e) { return e.Detail.Type == Type; });
}

DebuffDetail BaseChara::GetDebuffDetail(DEBUFF_TYPE Type) const {
    for (const auto& e : _currentDebuffDetail)
        if (e.Detail.Type == Type) return e.Detail;
    return DebuffDetail{};
}

// The reductions add up before they are applied. Effects of 30 and 20 % turn 25 damage into 50 *
// 25 / 100 = 12.5, which rounds to 12, while 27 damage gives 13.5 and rounds to 14.
int32_t BaseChara::GetDebuffTotalAttackPercent(int32_t Damage) const {
    float p = 0;
    for (const auto& e : _currentDebuffDetail)
        p += e.Detail.DebuffAttackPercent;
    // Without the clamp a sum above 100 would make the damage negative, and a sum below 0 would
    // raise it.
    p = std::clamp(p, 0.f, 100.f);
    // nearbyint rounds halves to the even neighbour in the default rounding mode
    return static_cast<int32_t>(std::nearbyint((100.f - p) * static_cast<float>(Damage) / 100.f));
}

// One roll decides for all effects together. With 20 % costing 5 HP and 30 % costing 10 HP, the
// roll is made at 50 % and a cancel costs 15. The cost is only returned, not taken from the HP
// here. A result of 0 is still a cancel, so callers have to compare with -1.
int32_t BaseChara::CheckDebuffActionCancel() {
    float c = 0;
    int32_t d = 0;
    for (const auto& e : _currentDebuffDetail) {
        if (e.Detail.CancelPercent <= 0) continue;
        c += e.Detail.CancelPercent;
        d += e.Detail.Damage;
    }
    if (c <= 0) return -1;
    return CommonUtils::RandomPercent(c) ? d : -1;
}

void BaseChara::RemoveDebuff(DEBUFF_TYPE Type) {
    _debuffType.erase(std::remove(_debuffType.begin(), _debuffType.end(), Type), _debuffType.end());
    _currentDebuffDetail.erase(
        std::remove_if(_currentDebuffDetail.begin(), _currentDebuffDetail.end(),
                       [Type](const st_DebuffData& e) { return e.Detail.Type == Type; }),
        _currentDebuffDetail.end());
    // Both lists are already updated here, so the remaining icons close the gap and a listener no
    // longer finds the kind.
    UpdateDebuffIcon();
    m_charaDebuffRemoveEvent.Invoke(Type);
}

void BaseChara::BlinkDebuff(DEBUFF_TYPE Type, bool blink) {
    BindParts();
    if (std::find(_debuffType.begin(), _debuffType.end(), Type) == _debuffType.end()) return;
    // The kind's number is the index of its icon, so the order of the "DebuffIcons" names has to
    // follow the enum. A kind without an icon, or with a hidden one, is passed over.
    auto index = static_cast<size_t>(Type);
    if (index >= DebuffIcons.size() || !DebuffIcons[index] || !DebuffIcons[index]->ActiveSelf()) return;
    auto* animator = DebuffIcons[index]->GetBehaviour<Platform::Animator>();
    const char* clip = blink ? "Blink" : "Default";
    if (animator && animator->HasClip(clip)) animator->Play(clip);
}

void BaseChara::RemoveDebuffForUseCard() {
    // The kinds are gathered first because RemoveDebuff erases from the list this loop walks. The
    // other methods that end effects do the same.
    std::vector<DEBUFF_TYPE> ended;
    for (const auto& e : _currentDebuffDetail)
        if (e.Detail.RecoverCard) ended.push_back(e.Detail.Type);
    for (DEBUFF_TYPE t : ended)
        RemoveDebuff(t);
}

// Rebuilds the row from scratch. Shown icons are packed without gaps in the order of their kinds,
// not in the order they were added. With three effects the icons stand at x = 0, 0.4 and 0.8, and
// DebuffBody moves to -0.6, half of the row's 1.2, while its y is kept.
void BaseChara::UpdateDebuffIcon() {
    BindParts();
    if (!DebuffBody) return;
    float y = DebuffBody->AnchoredPosition().y;
    int count = 0;
    for (size_t i = 0; i < DebuffIcons.size(); ++i) {
        Platform::Node* icon = DebuffIcons[i];
        if (!icon) continue;
        icon->SetActive(false);
        auto kind = static_cast<DEBUFF_TYPE>(i);
        if (std::find(_debuffType.begin(), _debuffType.end(), kind) == _debuffType.end()) continue;
        icon->SetAnchoredPosition(Platform::Vec3{static_cast<float>(count) * 0.4f, 0, 0});
        icon->SetActive(true);
        // Has to follow SetActive(true), since BlinkDebuff ignores an inactive icon.
        BlinkDebuff(kind, false);
        ++count;
    }
    DebuffBody->SetAnchoredPosition(Platform::Vec3{static_cast<float>(count) * 0.4f * -0.5f, y, -2});
}

void BaseChara::ApplyDebuffRecovery(int32_t hpBefore, int32_t requestedHP) {
    // Counts the damage as requested: a fighter with 10 HP sent to -20 has taken 30. When HP is
    // gained, d is negative and adds nothing to the totals.
    int32_t d = hpBefore - requestedHP;
    std::vector<DEBUFF_TYPE> ended;
    for (auto& e : _currentDebuffDetail) {
        // Rolled on every call, also when the HP rose; only the damage threshold below needs a
        // loss.
        bool ends = e.Detail.RecoverPercent > 0 && CommonUtils::RandomPercent(e.Detail.RecoverPercent);
        if (d > 0) {
            e.TotalDamage += d;
            if (e.Detail.RecoverDamage > 0 && e.TotalDamage >= e.Detail.RecoverDamage) ends = true;
        }
        if (ends) ended.push_back(e.Detail.Type);
    }
    for (DEBUFF_TYPE t : ended)
        RemoveDebuff(t);
}

// Both timer steps walk a copy of the list in order: a tick's HP change may end entries (recovery). An
// entry ended that way is skipped from then on and not written back; of the others only the timers are
// written back, so the damage the recovery counted stays.
void BaseChara::StepDebuffTimers(float dt) {
    float blinkTime = static_cast<float>(Common().DebuffBlinkTime);
    std::vector<DEBUFF_TYPE> ended;
    auto entries = _currentDebuffDetail;
    for (auto& e : entries) {
        DEBUFF_TYPE kind = e.Detail.Type;
        if (!FindDebuff(kind)) continue;
        // A damage tick needs both an interval and a damage above 0. The timer restarts from 0 and
        // drops the excess, so one step gives at most one tick per effect.
        if (e.Detail.DamageInterval > 0 && e.Detail.Damage > 0) {
            e.Interval += dt;
            if (e.Interval >= e.Detail.DamageInterval) {
                e.Interval = 0;
                SetHP(_HP - e.Detail.Damage, -1);
                // The tick may have ended this very effect; its duration must then not be stepped
                // any further.
                if (!FindDebuff(kind)) continue;
            }
        }
        // A duration of 0 or less means no time limit: the timer stands still and the effect ends
        // only by recovery or removal.
        if (e.Detail.Time > 0) {
            float newTime = e.Time + dt;
            if (newTime >= e.Detail.Time) ended.push_back(kind);
            // True only in the step in which the remaining time crosses the limit, so the clip is
            // started once. With a duration of 10 and a blink time of 3, going from 6.9 to 7.1
            // takes the rest from 3.1 to 2.9 and starts it.
            if (e.Detail.Time - newTime <= blinkTime && e.Detail.Time - e.Time > blinkTime)
                BlinkDebuff(kind, true);
            e.Time = newTime;
        }
        // Looked up afresh, because SetHP may have removed entries and moved the others within the
        // vector.
        if (st_DebuffData* live = FindDebuff(kind)) {
            live->Interval = e.Interval;
            live->Time = e.Time;
        }
    }
    for (DEBUFF_TYPE t : ended)
        RemoveDebuff(t);
}

// Outside training nothing ends here: an entry whose time has run out stays until RemoveDebuff is
// called for it. Damage ticks are left out as well, so the HP is not touched.
void BaseChara::StepOpponentDebuffTimers(float dt, bool training) {
    float blinkTime = static_cast<float>(Common().DebuffBlinkTime);
    std::vector<DEBUFF_TYPE> ended;
    auto entries = _currentDebuffDetail;
    for (auto& e : entries) {
        DEBUFF_TYPE kind = e.Detail.Type;
        if (!FindDebuff(kind)) continue;
        if (e.Detail.Time > 0) {
            float before = e.Detail.Time - e.Time;
            e.Time += dt;
            float now = e.Detail.Time - e.Time;
            if (now <= blinkTime && before > blinkTime) {
                BlinkDebuff(kind, true);
            } else if (now > blinkTime) {
                // Repeated in each step before the limit, which holds the icon on its normal clip.
                BlinkDebuff(kind, false);
            }
        }
        if (training) {
            if (e.Detail.DamageInterval > 0 && e.Detail.Damage > 0) {
                e.Interval += dt;
                if (e.Interval >= e.Detail.DamageInterval) {
                    e.Interval = 0;
                    SetHP(_HP - e.Detail.Damage, -1);
                    if (!FindDebuff(kind)) continue;
                }
            }
            // Without a duration this ends in the first step after it was added.
            if (e.Time >= e.Detail.Time) ended.push_back(kind);
        }
        if (st_DebuffData* live = FindDebuff(kind)) {
            live->Interval = e.Interval;
            live->Time = e.Time;
        }
    }
    for (DEBUFF_TYPE t : ended)
        RemoveDebuff(t);
}

} // namespace Tallowmere
