/*
 * Shows the news as a list of rows and keeps, in the preferences, which items the player has read.
 * Show copies the items and builds their rows in the same order, so one index leads Open to both
 * the item and its row. The read state lives outside the popup, which lets AnyUnread answer
 * without one being open.
 */
#include "screens/home/PopupNews.h"

#include "platform/App.h"
#include "platform/Templates.h"
#include "platform/Text.h"
#include "screens/home/BindClick.h"
#include "screens/home/RowPlacer.h"
#include "shell/core/CommonUtils.h"

#include <fmt/format.h>

namespace Tallowmere {

using namespace Platform;

// An item with no stored flag reads as 0, so news counts as unread until MarkRead stores 1.
bool PopupNews::IsRead(int32_t newsId) {
    return App::Current().Preferences().GetInt(ReadFlagKey(newsId), 0) != 0;
}

void PopupNews::MarkRead(int32_t newsId) {
    App::Current().Preferences().SetInt(ReadFlagKey(newsId), 1);
}

bool PopupNews::AnyUnread(const std::vector<NewsDetail>& news) {
    for (const NewsDetail& n : news)
        if (!IsRead(n.NewsId)) return true;
    return false;
}

PopupNews* PopupNews::Create(Node* parent) {
    return CreateFromTemplate<PopupNews>(cTemplate, parent);
}

void PopupNews::Awake() {
    BasePopup::Awake();
    Panel = Require("Panel");
    NewsListContainer = Require<ScrollView>("NewsListContainer");
    EmptyText = Optional("EmptyText");
    BindClick(Optional<Button>("Button_ReadAll"), this, [](PopupNews& p) { p.ReadAll(); });
    BindClick(Require<Button>("OKButton"), this, [](PopupNews& p) { p.OK(); });
}

void PopupNews::Show(const std::vector<NewsDetail>& news, std::function<void()> onClose) {
    // Kept as a copy because Open and ReadAll use the items after Show has returned.
    _NewsDetails = news;
    callback_ok = std::move(onClose);
    ClearRows(NewsListContainer);
    _ListObjects.clear();
    if (EmptyText) EmptyText->SetActive(_NewsDetails.empty());
    const nlohmann::json* layout = Templates::Layout(cRowTemplate);
    // The row height comes from the template's own size, or is 80 without one; 5 is added as the
    // gap, so the fallback spaces rows 85 apart.
    float height = 80;
    if (layout && layout->contains("size")) height = (*layout)["size"][1].get<float>();
    Node* content = NewsListContainer ? NewsListContainer->Content() : nullptr;
    for (size_t i = 0; i < _NewsDetails.size() && content; ++i) {
        const NewsDetail& item = _NewsDetails[i];
        Node* row = Templates::Create(cRowTemplate, content);
        if (!row) break;
        row->SetName(fmt::format("News_{}", item.NewsId));
        PlaceRow(NewsListContainer, row, i, height + 5);
        if (auto* date = row->FindDeep<Text>("Text_Date")) date->SetText(item.Date);
        if (auto* title = row->FindDeep<Text>("Text_Title")) title->SetText(item.Title);
        if (Node* mark = row->FindDeep("New")) mark->SetActive(!IsRead(item.NewsId));
        if (auto* button = row->FindDeep<Button>("Button"))
            BindClick(button, this, [i](PopupNews& p) { p.Open(i); });
        _ListObjects.push_back(row);
    }
    BasePopup::Show({});
}

void PopupNews::Open(size_t index) {
    if (index >= _NewsDetails.size()) return;
    const NewsDetail& item = _NewsDetails[index];
    // Marked before the link is opened, so the read state does not depend on how the opening goes.
    MarkRead(item.NewsId);
    if (Node* mark = _ListObjects[index]->FindDeep("New")) mark->SetActive(false);
    CommonUtils::OpenLink(item.Url);
}

void PopupNews::ReadAll() {
    for (size_t i = 0; i < _NewsDetails.size(); ++i) {
        MarkRead(_NewsDetails[i].NewsId);
        if (Node* mark = _ListObjects[i]->FindDeep("New")) mark->SetActive(false);
    }
}

void PopupNews::OK() {
    if (_closing) return;
    _closing = true;
    // The handler runs at the press, before hiding starts; _closing is already set, so a handler
    // that calls OK again returns at once.
    if (callback_ok) callback_ok();
    std::weak_ptr<Behaviour> weak = weak_from_this();
    Hide([weak] {
        if (auto self = weak.lock()) static_cast<BasePopup*>(self.get())->Remove();
    });
}

} // namespace Tallowmere
