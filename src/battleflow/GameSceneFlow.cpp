// The battle screen's control flow: start-up, the room callbacks, the match, the turn loop with its
// countdown, the per-frame status check, the end of the battle with its report, and leaving.
#include "battle/EnemyChara.h"
#include "battle/FieldManager.h"
#include "battle/MyChara.h"
#include "battleflow/BattleLogStore.h"
#include "battleflow/BattlePopups.h"
#include "battleflow/CardSelection.h"
#include "battleflow/FPSCounter.h"
#include "battleflow/GameEvents.h"
#include "battleflow/GameScene.h"
#include "battleflow/MockServer.h"
#include "battleflow/TutorialManager.h"
#include "masterdata/DataManager.h"
#include "platform/App.h"
#include "platform/LocalText.h"
#include "platform/Scenes.h"
#include "platform/Text.h"
#include "platform/Widgets.h"
#include "shell/core/CommonUtils.h"
#include "shell/core/FadeManager.h"
#include "shell/core/GameManager.h"
#include "shell/core/PopupCommon.h"
#include "shell/core/PopupLoading.h"
#include "shell/core/SoundManager.h"
#include "shell/core/WebRequest.h"

#include <cmath>
#include <nlohmann/json.hpp>

namespace Tallowmere {

namespace {

// The slot is a function-local static, so it exists from the first call whichever source file asks
// first. It stays empty until SetRelayServerFactory fills it, which is why StartScreen tests it
// before calling it.
GameScene::BattleServerFactory& RelayFactorySlot() {
    static GameScene::BattleServerFactory factory;
    return factory;
}

std::string WordText(const std::string& key) {
    return GameManager::Ensure().Word(key);
}

// Rounded to the nearest integer, halves to even (2.5 → 2, 3.5 → 4).
int RoundHalfEven(double v) {
    return static_cast<int>(std::nearbyint(v));
}

// Layout parts are optional, so a null node is skipped here and the callers need no check of their
// own.
void SetActiveIf(Platform::Node* node, bool active) {
    if (node) node->SetActive(active);
}

SoundManager* Sound() {
    return SoundManager::Instance();
}

} // namespace

// Install the factory before an online screen runs StartScreen. The slot is read there once per
// screen, so a later change does not reach a screen that has already started.
void GameScene::SetRelayServerFactory(BattleServerFactory factory) {
    RelayFactorySlot() = std::move(factory);
}

// Gives null both without a server and with a server of another kind, so mock-only steps are
// skipped by testing the result.
MockServer* GameScene::GetMockServer() const {
    return dynamic_cast<MockServer*>(BattleServer.get());
}

// ---- start-up ----

void GameScene::Configure(const nlohmann::json& props) {
    SceneUtils::Configure(props);
    // An absent key keeps the member's present value. A key that is present with an incompatible
    // type makes value() throw.
    AutoStart = props.value("AutoStart", AutoStart);
    BuffPoint = props.value("BuffPoint", BuffPoint);
    // A missing key or a non-array gives an empty list, and entries that are not strings are
    // dropped: ["A", 3, "B"] becomes A, B.
    auto names = [&props](const char* key) {
        std::vector<std::string> out;
        if (auto it = props.find(key); it != props.end() && it->is_array())
            for (const auto& n : *it)
                if (n.is_string()) out.push_back(n.get<std::string>());
        return out;
    };
    popupsList_ = names("Popups");
    showPCList_ = names("ShowPC");
    showSPList_ = names("ShowSP");
}

void GameScene::Start() {
    if (AutoStart) StartScreen();
}

// Parts that the layout lacks stay null, and the code using them tests for that. Run this once per
// screen, since the click handlers are added to the buttons rather than replacing earlier ones.
void GameScene::BindParts() {
    Text_Turn = Optional<Platform::Text>("Text_Turn");
    Text_Time = Optional<Platform::Text>("Text_Time");
    Wait_Progress = Optional<Platform::Image>("Wait_Progress");
    DesyncMarker = Optional("DesyncMarker");
    SetActiveIf(DesyncMarker, false);
    Waiting = Optional("Waiting");
    CancelButton = Optional("CancelButton");
    BackButton = Optional("BackButton");
    Text_Player1Name = Optional<Platform::Text>("Text_Player1Name");
    Text_Player2Name = Optional<Platform::Text>("Text_Player2Name");
    Image_Player1Icon = Optional<Platform::Image>("Image_Player1Icon");
    Image_Player2Icon = Optional<Platform::Image>("Image_Player2Icon");
    Image_Player1Thumb = Optional<Platform::Image>("Image_Player1Thumb");
    Image_Player2Thumb = Optional<Platform::Image>("Image_Player2Thumb");
    Platform::Node& root = GetNode();
    connectionStatus = root.GetBehaviourInChildren<ConnectionStatus>();
    popupSelectCard = root.GetBehaviourInChildren<PopupSelectCard>();
    popupGameStart = root.GetBehaviourInChildren<PopupGameStart>();
    popupTurnStart = root.GetBehaviourInChildren<PopupTurnStart>();
    popupCardSkill = root.GetBehaviourInChildren<PopupCardSkill>();
    selectedCardThumbs = root.GetBehaviourInChildren<SelectedCardThumbs>();
    // An overlay assigned through Loading wins over one found among the children. If neither
    // exists, ShowLoading creates one when it is first needed.
    loading = Loading ? Loading : root.GetBehaviourInChildren<PopupLoading>();
    if (popupSelectCard)
        popupSelectCard->OnDecideCards = [this](const std::vector<st_SingleDeckCard>& picked,
                                                const std::vector<st_SingleDeckCard>& deck) {
            CardSelected(picked, deck);
        };
    // CancelButton and BackButton are held as plain nodes for showing and hiding; they get a click
    // action only if they really are buttons. Both lead to BattleCancel, which tells the modes
    // apart itself.
    if (auto* cancel = dynamic_cast<Platform::Button*>(CancelButton))
        cancel->onClick.Add([this] { BattleCancel(); });
    if (auto* back = dynamic_cast<Platform::Button*>(BackButton))
        back->onClick.Add([this] { BattleCancel(); });
    BindTouchButtons();
}

// Pause is tested at each press, not at binding time, so a button bound once follows the fighter's
// current state. A button missing from the layout is passed over.
void GameScene::BindTouchButtons() {
    auto bind = [this](const char* name, std::function<void()> action) {
        if (auto* button = Optional<Platform::Button>(name)) button->onClick.Add(std::move(action));
    };
    auto move = [this](MoveDirection d) {
        return [this, d] {
            if (PlayerChara1 && !PlayerChara1->GetPause()) PlayerChara1->CharaMove(d);
        };
    };
    bind("Button_Up", move(MoveDirection::UP));
    bind("Button_Down", move(MoveDirection::DOWN));
    bind("Button_Left", move(MoveDirection::LEFT));
    bind("Button_Right", move(MoveDirection::RIGHT));
    bind("Button_Attack", [this] {
        if (PlayerChara1 && !PlayerChara1->GetPause()) PlayerChara1->NormalAttack();
    });
    bind("Button_Card", [this] {
        if (PlayerChara1 && !PlayerChara1->GetPause()) PlayerChara1->CardAttack();
    });
}

void GameScene::StartScreen() {
    // Start and an outside caller can both get here. Without this guard a second run would start
    // the music and the deck load again.
    if (screenStarted_) return;
    screenStarted_ = true;
    // 1. The element lists of the layout.
    for (const auto& name : popupsList_)
        SetActiveIf(Optional(name), true);
    for (const auto& name : showPCList_)
        SetActiveIf(Optional(name), false);
    for (const auto& name : showSPList_)
        SetActiveIf(Optional(name), true);
    GameManager& gm = GameManager::Ensure();
    DataManager& dm = DataManager::Ensure();
    // 2. The mode.
    const GameModeType mode = gm.IsTraining ? GameModeType::Training : GameModeType::PvP;
    // Everything below relies on a set-up battle, so a failed InitBattle stops before a server is
    // created or a deck is requested.
    if (!InitBattle(mode, dm)) return;
    SetActiveIf(BackButton, mode == GameModeType::Training);
    SetActiveIf(CancelButton, mode == GameModeType::PvP);
    if (tutorialManager) tutorialManager->SetEnabled(mode == GameModeType::Training && gm.IsTutorial);
    // 3. The battle server (a test or the relay layer may have handed one over already).
    if (!BattleServer) {
        if (mode == GameModeType::Training) {
            auto mock = std::make_unique<MockServer>();
            // The tutorial overrides the chosen training level with a passive opponent.
            mock->SetLevel(gm.IsTutorial ? OpponentLevel::Passive : gm.TrainingLevel);
            SetBattleServer(std::move(mock));
        } else if (RelayFactorySlot()) {
            SetBattleServer(RelayFactorySlot()(*this));
        } else {
            // This is logged without stopping the start-up, so the steps below must keep testing
            // BattleServer for null.
            CommonUtils::LogError("GameScene: no online battle server is installed");
        }
    }
    if (mode == GameModeType::Training) {
        if (connectionStatus) connectionStatus->Hide();
        RoomCreated = true;
    }
    // Kept outside the creation block above so that a mock handed over beforehand also reports to
    // this scene.
    if (MockServer* mock = GetMockServer()) mock->Callback = this;
    // 4. Music, the start sound, the fade.
    SetWaiting(false);
    if (SoundManager* sound = Sound()) {
        // With the master volume at 0 the music is not started at all. Otherwise it begins silent
        // and fades in; the start sound plays in either case.
        if (sound->MasterBGMVolume > 0) {
            if (SoundManager::Handle* bgm = sound->PlayBgm(sound->BGM_INGAME)) {
                bgm->volume = 0;
                bgm->fadeSpeed = 0.2f;
                bgm->FadeIn();
            }
        }
        sound->PlaySe(sound->SE_INGAME_START);
    }
    FadeManager::FadeIn();
    // 6-7. The players and the fighters.
    if (PlayerChara1) PlayerChara1->MoveCharactor(0, 2);
    if (Text_Player1Name) Text_Player1Name->SetText(Player1UserData.Data.UserName);
    if (Image_Player1Icon && !Player1UserData.Data.Icon.Empty())
        Image_Player1Icon->SetSprite(Player1UserData.Data.Icon);
    SetActiveIf(Image_Player2Thumb, false);
    // 8.
    if (GameMode == GameModeType::PvP && BattleServer)
        BattleServer->Init(Player1UserData.Data.UserName, Player1UserData.Data.UserId,
                           Player1UserData.RankId);
    // 9-10.
    CurrentTurn = 1;
    // The label is set before it is copied, because CopyTurnText reads the text back from
    // Text_Turn instead of building it anew.
    if (Text_Turn) Text_Turn->SetText(TurnText(CurrentTurn));
    CopyTurnText();
    ShowStatus("battle_log_connecting");
    // 11.
    if (AutoLoad) LoadDeck();
}

// Both outcomes hide the loading overlay before going on: success continues in DeckLoaded, which
// connects to the server, and failure ends in the error popup.
void GameScene::LoadDeck() {
    ShowLoading(true);
    LoadBattleDeck(
        GameManager::Ensure().MyUserData.SelectedDeckId, weak_from_this(),
        [this](BattleDeckLoad load) {
            ShowLoading(false);
            DeckLoaded(std::move(load.Cards), load.CharaId, load.CharaLv);
        },
        [this](const std::string& err) {
            ShowLoading(false);
            ShowErrorPopup(err);
        });
}

// Connecting comes last because the room callbacks read the player's character data, for example
// OnJoinedRoom for HP and body. Connecting earlier could let them run on values not yet filled in.
void GameScene::DeckLoaded(std::vector<st_SingleDeckCard> deck, int32_t charaId, int32_t charaLv) {
    CurrentDeck = std::move(deck);
    SetPlayerCharacter(charaId, charaLv);
    CharacterDetail chara = GetMasterData().GetCharacterData(charaId);
    if (Image_Player1Thumb)
        Image_Player1Thumb->SetPicture("Images/Characters/Ingame_Chara_" + std::to_string(chara.ResourceId));
    if (BattleServer) BattleServer->Connect();
}

// The error is recorded before the popup is attempted, so BattleError is set even when no popup
// can be created and the text goes only to the log.
void GameScene::ShowErrorPopup(const std::string& err) {
    BattleError = err; // its one button goes home: the battle is over
    PopupCommon* popup = PopupCommon::Create(&GetNode());
    if (!popup) {
        CommonUtils::LogWarningFormat("battle error: {}", err);
        return;
    }
    popup->Show(WordText("common_err"), err, "OK", [this] { GoToHomeScene(); });
}

void GameScene::ShowStatus(const std::string& wordKey, bool hideLater) {
    if (!connectionStatus) return;
    if (hideLater) {
        connectionStatus->SetTextAndHide(WordText(wordKey));
    } else {
        connectionStatus->SetText(WordText(wordKey));
    }
}

void GameScene::SetWaiting(bool shown) {
    SetActiveIf(Waiting, shown);
}

// The pointer is kept across Hide and used again by the next Show, hence HideToDestroy is switched
// off on an overlay created here. Hiding never creates one.
void GameScene::ShowLoading(bool shown) {
    if (shown) {
        if (!loading) {
            loading = PopupLoading::Create(&GetNode());
            if (loading) loading->HideToDestroy = false;
        }
        if (loading) loading->Show(1.f);
    } else if (loading) {
        loading->Hide();
    }
}

// ---- room callbacks ----

void GameScene::OnCreatedRoom() {
    // RoomCreated also decides which side settles cut-in races: Update calls ResolveCutinRace in
    // an online battle only where it is true.
    RoomCreated = true;
    ShowStatus("battle_log_searching");
}

void GameScene::OnJoinedRoom() {
    if (!PlayerChara1) return;
    PlayerChara1->GetNode().SetActive(true);
    // A positive HP parameter becomes the maximum. With 0 or less the fighter keeps the maximum it
    // has, so Hp 0 and a current maximum of 100 give 100.
    PlayerChara1->SetMaxHP(Player1UserData.Params.Hp > 0 ? Player1UserData.Params.Hp
                                                         : PlayerChara1->GetMaxHP());
    CharacterDetail chara = GetMasterData().GetCharacterData(Player1UserData.CharaId);
    // A CharaId of 0 means the lookup gave no usable character, so the body is left as it is.
    if (chara.CharaId != 0) PlayerChara1->SetCharaBodyData(chara.ResourceId);
}

// Taking the opponent's id from the server ends the "empty" state, the marker the rest of the
// scene tests for "no opponent yet".
void GameScene::OnMatch() {
    ShowStatus("battle_log_found", true);
    SetActiveIf(CancelButton, false);
    if (auto* animator = GetNode().GetBehaviour<Platform::Animator>()) animator->Play("FoundEnemy");
    if (BattleServer) {
        enemyId = BattleServer->GetEnemyId();
        Player2UserData.Data.UserName = BattleServer->GetEnemyName();
    }
    // The opponent's initial data may arrive before the match callback. In that order the battle
    // is begun from here, since the id needed for it was not known earlier.
    if (ReceivedInitialData && GameMode == GameModeType::PvP && enemyId != "empty") BeginWithOpponent();
    if (Text_Player2Name) Text_Player2Name->SetText(Player2UserData.Data.UserName);
    if (PlayerChara2) PlayerChara2->GetNode().SetActive(true);
    if (GameMode == GameModeType::PvP && GameField)
        recording.Begin(GameManager::Ensure().IsRankBattle ? "ranked" : "free", RoomCreated,
                        GameField->FieldSize,
                        {Player1UserData.Data.UserId, Player1UserData.Data.UserName, Player1UserData.CharaId,
                         Player1UserData.CharaLv, PlayerChara1 ? PlayerChara1->GetMaxHP() : 0});
    // Sent in both modes; only the recording above is limited to online battles.
    RaiseDefaultData(Player1UserData.CharaId, Player1UserData.CharaLv);
    RaisePing();
}

void GameScene::OnEnemyDisconnected() {
    ShowStatus("battle_log_lost");
    ShowResult(true, EResult::WIN);
}

// Leaving before a match asks for no result, while leaving with an opponent counts as a loss. The
// lost-connection text is held back once the battle has ended, when leaving the room is expected.
void GameScene::OnLeftRoom() {
    RoomCreated = false;
    const bool matched = enemyId != "empty";
    if (matched && !GameEnded) ShowStatus("battle_log_disconnected");
    if (matched) ShowResult(false, EResult::LOSE);
}

// Judged like OnLeftRoom, except that RoomCreated keeps its value.
void GameScene::OnDisconnected(const std::string& cause) {
    CommonUtils::LogFormat("disconnected: {}", cause);
    const bool matched = enemyId != "empty";
    if (matched && !GameEnded) ShowStatus("battle_log_disconnected");
    if (matched) ShowResult(false, EResult::LOSE);
}

// ---- match and turns ----

void GameScene::ShowStartCutin() {
    // Runs when the start popup finishes, or at once if the layout has none. The battle can end
    // while the popup plays, so GameEnded is tested first. With card selection locked the turn
    // starts directly.
    auto afterShow = [this] {
        if (GameEnded) return;
        if (_lockCardSelect) {
            StartTurn();
            return;
        }
        OpenCardSelection(false);
        SetWaiting(true);
    };
    if (popupGameStart) {
        popupGameStart->Show(Player1UserData, Player2UserData, afterShow);
    } else {
        afterShow();
    }
}

// The first opening of a battle passes false, as no cards have been used yet. After a turn,
// EndTurn passes true: the used cards are removed and the count returns to 0, so the next call
// does not remove them again.
void GameScene::OpenCardSelection(bool freeUsedSlots) {
    if (!popupSelectCard) return;
    if (freeUsedSlots) {
        popupSelectCard->DeleteCardsInExtractionCards(UsedCardCount);
        UsedCardCount = 0;
    }
    popupSelectCard->Open(CurrentDeck);
}

void GameScene::CopyTurnText() {
    if (popupSelectCard && Text_Turn) popupSelectCard->SetTurnText(Text_Turn->GetText());
}

// With a MaxTurnCount of 5, an online turn 4 reads "TURN 4" and turn 5 reads "FINAL TURN";
// training keeps counting. EndTurn ends the battle by TurnMax, so the two values must agree for
// the label to be true.
std::string GameScene::TurnText(int32_t turn) const {
    if (GameMode == GameModeType::PvP && turn == GetMasterData().CommonParams.MaxTurnCount)
        return "FINAL TURN";
    return "TURN " + std::to_string(turn);
}

// An online turn starts when both sides have chosen, in either order. If the opponent's standby
// came first, ReceiveStandby is already set and the turn starts here. If this side is first,
// WaitingStandby is set and updateStandby starts the turn later. Training does not wait.
void GameScene::CardSelected(const std::vector<st_SingleDeckCard>& NewSelectedCards,
                             const std::vector<st_SingleDeckCard>& NewDeck) {
    if (tutorialManager) tutorialManager->SetCardCount(static_cast<int32_t>(NewSelectedCards.size()));
    CurrentDeck = NewDeck;
    SelectedCards = NewSelectedCards;
    HasSelectedCards = true;
    RefreshThumbs(RefreshThumbType::REFERSH_NEW);
    if (ReceiveStandby || GameMode == GameModeType::Training) {
        StartTurn();
    } else {
        WaitingStandby = true;
    }
    // Sent on both paths: an opponent who chose earlier is still waiting for it, even when this
    // side has just started its own turn.
    RaiseEvent(EEventType::SYSTEM_STANDBY, StandbyEvent().Serialize());
}

// The other half of the handshake in CardSelected. If this side is still choosing, just the flag
// stays behind, and CardSelected finds it.
void GameScene::updateStandby() {
    ReceiveStandby = true;
    SetWaiting(false);
    if (WaitingStandby) {
        WaitingStandby = false;
        StartTurn();
    }
}

void GameScene::StartTurn() {
    SetWaiting(false);
    TurnProgressSec = 0;
    // Both flags are cleared so that the next turn needs a fresh standby. A leftover
    // ReceiveStandby would start it before the opponent had chosen.
    WaitingStandby = false;
    ReceiveStandby = false;
    if (popupTurnStart) {
        // The field and the countdown stay stopped until the popup reports back, so its display
        // costs no turn time. A battle that ended meanwhile must not set the field running again.
        popupTurnStart->Show(CurrentTurn, [this] {
            if (!GameEnded) SetTurnStarted(true);
        });
    } else {
        SetTurnStarted(true);
    }
}

void GameScene::EndTurn() {
    // Raised before CurrentTurn goes up, so the digest carries the number of the turn that has
    // just been played.
    RaiseStateDigest(CurrentTurn);
    RefreshThumbs(RefreshThumbType::HIDE);
    if (SoundManager* sound = Sound()) sound->PlaySe(sound->SE_INGAME_TURN_END);
    // With a TurnMax of 5, turns 1 to 4 go on below and the end of turn 5 goes to the final
    // result. The argument is false because the digest was already raised above. Training has no
    // last turn.
    if (GameMode == GameModeType::PvP && CurrentTurn >= TurnMax) {
        AwaitFinalState(false);
        return;
    }
    CurrentTurn += 1;
    if (Text_Turn) Text_Turn->SetText(TurnText(CurrentTurn));
    CopyTurnText();
    SetTurnStarted(false);
    SetWaiting(true);
    if (!_lockCardSelect) OpenCardSelection(true);
}

// Change the turn state through this method so that the flag and the field's pause move together.
// CheckBattleStatus may still pause the field during a started turn, for instance while the server
// is frozen.
void GameScene::SetTurnStarted(bool value) {
    TurnStarted = value;
    if (GameField) GameField->SetPause(!value);
}

void GameScene::SetStopTimeLimit(bool b) {
    _stopTimeLimit = b;
    if (b && Text_Time) Text_Time->SetText("99");
}

// While the limit is stopped, no time is added, so the turn later resumes from where it stood.
void GameScene::RunCountdown(float dt) {
    if (_stopTimeLimit) {
        if (Text_Time) Text_Time->SetText("99");
        return;
    }
    // Comparing the rounded seconds before and after the step gives one tick per displayed second
    // instead of one per frame. With a length of 30, a progress of 19.48 and a step of 0.04,
    // before is 11 (10.52) and after is 10 (10.48), so the sound is considered once, and plays if
    // 10 is within the sound's limit.
    const int before = RoundHalfEven(TurnLengthSec - TurnProgressSec);
    TurnProgressSec += dt;
    // The fill runs from 1 down towards 0; a turn length of 0 gives an empty bar instead of a
    // division by zero.
    if (Wait_Progress)
        Wait_Progress->SetFillAmount(TurnLengthSec > 0 ? 1 - TurnProgressSec / TurnLengthSec : 0);
    const int after = RoundHalfEven(TurnLengthSec - TurnProgressSec);
    if (Text_Time) Text_Time->SetText(std::to_string(after));
    if (after != before) {
        SoundManager* sound = Sound();
        if (sound && after <= sound->SE_INGAME_TURN_COUNT_SEC) sound->PlaySe(sound->SE_INGAME_TURN_COUNT);
    }
    if (TurnProgressSec >= TurnLengthSec) {
        // EndTurn comes first, so the digest it raises goes out ahead of the turn end.
        EndTurn();
        RaiseTurnEnd();
    }
}

// Each client is the authority for its own fighter's HP, and the other side's HP here is what that
// client last sent. A battle that ends here first (its last turn ran out, or this side's fighter fell,
// perhaps in the same moment as the other) would be judged on the opponent's HP before its last hits
// arrived, and the two clients could both win: the field stops, this side's digest goes out after its
// last HP, and the result waits until the opponent's field has stopped too (its digest or its turn end of
// this turn, which follow all of its HP), at most cFinalStateWaitMax seconds. The opponent's own fall
// needs no wait: its HP is final at 0.
void GameScene::AwaitFinalState(bool raiseDigest) {
    // FinalStateWait is negative while no wait is running and otherwise holds the seconds waited.
    // A second call must not set it back to 0, or the time limit would start over.
    if (GameEnded || FinalStateWait >= 0) return;
    const bool online = GameMode == GameModeType::PvP && InRoom();
    if (raiseDigest && online) RaiseStateDigest(CurrentTurn);
    const bool opponentFell = PlayerChara2 && PlayerChara2->GetHP() <= 0;
    // If the opponent has already stopped turn 5 when this side finishes turn 5, 5 >= 5 holds and
    // the result is shown at once. Offline there is nobody to wait for.
    if (!online || OpponentStoppedTurn >= CurrentTurn || opponentFell) {
        ShowResult(false, EResult::NONE);
        return;
    }
    // The turn stays started (the result judges a running turn), its field and timer stop.
    if (GameField) GameField->SetPause(true);
    FinalStateWait = 0;
}

void GameScene::CheckBattleStatus() {
    // A running wait is handled first and returns in each case, so the code below cannot restart
    // the field or the countdown. The wait ends when the opponent stops or falls, when time runs
    // out, or when the room is gone.
    if (FinalStateWait >= 0 && !GameEnded) {
        FinalStateWait += static_cast<float>(Platform::App::Current().Time().deltaTime);
        const bool opponentFell = PlayerChara2 && PlayerChara2->GetHP() <= 0;
        if (OpponentStoppedTurn >= CurrentTurn || opponentFell || FinalStateWait > cFinalStateWaitMax ||
            !InRoom())
            ShowResult(false, EResult::NONE);
        return;
    }
    const bool matched = enemyId != "empty";
    // A fall counts only once an opponent is known and the initial data has arrived. If this
    // starts a wait, the guard below ends the method in the same frame.
    if (matched && ReceivedInitialData && !GameEnded && PlayerChara1 && PlayerChara2 &&
        (PlayerChara1->GetHP() <= 0 || PlayerChara2->GetHP() <= 0)) {
        AwaitFinalState(true);
    }
    if (!InRoom() || GameEnded || FinalStateWait >= 0) return;
    const bool frozen = BattleServer->IsFreeze();
    if (TurnStarted) {
        if (!frozen) RunCountdown(static_cast<float>(Platform::App::Current().Time().deltaTime));
        if (FinalStateWait >= 0) return; // the last turn ran out just now
        // TurnStarted is tested again because RunCountdown may have just ended the turn; otherwise
        // the field would be released during card selection. The field follows the server's freeze
        // in both directions, except while CARDSKILLLOCK is set.
        if (TurnStarted && PlayerChara1 && GameField && PlayerChara1->GetPause() != frozen && !CARDSKILLLOCK)
            GameField->SetPause(frozen);
    } else if (PlayerChara1 && GameField && !PlayerChara1->GetPause()) {
        // Between turns the field is paused again if something has released it.
        GameField->SetPause(true);
    }
}

// ---- per frame ----

void GameScene::Update() {
    // Set-up may not have run yet or may have failed, so nothing advances until initialized_ is
    // set.
    if (!initialized_) return;
    const float dt = static_cast<float>(Platform::App::Current().Time().deltaTime);
    recording.Frame(Platform::App::Current().Time().deltaTime, GameField && !GameField->GetPause());
    if (GameMode == GameModeType::Training) {
        if (MockServer* mock = GetMockServer()) mock->Update();
        // Both fighters are refilled before CheckBattleStatus runs, so a knock-out in training
        // does not reach its test for a fallen fighter and end the session.
        if (PlayerChara2 && PlayerChara2->GetHP() <= 0) PlayerChara2->SetHP(PlayerChara2->GetMaxHP(), -1);
        // Practice goes on after a knock-out by an opponent that fights back, for the player too.
        if (PlayerChara1 && PlayerChara1->GetHP() <= 0) PlayerChara1->SetHP(PlayerChara1->GetMaxHP(), -1);
        if (WaitUseCutinCard) {
            // Cleared before the grant, so a request raised while the card skill is handled is
            // kept for the next frame. Training grants directly, without a race.
            WaitUseCutinCard = false;
            OnCardSkillEvent(GrantFromContent(CutinCardPoolOwn));
        }
        CheckBattleStatus();
        return;
    }
    const bool matched = enemyId != "empty";
    if (!matched && !BattleStartedSent) {
        // The same timer serves matchmaking and the battle, about 10 seconds apart in each: at
        // 0.02 s per frame, one request in roughly 500 frames. SendBattleBegin(true) sets it to 0,
        // so the battle does not inherit the time spent in the queue.
        interval_battle_request += dt;
        if (interval_battle_request >= 10) {
            interval_battle_request = 0;
            SendMatchingRefresh();
        }
        CheckBattleStatus();
        return;
    }
    // Matched, but the battle has not been reported as begun: neither the queue refresh nor the
    // battle report is due yet.
    if (!BattleStartedSent) {
        CheckBattleStatus();
        return;
    }
    if (!GameEnded) {
        interval_battle_request += dt;
        if (interval_battle_request >= 10) {
            interval_battle_request = 0;
            SendBattleBegin(false);
        }
        // Just the side with RoomCreated set settles the race, so two clients do not each pick a
        // winner. It waits while a cut-in animation is playing.
        if (RoomCreated && !InCutinCardAnim) ResolveCutinRace(dt);
    }
    CheckBattleStatus();
}

void GameScene::SendMatchingRefresh() {
    if (!ReportsToApi) return;
    const std::string path =
        GameManager::Ensure().IsRankBattle ? WebRequest::BattleRank : WebRequest::BattleFree;
    GameManager::RunGlobalTask(
        WebRequest::AuthedRequest("POST", path, std::nullopt, [](const ResponseData&) {}));
}

void GameScene::SendBattleBegin(bool first) {
    std::weak_ptr<Behaviour> alive = weak_from_this();
    const int32_t room = BattleServer ? BattleServer->GetRoomHash() : 0;
    if (first) {
        // Set before the ReportsToApi test, so that a client that reports nothing still moves on
        // to the battle branch of Update.
        BattleStartedSent = true;
        interval_battle_request = 0;
    }
    if (!ReportsToApi) return;
    BattlesRequest::SendBattleBegin(
        enemyId, room, [] {},
        [this, alive, first](const ResponseData&) {
            // The reply can arrive after the scene is gone, so the weak reference is checked
            // before any member is touched. A late answer to a repeat is also dropped once the
            // battle has ended.
            if (alive.expired() || (GameEnded && !first)) return;
            // A repeat that comes back here closes the running battle: the room is left, the card
            // selection is cancelled and the field stops. GameEnded then keeps the pending popup
            // callbacks from starting a turn.
            if (!first) {
                if (BattleServer) BattleServer->Disconnect();
                if (popupSelectCard) popupSelectCard->ForceCancel();
                SetWaiting(false);
                if (GameField) GameField->SetPause(true);
                GameEnded = true;
            }
            ShowErrorPopup(WordText("common_errormsg"));
        });
}

void GameScene::RequestEnemyIcon() {
    if (!ReportsToApi) return;
    std::weak_ptr<Behaviour> alive = weak_from_this();
    // Also called with an empty sprite, so a missing icon leaves the picture as it is and the
    // start cut-in still follows.
    auto done = [this, alive](Platform::Sprite icon) {
        if (alive.expired() || GameEnded) return;
        Player2UserData.Data.Icon = icon;
        if (Image_Player2Icon && !icon.Empty()) Image_Player2Icon->SetSprite(icon);
        ShowStartCutin();
    };
    const std::string path = "/users/" + enemyId + "/icon";
    GameManager::RunGlobalTask(
        WebRequest::AuthedRequest("GET", path, std::nullopt, [done](const ResponseData& answer) {
            std::string uri;
            if (!answer.Error) {
                // With exceptions turned off, malformed JSON gives a discarded value that is not
                // an object. The address then stays empty and the path without an icon is taken.
                auto j = nlohmann::json::parse(answer.Response, nullptr, false);
                if (j.is_object() && j.contains("icon_uri") && j["icon_uri"].is_string())
                    uri = j["icon_uri"].get<std::string>();
            }
            if (uri.empty()) return done(Platform::Sprite{});
            GameManager::RunGlobalTask(WebRequest::GetUserIcon(uri, done));
        }));
}

// Acts on going to the background, not on coming back. Training closes without a result, a search
// without an opponent is cancelled, and a battle against an opponent is given up as a loss.
void GameScene::OnApplicationPause(bool pauseStatus) {
    if (!pauseStatus || !initialized_) return;
    if (GameMode == GameModeType::Training) {
        EndTrainingQuietly();
    } else if (enemyId == "empty") {
        BattleCancel();
    } else {
        ShowResult(false, EResult::LOSE);
    }
}

// ---- leaving ----

void GameScene::EndTrainingQuietly() {
    if (GameEnded) return;
    if (popupSelectCard) popupSelectCard->ForceCancel();
    SetWaiting(false);
    if (GameField) GameField->SetPause(true);
    // Set before BattleCancel disconnects, so callbacks arriving from then on see an ended battle.
    GameEnded = true;
    if (SoundManager* sound = Sound()) sound->StopBgm();
    BattleCancel();
}

// Training goes straight home. Online, the matchmaking entry is deleted first and the scene
// changes when that succeeds; on an error, the popup's button leads home instead.
void GameScene::BattleCancel() {
    if (BattleServer) BattleServer->Disconnect();
    if (GameMode == GameModeType::Training) {
        GoToHomeScene();
        return;
    }
    ShowLoading(true);
    std::weak_ptr<Behaviour> alive = weak_from_this();
    GameManager::RunGlobalTask(WebRequest::AuthedRequest("DELETE", WebRequest::BattleMatching, std::nullopt,
                                                         [this, alive](const ResponseData& answer) {
                                                             // The request can outlive the scene, so this is not
                                                             // used until the weak reference has been checked.
                                                             if (alive.expired()) return;
                                                             ShowLoading(false);
                                                             if (answer.Error) {
                                                                 ShowErrorPopup(answer.Response);
                                                                 return;
                                                             }
                                                             GoToHomeScene();
                                                         }));
}

// Disconnects again because the error popup's button comes here without passing through
// BattleCancel. Whether or not the connection check succeeds, the way leads to FadeHome: after the
// master data check on success, after a message on failure.
void GameScene::GoToHomeScene(const std::string& SceneName) {
    if (BattleServer) BattleServer->Disconnect();
    std::weak_ptr<Behaviour> alive = weak_from_this();
    GameManager::Ensure().CheckConnection(
        [this, alive, SceneName] {
            if (!alive.expired()) CheckMasterUpdate([this, SceneName] { FadeHome(SceneName); });
        },
        [this, alive, SceneName](const ResponseData&) {
            if (alive.expired()) return;
            PopupCommon* popup = PopupCommon::Create(&GetNode());
            if (!popup) return FadeHome(SceneName);
            popup->Show(WordText("common_err"),
                        WordText("common_errormsg") + "サーバーに接続できませんでした。", "OK",
                        [this, SceneName] { FadeHome(SceneName); });
        });
}

void GameScene::FadeHome(const std::string& SceneName) {
    GameManager& gm = GameManager::Ensure();
    // An empty name leaves a start scene that was stored earlier in place.
    if (!SceneName.empty()) gm.NextRootInitialSceneName = SceneName;
    // The home screen lives under the root screen; a client without it returns to its first screen.
    const char* target = Platform::Scenes::Exists("RootScene") ? "RootScene" : "BootScene";
    FadeManager::FadeOut(target);
}

void GameScene::OnDestroy() {
    // Covers a scene that is torn down without going through GoToHomeScene.
    if (BattleServer) BattleServer->Disconnect();
    // A battle left without a result is kept too, unfinished.
    StoreBattleLog(std::nullopt);
}

} // namespace Tallowmere
