// The input snapshot and the UI event system: key and touch phases, clicks, blocking, drags in scroll
// views, focus and typing into fields.
#include "platform/Behaviour.h"
#include "platform/Input.h"
#include "platform/Text.h"
#include "platform/Widgets.h"
#include "support/TestSupport.h"

using namespace Tallowmere::Platform;
using Tallowmere::Testing::HeadlessTest;

namespace {
// Simulated keys, fingers, wheel steps and typed text go into the app's InputState, and the
// assertions read either that snapshot or the nodes built under the root. Input is fed between
// frames, so a Frames call has to come before the assertion that looks for its effect. Tap and
// MakeButton carry the pointer tests: one sends a press and release at a point, the other ties a
// button to a counter in the test body, so a click shows as an int going up.
class UiTest : public HeadlessTest {
protected:
    InputState& In() { return App().Input(); }
    Node& Screen() { return App().Root(); }
    // Centre of a node in screen coordinates.
    Vec2 Centre(Node* n) { return n->WorldRect().Center(); }
    // Both halves are fed before a frame runs, and two frames follow, so a caller can check the
    // click as soon as this returns. They share one point because a release away from the button
    // counts as no click.
    void Tap(Vec2 p) {
        In().TouchDown(0, p, true);
        In().TouchUp(0, p, true);
        Frames(2);
    }
    // The listener keeps the raw clicks pointer, so the int must outlive the last click on the
    // button.
    Button* MakeButton(Node& parent, const std::string& name, Vec2 pos, int* clicks) {
        auto* b = parent.Create<Button>(name);
        b->SetSizeDelta({100, 50});
        b->SetAnchoredPosition(pos);
        b->onClick.Add([clicks] { ++*clicks; });
        return b;
    }
};
} // namespace

TEST_F(UiTest, KeyPressedAndReleasedIsSeenForOneFrameEach) {
    // PressKey covers the press and the release in one call, yet they show in successive frames:
    // down and held in the first, up in the second. Code that polls once a frame therefore still
    // sees a short press.
    In().PressKey(Key::Z);
    Frames(1);
    EXPECT_TRUE(In().GetKeyDown(Key::Z));
    EXPECT_TRUE(In().GetKey(Key::Z));
    Frames(1);
    EXPECT_FALSE(In().GetKeyDown(Key::Z));
    EXPECT_FALSE(In().GetKey(Key::Z));
    EXPECT_TRUE(In().GetKeyUp(Key::Z));
}

TEST_F(UiTest, HeldKeyIsDownOnlyInItsFirstFrame) {
    In().KeyDown(Key::Right);
    Frames(1);
    EXPECT_TRUE(In().GetKeyDown(Key::Right));
    Frames(1);
    EXPECT_FALSE(In().GetKeyDown(Key::Right));
    EXPECT_TRUE(In().GetKey(Key::Right));
}

TEST_F(UiTest, TouchGoesThroughItsPhases) {
    // Finger 3 rather than 0 shows that the id is carried along and is not the index in Touches(),
    // which is 0 here.
    In().TouchDown(3, {100, 100});
    Frames(1);
    ASSERT_EQ(In().TouchCount(), 1);
    EXPECT_EQ(In().Touches()[0].phase, TouchPhase::Began);
    EXPECT_EQ(In().Touches()[0].fingerId, 3);
    Frames(1);
    EXPECT_EQ(In().Touches()[0].phase, TouchPhase::Stationary);
    In().TouchMove(3, {130, 90});
    Frames(1);
    EXPECT_EQ(In().Touches()[0].phase, TouchPhase::Moved);
    // The delta is the new place minus the last one: 130 - 100 = 30 and 90 - 100 = -10.
    EXPECT_EQ(In().Touches()[0].deltaPosition, (Vec2{30, -10}));
    In().TouchUp(3, {130, 90});
    Frames(1);
    // A lifted finger stays in the list for the frame that reports Ended, so the count drops to 0
    // one frame later.
    EXPECT_EQ(In().Touches()[0].phase, TouchPhase::Ended);
    Frames(1);
    EXPECT_EQ(In().TouchCount(), 0);
}

TEST_F(UiTest, ClickReachesTheButtonUnderThePointerOnly) {
    int left = 0, right = 0;
    // The buttons are 100 wide and 400 apart, so they cannot overlap and one tap has one possible
    // target.
    auto* a = MakeButton(Screen(), "Left", {-200, 0}, &left);
    MakeButton(Screen(), "Right", {200, 0}, &right);
    Tap(Centre(a));
    EXPECT_EQ(left, 1);
    EXPECT_EQ(right, 0);
}

TEST_F(UiTest, ClickOnALabelBubblesToItsButton) {
    int clicks = 0;
    auto* b = MakeButton(Screen(), "Button", {0, 0}, &clicks);
    auto* label = b->Create<Text>("Label", "OK");
    // As a raycast target the label takes the pointer hit itself, so the click can only count if
    // it is passed up to the parent button.
    label->SetRaycastTarget(true);
    label->SetSizeDelta({80, 40});
    Tap(Centre(b));
    EXPECT_EQ(clicks, 1);
}

TEST_F(UiTest, AnOverlayAboveBlocksTheClickUnlessItLetsRaycastsThrough) {
    int clicks = 0;
    auto* b = MakeButton(Screen(), "Button", {0, 0}, &clicks);
    auto* overlay = Screen().Create<Image>("Overlay");
    overlay->SetAnchors({0, 0}, {1, 1});
    // The higher sorting order puts the overlay in front of the button, and the anchors stretch it
    // with the screen.
    overlay->SetSortingOrder(100);
    Tap(Centre(b));
    EXPECT_EQ(clicks, 0);
    // The overlay stays where it is and merely stops taking hits, so the count of 1 comes from the
    // second tap alone.
    overlay->SetGroupBlocksRaycasts(false);
    Tap(Centre(b));
    EXPECT_EQ(clicks, 1);
}

TEST_F(UiTest, ReleasingOutsideTheButtonIsNoClick) {
    int clicks = 0;
    auto* b = MakeButton(Screen(), "Button", {0, 0}, &clicks);
    In().TouchDown(0, Centre(b));
    // A frame between press and release lets the pressed state be seen before it ends.
    Frames(1);
    EXPECT_TRUE(b->Pressed());
    In().TouchUp(0, {10, 10});
    Frames(1);
    EXPECT_EQ(clicks, 0);
    EXPECT_FALSE(b->Pressed());
}

TEST_F(UiTest, DisabledButtonAndInactiveButtonTakeNoClick) {
    int clicks = 0;
    auto* b = MakeButton(Screen(), "Button", {0, 0}, &clicks);
    b->SetInteractable(false);
    Tap(Centre(b));
    // Interactable is restored first, so the second tap tests the inactive state alone. Both taps
    // share one counter that must stay 0.
    b->SetInteractable(true);
    b->SetActive(false);
    Tap(Centre(b));
    EXPECT_EQ(clicks, 0);
}

TEST_F(UiTest, DraggingInAScrollViewMovesTheContentAndCancelsTheClick) {
    auto* view = Screen().Create<ScrollView>("List");
    view->SetSizeDelta({300, 200});
    auto* viewport = view->Create("Viewport");
    viewport->SetAnchors({0, 0}, {1, 1});
    viewport->SetClipsChildren(true);
    auto* content = viewport->Create("Content");
    // The content hangs from the top edge of the viewport and is 1000 tall in a view of 200, which
    // leaves 800 to scroll.
    content->SetAnchors({0, 1}, {1, 1});
    content->SetPivot({0, 1});
    content->SetSizeDelta({0, 1000});
    int clicks = 0;
    auto* row = MakeButton(*content, "Row", {0, 0}, &clicks);
    row->SetAnchors({0.5f, 1}, {0.5f, 1});
    row->SetPivot({0.5f, 1});
    // With inertia the content could keep moving after the release, and the exact position checked
    // below would not hold.
    view->inertia = false;

    EXPECT_FLOAT_EQ(view->VerticalNormalizedPosition(), 1);
    Vec2 start = Centre(row);
    In().TouchDown(0, start);
    Frames(1);
    In().TouchMove(0, start + Vec2{0, 80}); // finger moves up: the list scrolls down
    Frames(1);
    In().TouchUp(0, start + Vec2{0, 80});
    Frames(1);
    EXPECT_EQ(clicks, 0);
    // Position 1 is the top of the list and 0 the bottom. Moving 80 of the 800 gives 1 - 0.1 =
    // 0.9.
    EXPECT_NEAR(view->VerticalNormalizedPosition(), 1 - 80.f / 800.f, 1e-4);
    // The row outside the viewport cannot be clicked.
    view->SetVerticalNormalizedPosition(0);
    // At position 0 the content has moved up by 800, so its top row is far above the 200 tall
    // viewport that clips it.
    Frames(1);
    Tap(Centre(row));
    EXPECT_EQ(clicks, 0);
}

TEST_F(UiTest, TappingAFieldFocusesItAndTypedTextGoesIntoIt) {
    auto* field = Screen().Create<InputField>("Mail");
    field->SetSizeDelta({300, 50});
    field->Create<Text>("Text");
    field->Create<Text>("Placeholder");
    std::vector<std::string> changes;
    std::string submitted;
    field->onValueChanged.Add([&](const std::string& t) { changes.push_back(t); });
    field->onSubmit.Add([&](const std::string& t) { submitted = t; });
    Tap(Centre(field));
    EXPECT_TRUE(field->IsFocused());
    // Two pieces typed before the same frame arrive as a single change, which is why the list at
    // the end starts with the whole "abあ".
    In().TypeText("ab");
    In().TypeText("あ");
    Frames(1);
    EXPECT_EQ(field->GetText(), "abあ");
    // The last character takes three bytes in UTF-8, so Backspace has to remove a whole character
    // and not one byte.
    In().PressKey(Key::Backspace);
    Frames(2);
    EXPECT_EQ(field->GetText(), "ab");
    // Enter submits the text and drops the focus, but adds no entry to the changes.
    In().PressKey(Key::Enter);
    Frames(2);
    EXPECT_EQ(submitted, "ab");
    EXPECT_FALSE(field->IsFocused());
    EXPECT_EQ(changes, (std::vector<std::string>{"abあ", "ab"}));
}

TEST_F(UiTest, PasswordFieldShowsMaskAndLimitCutsText) {
    auto* field = Screen().Create<InputField>("Password");
    auto* shown = field->Create<Text>("Text");
    field->contentType = ContentType::Password;
    field->characterLimit = 4;
    // The limit keeps the first 4 characters, "secr". The field still returns them as they are,
    // while its child text shows one mask sign for each.
    field->SetText("secret");
    EXPECT_EQ(field->GetText(), "secr");
    EXPECT_EQ(shown->GetText(), "****");
}

TEST_F(UiTest, ArrowNeighbourIsTheNearestControlInThatDirection) {
    int c = 0;
    auto* a = MakeButton(Screen(), "A", {0, 100}, &c);
    auto* b = MakeButton(Screen(), "B", {0, 0}, &c);
    auto* d = MakeButton(Screen(), "D", {200, 0}, &c);
    auto& ev = App().Events();
    EXPECT_EQ(ev.FindNeighbour(Screen(), b, EventSystem::Direction::Up), a);
    EXPECT_EQ(ev.FindNeighbour(Screen(), b, EventSystem::Direction::Right), d);
    // Nothing lies below B, and the search gives null rather than wrapping round to A.
    EXPECT_EQ(ev.FindNeighbour(Screen(), b, EventSystem::Direction::Down), nullptr);
}

TEST_F(UiTest, ALongDropdownListScrollsWithTheChosenRowInViewAndTakesAPress) {
    auto* d = Screen().Create<Dropdown>("Countries");
    d->SetSizeDelta({300, 50});
    d->SetAnchoredPosition(Vec2{0, 250});
    for (int i = 0; i < 40; ++i)
        d->options.push_back("Country " + std::to_string(i));
    d->maxVisibleItems = 5;
    // Row 30 is far beyond the first 5 rows, so the list has to scroll on opening to show it.
    d->SetValueWithoutNotify(30);
    int changed = -1;
    d->onValueChanged.Add([&](int v) { changed = v; });
    Tap(Centre(d));
    ASSERT_TRUE(d->IsExpanded());
    auto* list = d->FindDeep<ScrollView>("Dropdown List");
    ASSERT_NE(list, nullptr) << "40 options in a box of 5 rows scroll";
    // The box is limited to 5 rows of 50, or 250, where all 40 would need 2000.
    EXPECT_FLOAT_EQ(list->Size().y, 5 * 50.f);
    // The viewport stays put while the rows move, so this rectangle also serves to test the rows
    // after the wheel step.
    Rect box = list->Viewport()->WorldRect();
    Node* chosen = list->FindDeep("Item 30");
    ASSERT_NE(chosen, nullptr);
    EXPECT_TRUE(box.Contains(Centre(chosen))) << "the chosen row shows when the list opens";

    // The wheel moves the rows; a press on a row in view chooses it.
    Vec2 before = Centre(chosen);
    In().Scroll({0, -2}, Centre(list));
    Frames(2);
    EXPECT_GT(Centre(chosen).y, before.y) << "scrolling down moves the rows up";
    // Takes the first row whose centre is inside the viewport, since a clipped row cannot be
    // pressed. Row 30 is skipped because it is already the value and choosing it would show no
    // change.
    Node* pick = nullptr;
    for (int i = 0; i < 40 && !pick; ++i)
        if (Node* row = list->FindDeep("Item " + std::to_string(i)); i != 30 && box.Contains(Centre(row)))
            pick = row;
    ASSERT_NE(pick, nullptr);
    // Dropping the 5 characters of "Item " leaves the option's index, so "Item 29" would give 29.
    int expected = std::stoi(pick->Name().substr(5));
    Tap(Centre(pick));
    EXPECT_EQ(changed, expected);
    EXPECT_EQ(d->Value(), expected);
    Frames(1);
    EXPECT_FALSE(d->IsExpanded());

    // A short list is no scroll view.
    d->options.resize(3);
    Tap(Centre(d));
    // With 3 options and room for 5 the list still opens, but as a node of another type, so the
    // typed search finds nothing while the plain one does.
    EXPECT_EQ(d->FindDeep<ScrollView>("Dropdown List"), nullptr);
    EXPECT_NE(d->FindDeep("Dropdown List"), nullptr);
}
