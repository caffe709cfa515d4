#pragma once
// The decisions of a fighter the computer plays: the training opponent's (TrainingOpponent) and the
// bots' (tools/bots). It sees the battle from its own side, as every client sees itself (its fighter on
// the left half, columns 0 to width − 1), and answers at most one action per frame; its body carries the
// action out under the game's rules. Every chance comes from its own generator, so the same seed and the
// same battle give the same decisions.
//
// It plays like a person, not a machine: it looks at the field again only every few tenths of a second
// (OpponentTiming), steps out of a threatened panel only after a reaction delay and not every time, and
// waits between its shots, so a new player can dodge it and land hits.
//
// "passive" never acts. "mover" steps to a neighbouring panel every second or so. "fighter" lines up with
// its foe's row, shoots, sometimes holds back to charge a shot, dodges, and plays the cards it picked at
// the turn's start when their conditions hold (a healing card when it is hurt).
#include "masterdata/BattleRecords.h"
#include "shell/core/OpponentLevel.h"
#include "shell/core/Xorshift.h"

#include <cstdint>
#include <vector>

namespace Tallowmere {

// The field as the brain sees it, refreshed by its body every frame. Panels are indexed x · rows + y in
// the brain's own view (x from 0 to 2 · width − 1).
struct OpponentSight {
    int32_t width = 3; // columns of one side's area
    int32_t rows = 3;
    PanelPos self{};
    PanelPos foe{};
    std::vector<uint8_t> standable; // 1: its fighter may step onto the panel (its own, not broken, free)
    std::vector<float> danger;      // above 0: an attack of the foe threatens the panel now
    int32_t hp = 0, maxHp = 0;
    bool canMove = false;   // the move freeze has run out and no status effect holds the fighter
    bool canAttack = false; // the attack freeze has run out and no status effect holds the fighter
    bool charged = false;   // the next attack is the charged one
    // The first of the picked cards, when one is left.
    bool hasCard = false;
    bool cardUsable = false; // its turn and area conditions hold now
    bool cardHeals = false;  // it restores HP
    bool cardAims = false;   // it flies along the user's row (worth lining up for)

    // A field of that size with no panel standable and none threatened yet.
    void Clear(int32_t columns, int32_t rowCount) {
        width = columns;
        rows = rowCount;
        const size_t cells = static_cast<size_t>(2 * width * rows);
        standable.assign(cells, 0);
        danger.assign(cells, 0.f);
    }
    size_t Index(PanelPos p) const { return static_cast<size_t>(p.x * rows + p.y); }
    bool Inside(PanelPos p) const { return p.x >= 0 && p.x < 2 * width && p.y >= 0 && p.y < rows; }
    bool Standable(PanelPos p) const {
        return Inside(p) && Index(p) < standable.size() && standable[Index(p)];
    }
    float Danger(PanelPos p) const { return Inside(p) && Index(p) < danger.size() ? danger[Index(p)] : 0.f; }
};

enum class OpponentAction { None, MoveUp, MoveDown, MoveLeft, MoveRight, Attack, UseCard };

// A card of the hand as the brain weighs it.
struct OpponentCardChoice {
    int32_t cardId = 0;
    int32_t cost = 0;
    int32_t damage = 0; // of its attack
    bool heals = false;
};

// The pace of a level, in seconds: how often it looks again, how long it takes to react to a threat and
// how often it reacts at all, and the least time between its shots and cards.
struct OpponentTiming {
    float thinkMin = 0, thinkMax = 0;
    float reactMin = 0, reactMax = 0;
    float dodgeChance = 0; // 0..1
    float shotGapMin = 0, shotGapMax = 0;
    float cardGapMin = 0, cardGapMax = 0;
    static OpponentTiming For(OpponentLevel level);
};

class OpponentBrain {
public:
    OpponentBrain(OpponentLevel level, uint64_t seed);

    OpponentLevel Level() const { return level_; }
    // One frame of a running turn: dt seconds passed since the last call.
    OpponentAction Step(const OpponentSight& sight, float dt);
    // The cards to play this turn, in order, as positions in `hand`: within the cost budget and at most
    // maxPicks. "passive" and "mover" pick none.
    std::vector<size_t> PickCards(const std::vector<OpponentCardChoice>& hand, int32_t budget,
                                  int32_t maxPicks);
    // Its generator, for the body's own chances (a status effect's cancel roll, a card's own effect).
    Xorshift& Random() { return random_; }
    // A uniform draw in [0, 1) / [lo, hi).
    float Chance();
    float Between(float lo, float hi) { return lo + (hi - lo) * Chance(); }

private:
    OpponentAction Think(const OpponentSight& sight);
    OpponentAction Dodge(const OpponentSight& sight);
    // A step toward (or, with away, to any neighbour of) the target row that is standable and safe.
    OpponentAction StepToward(const OpponentSight& sight, int32_t row);
    OpponentAction Wander(const OpponentSight& sight);
    static OpponentAction MoveTo(PanelPos from, PanelPos to);

    OpponentLevel level_;
    OpponentTiming timing_;
    Xorshift random_;
    float thinkIn_ = 0;  // until it looks at the field again
    float reactIn_ = -1; // until it reacts to the threat it noticed; below 0: none noticed
    bool threatSeen_ = false;
    float shotIn_ = 0; // until it may shoot again
    float cardIn_ = 0; // until it may play a card
    bool charging_ = false;
};

} // namespace Tallowmere
