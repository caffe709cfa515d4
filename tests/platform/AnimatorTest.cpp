// Animators: sampled tracks, start and finish notifications, normalized time, loops and transitions, and
// the flash strength.
#include "platform/Animator.h"

#include "platform/Node.h"
#include "platform/Widgets.h"
#include "support/TestSupport.h"

using namespace Tallowmere::Platform;
using Tallowmere::Testing::HeadlessTest;

namespace {
// Fixture with one node, an image child "Panel" and three clips on the node's Animator. Each
// clip's start and end append "start <clip>" or "end <clip>" to trace, so a test checks
// notifications and their order by comparing lists.
class AnimatorTest : public HeadlessTest {
protected:
    void SetUp() override {
        node = App().Root().Create("Popup");
        panel = node->Create<Image>("Panel");
        anim = node->AddBehaviour<Animator>();
        // The fields are clip name, length in seconds, whether it loops, and tracks. A track names
        // a child node and a property, followed by its keys as {time, value}.
        AnimClip show{"Show", 0.2f, false, {{"Panel", AnimProperty::ScaleX, {{0, 0.5f}, {0.2f, 1}}}}};
        AnimClip idle{"Idle", 0.5f, true, {}};
        AnimClip hide{"Hide", 0.1f, false, {{"Panel", AnimProperty::Alpha, {{0, 1}, {0.1f, 0}}}}};
        anim->AddClip(show);
        anim->AddClip(idle);
        anim->AddClip(hide);
        // Runs over the clips added so far, so a clip that a test adds later leaves no lines in
        // trace unless the test adds its own events.
        for (auto& name : anim->ClipNames()) {
            float len = anim->GetClip(name)->length;
            anim->AddEvent(name, 0, [this](const std::string& n) { trace.push_back("start " + n); });
            anim->AddEvent(name, len, [this](const std::string& n) { trace.push_back("end " + n); });
        }
    }
    Node* node = nullptr;
    Image* panel = nullptr;
    Animator* anim = nullptr;
    std::vector<std::string> trace;
};
} // namespace

TEST_F(AnimatorTest, ClipSamplesItsTrackAndNotifiesStartAndEnd) {
    anim->Play("Show");
    Frames(1);
    EXPECT_EQ(trace, (std::vector<std::string>{"start Show"}));
    // One frame into the 0.2 s clip the scale has gone 1/12 of the way from 0.5 to 1, about
    // 0.5417.
    EXPECT_NEAR(panel->Scale().x, 0.5f + 0.5f * (1.f / 60) / 0.2f, 1e-4);
    Frames(11); // 12 frames of 1/60 = 0.2 s
    EXPECT_EQ(trace, (std::vector<std::string>{"start Show", "end Show"}));
    EXPECT_FLOAT_EQ(panel->Scale().x, 1);
    EXPECT_GE(anim->CurrentState().normalizedTime, 1);
    Frames(5);
    EXPECT_EQ(trace.size(), 2u); // the end fires once
}

TEST_F(AnimatorTest, PlayingAgainRestartsTheClipAndChangesItsIdentity) {
    anim->Play("Show");
    Frames(3);
    // A copy taken before the second Play, so it keeps the values of the first run.
    auto first = anim->CurrentState();
    anim->Play("Show");
    auto second = anim->CurrentState();
    // No frame runs between Play and this read, so the restarted clip still stands at 0.
    EXPECT_EQ(second.time, 0);
    EXPECT_EQ(first.nameHash, second.nameHash);
    // The name hash is equal for both runs of a clip; only playId tells a restart from the run
    // before it.
    EXPECT_NE(first.playId, second.playId);
}

TEST_F(AnimatorTest, AHandlerThatStartsAnotherClipStopsTheOldOnesEvents) {
    // Sits at the same 0.2 s as the fixture's "end Show" event but was added after it, so "end
    // Show" is recorded before Hide takes over.
    anim->AddEvent("Show", 0.2f, [this](const std::string&) { anim->Play("Hide"); });
    anim->Play("Show");
    Frames(12);
    EXPECT_EQ(anim->CurrentState().name, "Hide");
    // Six frames are 0.1 s, the whole length of Hide.
    Frames(6);
    EXPECT_EQ(trace, (std::vector<std::string>{"start Show", "end Show", "start Hide", "end Hide"}));
    EXPECT_FLOAT_EQ(panel->Alpha(), 0);
}

TEST_F(AnimatorTest, LoopingClipNotifiesEveryLoop) {
    anim->Play("Idle");
    // 61 frames are about 1.017 s. Starts fall at 0, 0.5 and 1.0 s and ends at 0.5 and 1.0 s,
    // which gives three starts and two ends.
    Frames(61); // a little over two loops of 0.5 s
    long ends = std::count(trace.begin(), trace.end(), "end Idle");
    long starts = std::count(trace.begin(), trace.end(), "start Idle");
    EXPECT_EQ(ends, 2);
    EXPECT_EQ(starts, 3);
}

TEST_F(AnimatorTest, BooleanParameterDrivesTransitions) {
    // The "*" source lets the transition leave whatever clip is playing, here Idle, once "closing"
    // is true.
    anim->AddTransition(0, {"*", "Hide", {{"closing", true}}, false});
    anim->Play("Idle");
    Frames(2);
    anim->SetBool("closing", true);
    Frames(1);
    EXPECT_EQ(anim->CurrentState().name, "Hide");
}

TEST_F(AnimatorTest, ZeroLengthClipStartsAndEndsInOneAdvance) {
    anim->AddClip({"Blink", 0, false, {}});
    anim->AddEvent("Blink", 0, [this](const std::string&) { trace.push_back("blink"); });
    anim->Play("Blink");
    Frames(1);
    // Start and end coincide at time 0, yet the event fires exactly once.
    EXPECT_EQ(trace, (std::vector<std::string>{"blink"}));
}

TEST_F(AnimatorTest, StepTrackHoldsAndActiveTrackTogglesNodes) {
    AnimClip flash{"Flash", 0.5f, false, {{"Panel", AnimProperty::Active, {{0, 0}, {0.25f, 1}}}}};
    anim->AddClip(flash);
    anim->Play("Flash");
    // At 1/60 s the track still holds the 0 of its first key, so the panel is off. After 16
    // frames, about 0.267 s, the key at 0.25 s has switched it on. The Animator sits on the parent
    // and so keeps running while the panel is inactive.
    Frames(1);
    EXPECT_FALSE(panel->ActiveSelf());
    Frames(15);
    EXPECT_TRUE(panel->ActiveSelf());
}

// Reduced flashes: the animated alpha of a node named "Flash…" is scaled down; other nodes' alpha and a
// flash's other properties are not.
TEST_F(AnimatorTest, TheFlashStrengthScalesOnlyTheAlphaOfFlashNodes) {
    auto* flash = node->Create<Image>("FlashHit");
    AnimClip hit{"Hit",
                 0.1f,
                 false,
                 {{"FlashHit", AnimProperty::Alpha, {{0, 1}, {0.1f, 1}}},
                  {"FlashHit", AnimProperty::ScaleX, {{0, 2}, {0.1f, 2}}},
                  {"Panel", AnimProperty::Alpha, {{0, 1}, {0.1f, 1}}}}};
    anim->AddClip(hit);
    // The strength is static, not a setting of this one animator, so the test puts it back to 1
    // further down.
    Animator::SetFlashStrength(0.25f);
    anim->Play("Hit");
    Frames(2);
    EXPECT_FLOAT_EQ(flash->GetColor().a, 0.25f);
    EXPECT_FLOAT_EQ(flash->Scale().x, 2);
    EXPECT_FLOAT_EQ(panel->GetColor().a, 1);
    Animator::SetFlashStrength(1);
    anim->Play("Hit");
    Frames(2);
    EXPECT_FLOAT_EQ(flash->GetColor().a, 1);
}
