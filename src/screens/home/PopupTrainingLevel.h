#pragma once
// The training flow's last choice, after the deck: how the opponent plays (OpponentLevel). One toggle row
// per level ("Level_passive", "Level_mover", "Level_fighter", each with its Label and Description), the
// kept choice switched on. "Start" keeps the choice in the preferences, puts it on the GameManager for
// the battle and reports it; "Back" (NGButton) closes the popup and reports nothing but the cancel.
#include "platform/Widgets.h"
#include "shell/core/BasePopup.h"
#include "shell/core/OpponentLevel.h"

#include <functional>
#include <utility>
#include <vector>

namespace Tallowmere {

class PopupTrainingLevel : public BasePopup {
public:
    using BasePopup::Show;
    static constexpr const char* cTemplate = "PopupTrainingLevel";

    static PopupTrainingLevel* Create(Platform::Node* parent = nullptr);
    void Awake() override;
    void Show(std::function<void(OpponentLevel)> onStart, std::function<void()> onBack);
    void Choose(OpponentLevel level);
    void StartBattle();
    void Back();

    OpponentLevel Chosen() const { return chosen_; }
    const std::vector<std::pair<OpponentLevel, Platform::Toggle*>>& Rows() const { return rows_; }

private:
    std::vector<std::pair<OpponentLevel, Platform::Toggle*>> rows_;
    OpponentLevel chosen_ = OpponentLevel::Passive;
    std::function<void(OpponentLevel)> onStart_;
    std::function<void()> onBack_;
    bool done_ = false;
};

} // namespace Tallowmere
