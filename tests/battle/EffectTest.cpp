// Effects of the field: the hit effect and sound chosen by attack, attribute and ground, effect ids,
// beams (speed, direction, destroyed when their shot ends on a hit, paused with the field), travel effects
// on their flight (start panel, offset, clip, mirror, arrival), the flight curve, the endings of effects
// (AutoDestroy, AutoDestroyParticles, clips, the destroy handler), the fighters' hit flash, and the
// templates that the sample content names.
#include "EffectFixture.h"
#include "battle/FieldEffects.h"
#include "platform/Animator.h"
#include "platform/Templates.h"
#include "platform/Widgets.h"

#include <cmath>
#include <filesystem>
#include <fstream>
#include <sstream>

using namespace Tallowmere;
using namespace Tallowmere::Testing;
using Platform::Node;
using Platform::ParticleEmitter;
using Platform::Vec3;

namespace {

class EffectTest : public EffectFixture {
protected:
    // Creates the hit effect of the attack on (x, y) through the field and answers its effect.
    BaseEffect* Hit(const st_AttackObject& attack, int x, int y) {
        size_t before = field->EffectList.size();
        int32_t id = field->CreateEffect(attack, x, y);
        if (field->EffectList.size() != before + 1) return nullptr;
        BaseEffect* effect = field->EffectList.back();
        EXPECT_EQ(effect->GetEffectId(), id);
        return effect;
    }
    // A small template of our own: a BaseEffect with the given settings, emitters of these durations,
    // and clips of these lengths (the first is the default state).
    static void AddTestEffect(const std::string& name, nlohmann::json settings, std::vector<double> emitters,
                              std::vector<double> clips = {}, const char* behaviour = "BaseEffect") {
        nlohmann::json b = {{"type", behaviour}};
        if (settings.is_object()) b.update(settings);
        nlohmann::json layout = {{"name", name}, {"behaviours", {b}}, {"children", nlohmann::json::array()}};
        for (size_t i = 0; i < emitters.size(); ++i)
            layout["children"].push_back({{"name", "Emitter" + std::to_string(i)},
                                          {"kind", "Particles"},
                                          {"duration", emitters[i]},
                                          {"burst", 2},
                                          {"rate", 0},
                                          {"lifetime", 0.1}});
        if (!clips.empty()) {
            nlohmann::json list = nlohmann::json::array();
            for (size_t i = 0; i < clips.size(); ++i)
                list.push_back({{"name", "Clip" + std::to_string(i)},
                                {"length", clips[i]},
                                {"tracks", nlohmann::json::array()}});
            layout["animator"] = {{"clips", list}, {"default", "Clip0"}};
        }
        Platform::Templates::Add(name, layout);
    }
    // Steps exact frames until the node is destroyed; the game time it took, or -1.
    double LifeOf(Node* node, int limit = 400) {
        Platform::Ref<Node> ref(node);
        double start = App().Time().time;
        for (int n = 0; n < limit; ++n) {
            StepExact();
            if (!ref) return App().Time().time - start;
        }
        return -1;
    }
};

std::string SlotClip(BattleSound::Slot slot) {
    SoundManager probe;
    return probe.*slot;
}

} // namespace

TEST(HitEffectChoiceTest, TheShotsFlyAsBeamsAndCardsShowTheirAttribute) {
    COMMON_PARAMS common;
    common.NormalAttackId = 1;
    common.ChargeAttackId = 2;
    using S = SoundManager;
    const struct Case {
        int attack;
        CARD_ATTRIBUTE attribute;
        bool ground;
        const char* effect;
        BattleSound::Slot sound;
        bool beam;
    } cases[] = {
        {1, CARD_ATTRIBUTE::NONE, false, "Attack_Common_Beam_Small", &S::SE_ATTACK_NORMAL, true},
        {2, CARD_ATTRIBUTE::NONE, false, "Attack_Common_Beam_Charge", &S::SE_ATTACK_NORMAL_CHARGE, true},
        // the shots are known by their ids, whatever attribute or ground flag they carry
        {1, CARD_ATTRIBUTE::RED, true, "Attack_Common_Beam_Small", &S::SE_ATTACK_NORMAL, true},
        {100, CARD_ATTRIBUTE::RED, false, "Attack_Fire_Small", &S::SE_ATTACK_RED, false},
        {100, CARD_ATTRIBUTE::RED, true, "Attack_Fire_Ground", &S::SE_ATTACK_RED_GROUND, false},
        {100, CARD_ATTRIBUTE::GREEN, false, "Attack_Leaf_Small", &S::SE_ATTACK_GREEN, false},
        {100, CARD_ATTRIBUTE::GREEN, true, "Attack_Leaf_Ground", &S::SE_ATTACK_GREEN_GROUND, false},
        {100, CARD_ATTRIBUTE::BLUE, false, "Attack_Water_Small", &S::SE_ATTACK_BLUE, false},
        {100, CARD_ATTRIBUTE::BLUE, true, "Attack_Water_Ground", &S::SE_ATTACK_BLUE_GROUND, false},
        {100, CARD_ATTRIBUTE::WHITE, false, "Attack_Common_Charge", &S::SE_ATTACK_NORMAL_CHARGE, false},
        {100, CARD_ATTRIBUTE::BLACK, true, "Attack_Common_Charge", &S::SE_ATTACK_NORMAL_CHARGE, false},
        {100, CARD_ATTRIBUTE::NONE, false, "Attack_Common_Charge", &S::SE_ATTACK_NORMAL_CHARGE, false},
        {100, static_cast<CARD_ATTRIBUTE>(0), true, "Attack_Common_Charge", &S::SE_ATTACK_NORMAL_CHARGE,
         false},
    };
    for (const auto& c : cases) {
        HitEffectChoice choice = ChooseHitEffect(c.attack, c.attribute, c.ground, common);
        std::string what = std::to_string(c.attack) + " attribute " +
                           std::to_string(static_cast<int>(c.attribute)) + (c.ground ? " ground" : "");
        EXPECT_EQ(choice.Template, c.effect) << what;
        EXPECT_EQ(choice.Sound, c.sound) << what;
        EXPECT_EQ(choice.Beam, c.beam) << what;
    }
}

// On the field: the chosen template stands on the struck panel, its sound plays once, and the effect is
// listed with the id the field gave it.
TEST_F(EffectTest, AHitShowsItsTemplateOnThePanelWithItsSound) {
    StartField();
    const struct Case {
        int attack;
        CARD_ATTRIBUTE attribute;
        const char* effect;
        BattleSound::Slot sound;
    } cases[] = {
        {EffectAttacks::Card, CARD_ATTRIBUTE::RED, "Attack_Fire_Small", &SoundManager::SE_ATTACK_RED},
        {EffectAttacks::GroundCard, CARD_ATTRIBUTE::RED, "Attack_Fire_Ground",
         &SoundManager::SE_ATTACK_RED_GROUND},
        {EffectAttacks::GroundCard, CARD_ATTRIBUTE::BLUE, "Attack_Water_Ground",
         &SoundManager::SE_ATTACK_BLUE_GROUND},
        {EffectAttacks::Card, CARD_ATTRIBUTE::WHITE, "Attack_Common_Charge",
         &SoundManager::SE_ATTACK_NORMAL_CHARGE},
        {EffectAttacks::Normal, CARD_ATTRIBUTE::NONE, "Attack_Common_Beam_Small",
         &SoundManager::SE_ATTACK_NORMAL},
    };
    int expectedId = 0;
    for (const auto& c : cases) {
        BaseEffect* effect = Hit(MakeAttack(c.attack, c.attribute), 4, 2);
        ASSERT_NE(effect, nullptr) << c.effect;
        EXPECT_EQ(effect->GetNode().Name(), c.effect);
        EXPECT_EQ(effect->GetNode().Parent(), fieldNode) << c.effect;
        EXPECT_EQ(effect->GetNode().AnchoredPosition(), field->GetSingleField(4, 2)->GetOriginalPosition())
            << c.effect;
        EXPECT_EQ(effect->GetStartPosition(), effect->GetNode().AnchoredPosition()) << c.effect;
        EXPECT_EQ(effect->GetEffectId(), expectedId++) << c.effect;
        EXPECT_EQ(effect->GetFieldScript(), field) << c.effect;
        EXPECT_EQ(TakeSounds(), (std::vector<std::string>{SlotClip(c.sound)})) << c.effect;
    }
    EXPECT_EQ(field->nextEffectId, expectedId);
}

// A normal shot of the opponent: its beam at speed 80, mirrored so it flies toward the local side; the
// local player's beam and the opponent's card hits are not mirrored.
TEST_F(EffectTest, BeamsFlyAtTheirSpeedAndTheOpponentsTowardTheLocalSide) {
    StartField();
    const struct Case {
        int attack;
        bool reverse;
        float scaleX;
        bool beam;
    } cases[] = {
        {EffectAttacks::Normal, true, -1.f, true},
        {EffectAttacks::Normal, false, 1.f, true},
        {EffectAttacks::Charge, true, -1.f, true},
        {EffectAttacks::Card, true, 1.f, false},
    };
    for (const auto& c : cases) {
        BaseEffect* effect = Hit(MakeAttack(c.attack, CARD_ATTRIBUTE::NONE, c.reverse), 3, 1);
        ASSERT_NE(effect, nullptr);
        std::string what = std::to_string(c.attack) + (c.reverse ? " of the opponent" : " own");
        EXPECT_EQ(effect->GetNode().Scale().x, c.scaleX) << what;
        EXPECT_EQ(effect->IsBeam(), c.beam) << what;
        for (ParticleEmitter* emitter : effect->GetBeamParticles()) {
            EXPECT_EQ(emitter->velocityOverLifetime.x, kBeamSpeed) << what;
            EXPECT_TRUE(emitter->IsPlaying()) << what;
        }
    }
    // The beam really travels: after a few frames its particles lie far along its flight.
    BaseEffect* beam = Hit(MakeAttack(EffectAttacks::Normal, CARD_ATTRIBUTE::NONE), 1, 1);
    ASSERT_NE(beam, nullptr);
    StepExact(8);
    float farthest = 0;
    for (ParticleEmitter* emitter : beam->GetBeamParticles())
        for (const auto& p : emitter->Particles())
            farthest = std::max(farthest, p.position.x);
    EXPECT_GT(farthest, kBeamSpeed * 0.1f) << "a particle born in the first frame flew 80 × 0.11 s";
}

// Ids go up by one per hit effect and are never given again, also after the effects have gone.
TEST_F(EffectTest, EveryHitEffectTakesANewIdAndEndsByItself) {
    StartField();
    std::vector<int32_t> ids;
    for (int n = 0; n < 3; ++n)
        ids.push_back(field->CreateEffect(MakeAttack(EffectAttacks::Card, CARD_ATTRIBUTE::GREEN), n, 0));
    EXPECT_EQ(field->EffectList.size(), 3u);
    int frames = 0;
    while (!field->EffectList.empty() && frames < 200) {
        StepExact();
        ++frames;
    }
    EXPECT_TRUE(field->EffectList.empty()) << "hit effects end by themselves and leave the list";
    EXPECT_TRUE(EffectsNamed("Attack_Leaf_Small").empty());
    for (int n = 0; n < 2; ++n)
        ids.push_back(field->CreateEffect(MakeAttack(EffectAttacks::Normal, CARD_ATTRIBUTE::NONE), n, 1));
    EXPECT_EQ(ids, (std::vector<int32_t>{0, 1, 2, 3, 4}));
}

// An own shot that meets the opponent's fighter ends there, and its beam goes with it in the same frame;
// a charged shot goes through and keeps its beam.
TEST_F(EffectTest, AShotThatEndsOnAHitTakesItsBeamWithIt) {
    StartField();
    PlaceMe({0, 1});
    ASSERT_TRUE(enemy->MoveCharactor(2, 1));
    StepExact(10);
    field->CreateAttackObject(0, 1, EffectAttacks::Normal, false, CARD_ATTRIBUTE::NONE, 0);
    // frame 1 strikes (1, 1) and makes the beam; frame 2 reaches the fighter on (2, 1)
    int framesToBeam = 0;
    while (field->EffectList.empty() && framesToBeam < 40) {
        StepExact();
        ++framesToBeam;
    }
    ASSERT_EQ(field->EffectList.size(), 1u);
    BaseEffect* beam = field->EffectList.front();
    Platform::Ref<Node> beamNode(&beam->GetNode());
    EXPECT_TRUE(beam->IsBeam());
    EXPECT_EQ(field->AttackObjects.front().createdEffectId, beam->GetEffectId());
    int frames = 0;
    while (!field->AttackObjects.empty() && frames < 40) {
        StepExact();
        ++frames;
    }
    ASSERT_TRUE(field->AttackObjects.empty());
    EXPECT_FALSE(beamNode) << "destroyed in the frame the shot ended";
    EXPECT_TRUE(field->EffectList.empty());
    EXPECT_LT(frames * kExact, 0.22) << "well before the beam would have ended by itself";

    field->CreateAttackObject(0, 1, EffectAttacks::Charge, false, CARD_ATTRIBUTE::NONE, 0);
    while (field->EffectList.empty() && frames < 80) {
        StepExact();
        ++frames;
    }
    ASSERT_EQ(field->EffectList.size(), 1u);
    Platform::Ref<Node> chargeBeam(&field->EffectList.front()->GetNode());
    StepExact(6); // through the fighter's panel
    EXPECT_TRUE(chargeBeam) << "a penetrating shot keeps its beam";
}

// The field's pause reaches the beams' emitters and their children, and holds flights where they are.
TEST_F(EffectTest, PausingTheFieldHoldsBeamsAndFlights) {
    StartField();
    BaseEffect* beam = Hit(MakeAttack(EffectAttacks::Charge, CARD_ATTRIBUTE::NONE), 1, 1);
    ASSERT_NE(beam, nullptr);
    field->CreateAttackObject(1, 2, EffectAttacks::LobRelative, false, CARD_ATTRIBUTE::RED, 0);
    ASSERT_EQ(EffectsNamed("Effect_Throw_Fire").size(), 1u);
    auto* flyer = EffectsNamed("Effect_Throw_Fire")[0]->GetBehaviour<BaseEffect>();
    StepExact(4);
    field->SetPause(true);
    for (ParticleEmitter* emitter : beam->GetBeamParticles())
        for (ParticleEmitter* e : CollectParticleEmitters(*emitter))
            EXPECT_TRUE(e->IsPaused());
    Vec3 held = flyer->GetNode().AnchoredPosition();
    float flown = flyer->GetCurrentTime();
    auto particles = beam->GetBeamParticles()[0]->Particles();
    StepExact(10);
    EXPECT_EQ(flyer->GetNode().AnchoredPosition(), held);
    EXPECT_EQ(flyer->GetCurrentTime(), flown);
    EXPECT_EQ(beam->GetBeamParticles()[0]->Particles().size(), particles.size());
    field->SetPause(false);
    for (ParticleEmitter* emitter : beam->GetBeamParticles())
        EXPECT_FALSE(emitter->IsPaused());
    StepExact();
    EXPECT_GT(flyer->GetCurrentTime(), flown);
}

// Travel effects start on the attacker's start panel and fly the offset of frame 2's cells: the local
// player's to the right, the opponent's mirrored; they get no id and are not listed.
TEST_F(EffectTest, TravelEffectsFlyFromTheStartPanelToFrameTwosCells) {
    StartField();
    const float w = field->_SingleSize.x, h = field->_SingleSize.y;
    const struct Case {
        const char* what;
        int attack;
        bool enemy;
        PanelPos startPanel; // in this client's view
        Vec3 offset;
        const char* effect;
        const char* clip;
    } cases[] = {
        // anchor (0, 0), cell at row 1, column 2, from (1, 2): the target is (3, 1)
        {"own, relative",
         EffectAttacks::LobRelative,
         false,
         {1, 2},
         {2 * w, h, 0},
         "Effect_Throw_Fire",
         "Spin"},
        {"opponent's, relative",
         EffectAttacks::LobRelative,
         true,
         {4, 2},
         {-2 * w, h, 0},
         "Effect_Throw_Fire",
         "Spin"},
        // absolute cell (4, 0) from (1, 2)
        {"own, absolute",
         EffectAttacks::LobAbsolute,
         false,
         {1, 2},
         {3 * w, 2 * h, 0},
         "Effect_Throw_Rock",
         "Spin"},
        {"opponent's, absolute",
         EffectAttacks::LobAbsolute,
         true,
         {4, 2},
         {-3 * w, 2 * h, 0},
         "Effect_Throw_Rock",
         "Spin"},
    };
    for (const auto& c : cases) {
        field->CreateAttackObject(1, 2, c.attack, c.enemy, CARD_ATTRIBUTE::RED, 0);
        auto nodes = EffectsNamed(c.effect);
        ASSERT_EQ(nodes.size(), 1u) << c.what;
        auto* effect = nodes[0]->GetBehaviour<BaseEffect>();
        ASSERT_NE(effect, nullptr);
        Vec3 start = field->GetSingleField(c.startPanel)->GetOriginalPosition();
        EXPECT_EQ(effect->GetStartPosition(), start) << c.what;
        EXPECT_TRUE(effect->IsSetGoalPosition()) << c.what;
        Vec3 goal = effect->GetGoalPosition() - start;
        EXPECT_NEAR(goal.x, c.offset.x, 1e-5) << c.what;
        EXPECT_NEAR(goal.y, c.offset.y, 1e-5) << c.what;
        EXPECT_EQ(goal.z, 0.f) << c.what;
        EXPECT_FLOAT_EQ(effect->GetTotalTime(), 0.5f) << c.what << ": the Speed of frame 1";
        EXPECT_EQ(nodes[0]->Scale().x, c.enemy ? -1.f : 1.f) << c.what;
        EXPECT_TRUE(effect->GetAnimator()->IsPlaying(c.clip)) << c.what;
        EXPECT_EQ(effect->GetEffectId(), -1) << c.what;
        EXPECT_TRUE(field->EffectList.empty()) << c.what;
        nodes[0]->DestroyNow();
        field->AttackObjects.clear();
    }
    EXPECT_EQ(field->nextEffectId, 0);

    // One effect per cell of frame 2, each to its own panel.
    field->CreateAttackObject(0, 1, EffectAttacks::LobPair, false, CARD_ATTRIBUTE::BLUE, 0);
    auto pair = EffectsNamed("Effect_Throw_Water");
    ASSERT_EQ(pair.size(), 2u);
    Vec3 start = field->GetSingleField(0, 1)->GetOriginalPosition();
    EXPECT_NEAR((pair[0]->GetBehaviour<BaseEffect>()->GetGoalPosition() - start).x, 2 * w, 1e-5);
    EXPECT_NEAR((pair[1]->GetBehaviour<BaseEffect>()->GetGoalPosition() - start).x, 3 * w, 1e-5);
}

// The flight lasts the Speed of frame 1: the effect arrives on its goal and goes away in that frame.
TEST_F(EffectTest, ATravelEffectArrivesAfterItsFlightTimeAndGoesAway) {
    StartField();
    field->CreateAttackObject(1, 2, EffectAttacks::LobRelative, false, CARD_ATTRIBUTE::RED, 0);
    Node* node = EffectsNamed("Effect_Throw_Fire").at(0);
    auto* effect = node->GetBehaviour<BaseEffect>();
    Platform::Ref<Node> ref(node);
    auto keep = node->shared_from_this(); // read the node after its frame end has removed it
    Vec3 goal = effect->GetGoalPosition();
    Vec3 last{};
    while (!node->IsDestroyed() && effect->GetCurrentTime() < effect->GetTotalTime()) {
        last = node->AnchoredPosition();
        StepExact();
    }
    EXPECT_FLOAT_EQ(effect->GetCurrentTime(), 0.5f) << "32 frames of 1/64 s";
    EXPECT_EQ(node->AnchoredPosition(), goal) << "it lands exactly on its goal";
    EXPECT_NE(last, goal) << "it was still on its way a frame earlier";
    EXPECT_TRUE(node->IsDestroyed());
    StepExact();
    EXPECT_FALSE(ref);
}

// The flight is the quadratic Bézier curve through the midpoint raised by 3.5: a flight whose start and
// goal coincide still rises, 1.75 above the start at half the flight time.
TEST_F(EffectTest, FlightsRiseOnTheirArc) {
    const Vec3 a{1, 2, -0.5f}, b{5, 0, -0.5f};
    EXPECT_EQ(BaseEffect::FlightPoint(a, b, 0), a);
    EXPECT_EQ(BaseEffect::FlightPoint(a, b, 1), b);
    EXPECT_EQ(BaseEffect::FlightPoint(a, b, 1.5f), b) << "t is clamped";
    EXPECT_EQ(BaseEffect::FlightPoint(a, b, -1), a);
    Vec3 mid = BaseEffect::FlightPoint(a, b, 0.5f);
    EXPECT_FLOAT_EQ(mid.x, 3.f);
    EXPECT_FLOAT_EQ(mid.y, 1.f + 1.75f);

    StartField();
    AddTestEffect("Test_Flyer", {}, {});
    Node* node = FieldEffects::CreateEffectAt("Test_Flyer", *fieldNode, {2, 1, -0.2f});
    auto* effect = node->GetBehaviour<BaseEffect>();
    effect->SetFieldScript(field);
    effect->MoveTo({0, 0, 7}, 1.0f); // an offset: its depth is ignored
    EXPECT_EQ(effect->GetGoalPosition(), (Vec3{2, 1, -0.2f}));
    float highest = -100, highestAt = 0;
    auto keep = node->shared_from_this(); // read the node after its frame end has removed it
    while (!node->IsDestroyed()) {
        StepExact();
        if (node->AnchoredPosition().y > highest) {
            highest = node->AnchoredPosition().y;
            highestAt = effect->GetCurrentTime();
        }
    }
    EXPECT_FLOAT_EQ(highest, 1 + 1.75f);
    EXPECT_FLOAT_EQ(highestAt, 0.5f);

    // SetGoalPosition takes a position and keeps the start's depth.
    Node* second = FieldEffects::CreateEffectAt("Test_Flyer", *fieldNode, {0, 0, -0.3f});
    auto keepSecond = second->shared_from_this();
    auto* goalSeeker = second->GetBehaviour<BaseEffect>();
    goalSeeker->SetGoalPosition({4, -1, 9}, 0.25f);
    EXPECT_EQ(goalSeeker->GetGoalPosition(), (Vec3{4, -1, -0.3f}));
    StepExact(20);
    EXPECT_EQ(second->AnchoredPosition(), (Vec3{0, 0, -0.3f})) << "without a field an effect does not fly";
    goalSeeker->SetFieldScript(field);
    EXPECT_GT(LifeOf(second), 0);
    EXPECT_EQ(second->AnchoredPosition(), (Vec3{4, -1, -0.3f}));
}

// AutoDestroy (on the effect) and AutoDestroyParticles (a behaviour of its own) remove their object after
// the longest emission among its emitters, at once without emitters.
TEST_F(EffectTest, EffectsVanishWhenTheirLongestEmissionEnds) {
    StartField();
    const struct Case {
        const char* what;
        nlohmann::json settings;
        std::vector<double> emitters;
        const char* behaviour;
        double life; // -1: lives on
    } cases[] = {
        {"AutoDestroy, two emitters", {{"AutoDestroy", true}}, {0.25, 0.75}, "BaseEffect", 0.75},
        {"AutoDestroy, no emitter", {{"AutoDestroy", true}}, {}, "BaseEffect", 0},
        {"no AutoDestroy", {}, {0.25}, "BaseEffect", -1},
        {"AutoDestroyParticles", {}, {0.5, 0.125}, "AutoDestroyParticles", 0.5},
        {"AutoDestroyParticles, no emitter", {}, {}, "AutoDestroyParticles", 0},
    };
    int n = 0;
    for (const auto& c : cases) {
        std::string name = "Test_Ending_" + std::to_string(n++);
        AddTestEffect(name, c.settings, c.emitters, {}, c.behaviour);
        Node* node = Platform::Templates::Create(name, fieldNode);
        ASSERT_NE(node, nullptr);
        double life = LifeOf(node, 100);
        if (c.life < 0) {
            EXPECT_EQ(life, -1) << c.what;
            node->DestroyNow();
            continue;
        }
        // Destroyed in the frame the delay runs out (the first frame counts from the creation).
        EXPECT_NEAR(life, c.life + kExact, kExact + 1e-9) << c.what;
    }
}

// A clip that ends destroys an effect that is not flying; a flying effect outlives its clips.
TEST_F(EffectTest, ClipsEndEffectsThatAreNotFlying) {
    StartField();
    AddTestEffect("Test_Clip", {}, {}, {0.25});
    Node* resting = FieldEffects::CreateEffectAt("Test_Clip", *fieldNode, {});
    double life = LifeOf(resting);
    EXPECT_GE(life, 0.25);
    EXPECT_LE(life, 0.25 + 3 * kExact);

    Node* flying = FieldEffects::CreateEffectAt("Test_Clip", *fieldNode, {});
    auto* effect = flying->GetBehaviour<BaseEffect>();
    effect->SetFieldScript(field);
    effect->MoveTo({3, 0, 0}, 1.0f);
    life = LifeOf(flying);
    EXPECT_NEAR(life, 1.0, 2 * kExact) << "it goes away when it arrives, not when its clip ends";
}

// The destroy handler runs whatever takes the effect away; hit effects leave the field's list with it.
TEST_F(EffectTest, TheDestroyHandlerRunsWhateverDestroysTheEffect) {
    StartField();
    AddTestEffect("Test_Plain", {}, {});
    int runs = 0;
    Node* parent = fieldNode->Create<Node>("Holder");
    Node* node = FieldEffects::CreateEffectAt("Test_Plain", *parent, {});
    node->GetBehaviour<BaseEffect>()->SetDestroyCallback([&runs] { ++runs; });
    parent->Destroy(); // the parent goes, and the effect with it
    StepExact();
    EXPECT_EQ(runs, 1);

    // Through DestroyBeams (a shot that ended) and through the field going away.
    BaseEffect* beam = Hit(MakeAttack(EffectAttacks::Normal, CARD_ATTRIBUTE::NONE), 1, 1);
    BaseEffect* burst = Hit(MakeAttack(EffectAttacks::Card, CARD_ATTRIBUTE::RED), 2, 1);
    ASSERT_TRUE(beam && burst);
    field->Effects().DestroyBeams({beam->GetEffectId(), burst->GetEffectId()});
    StepExact();
    ASSERT_EQ(field->EffectList.size(), 1u) << "only beams are destroyed by their ids";
    EXPECT_EQ(field->EffectList.front(), burst);
    fieldNode->DestroyNow(); // the handler finds the field already gone: nothing breaks
    fieldNode = nullptr;
}

// A fighter taking damage shows the common hit flash 1.2 above its position, which ends by itself.
TEST_F(EffectTest, AFighterTakingDamageFlashes) {
    StartField();
    PlaceMe({1, 1});
    me->SetHP(80, 100);
    auto flashes = EffectsNamed(kCommonHitEffectTemplate);
    ASSERT_EQ(flashes.size(), 1u);
    Vec3 at = me->GetNode().AnchoredPosition();
    EXPECT_EQ(flashes[0]->AnchoredPosition(), (Vec3{at.x, at.y + 1.2f, at.z}));
    me->SetHP(90, -1);
    EXPECT_EQ(EffectsNamed(kCommonHitEffectTemplate).size(), 1u) << "a recovery does not flash";
    EXPECT_GT(LifeOf(flashes[0]), 0);
}

// Every hit template of the choice exists, is a beam exactly when the choice says, and ends by itself;
// every travel effect that the sample attacks name exists with the clip they play on it.
TEST_F(EffectTest, EveryEffectTheContentNamesExists) {
    StartField();
    COMMON_PARAMS common;
    common.NormalAttackId = 1;
    common.ChargeAttackId = 2;
    for (int attack : {1, 2, 100})
        for (auto attribute : {CARD_ATTRIBUTE::RED, CARD_ATTRIBUTE::BLUE, CARD_ATTRIBUTE::GREEN,
                               CARD_ATTRIBUTE::WHITE, CARD_ATTRIBUTE::BLACK, CARD_ATTRIBUTE::NONE})
            for (bool ground : {false, true}) {
                HitEffectChoice choice = ChooseHitEffect(attack, attribute, ground, common);
                Node* node = FieldEffects::CreateEffectAt(choice.Template, *fieldNode, {});
                ASSERT_NE(node, nullptr) << choice.Template;
                auto* effect = node->GetBehaviour<BaseEffect>();
                ASSERT_NE(effect, nullptr) << choice.Template;
                EXPECT_EQ(effect->IsBeam(), choice.Beam) << choice.Template;
                double life = LifeOf(node);
                EXPECT_GT(life, 0.1) << choice.Template;
                EXPECT_LT(life, 1.0) << choice.Template;
            }

    std::ifstream in(std::filesystem::path(TM_MASTER_DIR) / "Attacks", std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    BattleMasterData sample;
    ASSERT_TRUE(sample.SetAttacksMasterFromJson(text.str()));
    int travelling = 0;
    for (const AttackDetail& attack : sample.Attacks()) {
        if (attack.Effect.empty()) continue;
        ++travelling;
        Node* node = FieldEffects::CreateEffectAt(attack.Effect, *fieldNode, {});
        ASSERT_NE(node, nullptr) << attack.Effect;
        auto* effect = node->GetBehaviour<BaseEffect>();
        ASSERT_NE(effect, nullptr) << attack.Effect;
        if (!attack.EffectAnimation.empty()) {
            EXPECT_TRUE(effect->HasAnimation(attack.EffectAnimation))
                << attack.Effect << " " << attack.EffectAnimation;
        }
        EXPECT_FALSE(effect->AutoDestroy) << attack.Effect << ": a travel effect ends when it arrives";
        node->DestroyNow();
    }
    EXPECT_GT(travelling, 0);
}

// Bad data: a travel effect needs three frames, and a missing template only writes to the log.
TEST_F(EffectTest, ATravelEffectWithoutItsFramesOrTemplateIsReportedAndSkipped) {
    StartField();
    ExpectError("needs a hit timeline of at least three frames");
    field->CreateAttackObject(1, 1, EffectAttacks::LobShort, false, CARD_ATTRIBUTE::BLUE, 0);
    EXPECT_TRUE(EffectNodes().empty());
    EXPECT_EQ(field->AttackObjects.size(), 1u) << "the attack itself goes on";

    ExpectError("effect template 'Effect_Nowhere' not found");
    auto attack = MakeAttack(EffectAttacks::LobRelative, CARD_ATTRIBUTE::RED);
    attack.Detail.Effect = "Effect_Nowhere";
    field->Effects().CreateTravelEffects(*field, attack);
    EXPECT_TRUE(EffectNodes().empty());
}
