/*
 * Works out node sizes and positions from the bottom up: a group arranges its children and reports
 * the space they need, and a fitter on the same node may then resize that node to it. Rebuild
 * walks a whole subtree, while RebuildRegistered takes its nodes from a shared list that groups
 * and fitters join on construction and leave on destruction. Both end in RebuildOne, which must
 * reach deeper nodes first, because Arrange reads the current size of its children through
 * PreferredSize.
 */
#include "platform/Layout.h"

#include "platform/Node.h"
#include "platform/Text.h"

#include <algorithm>
#include <cmath>
#include <nlohmann/json.hpp>

namespace Tallowmere::Platform {

// Each key falls back to the field's current value, so absent keys change nothing and a later call
// can override a single setting.
void LayoutElement::Configure(const nlohmann::json& p) {
    preferredWidth = p.value("preferredWidth", preferredWidth);
    preferredHeight = p.value("preferredHeight", preferredHeight);
    minWidth = p.value("minWidth", minWidth);
    minHeight = p.value("minHeight", minHeight);
    ignoreLayout = p.value("ignoreLayout", ignoreLayout);
}

// Direction and the four paddings don't keep their old values as spacing does: without their keys
// they return to vertical and 0. An unknown direction also means vertical.
void LayoutGroup::Configure(const nlohmann::json& p) {
    std::string dir = p.value("direction", "vertical");
    direction = dir == "horizontal" ? Direction::Horizontal
                : dir == "grid"     ? Direction::Grid
                                    : Direction::Vertical;
    spacing = p.value("spacing", spacing);
    // The shared padding is the default for each side, so padding 8 with paddingTop 2 gives 2 at
    // the top and 8 elsewhere.
    float pad = p.value("padding", 0.f);
    paddingLeft = p.value("paddingLeft", pad);
    paddingRight = p.value("paddingRight", pad);
    paddingTop = p.value("paddingTop", pad);
    paddingBottom = p.value("paddingBottom", pad);
    // Anything but a two-element array leaves the cell size as it was.
    if (p.contains("cellSize") && p["cellSize"].is_array() && p["cellSize"].size() == 2)
        cellSize = {p["cellSize"][0].get<float>(), p["cellSize"][1].get<float>()};
    constraintCount = p.value("columns", constraintCount);
    controlChildWidth = p.value("controlChildWidth", controlChildWidth);
    controlChildHeight = p.value("controlChildHeight", controlChildHeight);
    centerChildren = p.value("center", centerChildren);
}

namespace {
// Every group and fitter alive; the layout phase visits only their nodes.
std::vector<Behaviour*>& Registered() {
    static std::vector<Behaviour*> list;
    return list;
}
// The list holds raw pointers, so an object must leave it before its memory goes.
void Unregister(Behaviour* b) {
    auto& list = Registered();
    list.erase(std::remove(list.begin(), list.end(), b), list.end());
}
} // namespace

LayoutGroup::LayoutGroup() {
    Registered().push_back(this);
}
LayoutGroup::~LayoutGroup() {
    Unregister(this);
}
ContentSizeFitter::ContentSizeFitter() {
    Registered().push_back(this);
}
ContentSizeFitter::~ContentSizeFitter() {
    Unregister(this);
}

void ContentSizeFitter::Configure(const nlohmann::json& p) {
    fitWidth = p.value("fitWidth", fitWidth);
    fitHeight = p.value("fitHeight", fitHeight);
}

namespace {
// A child that fails this test takes up no cell and no spacing; the others close the gap.
bool InLayout(Node& c) {
    if (!c.ActiveSelf() || c.IsDestroyed()) return false;
    auto* e = c.GetBehaviour<LayoutElement>();
    return !(e && e->ignoreLayout);
}

// Places a child's rectangle with its top-left corner at (x, -y) from the parent's top-left.
void PlaceTopLeft(Node& parent, Node& c, float x, float y, Vec2 size) {
    // With both anchors on one point, the parent's size drops out of Node::Size(), so the size
    // delta is the size itself.
    c.SetAnchors({0, 1}, {0, 1});
    c.SetSizeDelta(size);
    // The position set is that of the pivot, and y grows upwards. For x 10, y 30, size 100x20 and
    // pivot (0.5, 0.5) it becomes (60, -40).
    Vec2 pivot = c.Pivot();
    c.SetAnchoredPosition(Vec3{x + pivot.x * size.x, -y - (1 - pivot.y) * size.y, c.AnchoredPosition().z});
    (void)parent;
}
} // namespace

Vec2 LayoutGroup::Arrange() {
    Node& n = GetNode();
    Vec2 own = n.Size();
    std::vector<Node*> items;
    for (auto& c : n.Children())
        if (InLayout(*c)) items.push_back(c.get());

    if (direction == Direction::Grid) {
        float innerW = own.x - paddingLeft - paddingRight;
        // n columns need n cells but only n - 1 gaps, so one spacing is added before dividing. An
        // inner width of 330 with cells of 100 and spacing 10 gives 340 / 110, so 3 columns; max
        // keeps one column when not even one cell fits.
        int cols =
            constraintCount > 0
                ? constraintCount
                : std::max(1, static_cast<int>(std::floor((innerW + spacing) / (cellSize.x + spacing))));
        // Rounds up so that a part-filled last row counts: 7 items in 3 columns make 3 rows.
        int rows = items.empty() ? 0 : (static_cast<int>(items.size()) + cols - 1) / cols;
        for (size_t i = 0; i < items.size(); ++i) {
            int col = static_cast<int>(i) % cols, row = static_cast<int>(i) / cols;
            PlaceTopLeft(n, *items[i], paddingLeft + col * (cellSize.x + spacing),
                         paddingTop + row * (cellSize.y + spacing), cellSize);
        }
        float w = paddingLeft + paddingRight + cols * cellSize.x + std::max(0, cols - 1) * spacing;
        float h = paddingTop + paddingBottom + rows * cellSize.y + std::max(0, rows - 1) * spacing;
        return {w, h};
    }

    bool vertical = direction == Direction::Vertical;
    // pos runs along the stack and cross keeps the widest child. Two children of 100x20 and 60x30
    // in a column, with padding 10 and spacing 5, start at 10 and 35, and the result is {120, 75}.
    float pos = vertical ? paddingTop : paddingLeft;
    float cross = 0;
    float innerCross = vertical ? own.x - paddingLeft - paddingRight : own.y - paddingTop - paddingBottom;
    for (size_t i = 0; i < items.size(); ++i) {
        Node& c = *items[i];
        Vec2 size = Layout::PreferredSize(c);
        if (vertical && controlChildWidth) size.x = innerCross;
        if (!vertical && controlChildHeight) size.y = innerCross;
        float crossSize = vertical ? size.x : size.y;
        // Negative when the child is larger than the inner space, so it then overhangs both sides
        // equally.
        float offset = centerChildren ? (innerCross - crossSize) * 0.5f : 0;
        if (vertical) {
            PlaceTopLeft(n, c, paddingLeft + offset, pos, size);
            pos += size.y;
        } else {
            PlaceTopLeft(n, c, pos, paddingTop + offset, size);
            pos += size.x;
        }
        if (i + 1 < items.size()) pos += spacing;
        cross = std::max(cross, crossSize);
    }
    pos += vertical ? paddingBottom : paddingRight;
    return vertical ? Vec2{cross + paddingLeft + paddingRight, pos}
                    : Vec2{pos, cross + paddingTop + paddingBottom};
}

namespace Layout {

Vec2 PreferredSize(Node& node) {
    Vec2 size = node.Size();
    if (auto* e = node.GetBehaviour<LayoutElement>()) {
        // Zero is a real size here; only negative values mean unset. Minimums come after preferred
        // sizes and win over them: preferred 50 with minimum 80 gives 80.
        if (e->preferredWidth >= 0) size.x = e->preferredWidth;
        if (e->preferredHeight >= 0) size.y = e->preferredHeight;
        if (e->minWidth >= 0) size.x = std::max(size.x, e->minWidth);
        if (e->minHeight >= 0) size.y = std::max(size.y, e->minHeight);
        return size;
    }
    return size;
}

namespace {
void RebuildOne(Node& n) {
    auto* fitter = n.GetBehaviour<ContentSizeFitter>();
    auto* group = n.GetBehaviour<LayoutGroup>();
    // Starts from the current size, so an axis that nothing measures keeps its value.
    Vec2 content = n.Size();
    if (group && group->Enabled()) {
        content = group->Arrange();
    } else if (auto* text = dynamic_cast<Text*>(&n); text && fitter) {
        if (fitter->fitWidth) content.x = text->PreferredWidth();
        if (fitter->fitHeight) content.y = text->PreferredHeight();
    }
    if (fitter && fitter->Enabled()) {
        Vec2 s = n.Size();
        if (fitter->fitWidth) s.x = content.x;
        if (fitter->fitHeight) s.y = content.y;
        n.SetSize(s);
        // a fitted group places its children from its top-left: arrange again at the final size
        if (group && group->Enabled()) group->Arrange();
    }
}

void RebuildNode(Node& n) {
    if (!n.ActiveSelf() || n.IsDestroyed()) return;
    for (auto& c : n.Children())
        RebuildNode(*c);
    RebuildOne(n);
}
} // namespace

void Rebuild(Node& root) {
    RebuildNode(root);
}

void RebuildRegistered(Node& root) {
    struct Entry {
        Node* node;
        int depth;
    };
    std::vector<Entry> entries;
    // A node with both a group and a fitter is listed twice, but RebuildOne handles the pair
    // together, so the second entry is skipped.
    for (Behaviour* b : Registered()) {
        Node* n = b->NodePtr();
        if (!n || n->IsDestroyed() || !n->ActiveInHierarchy()) continue;
        if (std::any_of(entries.begin(), entries.end(), [n](const Entry& e) { return e.node == n; }))
            continue;
        int depth = 0;
        const Node* top = n;
        for (; top->Parent(); top = top->Parent())
            ++depth;
        // Nodes in detached trees, or under another root, are left alone.
        if (top != &root) continue;
        entries.push_back({n, depth});
    }
    // Children before their parents, so nested groups size from the inside out.
    std::stable_sort(entries.begin(), entries.end(),
                     [](const Entry& a, const Entry& b) { return a.depth > b.depth; });
    for (auto& e : entries)
        RebuildOne(*e.node);
}

} // namespace Layout

} // namespace Tallowmere::Platform
