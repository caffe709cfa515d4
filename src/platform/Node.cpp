/*
 * Implements the scene tree: ownership, lookup by name, activation, destruction and the anchored
 * transform. A parent owns its children through shared pointers, and a child points back with a
 * raw one. Changes to the tree or to an active flag compare the effective state before and after,
 * and NotifyActivation carries a difference down to the behaviours. Sizes, matrices and group
 * settings are worked out from the parent chain on each call, so no cached value needs refreshing
 * after a move.
 */
#include "platform/Node.h"

#include "net/Log.h"
#include "platform/App.h"
#include "platform/Behaviour.h"

#include <algorithm>

namespace Tallowmere::Platform {

std::string_view NodeKindName(NodeKind kind) {
    switch (kind) {
    case NodeKind::Node:
        return "Node";
    case NodeKind::Text:
        return "Text";
    case NodeKind::Image:
        return "Image";
    case NodeKind::Button:
        return "Button";
    case NodeKind::Toggle:
        return "Toggle";
    case NodeKind::Slider:
        return "Slider";
    case NodeKind::Dropdown:
        return "Dropdown";
    case NodeKind::InputField:
        return "InputField";
    case NodeKind::ScrollView:
        return "ScrollView";
    case NodeKind::Particles:
        return "Particles";
    case NodeKind::Skeleton:
        return "Skeleton";
    }
    return "Node";
}

namespace {
std::vector<Node*>& Stepped() {
    static std::vector<Node*> nodes;
    return nodes;
}
} // namespace

Node::Node(std::string name) : name_(std::move(name)) {}

// The list of stepped nodes holds raw pointers, so a registered node has to take itself out before
// its memory goes.
Node::~Node() {
    if (!stepped_) return;
    auto& nodes = Stepped();
    nodes.erase(std::remove(nodes.begin(), nodes.end(), this), nodes.end());
}

void Node::StepEveryFrame() {
    if (stepped_) return;
    stepped_ = true;
    Stepped().push_back(this);
}

// This is the live list: registering or deleting a node while looping over it changes it under the
// loop's iterators.
const std::vector<Node*>& Node::SteppedNodes() {
    return Stepped();
}

Node* Node::Root() {
    Node* n = this;
    while (n->parent_)
        n = n->parent_;
    return n;
}

// Returns nullptr and changes nothing for a null child, for the node itself and for one of its
// ancestors, which would close a cycle.
Node* Node::AddChild(std::shared_ptr<Node> child, int index) {
    if (!child || child.get() == this) return nullptr;
    if (IsDescendantOf(child.get())) {
        Log::Errorf("cannot add '{}' under its own descendant '{}'", child->Name(), Name());
        return nullptr;
    }
    // Read before Detach, because the answer depends on the old parents.
    bool wasActive = child->ActiveInHierarchy();
    if (child->parent_) child->Detach();
    child->parent_ = this;
    Node* raw = child.get();
    // The index counts after the child has left its old place: moving A to 1 in [A, B, C] gives
    // [B, A, C]. A negative or too large index appends.
    if (index < 0 || static_cast<size_t>(index) >= children_.size()) {
        children_.push_back(std::move(child));
    } else {
        children_.insert(children_.begin() + index, std::move(child));
    }
    bool nowActive = raw->ActiveInHierarchy();
    // A move between two active parents sends nothing. A root with its own flag set already counts
    // as active, so adding it under an active parent sends nothing either.
    if (wasActive != nowActive) raw->NotifyActivation(nowActive);
    return raw;
}

// self keeps the node alive when the parent's pointer is erased, and the caller may receive the
// last owner. No activation change is reported here; AddChild and SetParent do that.
std::shared_ptr<Node> Node::Detach() {
    auto self = shared_from_this();
    if (!parent_) return self;
    auto& siblings = parent_->children_;
    siblings.erase(std::remove(siblings.begin(), siblings.end(), self), siblings.end());
    parent_ = nullptr;
    return self;
}

void Node::SetParent(Node* parent, int index) {
    auto self = shared_from_this();
    if (parent) {
        parent->AddChild(self, index);
    } else {
        bool wasActive = ActiveInHierarchy();
        Detach();
        if (wasActive != ActiveInHierarchy()) NotifyActivation(ActiveInHierarchy());
    }
}

int Node::SiblingIndex() const {
    if (!parent_) return 0;
    auto& s = parent_->children_;
    for (size_t i = 0; i < s.size(); ++i)
        if (s[i].get() == this) return static_cast<int>(i);
    return 0;
}

// The index is the final position, since the node is removed first: B set to 2 in [A, B, C, D]
// gives [A, C, B, D].
void Node::SetSiblingIndex(int index) {
    if (!parent_) return;
    auto self = shared_from_this();
    auto& s = parent_->children_;
    s.erase(std::remove(s.begin(), s.end(), self), s.end());
    if (index < 0 || static_cast<size_t>(index) >= s.size()) {
        s.push_back(self);
    } else {
        s.insert(s.begin() + index, self);
    }
}

bool Node::IsDescendantOf(const Node* ancestor) const {
    for (const Node* n = parent_; n; n = n->parent_)
        if (n == ancestor) return true;
    return false;
}

std::vector<std::string_view> SplitNodePath(std::string_view path) {
    std::vector<std::string_view> parts;
    size_t start = 0;
    // Empty parts are dropped, so "/A//B/" gives "A" and "B". The parts are views into path and
    // must not outlive it.
    while (start <= path.size()) {
        size_t slash = path.find('/', start);
        if (slash == std::string_view::npos) slash = path.size();
        if (slash > start) parts.push_back(path.substr(start, slash - start));
        start = slash + 1;
    }
    return parts;
}

// Each part must name a direct child of the node before it. The first living sibling of that name
// is taken with no way back, so a second one is not tried when the rest of the path fails.
Node* Node::Find(std::string_view path) const {
    const Node* n = this;
    for (auto part : SplitNodePath(path)) {
        const Node* next = nullptr;
        for (auto& c : n->children_) {
            if (c->name_ == part && !c->destroyed_) {
                next = c.get();
                break;
            }
        }
        if (!next) return nullptr;
        n = next;
    }
    return n == this ? nullptr : const_cast<Node*>(n);
}

// Searches depth first, so a match deep inside the first child wins over a direct second child.
Node* Node::FindDeep(std::string_view name) const {
    for (auto& c : children_) {
        if (c->destroyed_) continue;
        if (c->name_ == name) return c.get();
        if (Node* found = c->FindDeep(name)) return found;
    }
    return nullptr;
}

// Unlike in Find, each part may lie at any depth below the previous one.
Node* Node::FindPath(std::string_view path) const {
    const Node* n = this;
    for (auto part : SplitNodePath(path)) {
        n = n->FindDeep(part);
        if (!n) return nullptr;
    }
    return n == this ? nullptr : const_cast<Node*>(n);
}

// The root's name is left out, so B in Root/A/B gives "A/B"; the root itself gives its own name.
std::string Node::PathFromRoot() const {
    std::string path = name_;
    for (const Node* n = parent_; n && n->parent_; n = n->parent_)
        path = n->name_ + "/" + path;
    return path;
}

bool Node::ActiveInHierarchy() const {
    for (const Node* n = this; n; n = n->parent_)
        if (!n->active_) return false;
    return true;
}

void Node::SetActive(bool active) {
    if (active_ == active) return;
    bool was = ActiveInHierarchy();
    active_ = active;
    bool now = ActiveInHierarchy();
    // Below an inactive parent only the flag changes, and the behaviours hear of it when the
    // parent becomes active.
    if (was != now) NotifyActivation(now);
}

void Node::NotifyActivation(bool nowActive) {
    if (destroyed_) return;
    // A handler may drop the last outside owner of this node, so it is held until the walk ends.
    auto keep = shared_from_this();
    // Copies: handlers may add behaviours or children.
    auto behaviours = behaviours_;
    for (auto& b : behaviours) {
        if (nowActive) {
            if (!b->awoken) {
                if (App::BuildingTemplates()) continue; // the template builder awakes the tree when done
                // Set before the call, so that an activation change made inside Awake does not run
                // Awake again.
                b->awoken = true;
                b->Awake();
            }
            if (b->Enabled()) b->OnEnable();
        } else if (b->awoken && b->Enabled()) {
            b->OnDisable();
        }
    }
    auto children = children_;
    // A child switched off by its own flag stays inactive either way, so its subtree is left out.
    for (auto& c : children)
        if (c->active_) c->NotifyActivation(nowActive);
}

// Wakes what was skipped while templates were being built. Behaviours already awake are passed
// over and get no second OnEnable.
void Node::AwakeTree() {
    if (!ActiveInHierarchy() || destroyed_) return;
    auto keep = shared_from_this();
    auto behaviours = behaviours_;
    for (auto& b : behaviours) {
        if (b->awoken) continue;
        b->awoken = true;
        b->Awake();
        // Awake may have disabled the behaviour or deactivated the node, so both are asked again.
        if (b->Enabled() && ActiveInHierarchy()) b->OnEnable();
    }
    auto children = children_;
    for (auto& c : children)
        c->AwakeTree();
}

void Node::Destroy() {
    if (destroyed_) return;
    // Marked at once, so Find and FindDeep skip the node even while its teardown waits in the
    // App's queue.
    destroyed_ = true;
    if (App::HasCurrent()) {
        App::Current().QueueDestroy(shared_from_this());
    } else {
        DestroyNow();
    }
}

void Node::DestroyNow() {
    auto self = shared_from_this();
    destroyed_ = true;
    bool active = ActiveInHierarchy();
    for (auto& b : behaviours_) {
        if (b->destroyedCalled) continue;
        // Makes the teardown run once per behaviour, even when DestroyNow is entered again. One
        // that never woke gets neither OnDisable nor OnDestroy, but its tasks are still cancelled.
        b->destroyedCalled = true;
        if (active && b->awoken && b->Enabled()) b->OnDisable();
        if (b->awoken) b->OnDestroy();
        b->Tasks().CancelAll();
    }
    // Each child detaches itself from children_, so the loop needs a copy.
    auto children = children_;
    for (auto& c : children)
        c->DestroyNow();
    // Comes last, so the handlers above still find their parents.
    Detach();
}

void Node::AttachBehaviour(std::shared_ptr<Behaviour> b) {
    if (!b) return;
    b->node_ = this;
    behaviours_.push_back(b);
    if (App::HasCurrent()) App::Current().RegisterBehaviour(b);
    // An inactive node or a template under construction leaves Awake to NotifyActivation or
    // AwakeTree.
    if (!App::BuildingTemplates() && ActiveInHierarchy() && !destroyed_) {
        b->awoken = true;
        b->Awake();
        if (b->Enabled() && ActiveInHierarchy()) b->OnEnable();
    }
}

// ---- transform ----

Vec2 Node::Size() const {
    // The anchors span a share of the parent and sizeDelta_ is added to it: a parent 400 wide,
    // anchors 0.25 and 0.75 and a delta of -20 give 180. With equal anchors the delta is the size.
    Vec2 parentSize = parent_ ? parent_->Size() : Vec2{};
    return {sizeDelta_.x + (anchorMax_.x - anchorMin_.x) * parentSize.x,
            sizeDelta_.y + (anchorMax_.y - anchorMin_.y) * parentSize.y};
}

void Node::SetSize(Vec2 size) {
    Vec2 parentSize = parent_ ? parent_->Size() : Vec2{};
    // The inverse of Size: asking for 180 in that parent stores 180 - 200 = -20, and the node
    // still stretches when the parent is resized.
    sizeDelta_ = {size.x - (anchorMax_.x - anchorMin_.x) * parentSize.x,
                  size.y - (anchorMax_.y - anchorMin_.y) * parentSize.y};
}

Rect Node::LocalRect() const {
    Vec2 s = Size();
    // The pivot is the origin: a 100 × 40 node with pivot 0.5, 0.5 starts at -50, -20.
    return {-pivot_.x * s.x, -pivot_.y * s.y, s.x, s.y};
}

Vec3 Node::LocalPosition() const {
    if (!parent_) return position_;
    Rect pr = parent_->LocalRect();
    float minX = pr.x + anchorMin_.x * pr.w, maxX = pr.x + anchorMax_.x * pr.w;
    float minY = pr.y + anchorMin_.y * pr.h, maxY = pr.y + anchorMax_.y * pr.h;
    // The pivot picks the reference point between the anchors. With a parent 400 wide and centred,
    // anchors 0.25 and 0.75 lie at -100 and 100; pivot 0 and position 10 then give -90.
    float refX = minX + (maxX - minX) * pivot_.x, refY = minY + (maxY - minY) * pivot_.y;
    return {refX + position_.x, refY + position_.y, position_.z};
}

void Node::SetLocalPosition(Vec3 p) {
    Vec3 current = LocalPosition();
    // Shifting by the difference cancels the anchor reference, which need not be worked out again.
    // z has no anchor and is set directly.
    position_ = {position_.x + (p.x - current.x), position_.y + (p.y - current.y), p.z};
}

Affine2 Node::LocalMatrix() const {
    Vec3 p = LocalPosition();
    return Affine2::Compose({p.x, p.y}, rotation_, scale_);
}

Affine2 Node::WorldMatrix() const {
    Affine2 m = LocalMatrix();
    for (const Node* n = parent_; n; n = n->parent_)
        m = n->LocalMatrix() * m;
    return m;
}

float Node::WorldDepth() const {
    float z = 0;
    for (const Node* n = this; n; n = n->parent_)
        z += n->position_.z;
    return z;
}

Rect Node::WorldRect() const {
    Rect r = LocalRect();
    Affine2 m = WorldMatrix();
    // All four corners are needed because rotation can make any of them the outermost; the result
    // is the upright box around them.
    Vec2 corners[4] = {m.Apply({r.x, r.y}), m.Apply({r.XMax(), r.y}), m.Apply({r.x, r.YMax()}),
                       m.Apply({r.XMax(), r.YMax()})};
    float x0 = corners[0].x, x1 = x0, y0 = corners[0].y, y1 = y0;
    for (auto& c : corners) {
        x0 = std::min(x0, c.x), x1 = std::max(x1, c.x);
        y0 = std::min(y0, c.y), y1 = std::max(y1, c.y);
    }
    return {x0, y0, x1 - x0, y1 - y0};
}

int Node::EffectiveSortingOrder() const {
    for (const Node* n = this; n; n = n->parent_)
        if (n->overrideSorting_) return n->sortingOrder_;
    return 0;
}

float Node::EffectiveGroupAlpha() const {
    float a = 1;
    for (const Node* n = this; n; n = n->parent_)
        if (n->hasGroup_) a *= n->groupAlpha_;
    return a;
}

bool Node::EffectiveInteractable() const {
    for (const Node* n = this; n; n = n->parent_)
        if (n->hasGroup_ && !n->groupInteractable_) return false;
    return true;
}

} // namespace Tallowmere::Platform
