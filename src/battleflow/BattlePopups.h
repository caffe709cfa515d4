#pragma once
// The short popups and strips of the battle screen: the game start popup (both players), the turn start
// popup, the card-skill popup of a cut-in card, the strip of the cards picked for the turn, and the
// connection status line. Each takes its parts by name; a missing part is skipped, a missing clip ends
// at once.
#include "api/CardRecords.h"
#include "battleflow/BattleUserData.h"
#include "platform/Picture.h"
#include "platform/Widgets.h"
#include "shell/core/BaseAnimator.h"
#include "shell/core/BasePopup.h"

#include <functional>
#include <string>
#include <vector>

namespace Tallowmere {

// "RANK BATTLE" / "FREE BATTLE"; names, icons, square character pictures, rank points, rank icons and
// names of both players ("Player1/...", "Player2/...").
class PopupGameStart : public BasePopup {
public:
    void Awake() override;
    void Show(const BattleUserData& player1, const BattleUserData& player2, std::function<void()> _event);
    std::string Description() const;

private:
    void Fill(const std::string& side, const BattleUserData& player);
};

// The turn number with the previous one for the change clip; closed again at once so the next turn can
// show it.
class PopupTurnStart : public BasePopup {
public:
    void Show(int32_t turn, std::function<void()> _event);
};

// A cut-in card: picture and name on the left (own) or right (opponent's) side.
class PopupCardSkill : public BasePopup {
public:
    void SetData(const Platform::Sprite& s, const std::string& _CardName, bool _right);
    // The card-use sound, the show clip, SkillTrigger, the hide clip, then OnHide.
    void Show(std::function<void()> SkillTrigger, std::function<void()> OnHide);
    bool Right() const { return right_; }

private:
    bool right_ = false;
};

// The cards picked for the running turn: up to five pictures ("Thumb_0".."Thumb_4"), the first card's
// name "Text_CardName", its type badge "CardType", the card attack bonus "Text_SelectedCardAttack".
class SelectedCardThumbs : public BaseAnimator {
public:
    void Awake() override;
    void RefreshThumbs(const std::vector<st_SingleDeckCard>& SelectedCards, bool addAtk, int32_t atk);
    void Show();
    void Hide();
    // The "Next" clip, then RefreshThumbs with these arguments.
    void Next(const std::vector<st_SingleDeckCard>& SelectedCards, bool addAtk, int32_t atk);
    void OnStartAnimation(const std::string& name) override;
    void OnFinishAnimation(const std::string& name) override;
    bool AnimationIsPlaying = false;
    bool IsShown() const { return shown_; }
    std::vector<Platform::Image*> Thumbs;
    Platform::Text* Text_CardName = nullptr;
    Platform::Image* CardType = nullptr;
    Platform::Text* Text_SelectedCardAttack = nullptr;

private:
    void Bind();
    bool bound_ = false, shown_ = false, nextPending_ = false;
    std::vector<st_SingleDeckCard> Next_SelectedCards;
    bool Next_addAtk = false;
    int32_t Next_atk = 0;
};

// The connection status line: "Text" with the clips "Show" and "Hide".
class ConnectionStatus : public BaseAnimator {
public:
    void Awake() override;
    void Update() override;
    void SetText(const std::string& t);
    // The same, hidden again 120 frames later.
    void SetTextAndHide(const std::string& t);
    void Hide();
    std::string GetText() const;
    bool IsShown() const { return shown_; }

private:
    Platform::Text* text_ = nullptr;
    bool shown_ = false;
    int hideInFrames_ = -1;
};

void RegisterBattlePopupBehaviours();

} // namespace Tallowmere
