// The scene graph: lookup, activity, behaviour life cycle, deferred destruction, transforms and the
// frame order.
#include "platform/Animator.h"
#include "platform/Behaviour.h"
#include "platform/Node.h"
#include "platform/Widgets.h"
#include "support/TestSupport.h"

using namespace Tallowmere::Platform;
using Tallowmere::Testing::HeadlessTest;

namespace {

// Writes each life cycle call into a trace as "id.Call". Several recorders can share one trace,
// which then shows how their calls interleave. The trace is not owned and must outlive the calls.
class Recorder : public Behaviour {
public:
    explicit Recorder(std::vector<std::string>* t, std::string name = "b") : trace(t), id(std::move(name)) {}
    std::vector<std::string>* trace;
    std::string id;
    void Awake() override { trace->push_back(id + ".Awake"); }
    void OnEnable() override { trace->push_back(id + ".OnEnable"); }
    void OnDisable() override { trace->push_back(id + ".OnDisable"); }
    void Start() override { trace->push_back(id + ".Start"); }
    void Update() override { trace->push_back(id + ".Update"); }
    void LateUpdate() override { trace->push_back(id + ".LateUpdate"); }
    void OnDestroy() override { trace->push_back(id + ".OnDestroy"); }
};

class SceneGraphTest : public HeadlessTest {
protected:
    Node& Screen() { return App().Root(); }
    std::vector<std::string> trace;
};

} // namespace

TEST_F(SceneGraphTest, FindsByDirectPathAndByDepthFirstName) {
    Node* a = Screen().Create("A");
    Node* b = a->Create("B");
    Node* c = b->Create("Target");
    Node* d = a->Create("Target"); // later sibling, shallower but after in pre-order
    // Each step of the path names a direct child, so this finds the deeper Target and "A/Target"
    // the other one, with no confusion between them.
    EXPECT_EQ(Screen().Find("A/B/Target"), c);
    EXPECT_EQ(Screen().Find("A/Target"), d);
    // Depth first goes through B and its children before A's next child, so the deeper Target is
    // met first.
    EXPECT_EQ(a->FindDeep("Target"), c);
    EXPECT_EQ(Screen().FindPath("A/Target"), c);
    EXPECT_EQ(Screen().Find("A/Missing"), nullptr);
    // The root's own name is left out, so the result can be given back to Find on the root.
    EXPECT_EQ(c->PathFromRoot(), "A/B/Target");
}

TEST_F(SceneGraphTest, ActivityOfAncestorsDecidesActiveInHierarchy) {
    Node* a = Screen().Create("A");
    Node* b = a->Create("B");
    a->SetActive(false);
    // Turning off the parent leaves the child's own flag alone; that is why the child comes back
    // by itself when the parent does.
    EXPECT_TRUE(b->ActiveSelf());
    EXPECT_FALSE(b->ActiveInHierarchy());
    a->SetActive(true);
    EXPECT_TRUE(b->ActiveInHierarchy());
}

TEST_F(SceneGraphTest, BehaviourLifeCycleRunsInFrameOrder) {
    Node* n = Screen().Create("N");
    n->AddBehaviour<Recorder>(&trace);
    // On an active node these two run inside AddBehaviour, while Start waits for the next frame.
    EXPECT_EQ(trace, (std::vector<std::string>{"b.Awake", "b.OnEnable"}));
    Frames(1);
    EXPECT_EQ(trace,
              (std::vector<std::string>{"b.Awake", "b.OnEnable", "b.Start", "b.Update", "b.LateUpdate"}));
    trace.clear();
    n->SetActive(false);
    Frames(1);
    // Destroy adds nothing at once: OnDestroy comes with the end of the next frame, and OnDisable
    // is not repeated because the node is already inactive.
    n->Destroy();
    EXPECT_EQ(trace, (std::vector<std::string>{"b.OnDisable"}));
    Frames(1);
    EXPECT_EQ(trace, (std::vector<std::string>{"b.OnDisable", "b.OnDestroy"}));
}

TEST_F(SceneGraphTest, AwakeWaitsUntilTheNodeIsFirstActive) {
    Node* parent = Screen().Create("P");
    parent->SetActive(false);
    // The new node is active itself; the inactive parent alone holds Awake back. Activating the
    // parent then runs Awake and OnEnable at once, without a frame.
    Node* n = parent->Create("N");
    n->AddBehaviour<Recorder>(&trace);
    EXPECT_TRUE(trace.empty());
    parent->SetActive(true);
    EXPECT_EQ(trace, (std::vector<std::string>{"b.Awake", "b.OnEnable"}));
}

TEST_F(SceneGraphTest, DestroyedNodeStaysUntilTheEndOfTheFrame) {
    Node* n = Screen().Create("N");
    // A weak pointer watches the node without keeping it alive; a shared one would stop it from
    // expiring.
    auto ref = n->weak_from_this();
    n->Destroy();
    EXPECT_FALSE(ref.expired());
    EXPECT_EQ(Screen().Find("N"), nullptr); // already invisible to lookups
    Frames(1);
    EXPECT_TRUE(ref.expired());
}

TEST_F(SceneGraphTest, BehavioursUpdateInCreationOrder) {
    // The node names run against the order of creation, so sorting by name would fail the check.
    Node* second = Screen().Create("Second");
    Node* first = Screen().Create("First");
    second->AddBehaviour<Recorder>(&trace, "one");
    first->AddBehaviour<Recorder>(&trace, "two");
    trace.clear();
    Frames(1);
    // Each phase finishes for both behaviours before the next begins, so no Update runs before the
    // other's Start.
    EXPECT_EQ(trace, (std::vector<std::string>{"one.Start", "two.Start", "one.Update", "two.Update",
                                               "one.LateUpdate", "two.LateUpdate"}));
}

namespace {
// Marks three points of a frame: a resumed task, Update and LateUpdate. The animation event in the
// test adds the fourth.
class PhaseProbe : public Behaviour {
public:
    explicit PhaseProbe(std::vector<std::string>* t) : trace(t) {}
    std::vector<std::string>* trace;
    void Start() override {
        // The trace is passed as a parameter because a coroutine keeps its parameters but not the
        // captures of a temporary lambda. The wait comes before the write, so the frame that
        // starts the task records no "task".
        Tasks().Run([](std::vector<std::string>* t) -> Task<> {
            while (true) {
                co_await NextFrame();
                t->push_back("task");
            }
        }(trace));
    }
    void Update() override { trace->push_back("update"); }
    void LateUpdate() override { trace->push_back("late"); }
};
} // namespace

TEST_F(SceneGraphTest, FrameOrderIsTasksThenUpdateThenAnimationThenLate) {
    Node* n = Screen().Create("N");
    auto* anim = n->AddBehaviour<Animator>();
    anim->AddClip({"Pulse", 0.0f, false, {}});
    // An event at time 0 fires in the first frame after Play, which is the one frame the test
    // records.
    anim->AddEvent("Pulse", 0, [this](const std::string&) { trace.push_back("animation"); });
    n->AddBehaviour<PhaseProbe>(&trace);
    Frames(1); // Start runs the task up to its first wait
    trace.clear();
    anim->Play("Pulse");
    Frames(1);
    EXPECT_EQ(trace, (std::vector<std::string>{"task", "update", "animation", "late"}));
}

TEST_F(SceneGraphTest, RectTransformPlacesChildrenByAnchorsAndPivot) {
    Node* panel = Screen().Create("Panel");
    panel->SetSizeDelta({400, 200});
    panel->SetAnchoredPosition(Vec2{100, 50});
    // The screen's centre is (640, 360); the panel's pivot sits 100, 50 from it.
    EXPECT_EQ(panel->WorldPosition(), (Vec2{740, 410}));

    Node* corner = panel->Create("Corner");
    // With y growing upwards, (0, 1) is the top-left corner. The panel's centre (740, 410) less
    // half its width and plus half its height gives (540, 510).
    corner->SetAnchors({0, 1}, {0, 1});
    corner->SetPivot({0, 1});
    corner->SetSizeDelta({50, 20});
    corner->SetAnchoredPosition(Vec2{10, -10});
    // The panel's top-left corner is (540, 510); the corner's pivot (its own top-left) is 10 in and 10 down.
    EXPECT_EQ(corner->WorldPosition(), (Vec2{550, 500}));

    Node* fill = panel->Create("Fill");
    fill->SetAnchors({0, 0}, {1, 1});
    // Between stretched anchors the size delta is added to the parent's size: 400 - 20 = 380 and
    // 200 - 20 = 180.
    fill->SetSizeDelta({-20, -20});
    EXPECT_EQ(fill->Size(), (Vec2{380, 180}));
    // SetSize works the other way and stores the difference from the parent: 200 - 400 = -200 and
    // 100 - 200 = -100.
    fill->SetSize({200, 100});
    EXPECT_EQ(fill->SizeDelta(), (Vec2{-200, -100}));
}

TEST_F(SceneGraphTest, LocalPositionAndScaleComposeIntoWorldSpace) {
    Node* field = Screen().Create("Field");
    field->SetScale({80, 80});
    Node* panel = field->Create("Panel");
    panel->SetLocalPosition(Vec3{-1.125f, 0.5f, -0.1f});
    Vec2 w = panel->WorldPosition();
    // The parent's scale multiplies the local position: -1.125 * 80 = -90 and 0.5 * 80 = 40, both
    // from the screen's centre. The depth is not scaled and stays -0.1.
    EXPECT_FLOAT_EQ(w.x, 640 - 90);
    EXPECT_FLOAT_EQ(w.y, 360 + 40);
    EXPECT_FLOAT_EQ(panel->WorldDepth(), -0.1f);
    EXPECT_FLOAT_EQ(panel->WorldToLocal(w).x, 0);
}

TEST_F(SceneGraphTest, RefForgetsADestroyedNode) {
    Node* n = Screen().Create<Image>("Pic");
    Ref<Image> ref(static_cast<Image*>(n));
    EXPECT_TRUE(ref);
    n->Destroy();
    // Ref turns false as soon as Destroy is called, with no frame needed, whereas a weak pointer
    // to a node expires only once the frame has ended.
    EXPECT_FALSE(ref);
}
