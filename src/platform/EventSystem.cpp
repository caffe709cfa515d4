/*
 * Flattens the node tree into a back-to-front list and uses that list in reverse to find what lies
 * under a pointer, so hit-testing agrees with drawing order. Process drives a frame: touches
 * first, then mouse hover, the wheel and finally typed text, which therefore reaches a field
 * selected by a press in the same frame. A press is remembered per finger from Down to Up, and the
 * nodes and behaviours it names are held weakly, so handlers may drop them in between. Keyboard
 * navigation works apart from this, from the centres of the nodes' rectangles.
 */
#include "platform/EventSystem.h"

#include "platform/Behaviour.h"
#include "platform/Input.h"
#include "platform/Widgets.h"

#include <algorithm>
#include <cmath>

namespace Tallowmere::Platform {

namespace {

// Walks depth first, parent before children, so seq puts a child after its parent when layer and
// depth tie. Layer, depth, clip and alpha are passed by value: a change made here reaches the
// descendants but not the siblings. Nested groups multiply, so 0.5 inside 0.5 gives 0.25. An
// inactive or destroyed node drops its whole subtree.
void Collect(Node& n, int layer, float depth, const Affine2& parentWorld, bool clipped, Rect clip,
             float alpha, uint32_t& seq, std::vector<DrawItem>& out) {
    if (!n.ActiveSelf() || n.IsDestroyed()) return;
    if (n.OverridesSorting()) layer = n.SortingOrder();
    depth += n.AnchoredPosition().z;
    if (n.HasGroup()) alpha *= n.GroupAlpha();
    // Added before the node's own clip is worked out, so a clipping node is limited by its
    // ancestors but not by itself.
    out.push_back({&n, layer, depth, seq++, clip, clipped, alpha});
    if (n.ClipsChildren()) {
        Affine2 world = parentWorld * n.LocalMatrix();
        Rect r = n.LocalRect();
        Vec2 a = world.Apply({r.x, r.y}), b = world.Apply({r.XMax(), r.YMax()});
        // A negative scale swaps the corners, hence the minimum and the absolute difference:
        // corners (10, 0) and (4, 6) give x 4, y 0, width 6, height 6.
        Rect mine{std::min(a.x, b.x), std::min(a.y, b.y), std::fabs(b.x - a.x), std::fabs(b.y - a.y)};
        clip = clipped ? clip.Intersect(mine) : mine;
        clipped = true;
        for (auto& c : n.Children())
            Collect(*c, layer, depth, world, clipped, clip, alpha, seq, out);
        return;
    }
    Affine2 world = parentWorld * n.LocalMatrix();
    for (auto& c : n.Children())
        Collect(*c, layer, depth, world, clipped, clip, alpha, seq, out);
}

// One group that lets raycasts through is enough, however far up it sits; a blocking group nearer
// the node doesn't override it.
bool BlocksRaycasts(const Node* n) {
    for (; n; n = n->Parent())
        if (n->HasGroup() && !n->GroupBlocksRaycasts()) return false;
    return true;
}

bool TakesPointer(Node* n) {
    if (n->HandlesPointerDown() || n->HandlesClick()) return true;
    for (auto& b : n->Behaviours())
        if (b->HandlesPointer() && b->IsActiveAndEnabled()) return true;
    return false;
}

// The hit node is often a plain child, such as a label on a button, so the event goes to the
// nearest node, itself included, that takes pointer events.
Node* PressTarget(Node* hit) {
    for (Node* n = hit; n; n = n->Parent())
        if (TakesPointer(n)) return n;
    return nullptr;
}

Node* DragTarget(Node* hit) {
    for (Node* n = hit; n; n = n->Parent())
        if (n->HandlesDrag()) return n;
    return nullptr;
}

Node* ScrollTarget(Node* hit) {
    for (Node* n = hit; n; n = n->Parent())
        if (n->HandlesScroll()) return n;
    return nullptr;
}

template <class F>
void ForBehaviours(Node* n, F f) {
    if (!n) return;
    // Iterates over a copy, because a callback may add or remove behaviours on the node.
    auto behaviours = n->Behaviours();
    for (auto& b : behaviours)
        if (b->HandlesPointer() && b->IsActiveAndEnabled()) f(*b);
}

} // namespace

void CollectDrawOrder(Node& root, std::vector<DrawItem>& out) {
    out.clear();
    uint32_t seq = 0;
    // When root is not the top of the tree, its parent's matrix, depth and opacity seed the walk,
    // so a subtree sorts and lands where it would in a walk from the top.
    Affine2 parentWorld = root.Parent() ? root.Parent()->WorldMatrix() : Affine2{};
    Collect(root, root.EffectiveSortingOrder(), root.Parent() ? root.Parent()->WorldDepth() : 0, parentWorld,
            false, {}, root.Parent() ? root.Parent()->EffectiveGroupAlpha() : 1, seq, out);
    // Layer outranks depth: (layer 0, z 5), (layer 0, z 2), (layer 1, z 9) stay in that order, and
    // the last is drawn on top.
    std::stable_sort(out.begin(), out.end(), [](const DrawItem& a, const DrawItem& b) {
        if (a.layer != b.layer) return a.layer < b.layer;
        if (a.depth != b.depth) return a.depth > b.depth; // farther (larger z) first
        return a.sequence < b.sequence;
    });
}

Node* EventSystem::Raycast(Node& root, Vec2 p) const {
    std::vector<DrawItem> order;
    CollectDrawOrder(root, order);
    for (auto it = order.rbegin(); it != order.rend(); ++it) {
        Node* n = it->node;
        if (!n->RaycastTarget()) continue;
        // The clip is in screen coordinates and is tested against p itself; the node's own
        // rectangle is tested in local space below. A node that fails any test is passed over, so
        // the one beneath it can still be hit.
        if (it->clipped && !it->clip.Contains(p)) continue;
        if (!BlocksRaycasts(n)) continue;
        Vec2 local = n->WorldToLocal(p);
        if (n->LocalRect().Contains(local)) return n;
    }
    return nullptr;
}

void EventSystem::SetSelected(Node* node) {
    Node* old = Selected();
    if (old == node) return;
    // Changed before the callbacks, so an onEndEdit handler that asks for the selection already
    // sees the new one.
    selected_ = node ? node->weak_from_this() : NodeRef{};
    if (auto* field = dynamic_cast<InputField*>(old)) {
        field->onEndEdit.Invoke(field->GetText());
        field->RefreshVisuals();
    }
    if (auto* field = dynamic_cast<InputField*>(node)) field->RefreshVisuals();
}

void EventSystem::Reset() {
    presses_.clear();
    selected_.reset();
    hovered_.reset();
}

void EventSystem::Down(Node& root, const Touch& t) {
    Node* hit = Raycast(root, t.position);
    Press press{t.fingerId, {}, {}, {}, {}, t.position, t.position, false};
    Node* target = hit ? PressTarget(hit) : nullptr;
    PointerEvent e{t.fingerId, t.position, t.position, {}, {}, false, target};
    if (target) {
        press.pressed = target->weak_from_this();
        if (target->Interactable()) target->OnPointerDown(e);
        // Remembers just the behaviours that received the press, so release and click go to these
        // and not to one enabled later. Unlike the node's own handler, they don't depend on
        // Interactable.
        ForBehaviours(target, [&](Behaviour& b) {
            press.behaviours.push_back(b.weak_from_this());
            b.OnPointerDown(e);
        });
    }
    if (hit) press.hover = hit->weak_from_this();
    // Looked up separately from the press target: with a button inside a scrolling area, the
    // button can take the press while the area takes the drag.
    if (Node* drag = hit ? DragTarget(hit) : nullptr) press.dragTarget = drag->weak_from_this();
    // Selection follows the press: a selectable control is selected, anything else clears it.
    Node* selectable = nullptr;
    for (Node* n = hit; n; n = n->Parent()) {
        if (n->Selectable()) {
            selectable = n;
            break;
        }
    }
    // Pressing a selectable control that is not interactable leaves the current selection alone;
    // pressing empty space clears it.
    if (!selectable || selectable->Interactable()) SetSelected(selectable);
    presses_.push_back(std::move(press));
}

void EventSystem::Move(Node&, const Touch& t) {
    for (auto& p : presses_) {
        if (p.finger != t.fingerId) continue;
        Vec2 delta = t.position - p.last;
        p.last = t.position;
        auto drag = p.dragTarget.lock();
        if (!drag) continue;
        PointerEvent e{t.fingerId, t.position, p.start, delta, {}, true, drag.get()};
        // Measured from the start of the press, not from the last move. With a threshold of 10,
        // moves of 6 and then 5 to the right begin the drag on the second (11), and OnDrag follows
        // at once with a delta of 5.
        if (!p.dragging && (t.position - p.start).Length() >= dragThreshold) {
            p.dragging = true;
            drag->OnBeginDrag(e);
        }
        if (p.dragging) drag->OnDrag(e);
    }
}

void EventSystem::Up(Node& root, const Touch& t, bool cancelled) {
    auto it = std::find_if(presses_.begin(), presses_.end(),
                           [&](const Press& p) { return p.finger == t.fingerId; });
    if (it == presses_.end()) return;
    // The press leaves the list before any handler runs, so a handler that calls Reset can't
    // invalidate it.
    Press press = std::move(*it);
    presses_.erase(it);
    auto pressed = press.pressed.lock();
    PointerEvent e{t.fingerId, t.position,     press.start,  t.position - press.last,
                   {},         press.dragging, pressed.get()};
    if (pressed && !pressed->IsDestroyed()) {
        pressed->OnPointerUp(e);
        for (auto& wb : press.behaviours)
            if (auto b = wb.lock(); b && b->IsActiveAndEnabled()) b->OnPointerUp(e);
        // A click needs a release over the same target, without a drag or cancellation. The
        // raycast is repeated after OnPointerUp, so a handler that hides or covers the control
        // prevents the click.
        if (!cancelled && !press.dragging && pressed->ActiveInHierarchy()) {
            Node* now = Raycast(root, t.position);
            Node* target = now ? PressTarget(now) : nullptr;
            if (target == pressed.get()) {
                if (pressed->Interactable()) pressed->OnPointerClick(e);
                for (auto& wb : press.behaviours)
                    if (auto b = wb.lock(); b && b->IsActiveAndEnabled()) b->OnPointerClick(e);
            }
        }
    }
    if (press.dragging) {
        if (auto drag = press.dragTarget.lock()) drag->OnEndDrag(e);
    }
}

void EventSystem::Hover(Node& root, Vec2 position) {
    Node* hit = Raycast(root, position);
    Node* target = hit ? PressTarget(hit) : nullptr;
    auto old = hovered_.lock();
    // Compares press targets rather than raw hits, so moving between a button and its label sends
    // no exit and enter.
    if (old.get() == target) return;
    PointerEvent e{0, position, position, {}, {}, false, target};
    ForBehaviours(old.get(), [&](Behaviour& b) { b.OnPointerExit(e); });
    hovered_ = target ? target->weak_from_this() : NodeRef{};
    ForBehaviours(target, [&](Behaviour& b) { b.OnPointerEnter(e); });
}

void EventSystem::Process(const InputState& input, Node& root) {
    for (const Touch& t : input.Touches()) {
        switch (t.phase) {
        case TouchPhase::Began:
            Down(root, t);
            break;
        case TouchPhase::Moved:
            Move(root, t);
            break;
        case TouchPhase::Ended:
            // Applies the final movement before the release, so a finger that crosses the
            // threshold in its last step ends a drag instead of clicking. A cancelled touch skips
            // this.
            Move(root, t);
            Up(root, t, false);
            break;
        case TouchPhase::Canceled:
            Up(root, t, true);
            break;
        case TouchPhase::Stationary:
            break;
        }
    }
    if (const Touch* mouse = input.FindTouch(0); mouse && mouse->mouse) Hover(root, mouse->position);

    if (input.ScrollDelta().x != 0 || input.ScrollDelta().y != 0) {
        Node* hit = Raycast(root, input.ScrollPosition());
        if (Node* target = hit ? ScrollTarget(hit) : nullptr) {
            PointerEvent e{
                0, input.ScrollPosition(), input.ScrollPosition(), {}, input.ScrollDelta(), false, target};
            target->OnScroll(e);
        }
    }

    if (auto* field = dynamic_cast<InputField*>(Selected());
        field && field->ActiveInHierarchy() && field->Interactable()) {
        // Text goes in before the keys are handled, so Backspace in the same frame acts after the
        // new characters and Enter submits them too.
        if (!input.TextEntered().empty()) field->Type(input.TextEntered());
        if (input.GetKeyDown(Key::Backspace)) field->Backspace();
        if (input.GetKeyDown(Key::Enter) || input.GetKeyDown(Key::KeypadEnter)) field->Submit();
    }
}

namespace {
void CollectNavigablesInto(Node& n, std::vector<Node*>& out) {
    if (n.IsDestroyed()) return;
    if (n.Navigable()) out.push_back(&n);
    for (auto& c : n.Children())
        CollectNavigablesInto(*c, out);
}
} // namespace

Node* EventSystem::FindNeighbour(Node& root, Node* from, Direction dir) const {
    if (!from) return nullptr;
    std::vector<Node*> all;
    CollectNavigablesInto(root, all);
    Rect fr = from->WorldRect();
    Vec2 origin = fr.Center();
    Vec2 axis = dir == Direction::Up     ? Vec2{0, 1}
                : dir == Direction::Down ? Vec2{0, -1}
                : dir == Direction::Left ? Vec2{-1, 0}
                                         : Vec2{1, 0};
    Node* best = nullptr;
    float bestScore = 0;
    for (Node* n : all) {
        if (n == from || !n->ActiveInHierarchy() || !n->Interactable()) continue;
        Vec2 d = n->WorldRect().Center() - origin;
        float along = d.x * axis.x + d.y * axis.y;
        // Skips controls behind or exactly level with the origin. It also rules out a zero
        // distance, which would divide by zero in the score.
        if (along <= 0) continue;
        // The same scoring as the common UI toolkits: nearer and more aligned wins.
        float score = along / (d.x * d.x + d.y * d.y);
        // Going up, an offset of (0, 10) scores 10/100 = 0.1, while (10, 10) scores 10/200 = 0.05
        // and (0, 20) scores 20/400 = 0.05. On a tie the control found first in tree order stays.
        if (score > bestScore) {
            bestScore = score;
            best = n;
        }
    }
    return best;
}

} // namespace Tallowmere::Platform
