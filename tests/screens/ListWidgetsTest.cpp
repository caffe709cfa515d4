// The shared list, press and focus widgets: the shapes AddContents builds, scrolling to an item, short
// and long presses of fingers and the mouse, and the focus movement of each method.
#include "platform/Scenes.h"
#include "platform/Templates.h"
#include "platform/Widgets.h"
#include "screens/widgets/BaseListView.h"
#include "screens/widgets/ClickEvent.h"
#include "screens/widgets/SharedWidgets.h"
#include "screens/widgets/UIFocusController.h"
#include "support/TestSupport.h"

using namespace Tallowmere;
using namespace Tallowmere::Platform;
using nlohmann::json;
using Tallowmere::Testing::HeadlessTest;

namespace {

// Gives each test an empty screen and two row templates: TestRow2 with two cells and the
// ListContent behaviour that AddContents needs, and TestRowBare without it for the error case.
class ListWidgetsTest : public HeadlessTest {
protected:
    void SetUp() override {
        RegisterSharedWidgetBehaviours();
        Templates::Add("WidgetTestScreen", json::parse(R"({"kind": "Node", "anchor": "stretch"})"));
        Templates::Add("TestRow2", json::parse(R"({"kind": "Node", "anchor": "top_left", "size": [200, 50],
            "behaviours": ["ListContent"],
            "children": [{"name": "A", "kind": "Image", "size": [90, 50]}, {"name": "B", "kind": "Image", "size": [90, 50]}]})"));
        Templates::Add("TestRowBare", json::parse(R"({"kind": "Node", "size": [200, 50],
            "children": [{"name": "A", "kind": "Image"}]})"));
        screen = Scenes::Load("WidgetTestScreen", LoadMode::Single);
    }
    // The template is registered again under the same name on each call, so the newest layout
    // counts. Lists made earlier keep the settings they were created with.
    BaseListView* MakeList(bool vertical, bool horizontal, Vec2 size = {200, 100}) {
        json layout = {{"kind", "ScrollView"},
                       {"size", {size.x, size.y}},
                       {"vertical", vertical},
                       {"horizontal", horizontal},
                       {"behaviours", {"BaseListView"}}};
        Templates::Add("TestList", layout);
        Node* n = Templates::Create("TestList", screen);
        return n ? n->GetBehaviour<BaseListView>() : nullptr;
    }
    Node* screen = nullptr;
};

TEST_F(ListWidgetsTest, AddContentsBuildsRowsOfCellsAndHidesTheCellsPastTheEnd) {
    // The rows are the items divided by perRow, rounded up, and the hidden cells are what is left
    // over: 5 items at 2 a row need 3 rows with 6 cells, so 1 is hidden. No items must give no row
    // at all.
    struct Case {
        const char* what;
        bool vertical;
        int total, perRow;
        int rows;
        int hiddenCells;
    } cases[] = {
        {"5 items, 2 a row", true, 5, 2, 3, 1},
        {"6 items, 2 a row", true, 6, 2, 3, 0},
        {"no items", true, 0, 2, 0, 0},
        {"one item", true, 1, 2, 1, 1},
        {"horizontal, 3 items", false, 3, 2, 2, 1},
    };
    // Deliberately not the row's own height of 50, so the positions below can only come from the
    // pitch that was passed in.
    const float pitch = 60;
    for (const Case& c : cases) {
        BaseListView* list = MakeList(c.vertical, !c.vertical);
        ASSERT_NE(list, nullptr);
        std::vector<int> seen;
        // The callback must come once for each item in ascending order and never for a cell past
        // the end, which the comparison of seen with expected checks after the call.
        list->AddContents("TestRow2", c.total, pitch, c.perRow, [&](int index, Node* cell) {
            seen.push_back(index);
            EXPECT_TRUE(cell->ActiveSelf());
        });
        auto rows = list->Rows();
        ASSERT_EQ(static_cast<int>(rows.size()), c.rows) << c.what;
        std::vector<int> expected(static_cast<size_t>(c.total));
        for (int i = 0; i < c.total; ++i)
            expected[static_cast<size_t>(i)] = i;
        EXPECT_EQ(seen, expected) << c.what;
        int hidden = 0;
        // A vertical list grows downwards, so row 2 lies at y = -120. A horizontal one grows to
        // the right, with the same row at x = 120.
        for (size_t r = 0; r < rows.size(); ++r) {
            Vec3 p = rows[r]->AnchoredPosition();
            float offset = static_cast<float>(r) * pitch;
            EXPECT_EQ(p.x, c.vertical ? 0 : offset) << c.what;
            EXPECT_EQ(p.y, c.vertical ? -offset : 0) << c.what;
            for (auto& cell : rows[r]->Children())
                if (!cell->ActiveSelf()) ++hidden;
        }
        EXPECT_EQ(hidden, c.hiddenCells) << c.what;
        if (c.total == 5) {
            EXPECT_FALSE(rows[2]->Find("B")->ActiveSelf()); // the second cell of the third row
        }
        // Only the length along the scroll direction is fixed by the rows: 3 rows at a pitch of 60
        // make 180.
        Vec2 content = list->Content()->Size();
        EXPECT_FLOAT_EQ(c.vertical ? content.y : content.x, static_cast<float>(c.rows) * pitch) << c.what;
        // Removed at once and not at the end of the frame, because no frame runs between the
        // cases.
        list->GetNode().DestroyNow();
    }
}

TEST_F(ListWidgetsTest, ClearAllContentRemovesEveryRow) {
    BaseListView* list = MakeList(true, false);
    list->AddContents("TestRow2", 7, 50, 2, {});
    EXPECT_EQ(list->Rows().size(), 4u);
    // The rows leave Rows() at once, but their nodes stay under the content until a frame has run.
    // Rows() is therefore the count to trust right after clearing, and ChildCount only after the
    // frame below.
    list->ClearAllContent();
    EXPECT_TRUE(list->Rows().empty());
    list->AddContents("TestRow2", 2, 50, 2, {});
    EXPECT_EQ(list->Rows().size(), 1u); // only the new row, before the old ones are gone
    Frames(1);
    EXPECT_EQ(list->Content()->ChildCount(), 1u);
}

TEST_F(ListWidgetsTest, ALongListBuildsItsRowsOverFramesAndShowsOnlyThoseInView) {
    BaseListView* list = MakeList(true, false, {200, 100});
    // Eleven items at two a row make six rows. With two rows a frame they come as two during
    // AddContents itself, then two in each of the next two frames.
    list->rowsPerFrame = 2;
    std::vector<int> seen;
    list->AddContents("TestRow2", 11, 50, 2, [&](int index, Node*) { seen.push_back(index); });
    EXPECT_EQ(list->Rows().size(), 2u);
    EXPECT_EQ(list->PendingRows(), 4);
    EXPECT_FLOAT_EQ(list->Content()->Size().y, 300); // the whole length at once
    Frames(1);
    EXPECT_EQ(list->Rows().size(), 4u);
    // The first of these frames builds the last two rows. The second has nothing left to do and
    // must not add any more.
    Frames(2);
    ASSERT_EQ(list->Rows().size(), 6u);
    EXPECT_EQ(list->PendingRows(), 0);
    EXPECT_EQ(seen, (std::vector<int>{0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10}));
    // The eleventh item takes cell A of the sixth row, so cell B has no item. Rows built in a
    // later frame must hide their spare cells just like the first ones.
    EXPECT_FALSE(list->Rows()[5]->Find("B")->ActiveSelf());

    // Rows outside the 100-high view are switched off, and on again when scrolled to.
    auto active = [&] {
        // Reads the on and off state of the rows in list order, so each comparison below shows the
        // whole list at once.
        std::vector<bool> a;
        for (Node* row : list->Rows())
            a.push_back(row->ActiveSelf());
        return a;
    };
    // The view covers 0 to 100. The third row spans 100 to 150 and only touches the lower edge,
    // but it counts as in view, hence three active rows and not two.
    EXPECT_EQ(active(), (std::vector<bool>{true, true, true, false, false, false}));
    // Position 0 is the bottom of the list, so the view now covers 200 to 300. The fourth row, 150
    // to 200, touches the upper edge and is switched on as well.
    list->View()->SetVerticalNormalizedPosition(0);
    Frames(1);
    EXPECT_EQ(active(), (std::vector<bool>{false, false, false, true, true, true}));

    // Clearing forgets the rows still waiting.
    list->AddContents("TestRow2", 11, 50, 2, {});
    // Four rows are still waiting at this point. If they were kept, the two frames below would
    // build them into the cleared list.
    list->ClearAllContent();
    Frames(2);
    EXPECT_TRUE(list->Rows().empty());
}

TEST_F(ListWidgetsTest, AListAskedForDuringAFrameBuildsOnlyItsShareInThatFrame) {
    // As a screen does on a server's answer: AddContents in the network phase, before the list's Update.
    BaseListView* list = MakeList(true, false, {200, 100});
    list->rowsPerFrame = 2;
    // Lets the service ask only in its first frame, so that the second frame shows the list going
    // on by itself.
    bool ask = true;
    int service = App::Current().AddNetworkService([&] {
        if (ask) list->AddContents("TestRow2", 11, 50, 2, {});
        ask = false;
    });
    Frames(1);
    // The list's Update still runs in this same frame after the request. If it built its next
    // share at once, there would be four rows here instead of two.
    EXPECT_EQ(list->Rows().size(), 2u);
    EXPECT_EQ(list->PendingRows(), 4);
    Frames(1);
    EXPECT_EQ(list->Rows().size(), 4u);
    // The service captures list and ask by reference, so it must be gone before they go out of
    // scope.
    App::Current().RemoveNetworkService(service);
}

TEST_F(ListWidgetsTest, WrongConfigurationIsLoggedAndBuildsWhatItCan) {
    // Each expected message is announced before the call that logs it. The two wrong lists fail
    // for opposite reasons, one scrolling both ways and the other not at all, and share one
    // message.
    ExpectError("must scroll in exactly one direction");
    BaseListView* both = MakeList(true, true);
    ExpectError("must scroll in exactly one direction");
    MakeList(false, false);

    BaseListView* list = MakeList(true, false);
    ExpectError("0 items per row");
    list->AddContents("TestRow2", 5, 50, 0, {});
    EXPECT_TRUE(list->Rows().empty());

    ExpectError("has no ListContent");
    // The row without ListContent is still created and counted, but its cells can't be reached, so
    // the callback must not run.
    int called = 0;
    list->AddContents("TestRowBare", 1, 50, 1, [&](int, Node*) { ++called; });
    EXPECT_EQ(list->Rows().size(), 1u);
    EXPECT_EQ(called, 0);
    (void)both;
}

TEST_F(ListWidgetsTest, ScrollToObjectPlacesTheItemAtTheAlignmentOfTheView) {
    BaseListView* list = MakeList(true, false, {200, 100});
    list->AddContents("TestRow2", 10, 50, 2, {}); // 5 rows of 50: content 250, view 100
    auto rows = list->Rows();
    // The third row starts 100 below the top and is 50 high, so its lower edge is at -150. The
    // expected values below are worked out from this edge.
    EXPECT_FLOAT_EQ(BaseListView::GetPosY(rows[2]), -150); // lower edge of the third row
    // Position 1 is the top and 0 the bottom, over a scroll range of 250 - 100 = 150. The third
    // row aligned to the bottom gives 100 / 150, about 0.67, and to the top 50 / 150, about 0.33.
    // The first row aligned to the bottom would give 200 / 150, which is cut to 1.
    struct Case {
        int row;
        float align;
        float expected;
    } cases[] = {
        {0, 1, 1},                   // the first row at the top: the top of the list
        {4, 0, 0},                   // the last row at the bottom: the bottom of the list
        {2, 0, (250 - 150) / 150.f}, // the third row's lower edge on the view's lower edge
        {2, 1, (250 - 150 + 50 - 100) / 150.f},
        {0, 0, 1}, // past the top: clamped
    };
    for (const Case& c : cases) {
        float got = list->ScrollToObject(rows[static_cast<size_t>(c.row)], c.align);
        EXPECT_NEAR(got, c.expected, 1e-5) << "row " << c.row << " align " << c.align;
        EXPECT_NEAR(list->View()->VerticalNormalizedPosition(), c.expected, 1e-5);
    }
    // Content shorter than the view: no scrolling.
    BaseListView* small = MakeList(true, false, {200, 400});
    // One row of 50 in a view of 400 leaves no range to scroll over, so the result must be a plain
    // 0 for whatever alignment is asked.
    small->AddContents("TestRow2", 2, 50, 2, {});
    EXPECT_EQ(small->ScrollToObject(small->Rows()[0], 0.5f), 0);
}

// ---- presses ----

class ClickEventTest : public ListWidgetsTest {
protected:
    // The base SetUp has to run first, since it registers ClickEvent and loads the screen the node
    // is put on. The press time of 0.5 seconds is what the held frames in the tests are measured
    // against.
    void SetUp() override {
        ListWidgetsTest::SetUp();
        Templates::Add("TestPressable", json::parse(R"({"kind": "Image", "size": [100, 100],
            "behaviours": [{"type": "ClickEvent", "pressTime": 0.5}]})"));
        node = Templates::Create("TestPressable", screen);
        press = node->GetBehaviour<ClickEvent>();
        press->m_shortPress.Add([this] { ++shorts; });
        press->m_longPress.Add([this] { ++longs; });
        press->m_onPress.Add([this] { ++downs; });
        // Measured once, as the node stays in place for the whole test.
        at = node->WorldRect().Center();
    }
    Node* node = nullptr;
    ClickEvent* press = nullptr;
    Vec2 at;
    int shorts = 0, longs = 0, downs = 0;
};

TEST_F(ClickEventTest, FingersAndTheMouseMakeShortLongOrNoPresses) {
    // At 60 frames a second, 40 frames are about 0.67 seconds and so past the press time, while 5
    // are not. Moving by 0.5 cancels a press and by 0.05 does not. The mouse gives a short press
    // however long it is held, because its press ends on the next frame.
    struct Case {
        const char* what;
        bool mouse;
        int heldFrames; // frames between down and up
        Vec2 move;      // moved while held
        int shorts, longs;
    } cases[] = {
        {"a quick tap", false, 2, {}, 1, 0},
        {"held past the press time", false, 40, {}, 0, 1},
        {"moved before the release", false, 5, {0.5f, 0}, 0, 0},
        {"moved by less than the limit", false, 5, {0.05f, 0}, 1, 0},
        {"moved while held long", false, 40, {0, 3}, 0, 0},
        {"a mouse click", true, 1, {}, 1, 0},
        {"a mouse held long", true, 40, {}, 1, 0},
    };
    for (const Case& c : cases) {
        shorts = longs = downs = 0;
        // Pointer 3 instead of 0 shows that the press follows whichever finger started it.
        App().Input().TouchDown(3, at, c.mouse);
        Frames(1);
        EXPECT_EQ(downs, 1) << c.what;
        // The move gets a frame of its own while the pointer is still down, so it is seen as a
        // movement during the press and not as part of the release.
        if (c.move.x != 0 || c.move.y != 0) {
            App().Input().TouchMove(3, at + c.move, c.mouse);
            Frames(1);
        }
        Frames(c.heldFrames);
        App().Input().TouchUp(3, at + c.move, c.mouse);
        Frames(3);
        EXPECT_EQ(shorts, c.shorts) << c.what;
        EXPECT_EQ(longs, c.longs) << c.what;
        // Also checked after a cancelled press, because a press still marked as down would spoil
        // the next case.
        EXPECT_FALSE(press->isPressDown) << c.what;
        Frames(40); // any timer left would fire here
        EXPECT_EQ(longs, c.longs) << c.what;
    }
}

// The button is never released here. The short press must come from the second frame alone,
// without waiting for a release.
TEST_F(ClickEventTest, AMousePressEndsOnTheNextFrame) {
    App().Input().TouchDown(0, at, true);
    Frames(1);
    EXPECT_TRUE(press->isPressDown);
    EXPECT_EQ(shorts, 0);
    Frames(1);
    EXPECT_EQ(shorts, 1);
    EXPECT_FALSE(press->isPressDown);
}

// ---- focus ----

class FocusTest : public ListWidgetsTest {
protected:
    // A, B and C stand in a row from left to right, and D is below C. B sits inside a group to
    // test nested controls, and Label is a text that can be selected but is not part of the focus
    // order.
    void Make(const std::string& method) {
        json layout = json::parse(R"({"kind": "Node", "size": [600, 400], "children": [
            {"name": "A", "kind": "Button", "position": [-200, 100], "size": [100, 50]},
            {"name": "Label", "kind": "Text", "text": "x"},
            {"name": "Group", "kind": "Node", "children": [
                {"name": "B", "kind": "Button", "position": [0, 100], "size": [100, 50]}]},
            {"name": "C", "kind": "Button", "position": [200, 100], "size": [100, 50]},
            {"name": "D", "kind": "Button", "position": [200, -100], "size": [100, 50]}]})");
        layout["behaviours"] = {{{"type", "UIFocusController"}, {"method", method}}};
        Templates::Add("FocusForm", layout);
        form = Templates::Create("FocusForm", screen);
        focus = form->GetBehaviour<UIFocusController>();
    }
    Node* N(const char* name) { return form->FindDeep(name); }
    // A null name clears the selection.
    void Select(const char* name) { App().Events().SetSelected(name ? N(name) : nullptr); }
    std::string Selected() {
        Node* s = App().Events().Selected();
        return s ? s->Name() : "";
    }
    // All keys go down before the frame, so the controller sees them together. The frame after the
    // release makes the next call count as a new press and not as a key still held.
    void Press(std::initializer_list<Key> keys) {
        for (Key k : keys)
            App().Input().KeyDown(k);
        Frames(1);
        for (Key k : keys)
            App().Input().KeyUp(k);
        Frames(1);
    }
    Node* form = nullptr;
    UIFocusController* focus = nullptr;
};

TEST_F(FocusTest, TabMovesForwardsAndShiftTabBackwardsWithWrapAround) {
    Make("ByTabKey");
    ASSERT_EQ(focus->SelectableList.size(), 4u); // A, B, C, D in layout order
    // D stays in the controller's list but is inactive, so it has to be skipped when moving in
    // either direction.
    N("D")->SetActive(false);
    struct Step {
        const char* from;
        std::vector<Key> keys;
        const char* to;
    } steps[] = {
        {"C", {Key::Tab}, "A"},                  // wraps past the inactive D
        {"A", {Key::LeftShift, Key::Tab}, "C"},  // backwards, wrapping
        {"A", {Key::RightShift, Key::Tab}, "C"}, // either shift key
        {"A", {Key::Tab}, "B"},                  // into a nested group
        {"Label", {Key::Tab}, "A"},              // not one of the list: from before the first
    };
    for (const Step& s : steps) {
        // The same steps as in Press, written out because the keys are in a vector here and Press
        // takes an initializer list.
        Select(s.from);
        for (Key k : s.keys)
            App().Input().KeyDown(k);
        Frames(1);
        for (Key k : s.keys)
            App().Input().KeyUp(k);
        Frames(1);
        EXPECT_EQ(Selected(), s.to) << "from " << s.from;
    }
    // Nothing selected, or fewer than two active controls: nothing moves.
    Select(nullptr);
    Press({Key::Tab});
    EXPECT_EQ(Selected(), "");
    // With D already off, only A is left, so Tab has nowhere to go and must leave the selection as
    // it is.
    N("B")->SetActive(false);
    N("C")->SetActive(false);
    Select("A");
    Press({Key::Tab});
    EXPECT_EQ(Selected(), "A");
}

TEST_F(FocusTest, KeysLikeTabFollowTheirMethod) {
    // The two Reverse methods swap the keys of their pair. B is the start because it has a
    // neighbour on both sides, so a swapped direction shows as A instead of C.
    struct Case {
        const char* method;
        Key next, previous;
    } cases[] = {
        {"ByUpDownKeyLikeTabKey", Key::Down, Key::Up},
        {"ByRightLeftKeyLikeTabKey", Key::Right, Key::Left},
        {"ByReverseUpDownKeyLikeTabKey", Key::Up, Key::Down},
        {"ByReverseRightLeftKeyLikeTabKey", Key::Left, Key::Right},
    };
    for (const Case& c : cases) {
        Make(c.method);
        Select("B");
        Press({c.next});
        EXPECT_EQ(Selected(), "C") << c.method;
        Press({c.previous});
        EXPECT_EQ(Selected(), "B") << c.method;
        // From B, next would lead to C and previous to A, so ending on A shows which key won and
        // that only one move was made.
        Press({c.next, c.previous}); // both in one frame: previous wins
        EXPECT_EQ(Selected(), "A") << c.method;
        Press({Key::Tab}); // not this method's key
        EXPECT_EQ(Selected(), "A") << c.method;
        // The next case builds another form on the same screen. This one has to go first, or its
        // controller would still react to the keys.
        form->DestroyNow();
    }
}

TEST_F(FocusTest, ArrowKeysSelectTheNeighbourInThatDirection) {
    Make("ByArrowKey");
    Select("C");
    Press({Key::Down});
    EXPECT_EQ(Selected(), "D");
    Press({Key::Up});
    EXPECT_EQ(Selected(), "C");
    Press({Key::Left});
    EXPECT_EQ(Selected(), "B");
    // From B, left alone would lead to A, so landing on D shows that down was taken. D is below B
    // but off to its right, so a neighbour need not be in a straight line.
    Press({Key::Down, Key::Left}); // down is tested first
    EXPECT_EQ(Selected(), "D");
    Press({Key::Right}); // no neighbour: stays
    EXPECT_EQ(Selected(), "D");
}

} // namespace
