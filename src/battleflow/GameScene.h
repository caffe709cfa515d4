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
// SetBattleServer. The screen's own elements (popups, texts, the card strip) are not part of this class
// yet: where they would show something, the state they stand for changes at once.
#include "battle/BattleScene.h"
#include "battle/BattleTypes.h"
#include "battleflow/BattleLogger.h"
#include "battleflow/BattleUserData.h"
#include "battleflow/EventTypes.h"
#include "battleflow/IBattleServer.h"
#include "masterdata/BattleMasterData.h"
#include "platform/Behaviour.h"
#include "platform/RelayClient.h"

#include <cstdint>
#include <memory>
#include <string>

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

class GameScene : public Platform::Behaviour, public IBattleScene {
public:
    GameScene();
    ~GameScene() override;

    // ---- set-up ----
    // Takes the mode and the master data (which must outlive the scene), reads the turn and attack
    // parameters, builds or finds the field, initialises it for this scene, binds the local fighter's
    // hooks, adds the frame-rate counter and pauses the field. False (with an error line) when the field
    // or a fighter is missing; a second call is ignored.
    bool InitBattle(GameModeType mode, const BattleMasterData& master);
    void SetBattleServer(std::unique_ptr<IBattleServer> server);
    IBattleServer* GetBattleServer() const { return BattleServer.get(); }
    // The generator this battle seeds and its field draws from: GameManager.RandomXor unless another one
    // is set (two clients in one process); nullptr restores the default.
    void SetRandomXor(Xorshift* generator);
    Xorshift& RandomXor() const;
    // The local player's character and level: its parameters, and its fighter's maximum HP and HP.
    void SetPlayerCharacter(int32_t charaId, int32_t charaLv);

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
    // generator with it (and the engine's generator with the fixed-step time).
    void RaiseDefaultData(int32_t CharaId, int32_t CharaLv);
    // TEST_PING with the current UTC Unix time; TEST_PONG answers with the received time.
    void RaisePing();
    void RaisePong(double time);
    void RaiseCardSkill(int32_t x, int32_t y, int32_t cardId);
    void RaiseTurnEnd();
    // CHARA_MOVE while in a room; then a cracked panel left behind breaks and AREA_BREAK is raised.
    void RaiseCharaMove(PanelPos oldPos, PanelPos newPos) override;
    // CHARA_HP_CHANGE while in a room.
    void RaiseHPChange(int32_t hp, int32_t attackId) override;
    // Queue the normal / charged attack with attribute NONE and BuffPoint.
    void NormalAttack(int32_t x, int32_t y) override;
    void ChargeAttack(int32_t x, int32_t y) override;
    // Card use: the picked cards of a turn are not held here yet, so there is nothing to use.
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

    // ---- battle server callbacks (the parts the events need) ----
    void OnCreatedRoom();
    // The local fighter shows (its activation puts it on (0, 1)) with its HP and body.
    void OnJoinedRoom();
    // The opponent's id and name, its fighter shown, then INITIAL_DATA and TEST_PING.
    void OnMatch();

    // ---- turn and result state ----
    void updateInitialEnemyData(const InitializeDataEvent& data);
    void updateStandby();
    void StartTurn();
    void EndTurn();
    // The field is paused exactly when no turn runs.
    void SetTurnStarted(bool value);
    bool IsTurnStarted() const { return TurnStarted; }
    // Card skills locked: the field pauses; unlocking resumes it unless the battle has ended.
    void SetLockCardSkill(bool b);
    // A granted cut-in card of this client: kept for the card layer to play.
    void OnCardSkillEvent(std::shared_ptr<const InvokeCutinCardSkillSuccessEvent> obj);
    // Decides the result once: ForceResult, or by HP for NONE; pauses the field and ends the battle.
    void ShowResult(bool EnemyPlayerDisconnected, EResult ForceResult);
    // After the result: the frame-rate warning, at most once per screen.
    void CheckFPSWarning();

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
    float interval_battle_request = 0;
    int32_t NormalAttackId = 0;
    int32_t ChargeAttackId = 0;
    int32_t BuffPoint = 0;
    bool _stopTimeLimit = false;
    bool _lockCardSelect = false;
    bool _fpsPopup = false;
    EResult BattleResult = EResult::NONE;
    bool EnemyDisconnected = false;

    // Cut-in card state.
    CustomEventContent CutinCardPoolOwn;
    CustomEventContent CutinCardPoolEnemy;
    bool CutinCardPoolEnemyExist = false;
    bool WaitUseCutinCard = false;
    float WaitUseCutinCardSec = 0;
    bool InCutinCardAnim = false;
    bool CARDSKILLLOCK = false;
    std::shared_ptr<const InvokeCutinCardSkillSuccessEvent> GrantedCardSkill;

    BattleUserData Player1UserData;
    BattleUserData Player2UserData;

    FieldManager* GameField = nullptr;
    MyChara* PlayerChara1 = nullptr;
    EnemyChara* PlayerChara2 = nullptr;
    FPSCounter* FpsCounter = nullptr;
    BattleLogger battleLogger;

private:
    bool InRoom() const;
    void Apply(const GameEventBase& event);
    void ShowEnemyCardSkill(const InvokeCardSkill& skill);
    void OnPing(const CustomEventContent& content);
    void OnPong(const CustomEventContent& content);

    const BattleMasterData* master_ = nullptr;
    Xorshift* randomXor_ = nullptr;
    bool initialized_ = false;
};

} // namespace Tallowmere
