#include "battleflow/OpponentBrain.h"

#include <algorithm>

namespace Tallowmere {

namespace {
// The fighter's habits, as chances per look at the field.
constexpr float kChaseRow = 0.75f;    // steps toward the foe's row when it stands in another
constexpr float kStartCharge = 0.25f; // holds back its shots to charge one
constexpr float kPlayCard = 0.6f;     // plays a usable card
constexpr float kSideStep = 0.15f;    // steps forward or back while lined up
constexpr float kHealBelow = 0.7f;    // a healing card waits until HP falls below this share
constexpr float kHealAnyway = 0.15f;  // ... unless it plays it anyway, not to hold the picks back

// Spreads a seed over all 64 bits (splitmix64): the generator's first draws from a small seed (a
// millisecond, a bot's number) would otherwise be nearly alike for neighbouring seeds.
uint64_t Spread(uint64_t seed) {
    uint64_t z = seed + 0x9E3779B97F4A7C15ull;
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    return z ^ (z >> 31);
}
} // namespace

OpponentTiming OpponentTiming::For(OpponentLevel level) {
    switch (level) {
    case OpponentLevel::Passive:
        return {};
    case OpponentLevel::Mover:
        return {0.7f, 1.3f, 0, 0, 0, 0, 0, 0, 0};
    case OpponentLevel::Fighter:
        return {0.25f, 0.45f, 0.3f, 0.55f, 0.6f, 0.8f, 1.5f, 4.f, 7.f};
    }
    return {};
}

OpponentBrain::OpponentBrain(OpponentLevel level, uint64_t seed)
    : level_(level), timing_(OpponentTiming::For(level)), random_(Spread(seed)) {
    // It takes a moment to look around when the turn starts.
    thinkIn_ = Between(timing_.thinkMin, timing_.thinkMax);
    shotIn_ = Between(timing_.shotGapMin, timing_.shotGapMax);
    cardIn_ = Between(timing_.cardGapMin, timing_.cardGapMax) * 0.5f;
}

float OpponentBrain::Chance() {
    return static_cast<float>(random_.Next() >> 8) / static_cast<float>(1u << 24);
}

OpponentAction OpponentBrain::Step(const OpponentSight& sight, float dt) {
    if (level_ == OpponentLevel::Passive) return OpponentAction::None;
    thinkIn_ -= dt;
    shotIn_ -= dt;
    cardIn_ -= dt;

    if (level_ == OpponentLevel::Fighter) {
        // A threat is noticed once, and answered (or not) after the reaction delay.
        if (sight.Danger(sight.self) > 0) {
            if (!threatSeen_) {
                threatSeen_ = true;
                reactIn_ =
                    Chance() < timing_.dodgeChance ? Between(timing_.reactMin, timing_.reactMax) : -1.f;
            }
        } else {
            threatSeen_ = false;
            reactIn_ = -1;
        }
        if (reactIn_ >= 0) {
            reactIn_ = std::max(0.f, reactIn_ - dt);
            if (reactIn_ == 0 && sight.canMove) {
                reactIn_ = -1;
                if (OpponentAction a = Dodge(sight); a != OpponentAction::None) return a;
            }
        }
        // A charge that is full goes off as soon as the shot is lined up.
        if (charging_ && sight.charged && sight.canAttack && sight.self.y == sight.foe.y) {
            charging_ = false;
            shotIn_ = Between(timing_.shotGapMin, timing_.shotGapMax);
            return OpponentAction::Attack;
        }
    }

    if (thinkIn_ > 0) return OpponentAction::None;
    thinkIn_ = Between(timing_.thinkMin, timing_.thinkMax);
    return Think(sight);
}

OpponentAction OpponentBrain::Think(const OpponentSight& sight) {
    if (level_ == OpponentLevel::Mover) return sight.canMove ? Wander(sight) : OpponentAction::None;

    const bool linedUp = sight.self.y == sight.foe.y;
    if (sight.hasCard && sight.cardUsable && cardIn_ <= 0 && sight.canAttack) {
        const bool want = sight.cardHeals ? sight.hp < sight.maxHp * kHealBelow || Chance() < kHealAnyway
                                          : !sight.cardAims || linedUp;
        if (want && Chance() < kPlayCard) {
            cardIn_ = Between(timing_.cardGapMin, timing_.cardGapMax);
            return OpponentAction::UseCard;
        }
    }
    if (!linedUp) {
        if (sight.canMove && Chance() < kChaseRow) return StepToward(sight, sight.foe.y);
        return OpponentAction::None;
    }
    if (!charging_ && !sight.charged && Chance() < kStartCharge) charging_ = true;
    if (charging_) return OpponentAction::None;
    if (sight.canAttack && shotIn_ <= 0) {
        shotIn_ = Between(timing_.shotGapMin, timing_.shotGapMax);
        return OpponentAction::Attack;
    }
    if (sight.canMove && Chance() < kSideStep) return Wander(sight);
    return OpponentAction::None;
}

OpponentAction OpponentBrain::MoveTo(PanelPos from, PanelPos to) {
    if (to.x < from.x) return OpponentAction::MoveLeft;
    if (to.x > from.x) return OpponentAction::MoveRight;
    if (to.y < from.y) return OpponentAction::MoveUp;
    if (to.y > from.y) return OpponentAction::MoveDown;
    return OpponentAction::None;
}

namespace {
std::vector<PanelPos> Neighbours(PanelPos p) {
    return {{p.x, p.y - 1}, {p.x, p.y + 1}, {p.x - 1, p.y}, {p.x + 1, p.y}};
}
} // namespace

OpponentAction OpponentBrain::Dodge(const OpponentSight& sight) {
    std::vector<PanelPos> safe;
    for (PanelPos n : Neighbours(sight.self))
        if (sight.Standable(n) && sight.Danger(n) <= 0) safe.push_back(n);
    if (safe.empty()) return OpponentAction::None;
    return MoveTo(sight.self,
                  safe[static_cast<size_t>(random_.RandomRange(0, static_cast<int>(safe.size())))]);
}

OpponentAction OpponentBrain::StepToward(const OpponentSight& sight, int32_t row) {
    const int32_t dy = row > sight.self.y ? 1 : -1;
    const PanelPos next{sight.self.x, sight.self.y + dy};
    if (sight.Standable(next) && sight.Danger(next) <= 0) return MoveTo(sight.self, next);
    // The way is blocked: round it through a neighbouring column.
    return Wander(sight);
}

OpponentAction OpponentBrain::Wander(const OpponentSight& sight) {
    std::vector<PanelPos> options;
    for (PanelPos n : Neighbours(sight.self))
        if (sight.Standable(n) && sight.Danger(n) <= 0) options.push_back(n);
    if (options.empty()) return OpponentAction::None;
    return MoveTo(sight.self,
                  options[static_cast<size_t>(random_.RandomRange(0, static_cast<int>(options.size())))]);
}

std::vector<size_t> OpponentBrain::PickCards(const std::vector<OpponentCardChoice>& hand, int32_t budget,
                                             int32_t maxPicks) {
    std::vector<size_t> picks;
    if (level_ != OpponentLevel::Fighter) return picks;
    // Strong cards first, with a little chance in the order so no two turns are alike; one healing card
    // at most.
    std::vector<std::pair<float, size_t>> order;
    for (size_t i = 0; i < hand.size(); ++i)
        order.emplace_back(
            static_cast<float>(hand[i].damage) * Between(0.6f, 1.4f) + (hand[i].heals ? 25.f : 0.f), i);
    std::stable_sort(order.begin(), order.end(),
                     [](const auto& a, const auto& b) { return a.first > b.first; });
    bool healing = false;
    for (const auto& [weight, i] : order) {
        if (static_cast<int32_t>(picks.size()) >= maxPicks) break;
        if (hand[i].cost > budget || (hand[i].heals && healing)) continue;
        budget -= hand[i].cost;
        healing = healing || hand[i].heals;
        picks.push_back(i);
    }
    return picks;
}

} // namespace Tallowmere
