/*
 * Shows a change from one rank to another and hides itself when the clip has ended. Show fills in
 * both ranks, picks the clip by comparing the ids, and only then starts the base popup, whose
 * callback passes the caller's action on to Hide.
 */
#include "battleflow/PopupRankUp.h"

#include "masterdata/DataManager.h"
#include "platform/Text.h"

namespace Tallowmere {

using namespace Platform;

void PopupRankUp::Awake() {
    BasePopup::Awake();
    HideAnimationName = "Default";
    BeforeRankName = Require<Text>("BeforeRankName");
    AfterRankName = Require<Text>("AfterRankName");
    BeforeRankIcon = Require<Image>("BeforeRankIcon");
    AfterRankIcon = Require<Image>("AfterRankIcon");
}

void PopupRankUp::Show(int32_t BeforeRankId, int32_t AfterRankId, std::function<void()> OnHide) {
    ShownBefore = BeforeRankId;
    ShownAfter = AfterRankId;
    ++ShowCount;
    DataManager& data = DataManager::Ensure();
    if (BeforeRankName) BeforeRankName->SetText(data.GetRankDetail(BeforeRankId).Name);
    if (AfterRankName) AfterRankName->SetText(data.GetRankDetail(AfterRankId).Name);
    if (BeforeRankIcon) BeforeRankIcon->SetPicture("Images/RankIcons/Rank_" + std::to_string(BeforeRankId));
    if (AfterRankIcon) AfterRankIcon->SetPicture("Images/RankIcons/Rank_" + std::to_string(AfterRankId));
    // A higher id means a higher rank. The clip name has to be set before the base Show below
    // starts the popup.
    ShowAnimationName = AfterRankId > BeforeRankId ? "ShowRankUp" : "ShowRankDown";
    // Held weakly, so a popup destroyed during the clip neither hides nor runs the action.
    std::weak_ptr<Behaviour> weak = weak_from_this();
    BasePopup::Show([weak, OnHide = std::move(OnHide)] {
        auto self = weak.lock();
        if (!self) return;
        static_cast<PopupRankUp*>(self.get())->Hide(OnHide);
    });
}

} // namespace Tallowmere
