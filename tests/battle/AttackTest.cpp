// Attacks: launching from the launch points with the delayed creation, live attacks stepping through their
// hit timelines with the lead-in and the marks, hits on the local fighter (once per attack, penetrating or
// not, stepping in, the area bonus, attack reduction, freeze damage, shields, knock-back, status effects),
// own attacks in battle and in training, ground attacks, random frames and recovery.
#include "AttackFixture.h"

#include <algorithm>
#include <set>

using namespace Tallowmere;
using namespace Tallowmere::Testing;

namespace {

class AttackTest : public AttackFixture {
protected:
    const st_AttackObject* Live(int attackId) const {
        for (const auto& a : field->AttackObjects)
            if (a.attackId == attackId) return &a;
        return nullptr;
    }
};

DebuffDetail Reduction(DEBUFF_TYPE type, float percent) {
    DebuffDetail d;
    d.DebuffId = 100 + static_cast<int>(type);
    d.Type = type;
    d.DebuffAttackPercent = percent;
    return d;
}

} // namespace

// A launch raises its launch point at once and creates the attack 0.06 s later; each launch makes its own.
TEST_F(AttackTest, LaunchRaisesAtOnceAndCreatesTheAttack60MillisecondsLater) {
    StartBattle();
    field->AddAttackQueue(Attacks::Normal, CARD_ATTRIBUTE::NONE, 3);
    StepExact();
    EXPECT_EQ(scene.Raised("Attack"), (std::vector<std::string>{"Attack 0,1 1 9 3"}));
    EXPECT_TRUE(field->AttackQueue.empty()) << "a one-frame launch ends in its first step";
    EXPECT_TRUE(field->AttackObjects.empty());
    StepExact();
    field->AddAttackQueue(Attacks::Normal, CARD_ATTRIBUTE::NONE, 0);
    StepExact(); // the second launch, 2 frames after the first
    EXPECT_EQ(scene.Raised("Attack").size(), 2u);
    StepExact(1); // 3 frames (0.047 s) after the first
    EXPECT_TRUE(field->AttackObjects.empty());
    StepExact(1); // 0.0625 s
    ASSERT_EQ(field->AttackObjects.size(), 1u);
    const st_AttackObject& first = field->AttackObjects.front();
    EXPECT_EQ(first.startPosition, (PanelPos{0, 1}));
    EXPECT_FALSE(first.reverse);
    EXPECT_EQ(first.BuffPoint, 3);
    EXPECT_EQ(first.Attribute, CARD_ATTRIBUTE::NONE);
    EXPECT_EQ(first.createdEffectId, -1);
    StepExact(1);
    EXPECT_EQ(field->AttackObjects.size(), 1u);
    StepExact(1);
    EXPECT_EQ(field->AttackObjects.size(), 2u) << "the second also 0.06 s after its own launch";
}

TEST_F(AttackTest, LaunchPointsFollowTheirTimeline) {
    struct Case {
        const char* what;
        int attack;
        std::vector<PanelPos> stolenForUs; // panels of the opponent's area that we own
        std::vector<std::string> raised;
    } cases[] = {
        {"from the fighter", Attacks::Shot, {}, {"Attack 0,1 10 9 0"}},
        {"on the opponent's front column", Attacks::Steal, {}, {"Attack 3,1 20 9 0"}},
        {"front column moves with the border",
         Attacks::AreaBreak,
         {{3, 0}, {3, 1}, {3, 2}},
         {"Attack 4,1 22 9 0"}},
        {"a reversed steal starts on our front column", Attacks::StealReverse, {}, {"Attack 2,1 21 9 0"}},
        {"our front column includes taken panels", Attacks::StealReverse, {{3, 0}}, {"Attack 3,1 21 9 0"}},
    };
    for (const auto& c : cases) {
        if (fieldNode) fieldNode->DestroyNow();
        StartBattle();
        for (PanelPos p : c.stolenForUs)
            Panel(p.x, p.y).SetFieldOwner(FIELD_OWNER::OWN, EFFECT_CHANGE::NONE);
        field->AddAttackQueue(c.attack, CARD_ATTRIBUTE::NONE, 0);
        StepExact();
        EXPECT_EQ(scene.Raised("Attack"), c.raised) << c.what;
    }
}

TEST_F(AttackTest, AMultiFrameLaunchFiresEveryFrameAndAMissingOneFiresNothing) {
    StartBattle();
    field->AddAttackQueue(Attacks::TwiceShot, CARD_ATTRIBUTE::GREEN, 0);
    StepExact();
    EXPECT_EQ(scene.Raised("Attack").size(), 1u);
    // frame 0 lasts 0.25 s: the second launch point fires in the 18th step
    StepExact(16);
    EXPECT_EQ(scene.Raised("Attack").size(), 1u);
    EXPECT_EQ(field->AttackQueue.size(), 1u);
    StepExact();
    EXPECT_EQ(scene.Raised("Attack"), (std::vector<std::string>{"Attack 0,1 81 3 0", "Attack 0,1 81 3 0"}));
    EXPECT_TRUE(field->AttackQueue.empty());

    scene.Clear();
    ExpectError("SourcePosが見つかりません！");
    field->AddAttackQueue(Attacks::Lost, CARD_ATTRIBUTE::NONE, 0);
    StepExact();
    EXPECT_TRUE(scene.Raised("Attack").empty());
    EXPECT_TRUE(field->AttackQueue.empty());
}

// Frame 0 is a lead-in; the first hit removes a non-penetrating attack at the end of that display frame.
TEST_F(AttackTest, ANonPenetratingAttackHitsTheFighterOnceAndEndsWithItsBeam) {
    struct Case {
        const char* what;
        int attack;
        PanelPos start; // in the opponent's view
        int hp;
        std::vector<std::string> effects;
        std::vector<int32_t> beams;
    } cases[] = {
        // T_Pair strikes (2, 1) and (1, 1) here, both in its frame 1
        {"card attack on two panels", Attacks::Pair, {1, 1}, 70, {"11 2,1 #0", "11 1,1 #1"}, {}},
        // the opponent's normal attack deals its Atc (12) and flies as a beam
        {"normal attack", Attacks::Normal, {3, 1}, 88, {"1 1,1 #0"}, {0}},
    };
    for (const auto& c : cases) {
        if (fieldNode) fieldNode->DestroyNow();
        effects = {};
        scene.player2.Atc = 12;
        StartBattle();
        PlaceMe({1, 1});
        Receive(c.attack, c.start);
        StepExact(17); // the lead-in
        EXPECT_EQ(me->GetHP(), 100) << c.what;
        EXPECT_EQ(field->AttackObjects.size(), 1u) << c.what;
        StepExact();
        EXPECT_EQ(me->GetHP(), c.hp) << c.what;
        EXPECT_EQ(scene.Raised("HPChange"),
                  (std::vector<std::string>{fmt::format("HPChange {} {}", c.hp, c.attack)}))
            << c.what;
        EXPECT_EQ(field->EnemyAttackMark(1, 1), 1) << c.what;
        EXPECT_EQ(Panel(1, 1).GetDamageType(), DAMAGE_TYPE::ENEMY) << c.what;
        EXPECT_TRUE(field->AttackObjects.empty()) << c.what;
        EXPECT_EQ(effects.created, c.effects) << c.what;
        EXPECT_EQ(effects.destroyedBeams, c.beams) << c.what;
        StepExact(30);
        EXPECT_EQ(scene.Raised("HPChange").size(), 1u) << c.what;
        EXPECT_EQ(Panel(1, 1).GetDamageType(), DAMAGE_TYPE::NONE) << c.what;
    }
}

TEST_F(AttackTest, TheNormalAttacksStepsScaleWithTheAttackersShotSpeed) {
    scene.player2.AtcSpd = 2; // each step lasts 0.5 s
    StartBattle();
    PlaceMe({1, 1});
    Receive(Attacks::Normal, {3, 1});
    EXPECT_EQ(FramesUntil([&] { return me->GetHP() < 100; }), 34);
    scene.player2.AtcSpd = 1;
    Receive(Attacks::Shot, {3, 1}); // a card attack is not scaled
    EXPECT_EQ(FramesUntil([&] { return me->GetHP() < 90; }), 18);
}

TEST_F(AttackTest, APenetratingAttackDamagesTheFighterOnceOverSeveralFrames) {
    StartBattle();
    PlaceMe({1, 1});
    Receive(Attacks::Lingering, {2, 1}); // frames 1 and 2 both strike (1, 1)
    StepExact(40);                       // into frame 2
    EXPECT_EQ(field->AttackObjects.size(), 1u);
    EXPECT_EQ(field->AttackObjects.front().currentStep, 2);
    EXPECT_EQ(me->GetHP(), 75);
    StepExact(20);
    EXPECT_TRUE(field->AttackObjects.empty()) << "gone after its last frame";
    EXPECT_EQ(scene.Raised("HPChange"), (std::vector<std::string>{"HPChange 75 12"}));
}

// Within a frame the hit is tested in every display frame: a fighter that walks in is hit as soon as its
// hit-test panel (0.06 s behind its moves) is the struck one.
TEST_F(AttackTest, AFighterSteppingIntoAStruckPanelIsHitWithinTheFrame) {
    StartBattle();
    PlaceMe({2, 0});
    Receive(Attacks::Shot, {1, 1}); // frame 2 strikes (2, 1)
    StepExact(38);
    const st_AttackObject* shot = Live(Attacks::Shot);
    ASSERT_NE(shot, nullptr);
    ASSERT_EQ(shot->currentStep, 2);
    ASSERT_TRUE(me->MoveCharactor(2, 1));
    int frames = 0;
    while (me->GetHitTestPosition() != PanelPos{2, 1}) {
        EXPECT_EQ(me->GetHP(), 100);
        StepExact();
        ASSERT_LT(++frames, 10);
    }
    EXPECT_EQ(me->GetHP(), 70) << "hit in the display frame in which it arrived";
    EXPECT_EQ(frames, 4);
    EXPECT_TRUE(field->AttackObjects.empty());
}

TEST_F(AttackTest, AreaBonusCountsThePanelsTheAttackerHasLost) {
    struct Case {
        const char* what;
        bool ownAttack; // own attack in training, else the opponent's
        int panelsLost; // taken from the attacker's side (negative: the attacker holds more)
        int buff;
        int damage;
    } cases[] = {
        {"opponent with all its panels", false, 0, 0, 20},
        {"opponent holding 7", false, 2, 0, 30},
        {"opponent holding 7, buff 5", false, 2, 5, 35},
        {"opponent holding 11", false, -2, 0, 20},
        {"own side holding 9", true, 0, 0, 20},
        {"own side holding 7", true, 2, 0, 30},
        {"own side holding 12", true, -3, 0, 20},
    };
    for (const auto& c : cases) {
        if (fieldNode) fieldNode->DestroyNow();
        StartBattle(c.ownAttack ? GameModeType::Training : GameModeType::PvP);
        // the attacker's panels away from both fighters' rows change hands
        FIELD_OWNER attacker = c.ownAttack ? FIELD_OWNER::OWN : FIELD_OWNER::ENEMY;
        FIELD_OWNER other = c.ownAttack ? FIELD_OWNER::ENEMY : FIELD_OWNER::OWN;
        std::vector<PanelPos> attackerPanels =
            c.ownAttack ? std::vector<PanelPos>{{0, 0}, {1, 0}} : std::vector<PanelPos>{{5, 0}, {4, 0}};
        std::vector<PanelPos> otherPanels = c.ownAttack ? std::vector<PanelPos>{{4, 0}, {4, 2}, {5, 2}}
                                                        : std::vector<PanelPos>{{0, 0}, {1, 0}};
        for (int n = 0; n < c.panelsLost; ++n)
            Panel(attackerPanels[n].x, attackerPanels[n].y).SetFieldOwner(other, EFFECT_CHANGE::NONE);
        for (int n = 0; n < -c.panelsLost; ++n)
            Panel(otherPanels[n].x, otherPanels[n].y).SetFieldOwner(attacker, EFFECT_CHANGE::NONE);
        if (c.ownAttack) {
            PlaceEnemy({3, 1}); // T_Pair from (0, 1) strikes (2, 1) and (3, 1)
            field->AddAttackQueue(Attacks::AreaBonus, CARD_ATTRIBUTE::NONE, c.buff);
            FramesUntil([&] { return enemy->GetHP() < 100; }, 40);
            EXPECT_EQ(enemy->GetHP(), 100 - c.damage) << c.what;
        } else {
            PlaceMe({1, 1});
            Receive(Attacks::AreaBonus, {1, 1}, c.buff);
            FramesUntil([&] { return me->GetHP() < 100; }, 40);
            EXPECT_EQ(me->GetHP(), 100 - c.damage) << c.what;
        }
    }
}

// The attacker's attack reduction, freeze damage and buff points on a hit of the local fighter.
TEST_F(AttackTest, DamageToTheLocalFighter) {
    struct Case {
        const char* what;
        int attack;
        int buff;
        std::vector<DebuffDetail> attackerEffects;
        bool frozen;
        int damage;
    } cases[] = {
        {"20 % and 15 %: 19.5 rounds to 20",
         Attacks::Pair,
         0,
         {Reduction(DEBUFF_TYPE::DEBUFF_PALALYSIS, 20), Reduction(DEBUFF_TYPE::DEBUFF_CONFUSION, 15)},
         false,
         20},
        {"25 %: 22.5 rounds to 22",
         Attacks::Pair,
         0,
         {Reduction(DEBUFF_TYPE::DEBUFF_CONFUSION, 25)},
         false,
         22},
        {"30 % and 90 % are capped at 100",
         Attacks::Pair,
         0,
         {Reduction(DEBUFF_TYPE::DEBUFF_PALALYSIS, 30), Reduction(DEBUFF_TYPE::DEBUFF_CONFUSION, 90)},
         false,
         0},
        {"buff points add", Attacks::Pair, 5, {}, false, 35},
        {"reduction covers the buff",
         Attacks::Pair,
         10,
         {Reduction(DEBUFF_TYPE::DEBUFF_CONFUSION, 50)},
         false,
         20},
        {"freeze damage against a frozen fighter", Attacks::Icicle, 0, {}, true, 50},
        {"freeze damage needs a frozen fighter", Attacks::Icicle, 0, {}, false, 20},
        {"no freeze damage (-1) keeps the damage", Attacks::Pair, 0, {}, true, 30},
        {"freeze damage 0 leaves the buff", Attacks::ColdSnap, 5, {}, true, 5},
    };
    for (const auto& c : cases) {
        if (fieldNode) fieldNode->DestroyNow();
        StartBattle();
        PlaceMe({1, 1});
        for (const auto& e : c.attackerEffects)
            enemy->AddDebuff(e);
        if (c.frozen) me->AddDebuff(Debuff(12));
        scene.Clear();
        Receive(c.attack, {1, 1}, c.buff);
        StepExact(18);
        EXPECT_EQ(me->GetHP(), 100 - c.damage) << c.what;
        EXPECT_EQ(scene.Raised("HPChange"),
                  (std::vector<std::string>{fmt::format("HPChange {} {}", 100 - c.damage, c.attack)}))
            << c.what;
    }
}

TEST_F(AttackTest, AShieldReflectsAHitAsANormalAttackAndABreakingHitRemovesIt) {
    struct Case {
        const char* what;
        int attack;
        int hp;
        bool shieldLeft;
        std::vector<std::string> attacks; // raised launches
    } cases[] = {
        // the reflection is queued with the damage minus the normal attack record's 10
        {"reflected", Attacks::Pair, 100, true, {"Attack 1,1 1 2 20"}},
        {"broken", Attacks::Breaker, 80, false, {}},
    };
    for (const auto& c : cases) {
        if (fieldNode) fieldNode->DestroyNow();
        StartBattle();
        PlaceMe({1, 1});
        me->AddDebuff(Debuff(14));
        scene.Clear();
        TakeSounds();
        Receive(c.attack, {1, 1}, 0, CARD_ATTRIBUTE::BLUE);
        StepExact(18);
        EXPECT_EQ(me->GetHP(), c.hp) << c.what;
        EXPECT_EQ(me->ExistDebuffType(DEBUFF_TYPE::BUFF_SHIELD), c.shieldLeft) << c.what;
        EXPECT_EQ(scene.Raised("HPChange"),
                  (std::vector<std::string>{fmt::format("HPChange {} {}", c.hp, c.attack)}))
            << c.what << ": raised with the kept HP under a shield";
        EXPECT_EQ(scene.Raised("Attack"), c.attacks) << c.what << ": launched in the same frame";
        auto sounds = TakeSounds();
        EXPECT_EQ(std::count(sounds.begin(), sounds.end(), "se_reflect"), c.shieldLeft ? 1 : 0) << c.what;
        if (c.shieldLeft) {
            StepExact(4);
            const st_AttackObject* reflection = Live(Attacks::Normal);
            ASSERT_NE(reflection, nullptr);
            EXPECT_FALSE(reflection->reverse);
            EXPECT_EQ(reflection->BuffPoint, 20);
            EXPECT_EQ(reflection->Attribute, CARD_ATTRIBUTE::BLUE);
        }
    }
}

TEST_F(AttackTest, ABlowPushesTheFighterBackPanelByPanel) {
    StartBattle();
    PlaceMe({2, 1});
    Receive(Attacks::Blow, {0, 1}); // strikes (3, 1) and (2, 1)
    StepExact(18);
    EXPECT_EQ(me->GetHP(), 80);
    EXPECT_EQ(me->GetPosition(), (PanelPos{1, 1}));
    Step(20, kExact); // 0.31 s: one more move after MoveFreezeTime (0.2 s)
    EXPECT_EQ(me->GetPosition(), (PanelPos{0, 1}));
    Step(30, kExact);
    EXPECT_EQ(me->GetPosition(), (PanelPos{0, 1})) << "the edge stops it";
}

TEST_F(AttackTest, StatusEffectsOfAHit) {
    struct Case {
        const char* what;
        int attack;
        bool ownInTraining;
        bool burnt;
    } cases[] = {
        {"a sure burn", Attacks::Burning, false, true},
        {"an effect meant for the user", Attacks::SelfBuff, false, false},
        {"a chance of 0", Attacks::NoChance, false, false},
        {"no effect id (not looked up)", Attacks::Pair, false, false},
        {"the opponent burns in training", Attacks::Burning, true, true},
    };
    for (const auto& c : cases) {
        if (fieldNode) fieldNode->DestroyNow();
        StartBattle(c.ownInTraining ? GameModeType::Training : GameModeType::PvP);
        BaseChara* target = c.ownInTraining ? static_cast<BaseChara*>(enemy) : me;
        if (c.ownInTraining) {
            PlaceEnemy({3, 1});
            field->AddAttackQueue(c.attack, CARD_ATTRIBUTE::NONE, 0);
        } else {
            PlaceMe({1, 1});
            Receive(c.attack, {1, 1});
        }
        FramesUntil([&] { return target->GetHP() < 100; }, 40);
        EXPECT_LT(target->GetHP(), 100) << c.what;
        EXPECT_EQ(target->ExistDebuffType(DEBUFF_TYPE::DEBUFF_BURN), c.burnt) << c.what;
        EXPECT_FALSE(target->ExistDebuffType(DEBUFF_TYPE::BUFF_SHIELD)) << c.what;
        if (!c.ownInTraining) {
            EXPECT_EQ(scene.Raised("DebuffAdd").size(), c.burnt ? 1u : 0u) << c.what;
        }
    }
}

// Own attacks only mark and stop at the opponent's fighter; in training they also damage it.
TEST_F(AttackTest, OwnAttacksStopAtTheOpponentAndDamageItOnlyInTraining) {
    for (auto mode : {GameModeType::PvP, GameModeType::Training}) {
        if (fieldNode) fieldNode->DestroyNow();
        StartBattle(mode);
        PlaceEnemy({3, 1});
        field->AddAttackQueue(Attacks::Shot, CARD_ATTRIBUTE::NONE, 5);
        int frames = FramesUntil([&] { return field->OwnAttackMark(3, 1) == 1; }, 120);
        ASSERT_GT(frames, 0);
        EXPECT_TRUE(field->AttackObjects.empty()) << "stopped at the fighter";
        EXPECT_EQ(Panel(3, 1).GetDamageType(), DAMAGE_TYPE::OWN);
        EXPECT_EQ(enemy->GetHP(), mode == GameModeType::Training ? 65 : 100);
        EXPECT_TRUE(scene.Raised("HPChange").empty()) << "the opponent's HP is never raised";
    }
}

TEST_F(AttackTest, AGroundAttackEndsOnABrokenPanel) {
    for (int attack : {Attacks::Wave, Attacks::Shot}) {
        if (fieldNode) fieldNode->DestroyNow();
        StartBattle();
        PlaceMe({1, 1});
        field->AreaChange(2, 1, EChangeAreaType::AREA_BREAK);
        Receive(attack, {0, 1}); // along row 1 from (4, 1) to (0, 1)
        StepExact(120);
        EXPECT_EQ(me->GetHP(), attack == Attacks::Wave ? 100 : 70) << attack;
        EXPECT_TRUE(field->AttackObjects.empty()) << attack;
    }
}

// A random timeline keeps one eligible cell per frame from frame 1 on, drawn from the shared generator;
// cells off the field are not eligible, and every frame draws once.
TEST_F(AttackTest, RandomTimelinesKeepOneCellOnTheFieldPerFrame) {
    StartBattle();
    std::set<int> seen;
    for (uint64_t seed = 1; seed <= 30; ++seed) {
        for (bool enemyAttack : {false, true}) {
            random = Xorshift(seed);
            Xorshift reference(seed);
            int k = reference.RandomRange(0, 3); // three of the four cells lie on the field
            reference.RandomRange(0, 0);         // frame 2 has none, and still draws
            field->CreateAttackObject(0, 1, Attacks::Scatter, enemyAttack, CARD_ATTRIBUTE::NONE, 0);
            const st_Timeline& t = field->AttackObjects.back().FixedTimeline;
            EXPECT_EQ(t.Frames[0].Positions[0], (std::vector<int32_t>{0, 0, 0, 1, 1, 1, 1}))
                << "frame 0 stays";
            std::vector<int32_t> chosen(7, 0);
            chosen[static_cast<size_t>(3 + k)] = 1;
            EXPECT_EQ(t.Frames[1].Positions[0], chosen) << seed;
            EXPECT_EQ(t.Frames[2].Positions[0], std::vector<int32_t>(7, 0));
            EXPECT_EQ(random.Next(), reference.Next()) << "two draws: " << seed;
            seen.insert(k);
            field->AttackObjects.clear();
        }
    }
    EXPECT_EQ(seen, (std::set<int>{0, 1, 2}));
    EXPECT_EQ(effects.travels.size(), 60u) << "a record with an Effect shows its travel effects";
}

TEST_F(AttackTest, RandomFramesComeFromTheGeneratorTheFieldIsGiven) {
    StartBattle();
    Xorshift given(uint64_t{11});
    field->SetRandomXor(&given);
    Xorshift reference(uint64_t{11});
    int k = reference.RandomRange(0, 3);
    field->CreateAttackObject(0, 1, Attacks::Scatter, false, CARD_ATTRIBUTE::NONE, 0);
    EXPECT_EQ(field->AttackObjects.back().FixedTimeline.Frames[1].Positions[0][static_cast<size_t>(3 + k)],
              1);
    // exactly the chosen panel is struck in frame 1
    StepExact(18);
    int marked = 0;
    for (int x = 0; x < 6; ++x)
        marked += field->OwnAttackMark(x, 0);
    EXPECT_EQ(marked, 1);
    EXPECT_EQ(field->OwnAttackMark(3 + k, 0), 1);
}

TEST_F(AttackTest, ARecoveryHealsTheLocalFighterAndIsNotReplayed) {
    StartBattle();
    me->SetHP(50, -1);
    scene.Clear();
    field->AddAttackQueue(Attacks::Heal, CARD_ATTRIBUTE::WHITE, 0);
    StepExact(4);
    EXPECT_EQ(me->GetHP(), 50);
    StepExact();
    EXPECT_EQ(me->GetHP(), 75);
    EXPECT_EQ(scene.Raised("HPChange"), (std::vector<std::string>{"HPChange 75 70"}));
    StepExact(2);
    EXPECT_TRUE(field->AttackObjects.empty()) << "its empty timeline lives one step";

    Receive(Attacks::Heal, {0, 1});
    EXPECT_TRUE(field->AttackObjects.empty());
    EXPECT_EQ(me->GetHP(), 75);
}

// During the lead-in the strike marker of frame 1's panels grows from 0 toward 1; the opponent's attack
// mark wins over an own one on the same panel.
TEST_F(AttackTest, MarksShowWhereAndHowSoonAttacksStrike) {
    StartBattle();
    field->CreateAttackObject(0, 1, Attacks::Shot, false, CARD_ATTRIBUTE::NONE, 0);
    StepExact();
    EXPECT_FLOAT_EQ(field->StrikeWait(1, 1), 0);
    EXPECT_FALSE(Panel(1, 1).CreateEffect->ActiveSelf());
    StepExact(8);
    EXPECT_FLOAT_EQ(field->StrikeWait(1, 1), 0.5f); // 8/64 s of the 0.25 s lead-in had passed
    EXPECT_TRUE(Panel(1, 1).CreateEffect->ActiveSelf());
    EXPECT_FLOAT_EQ(Panel(1, 1).CreateEffectBody->Scale().x, 0.5f);
    EXPECT_FLOAT_EQ(field->StrikeWait(2, 1), 0) << "only the next frame's panels";
    EXPECT_EQ(field->OwnAttackMark(1, 1), 0) << "the lead-in hits nothing";

    Receive(Attacks::Pair, {2, 1}); // strikes (1, 1) and (0, 1), 9 frames later than the shot
    StepExact(9);                   // the shot's frame 1 on (1, 1)
    EXPECT_EQ(field->OwnAttackMark(1, 1), 1);
    EXPECT_EQ(Panel(1, 1).GetDamageType(), DAMAGE_TYPE::OWN);
    EXPECT_EQ(Panel(0, 1).GetDamageType(), DAMAGE_TYPE::NONE);
    StepExact(9); // the opponent's frame 1, while the shot still strikes (1, 1)
    EXPECT_EQ(field->OwnAttackMark(1, 1), 1);
    EXPECT_EQ(field->EnemyAttackMark(1, 1), 1);
    EXPECT_EQ(Panel(1, 1).GetDamageType(), DAMAGE_TYPE::ENEMY);
    EXPECT_EQ(Panel(0, 1).GetDamageType(), DAMAGE_TYPE::ENEMY);
}
