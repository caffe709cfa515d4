#pragma once
// The scene graph. A Node has a name, children, an active flag, a rectangle transform (anchors, pivot,
// anchored position with depth, size, scale, rotation), a colour, and behaviours attached to it.
//
// Coordinates: y grows upward. A node's local origin is its pivot; its rectangle spans
// [-pivot * size, (1 - pivot) * size]. Its anchored position places the pivot relative to the anchor
// reference point inside the parent's rectangle, so with the default centre anchors and pivot the anchored
// position is simply the offset from the parent's pivot. Depth (z) orders drawing: a smaller world z is
// nearer and drawn later.
//
// Ownership: a parent owns its children (shared_ptr); keep a NodeRef (weak) to a node you do not own.
// Destroy() removes the node at the end of the frame, never while the tree is being walked.
#include "platform/Geometry.h"

#include <memory>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

namespace Tallowmere::Platform {

class Behaviour;
class App;

enum class NodeKind {
    Node,
    Text,
    Image,
    Button,
    Toggle,
    Slider,
    Dropdown,
    InputField,
    ScrollView,
    Particles,
    Skeleton,
};
std::string_view NodeKindName(NodeKind kind);
// The kinds that are an Image underneath (controls draw their picture like one).
constexpr bool IsImageKind(NodeKind kind) {
    switch (kind) {
    case NodeKind::Image:
    case NodeKind::Button:
    case NodeKind::Toggle:
    case NodeKind::Slider:
    case NodeKind::Dropdown:
    case NodeKind::InputField:
    case NodeKind::ScrollView:
        return true;
    default:
        return false;
    }
}

// The names of a node path ("Title/Text_Name"); empty segments (a leading, trailing or doubled slash)
// are left out.
std::vector<std::string_view> SplitNodePath(std::string_view path);

struct PointerEvent;

class Node : public std::enable_shared_from_this<Node> {
public:
    explicit Node(std::string name = "Node");
    virtual ~Node();
    Node(const Node&) = delete;
    Node& operator=(const Node&) = delete;

    virtual NodeKind Kind() const { return NodeKind::Node; }

    // ---- identity and hierarchy ----
    const std::string& Name() const { return name_; }
    void SetName(std::string name) { name_ = std::move(name); }
    Node* Parent() const { return parent_; }
    const std::vector<std::shared_ptr<Node>>& Children() const { return children_; }
    size_t ChildCount() const { return children_.size(); }
    Node* Child(size_t index) const { return index < children_.size() ? children_[index].get() : nullptr; }
    Node* Root();

    // Adds child at index (-1: last). A child that had a parent is moved; its local values are kept.
    Node* AddChild(std::shared_ptr<Node> child, int index = -1);
    template <class T = Node, class... A>
    T* Create(std::string name, A&&... args) {
        auto n = std::make_shared<T>(std::move(name), std::forward<A>(args)...);
        T* raw = n.get();
        AddChild(std::move(n));
        return raw;
    }
    // Takes the node out of its parent; the caller receives ownership.
    std::shared_ptr<Node> Detach();
    // Moves the node under another parent (nullptr: nowhere; it is then owned by the return value).
    void SetParent(Node* parent, int index = -1);
    int SiblingIndex() const;
    void SetSiblingIndex(int index);
    void SetAsLastSibling() { SetSiblingIndex(-1); }
    bool IsDescendantOf(const Node* ancestor) const;

    // Find("A/B/C"): each segment names a direct child. FindDeep(name): the first descendant with that
    // name, depth first, pre-order. FindPath("A/C"): each segment searched depth first below the last.
    Node* Find(std::string_view path) const;
    Node* FindDeep(std::string_view name) const;
    Node* FindPath(std::string_view path) const;
    template <class T>
    T* Find(std::string_view path) const {
        return dynamic_cast<T*>(Find(path));
    }
    template <class T>
    T* FindDeep(std::string_view name) const {
        return dynamic_cast<T*>(FindDeep(name));
    }
    std::string PathFromRoot() const;

    // ---- activity and destruction ----
    bool ActiveSelf() const { return active_; }
    bool ActiveInHierarchy() const;
    void SetActive(bool active);
    void Destroy();
    bool IsDestroyed() const { return destroyed_; }

    // ---- rectangle transform ----
    Vec3 AnchoredPosition() const { return position_; }
    void SetAnchoredPosition(Vec3 p) { position_ = p; }
    void SetAnchoredPosition(Vec2 p) { position_ = {p.x, p.y, position_.z}; }
    // The pivot's position in the parent's local space (with depth).
    Vec3 LocalPosition() const;
    void SetLocalPosition(Vec3 p);
    void SetLocalPosition(Vec2 p) { SetLocalPosition(Vec3{p.x, p.y, position_.z}); }
    Vec2 Scale() const { return scale_; }
    void SetScale(Vec2 s) { scale_ = s; }
    float Rotation() const { return rotation_; }
    void SetRotation(float degrees) { rotation_ = degrees; }
    Vec2 SizeDelta() const { return sizeDelta_; }
    void SetSizeDelta(Vec2 s) { sizeDelta_ = s; }
    Vec2 AnchorMin() const { return anchorMin_; }
    Vec2 AnchorMax() const { return anchorMax_; }
    void SetAnchors(Vec2 min, Vec2 max) { anchorMin_ = min, anchorMax_ = max; }
    Vec2 Pivot() const { return pivot_; }
    void SetPivot(Vec2 p) { pivot_ = p; }
    // The resolved size: sizeDelta plus the stretch of the anchors over the parent's size.
    Vec2 Size() const;
    // Sets the resolved size (adjusting sizeDelta for the anchors' stretch).
    void SetSize(Vec2 size);
    void SetWidth(float w) { SetSize({w, Size().y}); }
    void SetHeight(float h) { SetSize({Size().x, h}); }
    // The node's rectangle in its own local space.
    Rect LocalRect() const;

    Affine2 LocalMatrix() const;
    Affine2 WorldMatrix() const;
    Vec2 WorldPosition() const { return WorldMatrix().Apply({0, 0}); }
    float WorldDepth() const;
    Vec2 WorldToLocal(Vec2 world) const { return WorldMatrix().Inverse().Apply(world); }
    Vec2 LocalToWorld(Vec2 local) const { return WorldMatrix().Apply(local); }
    // Bounding box of the node's rectangle in world space.
    Rect WorldRect() const;

    // ---- appearance ----
    Color GetColor() const { return color_; }
    void SetColor(Color c) { color_ = c; }
    float Alpha() const { return color_.a; }
    void SetAlpha(float a) { color_.a = a; }
    // A group multiplies the opacity of the whole subtree and can block input to it.
    bool HasGroup() const { return hasGroup_; }
    float GroupAlpha() const { return groupAlpha_; }
    void SetGroupAlpha(float a) { hasGroup_ = true, groupAlpha_ = a; }
    bool GroupInteractable() const { return groupInteractable_; }
    void SetGroupInteractable(bool b) { hasGroup_ = true, groupInteractable_ = b; }
    bool GroupBlocksRaycasts() const { return groupBlocksRaycasts_; }
    void SetGroupBlocksRaycasts(bool b) { hasGroup_ = true, groupBlocksRaycasts_ = b; }
    // Drawing layer: a node that overrides sorting starts a layer; nodes draw by (layer, depth, tree order).
    bool OverridesSorting() const { return overrideSorting_; }
    int SortingOrder() const { return sortingOrder_; }
    void SetSortingOrder(int order) { overrideSorting_ = true, sortingOrder_ = order; }
    int EffectiveSortingOrder() const;
    // Whether pointer hits stop at this node.
    bool RaycastTarget() const { return raycastTarget_; }
    void SetRaycastTarget(bool b) { raycastTarget_ = b; }
    // Children are drawn and hit only inside this node's rectangle.
    bool ClipsChildren() const { return clipChildren_; }
    void SetClipsChildren(bool b) { clipChildren_ = b; }
    // Opacity of the subtree from groups of this node and its ancestors.
    float EffectiveGroupAlpha() const;
    bool EffectiveInteractable() const;

    // ---- behaviours ----
    template <class T, class... A>
    T* AddBehaviour(A&&... args) {
        auto b = std::make_shared<T>(std::forward<A>(args)...);
        T* raw = b.get();
        AttachBehaviour(std::move(b));
        return raw;
    }
    void AttachBehaviour(std::shared_ptr<Behaviour> b);
    template <class T>
    T* GetBehaviour() const {
        for (auto& b : behaviours_)
            if (auto* t = dynamic_cast<T*>(b.get())) return t;
        return nullptr;
    }
    template <class T>
    T* GetBehaviourInParent() const {
        for (const Node* n = this; n; n = n->parent_)
            if (auto* t = n->GetBehaviour<T>()) return t;
        return nullptr;
    }
    template <class T>
    T* GetBehaviourInChildren() const {
        if (auto* t = GetBehaviour<T>()) return t;
        for (auto& c : children_)
            if (auto* t = c->GetBehaviourInChildren<T>()) return t;
        return nullptr;
    }
    template <class T>
    void GetBehavioursInChildren(std::vector<T*>& out) const {
        for (auto& b : behaviours_)
            if (auto* t = dynamic_cast<T*>(b.get())) out.push_back(t);
        for (auto& c : children_)
            c->GetBehavioursInChildren<T>(out);
    }
    const std::vector<std::shared_ptr<Behaviour>>& Behaviours() const { return behaviours_; }

    // ---- pointer input (UI event system) ----
    // Controls override these; a handler returns true when it takes the event.
    virtual bool HandlesPointerDown() const { return false; }
    virtual bool HandlesClick() const { return false; }
    virtual bool HandlesDrag() const { return false; }
    virtual void OnPointerDown(const PointerEvent&) {}
    virtual void OnPointerUp(const PointerEvent&) {}
    virtual void OnPointerClick(const PointerEvent&) {}
    virtual void OnBeginDrag(const PointerEvent&) {}
    virtual void OnDrag(const PointerEvent&) {}
    virtual void OnEndDrag(const PointerEvent&) {}
    virtual void OnScroll(const PointerEvent&) {}
    virtual bool HandlesScroll() const { return false; }
    // A control that can hold the keyboard focus (input fields, buttons, toggles).
    virtual bool Selectable() const { return false; }
    // Whether arrow-key navigation may move the selection onto this control.
    virtual bool Navigable() const { return Selectable(); }
    virtual bool Interactable() const { return true; }

    // Nodes that move by themselves every frame (scroll inertia, particles, skeletons) register with
    // StepEveryFrame() in their constructor; the frame loop then calls FrameStep while they are active.
    virtual void FrameStep(float /*scaledDt*/, float /*unscaledDt*/) {}
    static const std::vector<Node*>& SteppedNodes();

    // Called when the node goes from active to inactive in the hierarchy or back.
    void NotifyActivation(bool nowActive);
    // Awake of every behaviour in the subtree that is active and not yet awake.
    void AwakeTree();
    // Destroys the subtree now (tests and the frame loop's deferred phase).
    void DestroyNow();

protected:
    void StepEveryFrame();

private:
    friend class App;
    bool stepped_ = false;
    std::string name_;
    Node* parent_ = nullptr;
    std::vector<std::shared_ptr<Node>> children_;
    std::vector<std::shared_ptr<Behaviour>> behaviours_;
    bool active_ = true;
    bool destroyed_ = false;

    Vec3 position_{};
    Vec2 scale_{1, 1};
    float rotation_ = 0;
    Vec2 sizeDelta_{};
    Vec2 anchorMin_{0.5f, 0.5f}, anchorMax_{0.5f, 0.5f}, pivot_{0.5f, 0.5f};

    Color color_ = Color::White();
    bool hasGroup_ = false;
    float groupAlpha_ = 1;
    bool groupInteractable_ = true;
    bool groupBlocksRaycasts_ = true;
    bool overrideSorting_ = false;
    int sortingOrder_ = 0;
    bool raycastTarget_ = false;
    bool clipChildren_ = false;
};

using NodePtr = std::shared_ptr<Node>;
using NodeRef = std::weak_ptr<Node>;

// A weak reference to a node of type T.
template <class T>
class Ref {
public:
    Ref() = default;
    Ref(T* node)
        : ptr_(node ? std::static_pointer_cast<T>(node->shared_from_this()) : std::shared_ptr<T>()) {}
    T* Get() const {
        auto p = ptr_.lock();
        return p && !p->IsDestroyed() ? p.get() : nullptr;
    }
    T* operator->() const { return Get(); }
    explicit operator bool() const { return Get() != nullptr; }

private:
    std::weak_ptr<T> ptr_;
};

} // namespace Tallowmere::Platform
