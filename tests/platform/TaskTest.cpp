// Tasks: when they resume, how they end with their scope, and how they nest.
#include "net/Task.h"

#include "platform/Behaviour.h"
#include "support/TestSupport.h"

#include <stdexcept>

using namespace Tallowmere::Platform;
using Tallowmere::Testing::HeadlessTest;

namespace {

// Runs small coroutines in a TaskScope and steps the headless app frame by frame to see when their
// parts execute. Run carries a task to its first suspension, and Frames then drives the
// resumptions. The tasks report through references to the test's variables or the fixture's trace,
// which have to stay valid while a task can still resume.
class TaskTest : public HeadlessTest {
protected:
    std::vector<std::string> trace;
};

Task<> Steps(std::vector<std::string>& trace) {
    trace.push_back("start");
    co_await NextFrame();
    trace.push_back("frame");
    co_await WaitSeconds(0.1);
    trace.push_back("waited");
}

Task<int> Answer() {
    co_await NextFrame();
    co_return 42;
}

Task<> UsesAnswer(int& out) {
    out = co_await Answer();
}

} // namespace

TEST_F(TaskTest, RunStartsAtOnceThenResumesInLaterFrames) {
    TaskScope scope;
    scope.Run(Steps(trace));
    EXPECT_EQ(trace, (std::vector<std::string>{"start"}));
    Frames(1);
    EXPECT_EQ(trace.back(), "frame");
    // 0.1 s at 60 frames per second: six more frames
    Frames(5);
    // The wait began in the first frame, so after five more only 5/60 s, about 0.083, has passed
    // and the last entry is still missing.
    EXPECT_EQ(trace.size(), 2u);
    Frames(1);
    EXPECT_EQ(trace.back(), "waited");
    EXPECT_EQ(scope.Count(), 0u);
}

TEST_F(TaskTest, WaitSecondsUsesScaledGameTime) {
    App().Time().timeScale = 0.5;
    TaskScope scope;
    bool done = false;
    scope.RunDelayed(0.1, [&] { done = true; });
    // At half speed a frame of 1/60 s adds 1/120 s of game time, so 0.1 s takes 12 frames and 11
    // fall short.
    Frames(11);
    EXPECT_FALSE(done);
    Frames(1);
    EXPECT_TRUE(done);
}

TEST_F(TaskTest, WaitUntilPassesAtOnceWhenTrueElseChecksEachFrame) {
    TaskScope scope;
    bool flag = true;
    int stage = 0;
    // The lambda takes references as parameters, which the coroutine frame keeps; captures would
    // live in the closure, a temporary that is gone once this statement ends.
    scope.Run([](bool& f, int& s) -> Task<> {
        co_await WaitUntil([&] { return f; });
        s = 1;
        f = false;
        co_await WaitUntil([&] { return f; });
        s = 2;
    }(flag, stage));
    EXPECT_EQ(stage, 1);
    Frames(3);
    EXPECT_EQ(stage, 1);
    flag = true;
    Frames(1);
    EXPECT_EQ(stage, 2);
}

TEST_F(TaskTest, AwaitedTaskReturnsItsValue) {
    TaskScope scope;
    int value = 0;
    scope.Run(UsesAnswer(value));
    EXPECT_EQ(value, 0);
    // One frame is enough for both coroutines: Answer resumes and returns, and UsesAnswer goes on
    // in the same frame.
    Frames(1);
    EXPECT_EQ(value, 42);
}

TEST_F(TaskTest, DestroyingTheScopeCancelsTheTaskAndWhatItAwaits) {
    int value = 0;
    {
        TaskScope scope;
        scope.Run(UsesAnswer(value));
    }
    Frames(3);
    EXPECT_EQ(value, 0);
    EXPECT_EQ(App().Tasks().ParkedCount(), 0u);
}

TEST_F(TaskTest, CancellingFromInsideATaskWaitsForTheEndOfTheFrame) {
    auto scope = std::make_unique<TaskScope>();
    int after = 0;
    scope->Run([](std::unique_ptr<TaskScope>& s, int& a) -> Task<> {
        co_await NextFrame();
        s->CancelAll(); // its own scope: the frame must not be destroyed under our feet
        a = 1;          // still running until the next suspension
        co_await NextFrame();
        a = 2;
    }(scope, after));
    // Without the cancellation the second NextFrame would pass within these frames and leave 2.
    Frames(3);
    EXPECT_EQ(after, 1);
}

TEST_F(TaskTest, AnExceptionEndsTheTaskWithAnErrorLine) {
    ExpectError("task failed: broken");
    TaskScope scope;
    scope.Run([]() -> Task<> {
        co_await NextFrame();
        throw std::runtime_error("broken");
    }());
    Frames(2);
    EXPECT_EQ(scope.Count(), 0u);
}

TEST_F(TaskTest, TasksResumeInTheOrderTheySuspended) {
    TaskScope scope;
    for (int i = 0; i < 3; ++i) {
        // The id is a by-value parameter, so each coroutine keeps its own number while the loop
        // variable moves on.
        scope.Run([](std::vector<std::string>& t, int id) -> Task<> {
            co_await NextFrame();
            t.push_back(std::to_string(id));
        }(trace, i));
    }
    Frames(1);
    EXPECT_EQ(trace, (std::vector<std::string>{"0", "1", "2"}));
}

TEST_F(TaskTest, SignalResumesAWaitingTask) {
    TaskScope scope;
    Signal signal;
    bool resumed = false;
    // The task holds a copy of the signal, yet Set on the outer one wakes it, so copies have to
    // share their state.
    scope.Run([](Signal s, bool& r) -> Task<> {
        co_await s;
        r = true;
    }(signal, resumed));
    Frames(2);
    EXPECT_FALSE(resumed);
    signal.Set();
    Frames(1);
    EXPECT_TRUE(resumed);
}
