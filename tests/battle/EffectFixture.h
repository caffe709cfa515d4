#pragma once
// The effect and preview tests' own master data on top of the battle fixture: shots whose frames are
// short enough for a beam to meet the opponent, card attacks to carry any attribute, throws with travel
// effects (relative and absolute), patterns for the target preview (relative, absolute, front-column
// launches, a panel steal of one's own front, one that shows no target), an object whose kind launches
// an attack, random strikes on the opponent's half; and helpers to find the effects under the field.
#include "BattleFixture.h"
#include "battle/AttackObjects.h"
#include "battle/BaseEffect.h"
#include "shell/core/Xorshift.h"

#include <set>
#include <string>
#include <utility>
#include <vector>

namespace Tallowmere::Testing {

namespace EffectAttacks {
inline constexpr int Normal = 1, Charge = 2;
inline constexpr int Card = 100;        // 20 damage on the panel ahead
inline constexpr int GroundCard = 101;  // the same along the ground
inline constexpr int LobRelative = 110; // a throw: frame 2 hits row 1, column 2 of its pattern (anchor 0, 0)
inline constexpr int LobAbsolute = 111; // a throw onto panel (4, 0)
inline constexpr int LobShort = 112;    // a throw whose hit timeline has only two frames
inline constexpr int LobPair = 113;     // a throw onto two panels, without a clip
inline constexpr int Shape = 120;       // relative lead-in [01 / 11], anchor (0, 1)
inline constexpr int Fixed = 121;       // absolute lead-in on (0, 0) and (5, 2)
inline constexpr int Front = 122;       // launched on the opponent's front column, one column of three
inline constexpr int FrontWide = 123;   // the same with two columns
inline constexpr int GiveAway = 124;    // AREA_STEAL_REVERSE of one's own front column
inline constexpr int Phantom = 125;     // AREA_STEAL_FRONT_REVERSE: no target shown
inline constexpr int FarReach = 126;    // relative lead-in three and four panels ahead, and off the field
inline constexpr int FrontTriple = 127; // launched on the opponent's front column, three columns of three
inline constexpr int FrontMirror = 128; // the same with a pattern reaching back to the left (anchor x 2)
inline constexpr int PlaceBomb = 130;   // places a bomb two panels ahead, which launches Blast
inline constexpr int PlaceWall = 131;   // places a wall (no attack of its own) on the panel ahead
inline constexpr int Blast = 132;       // the bomb's attack: the 3 x 3 around it
inline constexpr int Storm = 140;       // random: one panel of the opponent's half per frame, 3 frames
inline constexpr int Volley = 141;      // Card launched twice, 0.25 s apart
inline constexpr int Walk = 142;        // one panel after another along the row, 0.25 s each
} // namespace EffectAttacks

class EffectFixture : public BattleFixture {
protected:
    static constexpr double kExact = 1.0 / 64; // dyadic: timers land exactly on the patterns' steps

    void SetUp() override;
    void StepExact(int frames = 1) { Step(frames, kExact); }

    // A live attack as the field makes it (its record, its timeline), own or the opponent's.
    st_AttackObject MakeAttack(int attackId, CARD_ATTRIBUTE attribute, bool reverse = false) const;
    // Nodes directly under the field with that name / every effect node directly under the field.
    std::vector<Platform::Node*> EffectsNamed(const std::string& name) const;
    std::vector<Platform::Node*> EffectNodes() const;
    // The panels whose target marker is shown.
    std::set<std::pair<int, int>> MarkedPanels() const;
    // Puts the local fighter on `pos` and forgets what that raised.
    void PlaceMe(PanelPos pos);
};

} // namespace Tallowmere::Testing
