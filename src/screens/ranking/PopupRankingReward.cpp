/*
 * Shows a season's rewards in a popup, one row for each band of positions. Awake finds the parts
 * and wires the button, Show keeps the callback and starts Init, and Init chains two requests
 * whose answers meet in Fill, which builds the rows. The request handlers hold the popup weakly,
 * so an answer that finds it gone does nothing. OK runs the callback, then hides the popup and
 * removes it.
 */
#include "screens/ranking/PopupRankingReward.h"

#include "battleflow/PopupResultRules.h"
#include "masterdata/DataManager.h"
#include "platform/Templates.h"
#include "platform/Text.h"
#include "screens/ranking/RankingRules.h"
#include "screens/widgets/BaseListView.h"
#include "shell/core/WebRequest.h"

#include <fmt/format.h>
#include <memory>

namespace Tallowmere {

using namespace Platform;

namespace {

// One reward inside a band row: the picture by kind, its name and quantity.
void FillRewardItem(Node* item, const RankingRequest::SingleReward& reward) {
    auto* thumb = item->FindDeep<Image>("Thumb");
    auto* name = item->FindDeep<Text>("Text_Name");
    auto* quantity = item->FindDeep<Text>("Text_Quantity");
    DataManager& data = DataManager::Ensure();
    // The name sent with the reward is the starting value. A card replaces it only when it is
    // empty, stones and ARK replace it in any case, and other items keep it as it is.
    std::string nameText = reward.name,
                quantityText = fmt::format("x{}", PopupResultRules::Grouped(reward.quantity));
    switch (reward.item_type) {
    case 1: // a card
        if (thumb) thumb->SetPicture("Images/Cards/" + data.GetCardDetailData(reward.item_id).Thumb);
        if (nameText.empty()) nameText = data.GetCardDetailData(reward.item_id).Name();
        break;
    case 3: // stones
        if (thumb) thumb->SetPicture("Images/Items/item_stone");
        nameText = data.GetWordData("battle_result_stone");
        break;
    case 4: // ARK
        if (thumb) thumb->SetPicture("Images/Items/item_ark");
        nameText = "ARK";
        break;
    default: // an item: its icon once downloaded
        if (thumb && !reward.icon_uri.empty()) {
            // The picture arrives later, so the handler keeps a Ref, which it tests before use,
            // instead of the raw pointer. The image is hidden until then, so that the template's
            // own picture does not pass for the reward; it stays hidden if no picture comes.
            Ref<Image> target(thumb);
            thumb->SetActive(false);
            std::function<void(Sprite)> put = [target](Sprite s) {
                if (Image* image = target.Get()) {
                    image->SetSprite(std::move(s));
                    image->SetActive(true);
                }
            };
            GameManager::RunGlobalTask(WebRequest::GetUserIcon(reward.icon_uri, put));
        }
        break;
    }
    if (name) name->SetText(nameText);
    if (quantity) quantity->SetText(quantityText);
}

} // namespace

PopupRankingReward* PopupRankingReward::Create(Node* parent) {
    return CreateFromTemplate<PopupRankingReward>(cTemplate, parent);
}

void PopupRankingReward::Awake() {
    BasePopup::Awake();
    OKButton = Require<Button>("OKButton");
    Text_Season = Require<Text>("Text_Season");
    ContentGold = Require("ContentGold");
    ContentSilver = Require("ContentSilver");
    ContentBronze = Require("ContentBronze");
    ContentOther = Require("ContentOther");
    if (Node* list = Require("ListContainer")) ListContainer = list->GetBehaviour<BaseListView>();
    // The message panel's parts that this popup does not use, and its title and button texts.
    for (const char* unused : {"NGButton", "TextDescription"})
        if (Node* n = Optional(unused)) n->SetActive(false);
    if (auto* title = Optional<Text>("Text_Title"))
        title->SetText(DataManager::Ensure().GetWordData("battle_result_reward"));
    if (auto* ok = Optional<Text>("Text_OK")) ok->SetText("OK");
    if (OKButton) {
        // A weak pointer lets the button keep this handler without keeping the popup alive.
        std::weak_ptr<Behaviour> weak = weak_from_this();
        OKButton->onClick.Add([weak] {
            if (auto self = weak.lock()) static_cast<PopupRankingReward*>(self.get())->OK();
        });
    }
}

void PopupRankingReward::Show(SeasonType type, std::function<void()> onOK) {
    callback_ok = std::move(onOK);
    if (OKButton) {
        // Awake hid "NGButton", so OK stands alone and moves to x 0, while y and z keep the
        // template's values.
        Vec3 p = OKButton->AnchoredPosition();
        OKButton->SetAnchoredPosition(Vec3{0, p.y, p.z});
    }
    Init(type);
    BasePopup::Show(nullptr);
}

void PopupRankingReward::Init(SeasonType type) {
    if (Text_Season) Text_Season->SetText("");
    // Hidden but not removed: Fill still takes each row's name and colour from them.
    for (Node* sample : {ContentGold, ContentSilver, ContentBronze, ContentOther})
        if (sample) sample->SetActive(false);
    std::weak_ptr<Behaviour> weak = weak_from_this();
    // The reward request starts only once the season has arrived, because Fill needs both answers.
    // The season is captured by value, since the reference given to the outer handler need not
    // last until the second answer.
    RankingRequest::GetSeason(
        [weak, type](const RankingRequest::SeasonResponse& season) {
            if (!weak.lock()) return;
            RankingRequest::GetSeasonReward(
                [weak, type, season](const RankingRequest::RewardResponse& rewards) {
                    if (auto self = weak.lock())
                        static_cast<PopupRankingReward*>(self.get())->Fill(type, season, rewards);
                },
                nullptr);
        },
        nullptr);
}

void PopupRankingReward::Fill(SeasonType type, const RankingRequest::SeasonResponse& season,
                              const RankingRequest::RewardResponse& rewards) {
    // One flag picks both the period and the bands, so the dates and the rewards shown belong to
    // the same season.
    bool previous = type == SeasonType::PREVIOUS;
    const auto& shown = previous ? season.previous_season : season.current_season;
    const auto& bands = previous ? rewards.previous_season : rewards.current_season;
    if (Text_Season)
        Text_Season->SetText(
            RankingRules::SeasonText(DataManager::Ensure().GetWordData("home_ranking_season"), shown));
    Node* content = ListContainer ? ListContainer->Content() : nullptr;
    if (!content) return;
    // Distance from the top of the content to the next row. With two rows 100 high, the first sits
    // at 0 and the second at -108, and the content becomes 216 high, since the gap of 8 also
    // follows the last row.
    float y = 0;
    for (size_t i = 0; i < bands.size(); ++i) {
        Node* sample = Require(RankingRules::BandSample(i));
        // A skipped band leaves y as it was, so the next row closes up and no hole appears.
        if (!sample) continue;
        auto copy = Templates::Build(*Templates::Layout("RankingRewardBand"), "RankingRewardBand");
        if (!copy) continue; // the layout is broken: logged
        // The sample rows differ only in their colour, which the copy's medal and positions take.
        copy->SetName(sample->Name());
        for (const char* part : {"Medal", "Text"})
            if (Node* n = copy->FindDeep(part)) n->SetColor(sample->GetColor());
        // The copy is moved into the content here, so everything below must go through row.
        Node* row = content->AddChild(std::move(copy));
        row->SetAnchors({0.5f, 1}, {0.5f, 1});
        row->SetPivot({0.5f, 1});
        row->SetAnchoredPosition(Vec2{0, -y});
        row->SetActive(true);
        row->AwakeTree();
        y += row->Size().y + 8;
        if (auto* text = row->FindDeep<Text>("Text"))
            text->SetLabel(RankingRules::BandText(bands[i].rank_from, bands[i].rank_to));
        if (Node* holder = row->FindDeep("Rewards")) {
            // Rewards run to the right with a gap of 10: items 60 wide sit at 0, 70 and 140.
            float x = 0;
            for (const auto& reward : bands[i].GetRewards()) {
                Node* item = Templates::Create("RankingRewardItem", holder);
                // Each reward uses the same template, so when one cannot be made the rest are not
                // tried; the row keeps those already placed.
                if (!item) break;
                item->SetAnchoredPosition(Vec2{x, 0});
                x += item->Size().x + 10;
                FillRewardItem(item, reward);
            }
        }
        rows_.push_back(row);
    }
    content->SetHeight(y);
}

void PopupRankingReward::OK() {
    // The flag is set before the callback runs, so a second press, or a callback that leads back
    // here, returns at once and the callback runs no more than once.
    if (closing_) return;
    closing_ = true;
    if (callback_ok) callback_ok();
    // Removal waits for Hide to call back, and the popup may be gone by then.
    std::weak_ptr<Behaviour> weak = weak_from_this();
    Hide([weak] {
        if (auto self = weak.lock()) static_cast<BasePopup*>(self.get())->Remove();
    });
}

} // namespace Tallowmere
