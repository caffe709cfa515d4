/*
 * Moves the event system's selection between controls in answer to key presses. Configure picks
 * one of six key schemes, Awake gathers the selectable nodes below this one, and Update runs the
 * chosen scheme once per frame. Five schemes step through the gathered list by way of Move, while
 * the arrow scheme asks the event system for a neighbour on screen instead. The selection itself
 * lives in the event system, so no current index is kept here.
 */
#include "screens/widgets/UIFocusController.h"

#include "platform/App.h"
#include "shell/core/CommonUtils.h"

#include <functional>
#include <nlohmann/json.hpp>

namespace Tallowmere {

using namespace Platform;

void UIFocusController::Configure(const nlohmann::json& props) {
    Behaviour::Configure(props);
    auto it = props.find("method");
    if (it == props.end()) return;
    // Kept in the order of the enum's values, because the index of a matching name is cast
    // straight to the enum: "ByArrowKey" is found at 1, which is ByArrowKey. A new method needs an
    // entry here, an enum value and both limits of 6 and 5 raised.
    static const char* names[] = {"ByTabKey",
                                  "ByArrowKey",
                                  "ByUpDownKeyLikeTabKey",
                                  "ByRightLeftKeyLikeTabKey",
                                  "ByReverseUpDownKeyLikeTabKey",
                                  "ByReverseRightLeftKeyLikeTabKey"};
    if (it->is_number_integer()) {
        int v = it->get<int>();
        if (v >= 0 && v <= 5) {
            selectedchangemethod = static_cast<SelectedChangeMethod>(v);
            return;
        }
    } else if (it->is_string()) {
        for (int i = 0; i < 6; ++i)
            if (it->get<std::string>() == names[i]) {
                selectedchangemethod = static_cast<SelectedChangeMethod>(i);
                return;
            }
    }
    // Reached by a number outside 0 to 5, an unknown name or a value of another type; the method
    // set before stays in force.
    CommonUtils::LogErrorFormat("UIFocusController: unknown method {}", it->dump());
}

// Walks the tree depth first, a node before its own children, and leaves out the controller's own
// node. Inactive controls are gathered too, since Move tests activity at the time of the key
// press.
void UIFocusController::Awake() {
    SelectableList.clear();
    std::function<void(Node&)> collect = [&](Node& n) {
        for (auto& child : n.Children()) {
            if (child->Selectable()) SelectableList.push_back(child);
            collect(*child);
        }
    };
    collect(GetNode());
}

// A list entry whose node is gone locks to null, which counts as not usable.
bool UIFocusController::Usable(const Node* n) {
    return n && !n->IsDestroyed() && n->ActiveInHierarchy();
}

void UIFocusController::Update() {
    switch (selectedchangemethod) {
    case SelectedChangeMethod::ByTabKey:
        ByTabKey();
        break;
    case SelectedChangeMethod::ByArrowKey:
        ByArrowKey();
        break;
    case SelectedChangeMethod::ByUpDownKeyLikeTabKey:
        ByUpDownKeyLikeTabKey();
        break;
    case SelectedChangeMethod::ByRightLeftKeyLikeTabKey:
        ByRightLeftKeyLikeTabKey();
        break;
    case SelectedChangeMethod::ByReverseUpDownKeyLikeTabKey:
        ByReverseUpDownKeyLikeTabKey();
        break;
    case SelectedChangeMethod::ByReverseRightLeftKeyLikeTabKey:
        ByReverseRightLeftKeyLikeTabKey();
        break;
    }
}

void UIFocusController::ByTabKey() {
    const InputState& input = App::Current().Input();
    if (!input.GetKeyDown(Key::Tab)) return;
    Move(input.AnyShift() ? -1 : +1);
}

void UIFocusController::ByArrowKey() {
    const InputState& input = App::Current().Input();
    EventSystem& events = App::Current().Events();
    Node* current = events.Selected();
    if (!current) return;
    struct Way {
        Key key;
        EventSystem::Direction dir;
    } ways[] = {{Key::Down, EventSystem::Direction::Down},
                {Key::Up, EventSystem::Direction::Up},
                {Key::Right, EventSystem::Direction::Right},
                {Key::Left, EventSystem::Direction::Left}};
    // The first key found in table order decides, so Down beats Left when both go down in one
    // frame. The neighbour is sought from the application's root, so the selection can leave the
    // controls of this list.
    for (const Way& w : ways) {
        if (!input.GetKeyDown(w.key)) continue;
        if (Node* next = events.FindNeighbour(App::Current().Root(), current, w.dir))
            events.SetSelected(next);
        return;
    }
}

void UIFocusController::NextOrPrevious(Key next, Key previous) {
    const InputState& input = App::Current().Input();
    // Previous wins when both are pressed in the same frame.
    if (input.GetKeyDown(previous))
        Move(-1);
    else if (input.GetKeyDown(next))
        Move(+1);
}

void UIFocusController::Move(int step) {
    int active = 0;
    for (auto& ref : SelectableList)
        if (Usable(ref.lock().get())) ++active;
    // Also guarantees that count is not zero in the modulo below.
    if (active < 2) return;
    EventSystem& events = App::Current().Events();
    Node* selected = events.Selected();
    if (!selected) return;
    const int count = static_cast<int>(SelectableList.size());
    int index = -1;
    for (int i = 0; i < count; ++i)
        if (SelectableList[static_cast<size_t>(i)].lock().get() == selected) {
            index = i;
            break;
        }
    // Not in the list: the search starts before the first entry (and, backwards, wraps to the last).
    if (index < 0 && step < 0) index = 0;
    for (int tries = 0; tries < active; ++tries) {
        // Adding count before the second modulo keeps the index from going negative, as the C++
        // remainder takes the sign of the dividend. With four entries, stepping back from 0 gives
        // -1, then 3; stepping on from 3 gives 4, then 0.
        index = ((index + step) % count + count) % count;
        Node* candidate = SelectableList[static_cast<size_t>(index)].lock().get();
        if (Usable(candidate)) {
            events.SetSelected(candidate);
            return;
        }
    }
}

} // namespace Tallowmere
