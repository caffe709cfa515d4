/*
 * Drives the tutorial as a state machine that Update moves on once a frame through Advance. The
 * phases that open an explanation store the following phase before the popup is made, and the
 * popup's OK callback then prepares the step. In the move, attack and card-use phases the player's
 * action starts _tutorialTimer, and the phase ends once it passes 3 seconds. The phases share that
 * timer, so an old value stays in force until a callback sets it back to 0.
 */
#include "battleflow/TutorialManager.h"

#include "battle/EnemyChara.h"
#include "battleflow/BattlePopups.h"
#include "battleflow/CardSelection.h"
#include "battleflow/GameScene.h"
#include "platform/App.h"
#include "platform/LocalText.h"
#include "platform/Node.h"
#include "platform/Templates.h"
#include "platform/Text.h"
#include "shell/core/CommonUtils.h"
#include "shell/core/GameManager.h"
#include "shell/core/PopupCommon.h"

namespace Tallowmere {

namespace {
constexpr const char* kPopupTemplate = "PopupTutorial";
constexpr int32_t kSteps = 5;
// With step 2 open, dots 0 and 1 take the done colour, dot 2 the current one and dots 3 and 4 the
// colour of what lies ahead.
constexpr Platform::Color kDotDone{0.55f, 0.42f, 0.2f, 1};
constexpr Platform::Color kDotCurrent{0.88f, 0.34f, 0.24f, 1};
constexpr Platform::Color kDotAhead{0.8f, 0.75f, 0.62f, 1};

// Serves the status line. ShowPopup reads its texts from Platform::LocalText instead.
std::string Word(const std::string& key) {
    return GameManager::Ensure().Word(key);
}
} // namespace

std::string TutorialManager::PictureKey(int32_t step) {
    return "Images/Tutorial/tutorial_" + std::to_string(step) + "_sp";
}

// Disabling stops the progress but keeps the phase and leaves switches already set as they are.
void TutorialManager::SetEnabled(bool enable) {
    _Enabled = enable;
    if (enable && _currentTutorial == TutorialPhase::START) ApplyStartSwitches();
}

void TutorialManager::AddMoveCount() {
    if (_Enabled && _currentTutorial == TutorialPhase::INGAME_MOVE) _tutorialMoveCount += 1;
}

// The result is borrowed: popup_ is a weak reference, so a destroyed popup gives nullptr here, and
// so does one that still exists but is no longer shown.
PopupCommonImage* TutorialManager::OpenPopup() const {
    auto alive = popup_.lock();
    auto* popup = dynamic_cast<PopupCommonImage*>(alive.get());
    return popup && popup->IsShow() ? popup : nullptr;
}

// Runs on enabling and again in every START frame, so it must stay harmless to repeat. The repeats
// also reach a card selection that was not there the first time.
void TutorialManager::ApplyStartSwitches() {
    if (!SceneScript) return;
    SceneScript->SetLockCardSelect(true);
    SceneScript->SetStopTimeLimit(true);
    if (PopupSelectCard* cards = SceneScript->popupSelectCard) {
        cards->SetStopNoCard(true);
        cards->SetTimeInfinity(true);
    }
}

void TutorialManager::ShowStatus(const std::string& wordKey) {
    if (SceneScript && SceneScript->connectionStatus) SceneScript->connectionStatus->SetText(Word(wordKey));
}

void TutorialManager::HideStatus() {
    if (SceneScript && SceneScript->connectionStatus) SceneScript->connectionStatus->Hide();
}

// onOK carries the step forward, so it runs on both ways out: from the OK button, or at once when
// the popup cannot be made. Callers must therefore set their phase before calling, since onOK may
// already have run when this returns.
void TutorialManager::ShowPopup(int32_t step, const std::string& textWord, std::function<void()> onOK) {
    Platform::Node* parent = SceneScript ? &SceneScript->GetNode() : &GetNode();
    Platform::Node* node = Platform::Templates::Create(kPopupTemplate, parent);
    auto* popup = node ? node->GetBehaviour<PopupCommonImage>() : nullptr;
    if (!popup) {
        // Without its popup the step still has to go on, or the battle would stand still.
        CommonUtils::LogError("TutorialManager: the popup \"PopupTutorial\" could not be made");
        if (node) node->Destroy();
        if (onOK) onOK();
        return;
    }
    popup_ = popup->weak_from_this();
    // Keeps its value after the popup closes, which is why OpenPopupStep asks OpenPopup first.
    popupStep_ = step;
    // The progress dots: the steps done and the current one lit.
    for (int32_t i = 0; i < kSteps; ++i)
        if (Platform::Node* dot = node->FindDeep("Step_" + std::to_string(i)))
            dot->SetColor(i < step ? kDotDone : i == step ? kDotCurrent : kDotAhead);
    // The callbacks passed in hold a plain this, so OK must do nothing once the manager itself is
    // gone.
    std::weak_ptr<Behaviour> self = weak_from_this();
    popup->Show(Platform::LocalText::Word("tutorial"), Platform::LocalText::Word(textWord),
                Platform::Sprite{PictureKey(step), nullptr}, Platform::LocalText::Bilingual("OK", "OK"),
                [self, onOK = std::move(onOK)] {
                    if (self.expired()) return;
                    if (onOK) onOK();
                });
}

void TutorialManager::Update() {
    if (!_Enabled || !SceneScript || SceneScript->GameEnded) return;
    Advance(static_cast<float>(Platform::App::Current().Time().deltaTime));
}

// Relies on Update having checked SceneScript, which it dereferences at once.
void TutorialManager::Advance(float dt) {
    GameScene& scene = *SceneScript;
    PopupSelectCard* cards = scene.popupSelectCard;
    switch (_currentTutorial) {
    case TutorialPhase::START:
        ApplyStartSwitches();
        ShowStatus("tutorial");
        _tutorialTimer += dt;
        if (_tutorialTimer > 2) _currentTutorial = TutorialPhase::SHOW_MOVE_POPUP;
        break;

    case TutorialPhase::SHOW_MOVE_POPUP:
        _currentTutorial = TutorialPhase::INGAME_MOVE;
        // Until OK the timer still holds the 2 seconds and a bit from START. It stands still
        // meanwhile, because it needs three counted moves to run.
        ShowPopup(0, "tutorial_move_sp", [this] {
            _tutorialTimer = 0;
            // Card selection is locked, so the start popup goes straight into turn 1.
            SceneScript->ShowStartCutin();
            ShowStatus("tutorial_status_move_sp");
        });
        break;

    case TutorialPhase::INGAME_MOVE:
        // The third move starts the clock, and the turn ends a little over 3 seconds later, which
        // leaves time to go on moving.
        if (_tutorialMoveCount >= 3) _tutorialTimer += dt;
        if (_tutorialTimer > 3) {
            _currentTutorial = TutorialPhase::SHOW_ATTACK_POPUP;
            scene.EndTurn();
        }
        break;

    case TutorialPhase::SHOW_ATTACK_POPUP:
        _currentTutorial = TutorialPhase::INGAME_ATTACK;
        ShowPopup(1, "tutorial_attack_sp", [this] {
            GameScene& s = *SceneScript;
            if (s.Text_Turn) s.Text_Turn->SetText("TURN " + std::to_string(s.CurrentTurn));
            s.StartTurn();
            _tutorialTimer = 0;
            // The mark to beat is taken when the turn starts: from 100, a later reading of 90
            // counts as a hit.
            _tutorialEnemyHP = s.PlayerChara2 ? s.PlayerChara2->GetHP() : 0;
            enemyHit_ = false;
            ShowStatus("tutorial_status_attack_sp");
        });
        break;

    case TutorialPhase::INGAME_ATTACK:
        // Only once the popup has been confirmed (the HP to beat is known then).
        if (OpenPopup()) break;
        if (scene.PlayerChara2 && scene.PlayerChara2->GetHP() < _tutorialEnemyHP) enemyHit_ = true;
        if (enemyHit_) _tutorialTimer += dt;
        if (_tutorialTimer > 3) {
            _currentTutorial = TutorialPhase::SHOW_CARDSELECT_POPUP;
            // The lock is lifted before the turn ends, so that this turn end can open the card
            // selection.
            scene.SetLockCardSelect(false);
            scene.EndTurn();
        }
        break;

    case TutorialPhase::SHOW_CARDSELECT_POPUP:
        _currentTutorial = TutorialPhase::INGAME_CARDSELECT;
        if (cards) {
            // The turn end has opened the selection already; starting it twice would draw its cards
            // into the deck a second time.
            if (!cards->IsShow()) cards->Open(scene.CurrentDeck);
            // The keyboard stays off while the explanation is open, and its OK callback turns it
            // back on.
            cards->SetKeyControlEnable(false);
        }
        ShowPopup(2, "tutorial_selectcard_sp", [this] {
            if (PopupSelectCard* c = SceneScript->popupSelectCard) c->SetKeyControlEnable(true);
        });
        break;

    case TutorialPhase::INGAME_CARDSELECT:
        // Waits for the confirmed selection to start the turn. The flag is then taken back to hold
        // the turn during the popup, and OK sets it again.
        if (!scene.IsTurnStarted()) break;
        scene.SetTurnStarted(false);
        _currentTutorial = TutorialPhase::INGAME_CARDUSE;
        ShowPopup(3, "tutorial_card_sp", [this] {
            _tutorialTimer = 0;
            ShowStatus("tutorial_status_card_sp");
            SceneScript->SetTurnStarted(true);
        });
        break;

    case TutorialPhase::INGAME_CARDUSE:
        if (OpenPopup()) break;
        // A played card leaves SelectedCards shorter than the confirmed count: 3 picked and 2 left
        // starts the clock. The cast keeps the comparison signed, so the initial count of -1 is
        // never undercut; unsigned, it would be a huge number and pass at once.
        if (static_cast<int32_t>(scene.SelectedCards.size()) < _tutorialCardCount) _tutorialTimer += dt;
        if (_tutorialTimer > 3) {
            scene.SetTurnStarted(false);
            // Set before ShowPopup: if the popup cannot be made, the callback moves to
            // DEFAULT_TRAINING immediately, and a later assignment would put the phase back to one
            // that waits for an OK.
            _currentTutorial = TutorialPhase::SHOW_FINAL_POPUP;
            ShowPopup(4, "tutorial_final_sp", [this] {
                _currentTutorial = TutorialPhase::DEFAULT_TRAINING;
                _tutorialTimer = 0;
            });
        }
        break;

    case TutorialPhase::SHOW_FINAL_POPUP:
        break;

    case TutorialPhase::DEFAULT_TRAINING:
        // One more second after the last OK, then the remaining start switches are released before
        // the turn ends, so the next turn runs under the usual limits. The card selection lock was
        // already lifted after the attack step.
        _tutorialTimer += dt;
        if (_tutorialTimer > 1) {
            HideStatus();
            scene.SetStopTimeLimit(false);
            if (cards) {
                cards->SetStopNoCard(false);
                cards->SetTimeInfinity(false);
            }
            scene.EndTurn();
            _currentTutorial = TutorialPhase::END;
        }
        break;

    case TutorialPhase::END:
        break;
    }
}

void RegisterTutorialBehaviours() {
    Platform::RegisterBehaviour<TutorialManager>("TutorialManager");
}

} // namespace Tallowmere
