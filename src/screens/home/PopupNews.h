#pragma once
// The news list: one row per news item with its date and title and a "New" mark until the player has
// opened it. Opening a row marks it read and opens its address outside the game; "read all" marks every
// row. OK runs the close handler, then hides and removes the popup.
#include "masterdata/CatalogueRecords.h"
#include "platform/Text.h"
#include "platform/Widgets.h"
#include "shell/core/BasePopup.h"

#include <fmt/format.h>
#include <functional>
#include <string>
#include <vector>

namespace Tallowmere {

class PopupNews : public BasePopup {
public:
    static constexpr const char* cTemplate = "PopupNews";
    static constexpr const char* cRowTemplate = "NewsRow";

    Platform::Node* Panel = nullptr;
    Platform::ScrollView* NewsListContainer = nullptr;
    Platform::Node* EmptyText = nullptr; // optional: says that there is no news
    std::function<void()> callback_ok;

    // The read mark of one news item in the preferences.
    static std::string ReadFlagKey(int32_t newsId) { return fmt::format("Flag_News_Read_{}", newsId); }
    static bool IsRead(int32_t newsId);
    static void MarkRead(int32_t newsId);
    // Whether any of the news is unread.
    static bool AnyUnread(const std::vector<NewsDetail>& news);

    static PopupNews* Create(Platform::Node* parent = nullptr);
    void Awake() override;
    void Show(const std::vector<NewsDetail>& news, std::function<void()> onClose);
    void Open(size_t index);
    void ReadAll();
    void OK();
    const std::vector<Platform::Node*>& Rows() const { return _ListObjects; }

private:
    std::vector<NewsDetail> _NewsDetails;
    std::vector<Platform::Node*> _ListObjects;
    bool _closing = false;
};

} // namespace Tallowmere
