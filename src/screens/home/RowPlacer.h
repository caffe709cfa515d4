#pragma once
// Rows of a scrolling list: each row hangs from the top of the content, `perRow` side by side, one
// `pitch` apart; the content grows to hold them all.
#include "platform/Node.h"
#include "platform/Widgets.h"

#include <cstddef>

namespace Tallowmere {

inline void PlaceRow(Platform::ScrollView* list, Platform::Node* row, size_t index, float pitch,
                     size_t perRow = 1) {
    Platform::Node* content = list ? list->Content() : nullptr;
    if (!content || !row) return;
    size_t line = index / perRow, column = index % perRow;
    float width = content->Size().x;
    float cell = width / static_cast<float>(perRow);
    row->SetAnchors({0, 1}, {0, 1});
    row->SetPivot({0.5f, 1});
    row->SetAnchoredPosition(
        Platform::Vec2{cell * (static_cast<float>(column) + 0.5f), -pitch * static_cast<float>(line)});
    float needed = pitch * static_cast<float>(line + 1);
    if (content->Size().y < needed) content->SetHeight(needed);
}

// Removes every row of the list's content.
inline void ClearRows(Platform::ScrollView* list) {
    Platform::Node* content = list ? list->Content() : nullptr;
    if (!content) return;
    for (size_t i = 0; i < content->ChildCount(); ++i)
        content->Child(i)->Destroy();
    content->SetHeight(0);
}

} // namespace Tallowmere
