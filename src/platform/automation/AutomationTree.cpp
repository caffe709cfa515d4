/*
 * Finds nodes of the live scene by path, measures where they and their texts land on the screen,
 * and writes the tree as JSON. Path lookup and the full dump both start from the loaded screens
 * and the list of open popups, which is sorted by a fresh draw-order pass. The visibility, text
 * fit and centre checks share one walk over a node's clipping ancestors. No result is kept between
 * calls, and returned nodes still belong to the tree, so callers look them up again after the app
 * has stepped.
 */
#include "platform/automation/AutomationTree.h"

#include "platform/App.h"
#include "platform/Behaviour.h"
#include "platform/EventSystem.h"
#include "platform/Scenes.h"
#include "platform/Text.h"
#include "platform/Widgets.h"
#include "platform/automation/PopupTag.h"

#include <algorithm>
#include <cmath>
#include <fmt/format.h>
#include <unordered_map>

namespace Tallowmere::Platform::Automation {

// PopupTag is no base of Behaviour, so this is a cross-cast to a sibling base. It works at run
// time because both classes are polymorphic, and a static_cast could not replace it.
bool IsPopup(const Node& node) {
    for (auto& b : node.Behaviours())
        if (dynamic_cast<const PopupTag*>(b.get())) return true;
    return false;
}

namespace {

void CollectPopups(Node& n, std::vector<Node*>& out) {
    // An inactive or destroyed node ends the walk for its whole subtree, so a popup below a hidden
    // parent does not count as open.
    if (n.IsDestroyed() || !n.ActiveSelf()) return;
    if (IsPopup(n)) out.push_back(&n);
    for (auto& c : n.Children())
        CollectPopups(*c, out);
}

} // namespace

std::vector<Node*> OpenPopups() {
    std::vector<Node*> popups;
    if (!App::HasCurrent()) return popups;
    CollectPopups(App::Current().Root(), popups);
    // With fewer than two popups there is nothing to order, so the draw pass is skipped.
    if (popups.size() < 2) return popups;
    std::vector<DrawItem> order;
    CollectDrawOrder(App::Current().Root(), order);
    std::unordered_map<const Node*, size_t> rank;
    for (size_t i = 0; i < order.size(); ++i)
        rank[order[i].node] = i;
    // A popup missing from the draw list gets rank 0 from operator[] and sorts to the front. The
    // stable sort keeps tree order between equal ranks.
    std::stable_sort(popups.begin(), popups.end(), [&](Node* a, Node* b) { return rank[a] < rank[b]; });
    return popups;
}

Node* ResolvePath(std::string_view path, std::string* why) {
    auto fail = [&](std::string reason) -> Node* {
        if (why) *why = std::move(reason);
        return nullptr;
    };
    auto parts = SplitNodePath(path);
    if (parts.empty()) return fail("the path is empty");
    if (!App::HasCurrent()) return fail("no application is running");

    Node* start = nullptr;
    // The topmost open popup of that name wins over a screen.
    auto popups = OpenPopups();
    for (auto it = popups.rbegin(); it != popups.rend() && !start; ++it)
        if ((*it)->Name() == parts[0]) start = *it;
    if (!start) start = Scenes::Get(std::string(parts[0]));
    if (!start) return fail(fmt::format("no loaded screen or open popup is named '{}'", parts[0]));

    Node* n = start;
    std::string walked(parts[0]);
    // The search narrows without backtracking: for "A/B/C" it takes the B that FindDeep returns
    // below A and looks for C only there, even if another B would hold one.
    for (size_t i = 1; i < parts.size(); ++i) {
        Node* next = n->FindDeep(parts[i]);
        if (!next) return fail(fmt::format("'{}' has no part named '{}'", walked, parts[i]));
        n = next;
        walked = fmt::format("{}/{}", walked, parts[i]);
    }
    return n;
}

Rect ScreenRect(const Node& node) {
    // The root is the screen: its rectangle is [0, 0, width, height] in world space.
    return node.WorldRect();
}

Rect ScreenBounds() {
    if (!App::HasCurrent()) return {};
    Vec2 size = App::Current().ScreenSize();
    return {0, 0, size.x, size.y};
}

namespace {

constexpr float kSlack = 0.5f; // logical units a rectangle may stick out by through rounding

// What the clipping ancestors of a node let through; false when none clips.
bool ClipOf(const Node& node, Rect& clip) {
    bool clipped = false;
    // The walk starts at the parent, since a node's own clipping applies to its children and not
    // to itself.
    for (const Node* p = node.Parent(); p; p = p->Parent()) {
        if (!p->ClipsChildren()) continue;
        Rect r = p->WorldRect();
        // The first clipping ancestor sets the rectangle and later ones shrink it. Without one,
        // clip is left as it came in, so callers must test the result before reading it.
        clip = clipped ? clip.Intersect(r) : r;
        clipped = true;
    }
    return clipped;
}

// Whether anything of r shows through clip; a rectangle without width or height counts by its edge.
bool Shows(const Rect& r, const Rect& clip) {
    // The comparisons are strict, so touching does not count: a span starting at 100 does not show
    // in a clip from 0 to 100. A span of zero length at 100 does.
    auto axis = [](float lo, float len, float clipLo, float clipLen) {
        if (len <= 0) return lo >= clipLo && lo <= clipLo + clipLen;
        return lo < clipLo + clipLen && lo + len > clipLo;
    };
    return axis(r.x, r.w, clip.x, clip.w) && axis(r.y, r.h, clip.y, clip.h);
}

// After a rotation any corner may be the outermost one, so all four are mapped before taking the
// extremes.
Rect BoundsOf(const Affine2& m, const Rect& r) {
    Vec2 corners[4] = {m.Apply({r.x, r.y}), m.Apply({r.XMax(), r.y}), m.Apply({r.x, r.YMax()}),
                       m.Apply({r.XMax(), r.YMax()})};
    float x0 = corners[0].x, x1 = x0, y0 = corners[0].y, y1 = y0;
    for (auto& c : corners) {
        x0 = std::min(x0, c.x), x1 = std::max(x1, c.x);
        y0 = std::min(y0, c.y), y1 = std::max(y1, c.y);
    }
    return {x0, y0, x1 - x0, y1 - y0};
}

// Where the laid-out block of a text sits in its local rectangle, by its alignment.
Rect BlockIn(const Rect& box, Vec2 block, TextAlign align) {
    // Relies on TextAlign running row by row with three values each: value 5 gives column 2 and
    // row 1, the right edge at middle height. As y points up, the upper row hangs from YMax.
    const int column = static_cast<int>(align) % 3, row = static_cast<int>(align) / 3; // upper row first
    float x = column == 0 ? box.x : column == 1 ? box.x + (box.w - block.x) * 0.5f : box.XMax() - block.x;
    float y = row == 0 ? box.YMax() - block.y : row == 1 ? box.y + (box.h - block.y) * 0.5f : box.y;
    return {x, y, block.x, block.y};
}

float Rounded(float v) {
    return std::round(v * 100.f) / 100.f;
}

nlohmann::ordered_json Pair(float a, float b) {
    return nlohmann::ordered_json::array({Rounded(a), Rounded(b)});
}

bool BlocksRaycasts(const Node* n) {
    // A single group on the way up that lets rays through is enough to free the whole subtree,
    // whatever the groups above it say.
    for (; n; n = n->Parent())
        if (n->HasGroup() && !n->GroupBlocksRaycasts()) return false;
    return true;
}

} // namespace

bool Inside(const Rect& inner, const Rect& outer) {
    // With an outer right edge at 100, an inner edge at 100.4 still passes and one at 100.6 does
    // not.
    return inner.x >= outer.x - kSlack && inner.y >= outer.y - kSlack &&
           inner.XMax() <= outer.XMax() + kSlack && inner.YMax() <= outer.YMax() + kSlack;
}

nlohmann::ordered_json RectJson(const Rect& r) {
    return nlohmann::ordered_json::array({Rounded(r.x), Rounded(r.y), Rounded(r.w), Rounded(r.h)});
}

bool CentreShows(const Node& node) {
    Rect clip;
    return !ClipOf(node, clip) || clip.Contains(ScreenRect(node).Center());
}

TextFit FitOf(const Text& text) {
    TextFit fit;
    // A text made of nothing but markup draws no glyphs, so it counts as empty: size zero and not
    // cut.
    if (StripRichText(text.GetText()).empty()) return fit;
    TextLayoutResult layout = text.Layout();
    if (layout.lines.empty()) return fit;
    // As the renderer places it: the block of lines by the alignment, each line's em box centred in its
    // line box; what is drawn spans the em boxes, not the leading above the first and below the last.
    const Rect box = text.LocalRect();
    const Rect block = BlockIn(box, {layout.width, layout.height}, text.Align());
    const float leadTop = (layout.lines.front().height - layout.lines.front().ascent) * 0.5f;
    const float leadBottom = (layout.lines.back().height - layout.lines.back().ascent) * 0.5f;
    // y points up, so block.y is the lower edge and moves by the last line's leading, while the
    // height loses both.
    const Rect ink{block.x, block.y + leadBottom, block.w, block.h - leadTop - leadBottom};
    const Affine2 world = text.WorldMatrix();
    fit.size = {ink.w * world.ScaleX(), ink.h * world.ScaleY()};
    fit.cutByBox = !Inside(ink, box);
    Rect clip;
    // The box test compares two local rectangles, but clips are in world space, so the ink is
    // first mapped there as a bounding box.
    if (ClipOf(text, clip)) fit.cutByClip = !Inside(BoundsOf(world, ink), clip);
    return fit;
}

Node* CoverAtCentre(const Node& node) {
    Node& top = *const_cast<Node&>(node).Root();
    std::vector<DrawItem> order;
    CollectDrawOrder(top, order);
    // A node that is not in the draw list has no place to compare with, so no cover is reported
    // for it.
    auto self = std::find_if(order.begin(), order.end(), [&](const DrawItem& d) { return d.node == &node; });
    if (self == order.end()) return nullptr;
    const Vec2 centre = ScreenRect(node).Center();
    for (auto it = self + 1; it != order.end(); ++it) {
        Node* other = it->node;
        // A button's own label, or a panel holding the node, is part of the same element and not a
        // cover.
        if (other->IsDescendantOf(&node) || node.IsDescendantOf(other)) continue;
        const bool takesPointer = other->RaycastTarget() && BlocksRaycasts(other);
        // Inherited alpha counts as well: a solid image drawn at alpha 0.5 hides nothing, though
        // it still covers if it takes the pointer.
        const bool opaque = IsImageKind(other->Kind()) && other->GetColor().a * it->alpha >= 0.99f;
        if (!takesPointer && !opaque) continue;
        if (it->clipped && !it->clip.Contains(centre)) continue;
        // Testing in the other node's local space respects its rotation, where its bounding box
        // would also claim the empty corners.
        if (other->LocalRect().Contains(other->WorldToLocal(centre))) return other;
    }
    return nullptr;
}

nlohmann::ordered_json DumpNode(const Node& n, bool skipPopups) {
    nlohmann::ordered_json j;
    j["name"] = n.Name();
    j["active"] = n.ActiveSelf();
    const Rect rect = ScreenRect(n);
    j["rect"] = RectJson(rect);
    Rect clip;
    // The key is written only when it is false. Inactive nodes get none, since their active flag
    // or a parent's already explains why they don't show.
    if (n.ActiveInHierarchy() && ClipOf(n, clip) && !Shows(rect, clip)) j["visible"] = false;
    switch (n.Kind()) {
    case NodeKind::Text: {
        auto& text = static_cast<const Text&>(n);
        j["text"] = text.GetText();
        TextFit fit = FitOf(text);
        j["text_size"] = Pair(fit.size.x, fit.size.y);
        if (fit.cutByBox || fit.cutByClip) j["clipped"] = true;
        j["color"] = n.GetColor().ToHex();
        break;
    }
    case NodeKind::InputField:
        // As the field shows it: a password is masked.
        j["text"] = static_cast<const InputField&>(n).DisplayText();
        j["color"] = n.GetColor().ToHex();
        break;
    case NodeKind::Image:
    case NodeKind::Button:
    case NodeKind::Toggle:
    case NodeKind::Slider:
    case NodeKind::Dropdown:
    case NodeKind::ScrollView: {
        // The cast trusts Kind to match the class, so a kind added to this list must derive from
        // Image.
        auto& img = static_cast<const Image&>(n);
        j["color"] = n.GetColor().ToHex();
        if (img.GetFillMethod() != FillMethod::None) j["fill"] = img.FillAmount();
        break;
    }
    default:
        break;
    }
    if (n.Selectable()) j["interactable"] = n.Interactable();
    nlohmann::ordered_json children = nlohmann::ordered_json::array();
    for (auto& c : n.Children()) {
        if (c->IsDestroyed()) continue;
        // An inactive popup stays among its parent's children, because OpenPopups does not list
        // it.
        if (skipPopups && IsPopup(*c) && c->ActiveSelf()) continue;
        children.push_back(DumpNode(*c, skipPopups));
    }
    if (!children.empty()) j["children"] = std::move(children);
    return j;
}

nlohmann::ordered_json DumpTree() {
    nlohmann::ordered_json out = nlohmann::ordered_json::array();
    for (Node* screen : Scenes::Loaded())
        out.push_back(DumpNode(*screen, true));
    // Popups are skipped here too, so one nested in another appears once, as its own entry.
    for (Node* popup : OpenPopups())
        out.push_back(DumpNode(*popup, true));
    return out;
}

} // namespace Tallowmere::Platform::Automation
