// Status effects on the fighters: adding and removing, attack reduction, the timers of both fighters with
// the training rules, recovery on HP changes, card-use removal and the icons.
#include "BattleFixture.h"
#include "platform/Animator.h"

using namespace Tallowmere;
using namespace Tallowmere::Testing;

namespace {

// Puts effects on both fighters, advances time with Step or changes HP, and compares the carried
// effects, HP, icons and raised events. Effects come from the fixture's Debuff records by id or
// from the small builders below, which set just the fields a test needs. Burn ticks and direct
// SetHP calls both feed the damage total that can end an effect early. The local fighter's changes
// are raised as events, while the opponent's effects run out or recover here only in training.
// Tests clear the recorded events after their setup when they compare the full list.
class StatusEffectTest : public BattleFixture {
protected:
    // Looks the icon up by the numeric value of the kind, since DebuffIcons has one slot per kind,
    // and returns the name of the state its animator is in. The icon must carry an Animator.
    std::string IconClip(BaseChara& c, DEBUFF_TYPE type) {
        auto* icon = c.DebuffIcons[static_cast<size_t>(type)];
        auto* animator = icon->GetBehaviour<Platform::Animator>();
        return animator->CurrentState().name;
    }
};

// Leaves the duration, damage and recovery rules at their defaults, so the effect has no time
// limit. The id is not 0 because GetDebuffDetail answers with id 0 when an effect is not carried.
DebuffDetail Effect(DEBUFF_TYPE type, int id = 50) {
    DebuffDetail d;
    d.DebuffId = id;
    d.Type = type;
    return d;
}

// The percentage is taken as given, even below 0 or above 100. The limit applies later, to the sum
// of all carried effects.
DebuffDetail Reduction(DEBUFF_TYPE type, float percent) {
    DebuffDetail d = Effect(type);
    d.DebuffAttackPercent = percent;
    return d;
}

} // namespace

TEST_F(StatusEffectTest, AddingReplacesAnEffectOfTheSameKindAndRemovingAlwaysRaises) {
    StartField();
    me->AddDebuff(Debuff(10));
    me->AddDebuff(Debuff(13));
    // Lets the first burn run for a while, since the restart to time 0 could not be seen
    // otherwise.
    Step(60);
    DebuffDetail stronger = Debuff(10);
    // Only the id and the damage differ from the first burn. The kind stays the same, and it is
    // the kind that decides whether an effect is replaced.
    stronger.DebuffId = 99;
    stronger.Damage = 9;
    me->AddDebuff(stronger);
    ASSERT_EQ(me->CurrentDebuffs().size(), 2u);
    EXPECT_EQ(me->CurrentDebuffs()[0].Detail.DebuffId, 99) << "replaced where it was";
    EXPECT_FLOAT_EQ(me->CurrentDebuffs()[0].Time, 0) << "restarted";
    EXPECT_EQ(me->DebuffTypes(),
              (std::vector<DEBUFF_TYPE>{DEBUFF_TYPE::DEBUFF_BURN, DEBUFF_TYPE::DEBUFF_CONFUSION}));
    EXPECT_TRUE(me->ExistDebuffType(DEBUFF_TYPE::DEBUFF_CONFUSION));
    EXPECT_EQ(me->GetDebuffDetail(DEBUFF_TYPE::DEBUFF_BURN).Damage, 9);
    // Asking for an effect that is not carried is allowed and yields a detail with id 0.
    EXPECT_EQ(me->GetDebuffDetail(DEBUFF_TYPE::BUFF_SHIELD).DebuffId, 0);
    me->RemoveDebuff(DEBUFF_TYPE::DEBUFF_CONFUSION);
    me->RemoveDebuff(DEBUFF_TYPE::BUFF_SHIELD); // not carried
    // Additions are recorded by effect id and removals by kind, so adding 13 and removing 4
    // concern the same confusion. Removal 5 is raised although no shield was carried.
    EXPECT_EQ(scene.Raised("Debuff"),
              (std::vector<std::string>{"DebuffAdd 10", "DebuffAdd 13", "DebuffAdd 99", "DebuffRemove 4",
                                        "DebuffRemove 5"}));
    EXPECT_EQ(me->DebuffTypes(), (std::vector<DEBUFF_TYPE>{DEBUFF_TYPE::DEBUFF_BURN}));
}

TEST_F(StatusEffectTest, AttackReductionRoundsHalvesToEven) {
    StartField();
    struct Case {
        std::vector<float> percents;
        // The damage left after the summed percentages. For 20 and 15 it is 30 * (100 - 35) / 100
        // = 19.5, which goes to the even 20.
        int damage, dealt;
    } cases[] = {
        {{}, 30, 30},        {{30, 90}, 100, 0}, // capped at 100
        {{20, 15}, 30, 20},                      // 19.5 -> 20
        {{25}, 30, 22},                          // 22.5 -> 22
        {{50}, 5, 2},                            // 2.5 -> 2
        {{50}, 7, 4},                            // 3.5 -> 4
        {{10}, 15, 14},                          // 13.5 -> 14
        {{-20}, 30, 30},                         // below 0 counts as 0
        {{-50, 30}, 30, 30},                     // the sum is limited, not each effect
        {{33}, 10, 7},                           // 6.7 -> 7
    };
    // Two different kinds are needed because a second effect of one kind would replace the first
    // instead of adding to it. A row can therefore hold at most two percentages.
    const DEBUFF_TYPE kinds[] = {DEBUFF_TYPE::DEBUFF_BURN, DEBUFF_TYPE::DEBUFF_PALALYSIS};
    for (auto& c : cases) {
        // Clears both kinds first, as a row with fewer percentages would otherwise inherit an
        // effect from the row before.
        for (auto k : kinds)
            enemy->RemoveDebuff(k);
        for (size_t i = 0; i < c.percents.size(); ++i)
            enemy->AddDebuff(Reduction(kinds[i], c.percents[i]));
        EXPECT_EQ(enemy->GetDebuffTotalAttackPercent(c.damage), c.dealt)
            << c.damage << " with " << c.percents.size();
    }
}

TEST_F(StatusEffectTest, BurnTicksAtEveryIntervalAndEnds) {
    StartField();
    me->AddDebuff(Debuff(10)); // interval 1 s, damage 3, time 5 s
    scene.Clear();
    // 0.3 s frames: ticks at 1.2, 2.4, 3.6 and 4.8 s (the overshoot is dropped), the end at 5.1 s
    std::vector<int> hpPerFrame;
    // After a tick the interval counts from zero again, so each tick needs four frames: 0.3, 0.6,
    // 0.9, 1.2. Had the overshoot been kept, the second tick would come in frame 7, at 2.1 s, and
    // not in frame 8.
    for (int frame = 1; frame <= 17; ++frame) {
        Step(1, 0.3);
        hpPerFrame.push_back(me->GetHP());
    }
    EXPECT_EQ(hpPerFrame,
              (std::vector<int>{100, 100, 100, 97, 97, 97, 97, 94, 94, 94, 94, 91, 91, 91, 91, 88, 88}));
    EXPECT_EQ(scene.raised, (std::vector<std::string>{"HPChange 97 -1", "HPChange 94 -1", "HPChange 91 -1",
                                                      "HPChange 88 -1", "DebuffRemove 1"}));
    EXPECT_FALSE(me->ExistDebuffType(DEBUFF_TYPE::DEBUFF_BURN));
}

TEST_F(StatusEffectTest, TickDamageCountsTowardItsOwnRecoveryThreshold) {
    StartField();
    DebuffDetail burn = Debuff(10);
    // Two ticks of 3 add up to exactly 6, so reaching the threshold is enough to end the effect.
    burn.RecoverDamage = 6;
    me->AddDebuff(burn);
    scene.Clear();
    // Eight frames make 2.4 s, the moment of the second tick. The removal is caused by the burn's
    // own HP change in the middle of its tick, so it must follow that change and be raised once.
    Step(8, 0.3);
    EXPECT_FALSE(me->ExistDebuffType(DEBUFF_TYPE::DEBUFF_BURN));
    EXPECT_EQ(scene.raised, (std::vector<std::string>{"HPChange 97 -1", "HPChange 94 -1", "DebuffRemove 1"}))
        << "ended once, by the second tick";
}

TEST_F(StatusEffectTest, TheIconBlinksWhenTheRemainingTimeReachesTheBlinkTime) {
    StartField();
    me->AddDebuff(Debuff(13)); // 4 s; blink time 2 s
    EXPECT_EQ(IconClip(*me, DEBUFF_TYPE::DEBUFF_CONFUSION), "Default");
    // 1.75 s have passed and 2.25 s remain, just above the blink time. Steps of 0.25 add up
    // exactly in floating point, so the next one lands precisely on 2 s.
    Step(7, 0.25);
    EXPECT_EQ(IconClip(*me, DEBUFF_TYPE::DEBUFF_CONFUSION), "Default");
    Step(1, 0.25); // 2 s have passed
    EXPECT_EQ(IconClip(*me, DEBUFF_TYPE::DEBUFF_CONFUSION), "Blink");
    // the opponent's icon blinks the same way, shown "Default" before
    enemy->AddDebuff(Debuff(10));
    // The burn lasts 5 s, so blinking starts after 3 s: 11 steps leave 2.25 s and the twelfth
    // leaves exactly 2 s.
    Step(11, 0.25);
    EXPECT_EQ(IconClip(*enemy, DEBUFF_TYPE::DEBUFF_BURN), "Default");
    Step(1, 0.25);
    EXPECT_EQ(IconClip(*enemy, DEBUFF_TYPE::DEBUFF_BURN), "Blink");
}

TEST_F(StatusEffectTest, RecoveryOnHPChanges) {
    StartField();
    struct Case {
        const char* what;
        int recoverDamage;
        float recoverPercent;
        // HP values to set one after another, not differences. 92, 100, 99 gives drops of 8 and 1
        // with a recovery between them, 9 in all and short of 10. The request for -60 counts as
        // 160 from 100, where a drop limited to the remaining HP would count 100 and miss the
        // threshold of 150.
        std::vector<int> hpSteps;
        size_t endsAfter; // 0: never
    } cases[] = {
        {"damage threshold: 4, 4, 4 against 10", 10, 0, {96, 92, 88}, 3},
        {"a recovery counts no damage", 10, 0, {92, 100, 99}, 0},
        {"a certain roll ends it on any change", 0, 100, {100}, 1},
        {"a requested drop below 0 counts whole", 150, 0, {-60}, 1},
        {"no rule", 0, 0, {50, 10}, 0},
    };
    for (auto& c : cases) {
        me->SetMaxHP(100);
        DebuffDetail d = Effect(DEBUFF_TYPE::DEBUFF_PALALYSIS);
        d.RecoverDamage = c.recoverDamage;
        // A chance of 100 makes the roll certain, which keeps the test free of randomness.
        d.RecoverPercent = c.recoverPercent;
        me->AddDebuff(d);
        size_t endedAt = 0;
        for (size_t i = 0; i < c.hpSteps.size(); ++i) {
            me->SetHP(c.hpSteps[i], 4);
            // Keeps the first step after which the effect is gone, counted from 1, because 0
            // stands for never.
            if (!endedAt && !me->ExistDebuffType(DEBUFF_TYPE::DEBUFF_PALALYSIS)) endedAt = i + 1;
        }
        EXPECT_EQ(endedAt, c.endsAfter) << c.what;
        me->RemoveDebuff(DEBUFF_TYPE::DEBUFF_PALALYSIS);
    }
}

TEST_F(StatusEffectTest, AShieldKeepsHPButTheDropStillCounts) {
    StartField();
    DebuffDetail watch = Effect(DEBUFF_TYPE::DEBUFF_PALALYSIS);
    // Well above the drop of 20, so this effect is still carried when the totals are read.
    watch.RecoverDamage = 100;
    me->AddDebuff(watch);
    me->AddDebuff(Debuff(14));
    me->SetHP(me->GetHP() - 20, 8);
    EXPECT_EQ(me->GetHP(), 100);
    // The shield blocks the HP change but not the counting: both effects, the shield included,
    // must have the full 20.
    for (const auto& e : me->CurrentDebuffs())
        EXPECT_EQ(e.TotalDamage, 20) << static_cast<int>(e.Detail.Type);
}

TEST_F(StatusEffectTest, TheOpponentRecoversOnlyInTraining) {
    for (GameModeType mode : {GameModeType::PvP, GameModeType::Training}) {
        if (fieldNode) fieldNode->DestroyNow();
        StartField(mode);
        DebuffDetail d = Effect(DEBUFF_TYPE::DEBUFF_PALALYSIS);
        d.RecoverDamage = 5;
        enemy->AddDebuff(d);
        enemy->SetHP(90, 1);
        // The drop of 10 exceeds the threshold of 5 in both modes. In PvP the effect must stay,
        // since ending it is left to the opponent's own client.
        EXPECT_EQ(enemy->ExistDebuffType(DEBUFF_TYPE::DEBUFF_PALALYSIS), mode == GameModeType::PvP);
    }
}

TEST_F(StatusEffectTest, TheOpponentsEffectsEndHereOnlyInTraining) {
    for (GameModeType mode : {GameModeType::PvP, GameModeType::Training}) {
        if (fieldNode) fieldNode->DestroyNow();
        StartField(mode);
        bool training = mode == GameModeType::Training;
        std::vector<DEBUFF_TYPE> removed;
        enemy->m_charaDebuffRemoveEvent.Add([&](DEBUFF_TYPE t) { removed.push_back(t); });
        DebuffDetail unlimited = Effect(DEBUFF_TYPE::BUFF_SHIELD);
        enemy->AddDebuff(unlimited);
        enemy->AddDebuff(Debuff(10)); // burn: ticks and 5 s
        Step(1, 0.3);
        EXPECT_EQ(enemy->ExistDebuffType(DEBUFF_TYPE::BUFF_SHIELD), !training)
            << "an effect without a duration ends in the next frame in training";
        // In PvP the shield is still carried and has to be taken away by hand. Clearing the list
        // afterwards leaves just the burn's removal to be counted below.
        enemy->RemoveDebuff(DEBUFF_TYPE::BUFF_SHIELD);
        removed.clear();
        // With the frame before, 16 frames make 4.8 s. In training four ticks of 3 bring HP to 88,
        // while in PvP the opponent's burn deals nothing here.
        Step(15, 0.3);
        EXPECT_EQ(enemy->GetHP(), training ? 88 : 100);
        EXPECT_TRUE(enemy->ExistDebuffType(DEBUFF_TYPE::DEBUFF_BURN)) << "4.8 s";
        Step(1, 0.3);
        EXPECT_EQ(enemy->ExistDebuffType(DEBUFF_TYPE::DEBUFF_BURN), !training);
        EXPECT_EQ(removed.size(), training ? 1u : 0u);
        EXPECT_TRUE(scene.Raised("DebuffRemove").empty()) << "the opponent's removals are never raised";
        // the local fighter keeps an effect without a duration
        me->AddDebuff(unlimited);
        Step(20, 0.3);
        EXPECT_TRUE(me->ExistDebuffType(DEBUFF_TYPE::BUFF_SHIELD));
    }
}

TEST_F(StatusEffectTest, TimersStandStillWhilePaused) {
    StartField();
    me->AddDebuff(Debuff(10));
    enemy->AddDebuff(Debuff(10));
    Step(3, 0.3);
    field->SetPause(true);
    // 15 s, far beyond the burn's 5 s, so a timer that kept running would have ticked and ended.
    Step(50, 0.3);
    EXPECT_EQ(me->GetHP(), 100);
    EXPECT_NEAR(me->CurrentDebuffs()[0].Time, 0.9f, 1e-5);
    EXPECT_NEAR(enemy->CurrentDebuffs()[0].Time, 0.9f, 1e-5);
    field->SetPause(false);
    // Continues from 0.9 s to 1.2 s and ticks at once. A timer restarted by the pause would still
    // stand at 0.3 s.
    Step(1, 0.3);
    EXPECT_EQ(me->GetHP(), 97);
}

TEST_F(StatusEffectTest, UsingACardEndsTheCardBoundEffects) {
    StartField();
    me->AddDebuff(Debuff(15)); // card attack up, ends on card use
    me->AddDebuff(Debuff(10));
    EXPECT_EQ(me->GetDebuffDetail(DEBUFF_TYPE::BUFF_CARDATTACK_UP).DebuffCardAttackPoint, 10);
    scene.Clear();
    me->RemoveDebuffForUseCard();
    EXPECT_FALSE(me->ExistDebuffType(DEBUFF_TYPE::BUFF_CARDATTACK_UP));
    EXPECT_TRUE(me->ExistDebuffType(DEBUFF_TYPE::DEBUFF_BURN));
    EXPECT_EQ(scene.raised, (std::vector<std::string>{"DebuffRemove 6"}));
}

TEST_F(StatusEffectTest, IconsLineUpInKindOrder) {
    StartField();
    float y = me->DebuffBody->AnchoredPosition().y;
    // Added in the reverse of kind order, so that the positions below show sorting by kind and not
    // by time of adding.
    me->AddDebuff(Debuff(14)); // shield, kind 5
    me->AddDebuff(Debuff(10)); // burn, kind 1
    auto& icons = me->DebuffIcons;
    for (int i = 0; i < kDebuffTypeCount; ++i)
        EXPECT_EQ(icons[static_cast<size_t>(i)]->ActiveSelf(), i == 1 || i == 5) << i;
    EXPECT_FLOAT_EQ(icons[1]->AnchoredPosition().x, 0);
    EXPECT_FLOAT_EQ(icons[5]->AnchoredPosition().x, 0.4f);
    // The body moves left by 0.2 for each visible icon, half the spacing of 0.4: -0.4 for two
    // icons, -0.2 for one and 0 for none.
    EXPECT_FLOAT_EQ(me->DebuffBody->AnchoredPosition().x, -0.4f);
    EXPECT_FLOAT_EQ(me->DebuffBody->AnchoredPosition().y, y);
    EXPECT_FLOAT_EQ(me->DebuffBody->AnchoredPosition().z, -2);
    me->RemoveDebuff(DEBUFF_TYPE::DEBUFF_BURN);
    EXPECT_FALSE(icons[1]->ActiveSelf());
    // The remaining icon moves up to the first place, leaving no gap where the burn was.
    EXPECT_FLOAT_EQ(icons[5]->AnchoredPosition().x, 0);
    EXPECT_FLOAT_EQ(me->DebuffBody->AnchoredPosition().x, -0.2f);
    me->RemoveDebuff(DEBUFF_TYPE::BUFF_SHIELD);
    EXPECT_FLOAT_EQ(me->DebuffBody->AnchoredPosition().x, 0);
}

TEST_F(StatusEffectTest, AnUnknownEffectIdAddsAnEffectThatDoesNothing) {
    StartField();
    // Has to come before the lookup, which reports the error while it runs.
    ExpectError("Debuffが見つかりません！");
    enemy->AddDebuff(scene.master.GetDebuff(777));
    EXPECT_TRUE(enemy->ExistDebuffType(DEBUFF_TYPE::DEBUFF_NONE));
    EXPECT_EQ(enemy->GetDebuffTotalAttackPercent(40), 40);
    EXPECT_EQ(enemy->CheckDebuffActionCancel(), -1);
    // Nine seconds without any HP loss. The effect still takes up the icon slot of kind 0.
    Step(30, 0.3);
    EXPECT_EQ(enemy->GetHP(), 100);
    EXPECT_TRUE(enemy->DebuffIcons[0]->ActiveSelf());
}
