#pragma once
// The cards the player sent and received (layout "SendHistoryScene"): the tabs "ButtonSend" and
// "ButtonGet" (each with a child "Text"), the heading "TargetLabel" of the other player's column, the
// list "HistoryListView" of rows "HistoryListContent" (its cell "Bg" with "card", "Text_Card", "Icon",
// "Text_Name", "Text_Date"), "LoadingView" while a request runs and "Text_Empty" for an empty list. The
// layout's "firstCategory" (0 sent, 1 received) picks the list shown first. One request at a time: a tab
// pressed meanwhile is ignored. The other players' icons load one after another.
#include "api/CardRecords.h"
#include "net/Task.h"
#include "platform/Node.h"
#include "platform/Widgets.h"
#include "screens/collection/CollectionScreens.h"

#include <string>
#include <vector>

namespace Tallowmere {

class SendHistoryScene : public CollectionScreen {
public:
    static constexpr const char* cRowTemplate = "HistoryListContent";
    static constexpr Platform::Color cTabOn{1, 96 / 255.f, 0, 1};
    static constexpr Platform::Color cTabOff{1, 1, 1, 1};

    BaseListView* HistoryListView = nullptr;
    Platform::Node* LoadingView = nullptr;
    Platform::Node* EmptyView = nullptr;
    HistoryCategory CurrentCategory = HistoryCategory::SEND_HISTORY;
    bool _loading = false;
    Platform::Button *ButtonSend = nullptr, *ButtonGet = nullptr;
    Platform::Text* TargetLabel = nullptr;
    std::vector<Platform::Ref<Platform::Image>> IconThumbs;
    std::vector<std::string> IconUris;
    int32_t LoadedThumbCount = 0;

    void Configure(const nlohmann::json& props) override;
    void Awake() override;
    void Start() override;
    void OnDestroy() override;
    void SetSendCategory() { ChangeCategory(HistoryCategory::SEND_HISTORY); }
    void SetGetCategory() { ChangeCategory(HistoryCategory::RECEIVE_HISTORY); }
    void ChangeCategory(HistoryCategory Category);
    void HistoryLoaded(const std::vector<st_CardHistroy>& res);
    void SetLoading(bool loading);
    // "common_errormsg" and the message; OK leaves for the home screen.
    void ShowErrorPopup(const std::string& ErrorMsg);

    // Row n's background: grey 77 for even n, 63 for odd.
    static Platform::Color RowColor(size_t n);

private:
    Platform::Task<> LoadIcons();
    void PaintTab(Platform::Button* tab, bool on);
    Platform::TaskScope icons_;
};

} // namespace Tallowmere
