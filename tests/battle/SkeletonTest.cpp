// The skeletal animator: reading skeletons, posing bones, playing once or looping with completions,
// cross-fades, stepping in the frame loop, layouts that build skeletons, and the characters' skeletons.
#include "platform/Skeleton.h"

#include "platform/Templates.h"
#include "support/TestSupport.h"

#include <cmath>

using namespace Tallowmere::Platform;
using Tallowmere::Testing::HeadlessTest;

namespace {

// A three-bone chain with round numbers. In the setup pose the shoulder is at (0, 1) and the hand
// at (1, 1), so the glove's 0.25 offset counts as 0.5 through the hand's scale of 2. Raise turns
// just the shoulder, and Shift moves the root and narrows the hand, so the two share no bone and
// can be told apart when they overlap. Shift leaves out its duration on purpose.
const char* const kArm = R"({
  "bones": [
    {"name": "root"},
    {"name": "shoulder", "parent": "root", "position": [0, 1]},
    {"name": "hand", "parent": "shoulder", "position": [1, 0], "scale": 2}
  ],
  "slots": [{"name": "glove", "bone": "hand", "picture": "Images/Test/glove", "size": [0.5, 0.5], "offset": [0.25, 0]}],
  "animations": [
    {"name": "Raise", "duration": 1, "bones": [{"bone": "shoulder", "rotate": [[0, 0], [1, 90]]}]},
    {"name": "Shift", "bones": [{"bone": "root", "translate": [[0, 0, 0], [0.5, 2, 0]]},
                                {"bone": "hand", "scale": [[0, 1, 1], [0.5, 0.5, 1]]}]}
  ]
})";

// Parses the text anew on each call, so no test shares skeleton data with another. The label "arm"
// is only the name given to the parser.
std::shared_ptr<const SkeletonData> Arm() {
    auto r = SkeletonData::Parse(kArm, "arm");
    EXPECT_TRUE(r) << r.Error();
    return *r;
}

// For the tests that need the running application: its root node, its frame loop or its expected
// errors. The plain TEST cases build a SkeletonNode on their own and step it by hand.
class SkeletonTest : public HeadlessTest {};

} // namespace

TEST(Skeleton, ReadsBonesSlotsAndAnimations) {
    auto data = Arm();
    ASSERT_EQ(data->bones.size(), 3u);
    // Bones refer to their parent by index in file order, so 1 is the shoulder. The slot's bone
    // below is an index of the same kind.
    EXPECT_EQ(data->bones[2].parent, 1);
    EXPECT_FLOAT_EQ(data->bones[2].scaleX, 2);
    ASSERT_EQ(data->slots.size(), 1u);
    EXPECT_EQ(data->slots[0].bone, 2);
    EXPECT_EQ(data->slots[0].picture, "Images/Test/glove");
    ASSERT_NE(data->FindAnimation("Shift"), nullptr);
    EXPECT_FLOAT_EQ(data->FindAnimation("Shift")->duration, 0.5f) << "the last key when no duration is given";
    EXPECT_EQ(data->FindAnimation("Jump"), nullptr);
}

// Each row breaks one rule of the format and gives a fragment that the error must contain. The
// match is a substring search, so the rest of the message may be reworded freely.
TEST(Skeleton, ReportsWhatIsWrongWithAFile) {
    struct Case {
        const char* json;
        const char* error;
    } cases[] = {
        {"[]", "a JSON object"},
        {R"({"bones": []})", "at least one bone"},
        {R"({"bones": [{"name": "a", "parent": "b"}]})", "parent 'b' is not listed before it"},
        {R"({"bones": [{"name": "a"}, {"name": "a"}]})", "bone 'a' is there twice"},
        {R"({"bones": [{"name": "a"}], "slots": [{"name": "s", "bone": "z"}]})",
         "slot 's': unknown bone 'z'"},
        {R"({"bones": [{"name": "a"}], "animations": [{"name": "w", "bones": [{"bone": "a", "rotate": [[0]]}]}]})",
         "keys are [t, value]"},
        {R"({"bones": [{"name": "a"}], "animations": [{"name": "w", "bones": [{"bone": "q"}]}]})",
         "unknown bone 'q'"},
        {R"({"bones": [{"name": "a", "position": 3}]})", "position is [x, y]"},
        {"{", "JSON"},
        {R"({"bones": [{"name": "a", "rotation": "left"}]})", "type"},
    };
    for (auto& c : cases) {
        auto r = SkeletonData::Parse(c.json, "t");
        EXPECT_FALSE(r) << c.json;
        EXPECT_NE(r.Error().find(c.error), std::string::npos) << c.json << " -> " << r.Error();
    }
}

TEST(Skeleton, PosesBonesThroughTheParentChain) {
    SkeletonNode node("Arm", Arm());
    // An unknown animation name yields null instead of an entry, so a caller has to check the
    // result before using it.
    EXPECT_EQ(node.State().SetAnimation(0, "Nope", false), nullptr);
    ASSERT_NE(node.State().SetAnimation(0, "Raise", false), nullptr);
    // Half of Raise's one second: the keys 0° and 90° are interpolated linearly to 45°.
    node.Step(0.5f);
    EXPECT_FLOAT_EQ(node.Pose()[1].rotation, 45);
    node.Step(0.5f);
    // the shoulder turned 90°: the hand, one unit to the right of it, is now above it
    Vec2 hand = node.BoneMatrices()[2].Apply({0, 0});
    // The shoulder stands at (0, 1), and the hand's offset (1, 0) turned by 90° becomes (0, 1),
    // which adds up to (0, 2).
    EXPECT_NEAR(hand.x, 0, 1e-5);
    EXPECT_NEAR(hand.y, 2, 1e-5);
    // the glove hangs 0.25 from the hand along the hand's own axis, scaled by 2
    Vec2 glove = node.SlotMatrix(0).Apply({0, 0});
    EXPECT_NEAR(glove.x, 0, 1e-5);
    EXPECT_NEAR(glove.y, 2.5f, 1e-5);
    node.Step(1);
    EXPECT_FLOAT_EQ(node.Pose()[1].rotation, 90) << "a single play keeps its last pose";
    // Track 1 plays on top of track 0 without replacing it. Shift has no keys for the shoulder, so
    // that bone keeps what Raise left there.
    node.State().SetAnimation(1, "Shift", false);
    // Halfway through Shift's 0.5 s: the root has moved 1 of its 2 units, and the hand's factor is
    // 0.75, which times the setup scale of 2 gives 1.5.
    node.Step(0.25f);
    EXPECT_FLOAT_EQ(node.Pose()[0].x, 1) << "translate adds to the setup position";
    EXPECT_FLOAT_EQ(node.Pose()[2].scaleX, 1.5f) << "scale multiplies the setup scale";
    EXPECT_FLOAT_EQ(node.Pose()[1].rotation, 90) << "track 0 still holds the shoulder";
}

TEST(Skeleton, CompletionsForSinglePlaysAndLoops) {
    SkeletonNode node("Arm", Arm());
    std::vector<std::string> completed;
    node.State().onComplete.Add([&](const TrackEntry& e) { completed.push_back(e.animation); });
    node.State().SetAnimation(0, "Raise", false);
    // Nine steps make 2.25 s, more than twice Raise's length, yet a single play completes just
    // once.
    for (int i = 0; i < 9; ++i)
        node.Step(0.25f);
    EXPECT_EQ(completed, (std::vector<std::string>{"Raise"}));
    completed.clear();
    node.State().SetAnimation(0, "Shift", true);
    for (int i = 0; i < 8; ++i)
        node.Step(0.25f); // 2 s of a 0.5 s loop
    EXPECT_EQ(completed.size(), 4u);
    EXPECT_FLOAT_EQ(node.Pose()[0].x, 0) << "back at the loop's start";
    // The loop stands at 2 s, so this step ends at 3.25 s and passes the ends at 2.5 s and 3 s.
    // Completions are counted per loop end crossed, not per step, which takes the total from 4 to
    // 6.
    node.Step(1.25f); // one long step crosses two and a half loops
    EXPECT_EQ(completed.size(), 6u);
}

TEST(Skeleton, AHandlerMayStartTheNextAnimation) {
    SkeletonNode node("Arm", Arm());
    node.State().onComplete.Add([&](const TrackEntry& e) {
        // Replaces the track's entry from inside the completion callback, while the node is still
        // stepping. The name check keeps Shift's own loop ends from restarting it.
        if (e.animation != "Shift") node.State().SetAnimation(0, "Shift", true);
    });
    node.State().SetAnimation(0, "Raise", false);
    node.Step(1);
    ASSERT_NE(node.State().GetCurrent(0), nullptr);
    EXPECT_EQ(node.State().GetCurrent(0)->animation, "Shift");
    // Raise used up the whole step, so Shift is current but has not advanced yet.
    EXPECT_FLOAT_EQ(node.State().GetCurrent(0)->time, 0);
}

TEST(Skeleton, CrossFadesOverTheDefaultMix) {
    SkeletonNode node("Arm", Arm());
    // The mix applies when an animation replaces another on the same track, so the first one set
    // starts at full strength.
    node.State().DefaultMix = 0.5f;
    node.State().SetAnimation(0, "Raise", false);
    EXPECT_FLOAT_EQ(node.State().GetCurrent(0)->mixDuration, 0) << "nothing to fade from";
    node.Step(1);
    EXPECT_FLOAT_EQ(node.Pose()[1].rotation, 90);
    node.State().SetAnimation(0, "Shift", false);
    // Half of the 0.5 s fade, so both poses weigh 0.5. The shoulder goes from 90° to 45°, and the
    // root gets half of the 1 unit that Shift has reached by 0.25 s.
    node.Step(0.25f);
    // halfway from the raised arm to Shift's pose (shoulder at its setup 0°, root moved by 1)
    EXPECT_NEAR(node.Pose()[1].rotation, 45, 1e-4);
    EXPECT_NEAR(node.Pose()[0].x, 0.5f, 1e-4);
    // The fade and Shift itself end together here, leaving Shift's last pose alone. Unlike with
    // two tracks, nothing of Raise remains.
    node.Step(0.25f);
    EXPECT_NEAR(node.Pose()[1].rotation, 0, 1e-4);
    EXPECT_NEAR(node.Pose()[0].x, 2, 1e-4);
    // With a time scale of 0 even a full second leaves the pose as it is.
    node.State().TimeScale = 0;
    node.Step(1);
    EXPECT_NEAR(node.Pose()[0].x, 2, 1e-4);
    // The time scale is still 0, so the return to the setup pose does not depend on time
    // advancing.
    node.State().ClearTracks();
    node.Step(0.1f);
    EXPECT_FLOAT_EQ(node.Pose()[0].x, 0) << "no track: the setup pose";
}

TEST_F(SkeletonTest, TheFrameLoopStepsActiveSkeletons) {
    auto* node = App().Root().Create<SkeletonNode>("Arm", Arm());
    node->State().SetAnimation(0, "Raise", false);
    // Thirty frames of 1/60 s make half a second, which is 45° of Raise. The tolerance allows for
    // rounding in the summed frame times.
    Frames(30, 1.0 / 60);
    EXPECT_NEAR(node->Pose()[1].rotation, 45, 1e-3);
    node->SetActive(false);
    // Another half second would finish Raise at 90° if the inactive node were still stepped.
    Frames(30, 1.0 / 60);
    EXPECT_NEAR(node->Pose()[1].rotation, 45, 1e-3);
}

TEST_F(SkeletonTest, EveryCharacterHasABodyWithTheBattleAnimations) {
    for (int id : {1, 2, 3}) {
        auto data = SkeletonData::LoadCharacter(id);
        ASSERT_TRUE(data) << data.Error();
        for (const char* name : {"Wait", "Move", "Damage", "Attack", "AttackCharge", "Skill"})
            EXPECT_NE((*data)->FindAnimation(name), nullptr) << id << " " << name;
        for (const auto& slot : (*data)->slots)
            EXPECT_EQ(slot.picture.rfind("Images/Characters/Parts/chara_" + std::to_string(id) + "_", 0), 0u)
                << slot.picture;
        auto again = SkeletonData::LoadCharacter(id);
        // Comparing the pointers shows that the second load hands out the same object, not an
        // equal copy.
        EXPECT_EQ(again->get(), data->get()) << "read once";
    }
    // No character has id 0, and asking for it gives a failed result.
    EXPECT_FALSE(SkeletonData::LoadCharacter(0));
}

TEST_F(SkeletonTest, LayoutsBuildSkeletonNodes) {
    Templates::Add("TestBody",
                   nlohmann::json::parse(
                       R"({"children": [{"name": "Body", "kind": "Skeleton", "skeleton": "chara_2",
                                       "animation": "Wait"}]})"));
    Node* root = Templates::Create("TestBody", &App().Root());
    auto* body = root->Find<SkeletonNode>("Body");
    ASSERT_NE(body, nullptr);
    EXPECT_EQ(body->Kind(), NodeKind::Skeleton);
    ASSERT_NE(body->State().GetCurrent(0), nullptr);
    EXPECT_EQ(body->State().GetCurrent(0)->animation, "Wait");
    // The layout names only the animation, so looping on track 0 is what a layout gets by default.
    EXPECT_TRUE(body->State().GetCurrent(0)->loop);
    ExpectError("skeleton of 'Missing'");
    Templates::Add("TestMissingBody",
                   nlohmann::json::parse(
                       R"({"children": [{"name": "Missing", "kind": "Skeleton", "skeleton": "nope"}]})"));
    Node* missing = Templates::Create("TestMissingBody", &App().Root());
    // A skeleton that cannot be loaded does not stop the layout: the node is still created, but
    // its data is null.
    EXPECT_EQ(missing->Find<SkeletonNode>("Missing")->Data(), nullptr);
}
