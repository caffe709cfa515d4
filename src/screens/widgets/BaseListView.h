#pragma once
// The scrolling lists of the screens: a ScrollView node carrying BaseListView builds its rows from a row
// template (one ListContent row holding one or more cells side by side) into its content area.
//
//   list->AddContents("CardListContent6", cards.size(), rowHeight, 6, [&](int index, Node* cell) {
//       cell->GetBehaviour<CardThumb>()->SetCard(cards[index].CardId);
//   });
//
// Exactly one scroll direction must be enabled on the view; rows go down a vertical list and to the right
// in a horizontal one.
//
// Long lists stay cheap: rows that lie wholly outside the view are switched off (not drawn, their
// behaviours idle) after each frame's scrolling, and a layout setting "rowsPerFrame" (0, the default:
// all at once) lets AddContents build that many rows at once and the rest, in order, that many in each
// following frame (the content area has its full length from the start). Wrong configuration (both or no
// direction, a row without ListContent, no cells per row) is logged as an error and the list stays as far as
// it was built.
#include "platform/Behaviour.h"
#include "platform/Widgets.h"

#include <functional>
#include <string>
#include <vector>

namespace Tallowmere {

// The root of a row template: its cells in order and the optional press handlers that take a cell id.
// Cells are the children named in the layout's "cells" list, or every direct child of the row.
class ListContent : public Platform::Behaviour {
public:
    std::vector<Platform::Node*> Children;
    std::function<void(int)> ClickedAction, LongClickedAction;

    void Configure(const nlohmann::json& props) override;
    void Awake() override;
    void Clicked(int id);
    void LongClicked(int id);
    // Cell number id, or nullptr.
    Platform::Node* GetChildObject(int id) const;

private:
    std::vector<std::string> cellNames_;
};

class BaseListView : public Platform::Behaviour {
public:
    using ItemHandler = std::function<void(int index, Platform::Node* cell)>;

    int rowsPerFrame = 0;

    void Configure(const nlohmann::json& props) override;
    // The scroll sensitivity by platform, and the check of the scroll directions.
    void Awake() override;
    // Builds the rows still waiting.
    void Update() override;
    // Switches off the rows outside the view.
    void LateUpdate() override;

    // Builds ceil(total / perRow) rows of the template (named "Row_0", "Row_1", ...), `pitch` apart along
    // the scroll direction, and
    // calls handler(index, cell) for every item 0 … total-1; cells past the last item are hidden. The
    // content area becomes rows x pitch long.
    void AddContents(const std::string& rowTemplate, int total, float pitch, int perRow,
                     const ItemHandler& handler);
    // Destroys every row of the content area (and forgets the rows still waiting).
    void ClearAllContent();
    // Rows still to be built by later frames.
    int PendingRows() const { return pending_.rows - pending_.next; }
    // Scrolls vertically so that item sits at the relative height `align` (0 bottom … 1 top) of the
    // view; the new normalised position (0 when the content is shorter than the view).
    float ScrollToObject(Platform::Node* item, float align);
    // The element's local y plus the y of its own rectangle (its lower edge in its parent's space).
    static float GetPosY(const Platform::Node* rect);
    // The size a row template's layout gives its root (0 x 0 when it gives none): the pitch of its rows.
    static Platform::Vec2 TemplateSize(const std::string& rowTemplate);

    Platform::ScrollView* View() const;
    Platform::Node* Content() const;
    // The rows of the content area that are not being destroyed, in order.
    std::vector<Platform::Node*> Rows() const;

private:
    struct Pending {
        std::string rowTemplate;
        int total = 0, perRow = 0, rows = 0, next = 0;
        float pitch = 0;
        ItemHandler handler;
    };
    // Builds row r of the pending list; false when the template is missing.
    bool BuildRow(int r);
    Pending pending_;
    // The frame of the last AddContents: its rows are that frame's share.
    uint64_t addedInFrame_ = 0;
};

} // namespace Tallowmere
