/*
 * Fills a scroll view with rows made from a template and hands the cell of each item to the
 * caller's handler. AddContents records the job in pending_, builds the first share of rows and
 * sizes the content for the whole list. Update builds the rest from the same pending_, and
 * LateUpdate then switches rows on or off by where they lie. A row's cells come from its
 * ListContent, whose Awake must have run before BuildRow asks for them. Rows are placed from the
 * start of the content, so a refill needs ClearAllContent before AddContents.
 */
#include "screens/widgets/BaseListView.h"

#include "masterdata/DataManager.h"
#include "platform/App.h"
#include "platform/Templates.h"
#include "shell/core/CommonUtils.h"

#include <cmath>
#include <fmt/format.h>
#include <nlohmann/json.hpp>

namespace Tallowmere {

using namespace Platform;

// ---- ListContent ----

void ListContent::Configure(const nlohmann::json& props) {
    Behaviour::Configure(props);
    cellNames_.clear();
    if (auto it = props.find("cells"); it != props.end() && it->is_array())
        for (auto& name : *it)
            if (name.is_string()) cellNames_.push_back(name.get<std::string>());
}

void ListContent::Awake() {
    Children.clear();
    if (cellNames_.empty()) {
        for (auto& child : GetNode().Children())
            Children.push_back(child.get());
        return;
    }
    // A name that is not found takes no slot, so later cells move up: with a, b and c named and b
    // missing, c is cell 1.
    for (auto& name : cellNames_)
        if (Node* cell = Require(name)) Children.push_back(cell);
}

void ListContent::Clicked(int id) {
    if (ClickedAction) ClickedAction(id);
}

void ListContent::LongClicked(int id) {
    if (LongClickedAction) LongClickedAction(id);
}

Node* ListContent::GetChildObject(int id) const {
    // Negative ids must be caught before the cast to size_t, which would turn them into huge
    // indices.
    if (id < 0 || id >= static_cast<int>(Children.size())) return nullptr;
    return Children[static_cast<size_t>(id)];
}

// ---- BaseListView ----

void BaseListView::Configure(const nlohmann::json& props) {
    Behaviour::Configure(props);
    // A negative number becomes 0, and a value that is not an integer leaves the setting as it
    // was.
    if (auto it = props.find("rowsPerFrame"); it != props.end() && it->is_number_integer())
        rowsPerFrame = std::max(0, it->get<int>());
}

ScrollView* BaseListView::View() const {
    return dynamic_cast<ScrollView*>(NodePtr());
}

Node* BaseListView::Content() const {
    ScrollView* view = View();
    return view ? view->Content() : nullptr;
}

void BaseListView::Awake() {
    ScrollView* view = View();
    if (!view) {
        CommonUtils::LogErrorFormat("BaseListView: {} is not a scroll view", GetNode().Name());
        return;
    }
    // Without common parameters the view keeps the sensitivity it already has.
    if (DataManager* data = DataManager::Instance(); data && data->HasCommonParams()) {
        const COMMON_PARAMS& c = data->CommonParams;
        std::string platform = CommonUtils::GetPlatform();
        view->scrollSensitivity = platform == "mac"   ? c.ScrollSpdMac
                                  : platform == "win" ? c.ScrollSpdWin
                                                      : c.ScrollSpdOther;
    }
    if (view->horizontal == view->vertical)
        CommonUtils::LogErrorFormat("BaseListView: {} must scroll in exactly one direction",
                                    GetNode().Name());
}

std::vector<Node*> BaseListView::Rows() const {
    std::vector<Node*> rows;
    if (Node* content = Content())
        for (auto& child : content->Children())
            if (!child->IsDestroyed()) rows.push_back(child.get());
    return rows;
}

void BaseListView::AddContents(const std::string& rowTemplate, int total, float pitch, int perRow,
                               const ItemHandler& handler) {
    if (perRow <= 0) {
        CommonUtils::LogErrorFormat("BaseListView: {} items per row in {}", perRow, GetNode().Name());
        return;
    }
    ScrollView* view = View();
    Node* content = Content();
    if (!view || !content) {
        CommonUtils::LogErrorFormat("BaseListView: {} has no content area", GetNode().Name());
        return;
    }
    // Rounds up so that a part-filled last row counts: 14 items at 6 per row give 3 rows. An
    // integer division would already have dropped the remainder.
    const int rows = total > 0 ? static_cast<int>(std::ceil(static_cast<double>(total) / perRow)) : 0;
    // Replaces a job that is still waiting; its unbuilt rows are forgotten.
    pending_ = {rowTemplate, total, perRow, rows, 0, pitch, handler};
    addedInFrame_ = App::Current().Time().frameCount;
    const int now = rowsPerFrame > 0 ? std::min(rows, rowsPerFrame) : rows;
    while (pending_.next < now)
        if (!BuildRow(pending_.next++)) {
            // A missing template would fail for the later rows too, so the whole job is dropped.
            pending_ = {};
            break;
        }
    // The full length is set while rows are still waiting, so the scroll range does not jump as
    // they appear.
    Vec2 size = content->Size();
    float length = static_cast<float>(rows) * pitch;
    content->SetSize(view->horizontal ? Vec2{length, size.y} : Vec2{size.x, length});
}

// Reads everything but the row number from pending_. A row without ListContent or with too few
// cells is logged and still counts as built; false means that no row was created.
bool BaseListView::BuildRow(int r) {
    Node* content = Content();
    if (!content) return false;
    Node* row = Templates::Create(pending_.rowTemplate, content);
    if (!row) return false;                 // the template's error is already in the log
    row->SetName(fmt::format("Row_{}", r)); // a name of its own, for automation paths
    const bool horizontal = View()->horizontal;
    float offset = static_cast<float>(r) * pending_.pitch;
    // Down is negative y: with a pitch of 120, row 2 of a vertical list sits at y -240.
    row->SetAnchoredPosition(horizontal ? Vec2{offset, 0} : Vec2{0, -offset});
    auto* list = row->GetBehaviour<ListContent>();
    for (int c = 0; c < pending_.perRow; ++c) {
        // With 14 items at 6 per row, cells 0 and 1 of row 2 get items 12 and 13, and its cells 2
        // to 5 are hidden.
        int index = r * pending_.perRow + c;
        Node* cell = list ? list->GetChildObject(c) : nullptr;
        if (index >= pending_.total) {
            if (cell) cell->SetActive(false);
            continue;
        }
        if (!list) {
            CommonUtils::LogErrorFormat("BaseListView: the row {} has no ListContent", pending_.rowTemplate);
            continue;
        }
        if (!cell) {
            CommonUtils::LogErrorFormat("BaseListView: the row {} has no cell {}", pending_.rowTemplate, c);
            continue;
        }
        if (pending_.handler) pending_.handler(index, cell);
    }
    return true;
}

void BaseListView::Update() {
    // Rows that AddContents built earlier in this frame (on a server's answer) are its share already.
    if (App::Current().Time().frameCount == addedInFrame_ && pending_.next > 0) return;
    // At least one row a frame, so a job does not stall if rowsPerFrame is set to 0 while rows
    // wait. With 10 rows and 4 per frame, AddContents builds 4, then Update builds 4 and 2.
    int last = std::min(pending_.rows, pending_.next + std::max(rowsPerFrame, 1));
    while (pending_.next < last)
        if (!BuildRow(pending_.next++)) {
            pending_ = {};
            return;
        }
    // Dropping the finished job frees the handler and whatever it captured.
    if (pending_.next >= pending_.rows && pending_.handler) pending_ = {};
}

void BaseListView::LateUpdate() {
    ScrollView* view = View();
    Node* content = Content();
    if (!view || !content) return;
    // The view's rectangle in the content's space (rows are switched on before this frame is drawn).
    Node* viewport = view->Viewport();
    Rect vr = viewport->LocalRect();
    Vec2 a = content->WorldToLocal(viewport->LocalToWorld({vr.x, vr.y}));
    Vec2 b = content->WorldToLocal(viewport->LocalToWorld({vr.XMax(), vr.YMax()}));
    float lo = view->horizontal ? std::min(a.x, b.x) : std::min(a.y, b.y);
    float hi = view->horizontal ? std::max(a.x, b.x) : std::max(a.y, b.y);
    for (auto& row : content->Children()) {
        if (row->IsDestroyed()) continue;
        Rect r = row->LocalRect();
        Vec3 p = row->LocalPosition();
        float start = view->horizontal ? p.x + r.x : p.y + r.y;
        float end = start + (view->horizontal ? r.w : r.h);
        // Touching counts as inside: with a view from -600 to 0, a row from -700 to -600 stays on
        // and one from -800 to -700 goes off.
        bool inside = end >= lo && start <= hi;
        // This decides the row's active flag, so a row switched off elsewhere comes back on while
        // it is in view.
        if (row->ActiveSelf() != inside) row->SetActive(inside);
    }
}

void BaseListView::ClearAllContent() {
    // Forgotten first, so that Update adds no rows to the emptied list. The content keeps its
    // length until it is set again.
    pending_ = {};
    if (Node* content = Content())
        for (auto& child : content->Children())
            child->Destroy();
}

float BaseListView::GetPosY(const Node* rect) {
    if (!rect) return 0;
    return rect->LocalPosition().y + rect->LocalRect().y;
}

float BaseListView::ScrollToObject(Node* item, float align) {
    ScrollView* view = View();
    Node* content = Content();
    if (!view || !content || !item) return 0;
    float H = content->Size().y, V = view->Viewport()->Size().y;
    // There is nothing to scroll, and equal heights would divide by zero below.
    if (H < V || H - V <= 0) return 0;
    // The item's lower edge in the content's space (GetPosY for a row of the content itself).
    float y = GetPosY(item);
    if (item->Parent() != content) {
        Vec2 lower = content->WorldToLocal(item->LocalToWorld({0, item->LocalRect().y}));
        y = lower.y;
    }
    // H + y is the item's lower edge above the content's bottom. With H 1000, V 400, y -500, an
    // item 100 high and align 0.5 this is (500 + 50 - 200) / 600 = 0.58: the view starts 350 up,
    // and its middle at 550 meets the item's middle.
    float position = std::clamp((H + y + item->Size().y * align - V * align) / (H - V), 0.f, 1.f);
    view->SetVerticalNormalizedPosition(position);
    return position;
}

Vec2 BaseListView::TemplateSize(const std::string& rowTemplate) {
    const nlohmann::json* layout = Templates::Layout(rowTemplate);
    if (!layout) return {};
    auto it = layout->find("size");
    if (it == layout->end() || !it->is_array() || it->size() != 2 || !(*it)[0].is_number() ||
        !(*it)[1].is_number())
        return {};
    return {(*it)[0].get<float>(), (*it)[1].get<float>()};
}

} // namespace Tallowmere
