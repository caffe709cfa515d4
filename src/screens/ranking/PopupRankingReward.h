#pragma once
// The rewards of a season by band of ranking positions: one row per band, copied from the hidden sample
// rows "ContentGold", "ContentSilver", "ContentBronze" (the first three bands) and "ContentOther" (every
// further one) into the list "ListContainer"; each row's "Text" shows the positions and its "Rewards"
// holds one reward view (ItemThumb) per reward, in a row. Failures of the requests leave the popup empty.
#include "api/RankingRequest.h"
#include "shell/core/BasePopup.h"

#include <functional>

namespace Tallowmere {

namespace Platform {
class Text;
} // namespace Platform

class BaseListView;

class PopupRankingReward : public BasePopup {
public:
    enum class SeasonType : int32_t { CURRENT = 0, PREVIOUS = 1 };
    static constexpr const char* cTemplate = "PopupRankingReward";
    static constexpr const char* cRewardTemplate = "ItemThumb";

    std::function<void()> callback_ok;
    Platform::Button* OKButton = nullptr;
    Platform::Text* Text_Season = nullptr;
    Platform::Node *ContentGold = nullptr, *ContentSilver = nullptr, *ContentBronze = nullptr,
                   *ContentOther = nullptr;
    BaseListView* ListContainer = nullptr;

    static PopupRankingReward* Create(Platform::Node* parent = nullptr);
    void Awake() override;
    void Show(SeasonType type, std::function<void()> onOK);
    void Init(SeasonType type);
    void OK();
    // Fills the popup from both answers.
    void Fill(SeasonType type, const RankingRequest::SeasonResponse& season,
              const RankingRequest::RewardResponse& rewards);
    // The band rows made so far.
    const std::vector<Platform::Node*>& Rows() const { return rows_; }

private:
    std::vector<Platform::Node*> rows_;
    bool closing_ = false;
};

} // namespace Tallowmere
