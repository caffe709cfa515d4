#pragma once
// The attack tests' own master data (attacks, hit and launch patterns, objects of every behaviour) on top
// of the battle fixture, a recorder of the effect hook, and second clients for battles seen from both
// sides: each client is a field with its own scene and generator, and the events one raises are carried
// to the other by hand, as the battle screen applies them.
#include "BattleFixture.h"
#include "battle/BaseObject.h"
#include "battle/BattleEffects.h"
#include "shell/core/Xorshift.h"

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace Tallowmere::Testing {

// Attack ids of the test data (see AttackFixture.cpp for their patterns).
namespace Attacks {
inline constexpr int Normal = 1, Charge = 2;
inline constexpr int Shot = 10;         // 30 damage along the row, one panel per 0.25 s
inline constexpr int Pair = 11;         // 30 damage on two panels at once
inline constexpr int Lingering = 12;    // 25 damage, penetrating, the same panel in frames 1 and 2
inline constexpr int AreaBonus = 13;    // 20 damage + 5 per panel lost, on two panels
inline constexpr int Icicle = 14;       // 20 damage, 50 against a frozen fighter
inline constexpr int Blow = 15;         // 20 damage, pushes back
inline constexpr int Breaker = 16;      // 20 damage, breaks objects and shields
inline constexpr int Burning = 17;      // 10 damage, always burns
inline constexpr int SelfBuff = 18;     // 10 damage, its effect is for the user only
inline constexpr int NoChance = 19;     // 10 damage, burn at 0 %
inline constexpr int Steal = 20;        // AREA_STEAL on the front column
inline constexpr int StealReverse = 21; // AREA_STEAL_REVERSE on the own front column
inline constexpr int AreaBreak = 22;    // AREA_BREAK on the front column
inline constexpr int AreaCrack = 23;    // AREA_CRACK on the front column
inline constexpr int PlaceWall = 30, PlacePlatform = 31, PlaceBomb = 32, PlaceMirror = 33, PlaceKeg = 34;
inline constexpr int PlaceWallOnTop = 35; // a wall on the row's 2nd panel, penetrating
inline constexpr int BombBlast = 40;      // 70 damage on the 3 x 3 around the bomb
inline constexpr int Wave = 50;           // a ground wave along the row
inline constexpr int Scatter = 60;        // random: one of 4 cells per frame, one of them off the field
inline constexpr int Heal = 70;           // RECOVER 25
inline constexpr int Card40 = 80;         // 40 damage on the panel ahead
inline constexpr int TwiceShot = 81;      // Pair, launched twice 0.25 s apart
inline constexpr int Lost = 82;           // its launch-point timeline does not exist
inline constexpr int ColdSnap = 83;       // 20 damage, none against a frozen fighter (FreezeDamage 0)
} // namespace Attacks

// Object ids: 1 wall, 2 platform, 3 trap (BattleFixture); 4 mirror, 5 bomb (3 s, then BombBlast), 6 a
// "Shield" barrier, 7 a kind without a template, 8 keg (both sides' attacks hit it), 9 snare (a trap that
// launches BombBlast when it is sprung).
namespace Objects {
inline constexpr int Wall = 1, Platform = 2, Trap = 3, Mirror = 4, Bomb = 5, Shield = 6, Missing = 7, Keg = 8,
                     Snare = 9;
}

// Records what the field asks of the effect hook.
class RecordingEffects : public IBattleEffects {
public:
    std::vector<std::string> created; // "attack x,y #id"
    std::vector<int> travels;         // attack ids
    std::vector<int32_t> destroyedBeams;
    void CreateEffect(FieldManager&, const st_AttackObject& attack, int32_t x, int32_t y,
                      int32_t effectId) override;
    void CreateTravelEffects(FieldManager&, const st_AttackObject& attack) override;
    void DestroyBeams(const std::vector<int32_t>& ids) override;
};

class AttackFixture : public BattleFixture {
protected:
    // Dyadic frames: timers land exactly on the patterns' 0.25 s steps.
    static constexpr double kExact = 1.0 / 64;

    void SetUp() override;
    // StartField, then the test generator and the effect recorder on the field.
    void StartBattle(GameModeType mode = GameModeType::PvP);
    void StepExact(int frames = 1) { Step(frames, kExact); }
    // Exact frames until pred() holds (at most `limit`); the count, or -1 when it never held.
    int FramesUntil(const std::function<bool()>& pred, int limit = 400);

    // One client of a two-sided battle.
    struct Client {
        RecordingScene scene;
        Platform::Node* node = nullptr;
        FieldManager* field = nullptr;
        MyChara* me = nullptr;
        EnemyChara* enemy = nullptr;
        Xorshift random{uint64_t{7}};
    };
    std::unique_ptr<Client> MakeClient(GameModeType mode = GameModeType::PvP);
    // Applies what `from` raised to `to` as the battle screen applies received events, and forgets it.
    void Carry(Client& from, Client& to);
    // Steps exact frames, carrying the events of each frame both ways; stops early when `until` holds
    // and returns the frames stepped (-1 when it never held).
    int Exchange(Client& one, Client& other, int frames, const std::function<bool()>& until = {}) {
        for (int n = 1; n <= frames; ++n) {
            StepExact();
            Carry(one, other);
            Carry(other, one);
            if (until && until()) return n;
        }
        return until ? -1 : frames;
    }
    // An attack of the opponent arriving at this test's field, its start in the opponent's view.
    void Receive(int attackId, PanelPos start, int buff = 0,
                 CARD_ATTRIBUTE attribute = CARD_ATTRIBUTE::NONE) {
        field->ReceiveAttack(start.x, start.y, attackId, attribute, buff);
    }
    // An object created directly for the opponent (`opponents`) or the local side.
    BaseObject* Create(int objectId, PanelPos pos, bool opponents);
    // Puts the local fighter on `pos` (the move rule applies) and forgets what that raised.
    void PlaceMe(PanelPos pos);
    void PlaceEnemy(PanelPos pos);
    BaseObject* OwnObjectAt(PanelPos pos) const;
    BaseObject* EnemyObjectAt(PanelPos pos) const;

    RecordingEffects effects;
    Xorshift random{uint64_t{7}};
};

} // namespace Tallowmere::Testing
