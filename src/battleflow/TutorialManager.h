#pragma once
// The tutorial of a first training battle: it walks the player through moving, attacking, picking cards
// and using a card, with a picture popup before each step, then lets the training battle go on as usual.
// It steers the battle screen through its switches: no card selection at a turn end
// (SetLockCardSelect), a frozen turn timer (SetStopTimeLimit), and in the card selection no empty
// confirmation (SetStopNoCard), no time limit (SetTimeInfinity) and no keyboard while a popup explains it.
//
// Life: a behaviour on the battle screen's node, made with the screen and disabled unless the screen
// enables it at start (a training battle with GameManager.IsTutorial set). Its phases only move forward;
// it keeps no record of completion. The explanation popup is the common picture popup in the tutorial's
// own layout ("PopupTutorial": a large picture above the text); its pictures are
// "Images/Tutorial/tutorial_0_sp" to "tutorial_4_sp".
#include "platform/Behaviour.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

namespace Tallowmere {

class GameScene;
class PopupCommonImage;

class TutorialManager : public Platform::Behaviour {
public:
    enum class TutorialPhase : int32_t {
        START = 0,
        SHOW_MOVE_POPUP = 1,
        INGAME_MOVE = 2,
        SHOW_ATTACK_POPUP = 3,
        INGAME_ATTACK = 4,
        SHOW_CARDSELECT_POPUP = 5,
        INGAME_CARDSELECT = 6,
        INGAME_CARDUSE = 7,
        SHOW_FINAL_POPUP = 8,
        DEFAULT_TRAINING = 9,
        END = 10,
    };

    // The battle screen it steers (set by the screen).
    GameScene* SceneScript = nullptr;

    // Enabling it in START applies the start switches at once, so a match that arrives before the next
    // frame already sees the frozen timer and the locked card selection.
    void SetEnabled(bool enable);
    bool IsEnabled() const { return _Enabled; }
    // Every move of the local fighter; counted only in INGAME_MOVE.
    void AddMoveCount();
    // The number of cards picked by the last confirmed selection.
    void SetCardCount(int32_t count) { _tutorialCardCount = count; }

    TutorialPhase Phase() const { return _currentTutorial; }
    // The explanation popup now open, or nullptr.
    PopupCommonImage* OpenPopup() const;
    // The step of the popup now open (0 to 4), or -1.
    int32_t OpenPopupStep() const { return OpenPopup() ? popupStep_ : -1; }

    void Update() override;

    // The picture key of explanation step n.
    static std::string PictureKey(int32_t step);

private:
    void ApplyStartSwitches();
    void ShowPopup(int32_t step, const std::string& textWord, std::function<void()> onOK);
    void ShowStatus(const std::string& wordKey);
    void HideStatus();
    void Advance(float dt);

    TutorialPhase _currentTutorial = TutorialPhase::START;
    float _tutorialTimer = 0;
    int32_t _tutorialMoveCount = 0;
    int32_t _tutorialEnemyHP = 0;
    int32_t _tutorialCardCount = -1;
    bool _Enabled = false;
    // The opponent has been hit in the attack step; the wait runs from then on, even when training
    // restores a knocked-out opponent's HP meanwhile.
    bool enemyHit_ = false;
    std::weak_ptr<Platform::Behaviour> popup_;
    int32_t popupStep_ = -1;
};

void RegisterTutorialBehaviours();

} // namespace Tallowmere
