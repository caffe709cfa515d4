// WaitForAnimation: a task waiting on it goes on once the awaited animation state has played to its end,
// or as soon as the layer has moved on to another state; a wait made or set up for a state that is no
// longer current ends at its first check.
#include "battle/WaitForAnimation.h"
#include "platform/Animator.h"
#include "platform/Node.h"
#include "support/TestSupport.h"

using namespace Tallowmere;
using namespace Tallowmere::Testing;
using Platform::Animator;
using Platform::Node;

namespace {

class WaitForAnimationTest : public HeadlessTest {
protected:
    static constexpr double kDt = 1.0 / 64;

    void SetUp() override {
        Node* node = App().Root().Create<Node>("Gacha");
        owner = node->AddBehaviour<Platform::Behaviour>();
        animator = node->AddBehaviour<Animator>();
        for (auto [name, length, loop] : {std::tuple{"Open", 0.5f, false}, {"Shine", 0.25f, true}})
            animator->AddClip({name, length, loop, {}});
    }

    // Runs the wait in a task; `done` becomes true when the task goes on. The clock when it did.
    Platform::Task<> Wait(WaitForAnimation wait) {
        co_await wait;
        done = true;
        doneAt = App().Time().time;
    }

    Platform::Behaviour* owner = nullptr;
    Animator* animator = nullptr;
    bool done = false;
    double doneAt = -1;
};

} // namespace

TEST_F(WaitForAnimationTest, GoesOnWhenTheStateHasPlayedToItsEnd) {
    animator->Play("Open");
    owner->Tasks().Run(Wait(WaitForAnimation(*animator, 0)));
    EXPECT_FALSE(done);
    Frames(31, kDt); // 0.484 s
    EXPECT_FALSE(done);
    Frames(2, kDt);
    EXPECT_TRUE(done);
    EXPECT_NEAR(doneAt, 0.5 + kDt, kDt + 1e-9) << "in the frame after the clip reached its end";
}

TEST_F(WaitForAnimationTest, GoesOnWhenAnotherStateStarts) {
    animator->Play("Open");
    owner->Tasks().Run(Wait(WaitForAnimation(*animator, 0)));
    Frames(8, kDt);
    animator->Play("Shine"); // a looping clip would never end the wait by itself
    Frames(1, kDt);
    EXPECT_TRUE(done);
}

TEST_F(WaitForAnimationTest, AWaitForAStateThatIsNoLongerCurrentEndsAtOnce) {
    animator->Play("Open");
    const int32_t openHash = WaitForAnimation::StateHash(animator->CurrentState(0));
    animator->Play("Shine");
    const struct Case {
        const char* what;
        WaitForAnimation wait;
        bool waits;
    } cases[] = {
        {"set up for the state that went",
         [&] {
             WaitForAnimation w;
             w.Init(*animator, 0, openHash);
             return w;
         }(),
         false},
        {"made now, for the looping state", WaitForAnimation(*animator, 0), true},
        {"a layer that plays nothing", WaitForAnimation(*animator, 3), false},
        {"never set up", WaitForAnimation(), false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(c.wait.keepWaiting(), c.waits) << c.what;

    // A state that has already played to its end: made after it finished, it does not wait.
    animator->Play("Open");
    Frames(40, kDt);
    WaitForAnimation late(*animator, 0);
    EXPECT_FALSE(late.keepWaiting());
    owner->Tasks().Run(Wait(late));
    EXPECT_TRUE(done) << "a task awaiting it goes on without suspending";
}

TEST_F(WaitForAnimationTest, AnAnimatorThatGoesAwayEndsTheWait) {
    animator->Play("Open");
    WaitForAnimation wait(*animator, 0);
    EXPECT_TRUE(wait.keepWaiting());
    Node* other = App().Root().Create<Node>("Keeper");
    other->AddBehaviour<Platform::Behaviour>()->Tasks().Run(Wait(wait));
    animator->GetNode().Destroy();
    Frames(2, kDt);
    EXPECT_FALSE(wait.keepWaiting());
    EXPECT_TRUE(done);
}
