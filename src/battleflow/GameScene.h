#pragma once
// The battle screen's controller, as far as the battle events need it: the field and its two fighters,
// the battle server, the battle log, the frame-rate counter, the raise operations through which the
// local side's changes reach the opponent, and the two receiving entries that apply the opponent's
// events to this client's field.
//
// Rules of the events:
// - Each client is the authority for its own side only and raises every change of it; a received event
//   is applied without being raised again (the opponent's fighter has no hooks bound).
// - Columns travel in the sender's view; CHARA_MOVE, SYSTEM_AREA_CHANGE and SYSTEM_CREATE_OBJECT are
//   mirrored on receipt (x becomes 2·W − 1 − x, W the width of one side's area); y never changes. Attack
//   coordinates are converted by the field.
// - Once the result is decided (GameEnded) nothing more is raised, applied or logged.
// - A received content that does not decode is not applied (a warning names the fault); unassigned codes
//   are ignored.
//
// Set-up: InitBattle builds the pieces below the scene's node (the "BattleField" template unless a field
// is there already) and binds the local fighter's hooks; a battle server is handed over with
// SetBattleServer. As the "GameScene" screen (assets/ui/battle/GameScene.json, AutoStart set) the first
// frame runs the whole start-up: the mode from the GameManager, the battle server, the music, the deck,
// its character and level, then Connect. The screen's parts are optional: where one is missing, the
// state it stands for changes at once (a popup that is not there counts as shown and closed).
//
// Files: GameScene.cpp (events), GameSceneFlow.cpp (start-up, room callbacks, turns, leaving),
// GameSceneResult.cpp (the end: result, stored log, report),
// GameSceneCards.cpp (attacks, card use, cut-in cards, the card strip).
#include "api/BattlesRequest.h"
#include "battle/BattleScene.h"
#include "battle/BattleTypes.h"
#include "battleflow/BattleDeck.h"
#include "battleflow/BattleLogger.h"
#include "battleflow/BattleRecording.h"
#include "battleflow/BattleUserData.h"
#include "battleflow/EventTypes.h"
#include "battleflow/IBattleServer.h"
#include "battleflow/StateSync.h"
#include "masterdata/BattleMasterData.h"
#include "platform/Behaviour.h"
#include "platform/RelayClient.h"
#include "shell/SceneUtils.h"
#include "shell/core/ResponseData.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace Tallowmere {

class EnemyChara;
class FieldManager;
class FPSCounter;
class GameEventBase;
class InitializeDataEvent;
class InvokeCardSkill;
class InvokeCutinCardSkillSuccessEvent;
class MyChara;
class Xorshift;
class MockServer;
class ConnectionStatus;
class PopupSelectCard;
class PopupGameStart;
class PopupTurnStart;
class PopupCardSkill;
class PopupLoading;
class SelectedCardThumbs;
class TutorialManager;
struct AttackDetail;
namespace Platform {
class Text;
class Image;
class Button;
} // namespace Platform

class GameScene : public SceneUtils, public IBattleScene {
public:
    GameScene();
    ~GameScene() override;

    // What ShowResult hands over once the report was accepted: the result display of the screen. The
    // default shows a message popup with the result whose OK goes home; the result popup replaces it.
    using ResultDisplay =
        std::function<void(GameScene& scene, EResult result, const BattlesRequest::BattleCompleteResponse&)>;
    static void SetResultDisplay(ResultDisplay display);
    // The online battle server the screen opens in PvP (installed by the relay layer); nullptr without.
    using BattleServerFactory = std::function<std::unique_ptr<IBattleServer>(GameScene& scene)>;
    static void SetRelayServerFactory(BattleServerFactory factory);

    // ---- set-up ----
    // Takes the mode and the master data (which must outlive the scene), reads the turn and attack
    // parameters, builds or finds the field, initialises it for this scene, binds the local fighter's
    // hooks, adds the frame-rate counter and pauses the field. False (with an error line) when the field
    // or a fighter is missing; a second call is ignored.
    bool InitBattle(GameModeType mode, const BattleMasterData& master);
    void SetBattleServer(std::unique_ptr<IBattleServer> server);
    IBattleServer* GetBattleServer() const { return BattleServer.get(); }
    // The mock of a training battle, or nullptr.
    MockServer* GetMockServer() const;
    // The generator this battle seeds and its field draws from: GameManager.RandomXor unless another one
    // is set (two clients in one process); nullptr restores the default.
    void SetRandomXor(Xorshift* generator);
    Xorshift& RandomXor() const;
    // The local player's character and level: its parameters, and its fighter's maximum HP and HP.
    void SetPlayerCharacter(int32_t charaId, int32_t charaLv);

    // ---- screen start-up ----
    void Configure(const nlohmann::json& props) override;
    void Start() override;
    void Update() override;
    void OnApplicationPause(bool pauseStatus) override;
    void OnDestroy() override;
    // Steps 1 to 10 of the start: parts, mode, battle server, music, parameters, fighters, texts.
    void StartScreen();
    // The deck list, the selected deck's cards and the character list from the API server, then
    // DeckLoaded. A failure shows the error popup.
    void LoadDeck();
    // The deck and character are known: the deck is kept, the fighter gets its HP and thumbnail, and the
    // battle server connects.
    void DeckLoaded(std::vector<st_SingleDeckCard> deck, int32_t charaId, int32_t charaLv);
    // The common popup with word "common_err" and the text; OK goes home.
    using SceneUtils::ShowErrorPopup;
    void ShowErrorPopup(const std::string& err);

    // ---- IBattleScene ----
    GameModeType GetGameMode() const override { return GameMode; }
    const st_LevelData& GetPlayer1Params() const override { return Player1UserData.Params; }
    const st_LevelData& GetPlayer2Params() const override { return Player2UserData.Params; }
    const BattleMasterData& GetMasterData() const override;
    int32_t GetBuffPoint() const override { return BuffPoint; }

    // ---- raise operations ----
    // Does nothing once the battle has ended; otherwise hands the event to the battle server and logs it
    // as this client's.
    void RaiseEvent(EEventType type, const CustomEventContent& content);
    // INITIAL_DATA with the millisecond of the local clock as the seed; the room creator seeds the shared
    // generator with it (and the engine's generator with the fixed-step time) and shuffles the deck.
    void RaiseDefaultData(int32_t CharaId, int32_t CharaLv);
    // TEST_PING with the current UTC Unix time; TEST_PONG answers with the received time.
    void RaisePing();
    void RaisePong(double time);
    void RaiseCardSkill(int32_t x, int32_t y, int32_t cardId);
    void RaiseTurnEnd();
    // Online, at a turn end: SYSTEM_STATE_DIGEST with this client's digest of its own side.
    void RaiseStateDigest(int32_t turn);
    // CHARA_MOVE while in a room; then a cracked panel left behind breaks and AREA_BREAK is raised. The
    // card target follows the fighter and the tutorial counts the move.
    void RaiseCharaMove(PanelPos oldPos, PanelPos newPos) override;
    // CHARA_HP_CHANGE while in a room.
    void RaiseHPChange(int32_t hp, int32_t attackId) override;
    // Queue the normal / charged attack with attribute NONE and BuffPoint.
    void NormalAttack(int32_t x, int32_t y) override;
    void ChargeAttack(int32_t x, int32_t y) override;
    // Uses the first picked card: lost when its turn or area condition fails, played at once without the
    // cut-in flag, else asked for (the room creator decides).
    void RaiseCardAttack(int32_t x, int32_t y) override;
    void RaiseDebuffAdd(int32_t debuffId) override;
    void RaiseDebuffRemove(DEBUFF_TYPE type) override;
    void RaiseAreaChange(int32_t x, int32_t y, EChangeAreaType type) override;
    void RaiseAttack(int32_t x, int32_t y, int32_t attackId, CARD_ATTRIBUTE Att, int32_t Buff) override;
    void RaiseAttackEvent(int32_t x, int32_t y, int32_t attackId, CARD_ATTRIBUTE Att, int32_t Buff) override;
    void RaiseCreateObject(int32_t x, int32_t y, int32_t objId, CARD_ATTRIBUTE AttType,
                           int32_t buffPoint) override;
    void RaiseObjectHPChange(int32_t hp, int32_t uniqueId, int32_t attackId) override;
    void RaiseDestroyObject(int32_t isEnemyObj, int32_t uniqueId) override;

    // ---- receiving ----
    // Online: a code and content from the relay. Logged as the opponent's (codes with an event class
    // only) and applied by the whole receive table.
    void OnEvent(const Platform::RelayReceivedEvent& received) { OnEvent(received.code, received.content); }
    void OnEvent(uint8_t code, const CustomEventContent& content);
    // Training: a typed event from the training server. Logged as the opponent's; only INITIAL_DATA,
    // CHARA_ATTACK, SYSTEM_STANDBY and SYSTEM_CARD_STOP_RETURN_SUCCESS are applied.
    void OnEvent(std::shared_ptr<const GameEventBase> gameEvent);

    // ---- battle server callbacks ----
    void OnCreatedRoom();
    // The local fighter shows (its activation puts it on (0, 1)) with its HP and body.
    void OnJoinedRoom();
    // The opponent's id and name, its fighter shown, then INITIAL_DATA and TEST_PING.
    void OnMatch();
    void OnEnemyDisconnected();
    void OnLeftRoom();
    void OnDisconnected(const std::string& cause);

    // ---- turns ----
    void updateInitialEnemyData(const InitializeDataEvent& data);
    void updateStandby();
    // The game start popup, then the card selection (or, with card selection locked, the turn at once).
    void ShowStartCutin();
    // The card selection popup's answer; the tutorial learns the number of picked cards.
    void CardSelected(const std::vector<st_SingleDeckCard>& NewSelectedCards,
                      const std::vector<st_SingleDeckCard>& NewDeck);
    void StartTurn();
    void EndTurn();
    // The end of the battle once both clients' final HP is known here (see the definition).
    void AwaitFinalState(bool raiseDigest);
    // Tells the API server the battle begun and asks for the opponent's icon, once both the opponent's
    // first data and its id (the match) are in.
    void BeginWithOpponent();
    // The field is paused exactly when no turn runs.
    void SetTurnStarted(bool value);
    bool IsTurnStarted() const { return TurnStarted; }
    // A frozen timer shows "99" at once, also before its turn has started.
    void SetStopTimeLimit(bool b);
    void SetLockCardSelect(bool b) { _lockCardSelect = b; }
    // The end of the battle on HP, the countdown, the freeze; every frame.
    void CheckBattleStatus();
    // The turn text: "TURN n", or "FINAL TURN" for the last turn online.
    std::string TurnText(int32_t turn) const;

    // ---- cards ----
    // Plays a card: its animation, the extra draws, the effects that end on card use, the attack with
    // its buff points, the freeze times, its own effect on the user; then the strip advances.
    void ExpendCard(const AttackDetail& attackDetail, CARD_ATTRIBUTE detailAttribute);
    // Card skills locked: the field pauses; unlocking resumes it unless the battle has ended.
    void SetLockCardSkill(bool b);
    // A granted cut-in card of this client: the room freezes, its popup plays, then the card acts.
    void OnCardSkillEvent(std::shared_ptr<const InvokeCutinCardSkillSuccessEvent> obj);
    enum class RefreshThumbType { REFERSH_NEW = 0, USE = 1, HIDE = 2 };
    void RefreshThumbs(RefreshThumbType type);
    void UpdateFieldTarget(PanelPos charaPos);
    // The room creator's decision between pending cut-in requests (every frame).
    void ResolveCutinRace(float dt);

    // ---- the end ----
    // Decides the result once (no contest in the first selection; ForceResult, or by HP for NONE),
    // reports it and hands over to the result display. Training reports nothing and goes home.
    void ShowResult(bool EnemyPlayerDisconnected, EResult ForceResult);
    // The battle's result from the fighters' HP.
    EResult ResultByHP() const;
    // After the result: the frame-rate warning, at most once per screen.
    void CheckFPSWarning();
    void BattleCancel();
    // A training battle ends without a result or a report: the field stops and the screen goes home.
    void EndTrainingQuietly();
    // The battle's log with its replay recording into the device's stored logs (online battles, once;
    // the end of the battle and the screen's end call it); without a result the recording stays
    // unfinished.
    void StoreBattleLog(std::optional<EResult> result);
    // Home (and then SceneName first, when given) after the connection check.
    void GoToHomeScene(const std::string& SceneName = "");
    void GoToRankingScene() { GoToHomeScene("RankingScene"); }

    // 2·W − 1 − x.
    int32_t ReverseXPosition(int32_t x) const;

    // ---- state ----
    GameModeType GameMode = GameModeType::Training;
    std::unique_ptr<IBattleServer> BattleServer;
    bool RoomCreated = false;
    double TimeLag = 0.05;
    std::string enemyId = "empty";
    int32_t CurrentTurn = 1;
    int32_t TurnMax = 0;
    float TurnLengthSec = 0;
    float TurnProgressSec = 0;
    bool TurnStarted = false;
    bool WaitingStandby = false;
    bool ReceiveStandby = false;
    bool ReceivedInitialData = false;
    bool BattleStartedSent = false;
    bool GameEnded = false;
    // The battle ended here first: the result waits for the opponent's digest of the turn, which its
    // client sends once its own field has stopped (AwaitFinalState). Below 0: not waiting; otherwise the
    // seconds waited.
    float FinalStateWait = -1;
    int32_t OpponentStoppedTurn = 0; // the last turn whose digest or turn end the opponent sent
    static constexpr float cFinalStateWaitMax = 3.f;
    float interval_battle_request = 0;
    std::vector<st_SingleDeckCard> CurrentDeck;
    std::vector<st_SingleDeckCard> SelectedCards;
    bool HasSelectedCards = false; // a selection has been confirmed at least once
    int32_t UsedCardCount = 0;
    int32_t NormalAttackId = 0;
    int32_t ChargeAttackId = 0;
    int32_t BuffPoint = 0;
    bool _stopTimeLimit = false;
    bool _lockCardSelect = false;
    bool _fpsPopup = false;
    EResult BattleResult = EResult::NONE;
    bool EnemyDisconnected = false;
    bool NoContest = false;
    bool AutoStart = false; // run the whole start-up on the first frame (the screen)
    bool AutoLoad = true;   // the start-up loads the deck from the API server
    // False (the simulator): the screen asks nothing of the API server during the battle (no begin or
    // result report, no matching refresh, no opponent's icon, and so no start cut-in after it).
    bool ReportsToApi = true;
    std::string BattleError; // the text of the error popup that ended the battle; empty while none has

    // Cut-in card state.
    CustomEventContent CutinCardPoolOwn;
    CustomEventContent CutinCardPoolEnemy;
    bool CutinCardPoolEnemyExist = false;
    bool WaitUseCutinCard = false;
    float WaitUseCutinCardSec = 0;
    bool InCutinCardAnim = false;
    bool CARDSKILLLOCK = false;

    BattleUserData Player1UserData;
    BattleUserData Player2UserData;

    FieldManager* GameField = nullptr;
    MyChara* PlayerChara1 = nullptr;
    EnemyChara* PlayerChara2 = nullptr;
    FPSCounter* FpsCounter = nullptr;
    BattleLogger battleLogger;
    // What a replay of this battle needs (online battles).
    BattleRecording recording;
    // The digests exchanged at turn ends and the mismatches found (online only).
    StateSync stateSync;

    // Screen parts (optional).
    Platform::Text* Text_Turn = nullptr;
    Platform::Text* Text_Time = nullptr;
    Platform::Image* Wait_Progress = nullptr;
    Platform::Node* DesyncMarker = nullptr; // on the turn panel, shown once the clients' states differed
    Platform::Node* Waiting = nullptr;
    Platform::Node* CancelButton = nullptr;
    Platform::Node* BackButton = nullptr;
    Platform::Text* Text_Player1Name = nullptr;
    Platform::Text* Text_Player2Name = nullptr;
    Platform::Image* Image_Player1Icon = nullptr;
    Platform::Image* Image_Player2Icon = nullptr;
    Platform::Image* Image_Player1Thumb = nullptr;
    Platform::Image* Image_Player2Thumb = nullptr;
    ConnectionStatus* connectionStatus = nullptr;
    PopupSelectCard* popupSelectCard = nullptr;
    PopupGameStart* popupGameStart = nullptr;
    PopupTurnStart* popupTurnStart = nullptr;
    PopupCardSkill* popupCardSkill = nullptr;
    SelectedCardThumbs* selectedCardThumbs = nullptr;
    PopupLoading* loading = nullptr;
    // Made with the screen; enabled at start in a training battle with GameManager.IsTutorial set.
    TutorialManager* tutorialManager = nullptr;

private:
    bool InRoom() const;
    void Apply(const GameEventBase& event);
    void ShowEnemyCardSkill(const InvokeCardSkill& skill);
    void OnPing(const CustomEventContent& content);
    void OnPong(const CustomEventContent& content);
    void OnStateDigest(const CustomEventContent& content);
    void BindParts();
    void BindTouchButtons();
    void RunCountdown(float dt);
    void ShowStatus(const std::string& wordKey, bool hideLater = false);
    void SetWaiting(bool shown);
    void ShowLoading(bool shown);
    void OpenCardSelection(bool freeUsedSlots);
    void CopyTurnText();
    void SendBattleBegin(bool first);
    void SendMatchingRefresh();
    void HandOver(EResult result, const BattlesRequest::BattleCompleteResponse& response);
    // The report; a ranked one the server keeps pending for the opponent's is sent again every
    // kReportRetrySeconds until it is settled (at most kReportAttempts times), the status line saying so.
    void SendReport(const BattlesRequest::BattleCompleteParams& report,
                    std::function<void(const BattlesRequest::BattleCompleteResponse&)> settled,
                    std::function<void(const ResponseData&)> failed, int attempt = 0);
    static constexpr int kReportAttempts = 45;
    static constexpr double kReportRetrySeconds = 2.0;

    void FadeHome(const std::string& SceneName);
    void LoseCard();
    void RequestEnemyIcon();
    static std::shared_ptr<const InvokeCutinCardSkillSuccessEvent>
    GrantFromContent(const CustomEventContent& c);

    const BattleMasterData* master_ = nullptr;
    Xorshift* randomXor_ = nullptr;
    bool initialized_ = false;
    bool screenStarted_ = false;
    bool logStored_ = false;
    std::vector<std::string> popupsList_, showPCList_, showSPList_;
};

} // namespace Tallowmere
