/*
 * Lists the cards the player sent or received and switches between the two with tabs.
 * ChangeCategory repaints the tabs and sends a request; HistoryLoaded turns the answer into rows
 * and starts LoadIcons, which fetches the other players' icons one by one. The _loading flag keeps
 * a second request from starting while one runs. IconThumbs, IconUris and LoadedThumbCount are
 * shared between HistoryLoaded and the icon task, so that task has to be cancelled before they are
 * cleared or refilled.
 */
#include "screens/collection/SendHistoryScene.h"

#include "api/UserCardRequest.h"
#include "masterdata/DataManager.h"
#include "platform/Templates.h"
#include "platform/Text.h"
#include "platform/Widgets.h"
#include "screens/widgets/BaseListView.h"
#include "screens/widgets/WhileAlive.h"
#include "shell/core/CommonUtils.h"
#include "shell/core/PopupCommon.h"
#include "shell/core/TimeUtil.h"
#include "shell/core/WebRequest.h"

#include <nlohmann/json.hpp>

namespace Tallowmere {

using namespace Platform;

Color SendHistoryScene::RowColor(size_t n) {
    // The division is done in float, giving about 0.30 for even rows and 0.25 for odd ones;
    // integers would give 0 for both.
    const float grey = (n % 2 == 0 ? 77 : 63) / 255.f;
    return {grey, grey, grey, 1};
}

// Has to run before Start, which requests whatever CurrentCategory holds by then. A missing value
// or one that is not an integer keeps the sent list, and so does an integer other than 1.
void SendHistoryScene::Configure(const nlohmann::json& props) {
    CollectionScreen::Configure(props);
    if (auto it = props.find("firstCategory"); it != props.end() && it->is_number_integer())
        CurrentCategory =
            it->get<int>() == 1 ? HistoryCategory::RECEIVE_HISTORY : HistoryCategory::SEND_HISTORY;
}

void SendHistoryScene::Awake() {
    CollectionScreen::Awake();
    if (Node* n = Require("HistoryListView")) HistoryListView = n->GetBehaviour<BaseListView>();
    LoadingView = Require("LoadingView");
    EmptyView = Optional("Text_Empty");
    ButtonSend = Require<Button>("ButtonSend");
    ButtonGet = Require<Button>("ButtonGet");
    TargetLabel = Require<Text>("TargetLabel");
    if (ButtonSend)
        ButtonSend->onClick.Add(WhileAlive(this, [](SendHistoryScene& s) { s.SetSendCategory(); }));
    if (ButtonGet) ButtonGet->onClick.Add(WhileAlive(this, [](SendHistoryScene& s) { s.SetGetCategory(); }));
}

void SendHistoryScene::Start() {
    ChangeCategory(CurrentCategory);
}

void SendHistoryScene::OnDestroy() {
    // The icon task and the references to the rows go while the rows still exist.
    icons_.CancelAll();
    IconThumbs.clear();
    CollectionScreen::OnDestroy();
}

// Flag and view change together. ChangeCategory ignores calls while the flag is set, so the
// success path and the failure path both have to come through here, or the tabs would stay dead.
void SendHistoryScene::SetLoading(bool loading) {
    _loading = loading;
    if (LoadingView) LoadingView->SetActive(loading);
}

// The label takes the colour the tab does not have: white on orange for the chosen tab, orange on
// white for the other.
void SendHistoryScene::PaintTab(Button* tab, bool on) {
    if (!tab) return;
    tab->SetColor(on ? cTabOn : cTabOff);
    if (auto* label = tab->FindDeep<Text>("Text")) label->SetColor(on ? cTabOff : cTabOn);
}

void SendHistoryScene::ChangeCategory(HistoryCategory Category) {
    if (_loading) return;
    SetLoading(true);
    // Category, heading and tabs change before the answer arrives, so the loading view already
    // stands under the new heading.
    CurrentCategory = Category;
    const bool sent = Category == HistoryCategory::SEND_HISTORY;
    if (TargetLabel) TargetLabel->SetText(Word(sent ? "sendcard_target_send" : "sendcard_target_receive"));
    PaintTab(ButtonSend, sent);
    PaintTab(ButtonGet, !sent);
    // The tab of the list shown cannot be pressed again; the other one can.
    if (ButtonSend) ButtonSend->SetInteractable(!sent);
    if (ButtonGet) ButtonGet->SetInteractable(true);
    if (EmptyView) EmptyView->SetActive(false);
    UserCardRequest::SendCardHistory(
        Category,
        WhileAlive(this,
                   [](SendHistoryScene& s, const std::vector<st_CardHistroy>& res) { s.HistoryLoaded(res); }),
        WhileAlive(this, [](SendHistoryScene& s, const ResponseData& error) {
            s.SetLoading(false);
            s.ShowErrorPopup(error.Response);
        }));
}

void SendHistoryScene::HistoryLoaded(const std::vector<st_CardHistroy>& res) {
    SetLoading(false);
    // The task reads both vectors by index between its waits, so it must stop before they are
    // emptied. The count goes back to 0 because LoadIcons uses it as its position.
    icons_.CancelAll();
    IconThumbs.clear();
    IconUris.clear();
    LoadedThumbCount = 0;
    if (EmptyView) EmptyView->SetActive(res.empty());
    if (!HistoryListView) return;
    HistoryListView->ClearAllContent();
    const float pitch = BaseListView::TemplateSize(cRowTemplate).y;
    DataManager& data = DataManager::Ensure();
    // The callback holds res by reference, so the rows have to be built before this call returns.
    // What is needed later, the icon addresses, is copied into IconUris.
    HistoryListView->AddContents(
        cRowTemplate, static_cast<int>(res.size()), pitch, 1, [this, &res, &data](int index, Node* cell) {
            const st_CardHistroy& h = res[static_cast<size_t>(index)];
            CardDetail card = data.GetCardDetailData(h.card_id);
            cell->SetColor(RowColor(static_cast<size_t>(index)));
            if (auto* t = cell->FindDeep<Text>("Text_Date"))
                t->SetText(TimeUtil::Format(h.created_at, "yyyy/MM/dd HH:mm:ss"));
            if (auto* t = cell->FindDeep<Text>("Text_Name")) t->SetText(h.target.display_name);
            if (auto* t = cell->FindDeep<Text>("Text_Card")) t->SetText(card.Name());
            if (auto* image = cell->FindDeep<Image>("card"))
                image->SetSprite(CommonUtils::GetSprite("Images/Cards/" + card.Thumb));
            // Both vectors get an entry for each row, even when the icon or its address is
            // missing, so that index i means the same row in both.
            IconThumbs.emplace_back(cell->FindDeep<Image>("Icon"));
            IconUris.push_back(h.target.icon_uri);
        });
    std::vector<Node*> rows = HistoryListView->Rows();
    // front() on an empty vector is undefined, hence the check for an empty history.
    if (!rows.empty()) HistoryListView->ScrollToObject(rows.front(), 1.f);
    icons_.Run(LoadIcons());
}

// Uses LoadedThumbCount as its position. With three rows of which the second has no address, it
// downloads for 0 and 2 and ends with the count at 3.
Task<> SendHistoryScene::LoadIcons() {
    while (LoadedThumbCount < static_cast<int32_t>(IconUris.size())) {
        const size_t i = static_cast<size_t>(LoadedThumbCount);
        if (!IconUris[i].empty()) {
            // The callback gets its own Ref instead of an index, and Get is tested for null
            // because the row may be gone when the picture arrives.
            Ref<Image> target = IconThumbs[i];
            // A failed download hands an empty picture: the row keeps its icon.
            co_await WebRequest::GetUserIcon(IconUris[i], [target](Sprite sprite) {
                if (Image* image = target.Get(); image && !sprite.Empty())
                    image->SetSprite(std::move(sprite));
            });
        }
        ++LoadedThumbCount;
        // The wait comes after each row, also after one without an address, so a long list is
        // spread over several frames.
        co_await NextFrame();
    }
}

void SendHistoryScene::ShowErrorPopup(const std::string& ErrorMsg) {
    PopupCommon* popup = PopupCommon::Create();
    if (!popup) return;
    popup->Show(Word("scene_sendcard"), Word("common_errormsg") + "\n" + ErrorMsg, "OK",
                WhileAlive(this, [](SendHistoryScene& s) { s.ChangeHomeScene(cHomeScene); }));
}

} // namespace Tallowmere
