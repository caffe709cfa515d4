/*
 * Runs the event side of a battle: sets up the field and both fighters, sends the local side's
 * changes to the opponent and applies what arrives from it. Outgoing changes pass through
 * RaiseEvent, which sends, counts, records and logs them. Incoming ones enter through one of two
 * OnEvent overloads, and Apply offers each to the field before handling it here. InitBattle has to
 * come first, because it supplies the master data, field and fighters. The two clients then
 * exchange INITIAL_DATA, whose seed from the room creator gives both the same random sequence.
 * GameEnded closes both directions.
 */
#include "battleflow/GameScene.h"

#include "battle/BattleBehaviours.h"
#include "battle/EnemyChara.h"
#include "battle/FieldManager.h"
#include "battle/MyChara.h"
#include "battleflow/FPSCounter.h"
#include "battleflow/FieldEvents.h"
#include "battleflow/FrameRateWarning.h"
#include "battleflow/GameEvents.h"
#include "battleflow/TutorialManager.h"
#include "platform/App.h"
#include "platform/Clock.h"
#include "platform/Node.h"
#include "platform/Random.h"
#include "platform/Templates.h"
#include "shell/core/CommonUtils.h"
#include "shell/core/GameManager.h"
#include "shell/core/Xorshift.h"

#include <algorithm>
#include <chrono>
#include <cmath>

namespace Tallowmere {

namespace {
// Fallback for GetMasterData before InitBattle. The static object lives until the program ends, so
// the returned reference stays valid.
const BattleMasterData& NoMasterData() {
    static const BattleMasterData none;
    return none;
}

// Seconds with their fraction kept, so that OnPong can subtract two of these values.
double UnixNow() {
    return std::chrono::duration<double>(Platform::Clock::UtcNow().time_since_epoch()).count();
}

// The engine's generator is seeded from the fixed-step time × 10, rounded to the nearest integer with
// halves to even (the default rounding mode).
int FixedTimeSeed() {
    // For example, 1.25 s gives 12.5 and so 12, while 1.75 s gives 17.5 and so 18. Calls within
    // the same fixed step get the same seed.
    double t = Platform::App::Current().Time().fixedTime * 10.0;
    return static_cast<int>(std::nearbyint(t));
}
} // namespace

GameScene::GameScene() = default;
GameScene::~GameScene() = default;

// ---- set-up ----

bool GameScene::InitBattle(GameModeType mode, const BattleMasterData& master) {
    if (initialized_) {
        CommonUtils::LogWarning("the battle is already set up");
        return GameField != nullptr;
    }
    // Set before the field is looked for, so a failed set-up is not tried again; a later call only
    // reports whether a field exists.
    initialized_ = true;
    GameMode = mode;
    master_ = &master;
    battleLogger.SetMasterData(&master);
    // In training this client counts as the room creator, so RaiseDefaultData seeds RandomXor and
    // updateInitialEnemyData leaves it alone.
    RoomCreated = mode == GameModeType::Training;
    const COMMON_PARAMS& common = master.CommonParams;
    TurnMax = common.MaxTurnCount;
    TurnLengthSec = common.TurnTime;
    NormalAttackId = common.NormalAttackId;
    ChargeAttackId = common.ChargeAttackId;

    const UserData& me = GameManager::Ensure().MyUserData;
    Player1UserData.Data = me;
    Player1UserData.RankId = me.CurrentRankId;
    Player1UserData.RankPoint = me.CurrentRankPoint;
    Player2UserData = BattleUserData{};

    // A field already below the node is used as it is; the template is created only when there is
    // none.
    GameField = GetNode().GetBehaviourInChildren<FieldManager>();
    if (!GameField) {
        RegisterBattleBehaviours();
        if (Platform::Node* node = Platform::Templates::Create("BattleField", &GetNode()))
            GameField = node->GetBehaviour<FieldManager>();
    }
    if (!GameField) {
        CommonUtils::LogError("GameScene: the battle field could not be built");
        return false;
    }
    GameField->Init(*this);
    // The field gets a pointer to the generator. Reseeding therefore assigns a new state to the
    // same object instead of replacing the object.
    GameField->SetRandomXor(&RandomXor());
    PlayerChara1 = GameField->PlayerChara1;
    PlayerChara2 = GameField->PlayerChara2;
    if (!PlayerChara1 || !PlayerChara2) {
        CommonUtils::LogError("GameScene: the battle field has no fighters");
        return false;
    }
    BindLocalFighterHooks(*PlayerChara1, *this);
    FpsCounter = GetNode().GetBehaviourInChildren<FPSCounter>();
    if (!FpsCounter) FpsCounter = GetNode().AddBehaviour<FPSCounter>();
    GameField->SetPause(true);
    BindParts();
    tutorialManager = GetNode().GetBehaviourInChildren<TutorialManager>();
    if (!tutorialManager) tutorialManager = GetNode().AddBehaviour<TutorialManager>();
    tutorialManager->SceneScript = this;
    if (Text_Turn) Text_Turn->SetText(TurnText(CurrentTurn));
    return true;
}

void GameScene::SetBattleServer(std::unique_ptr<IBattleServer> server) {
    BattleServer = std::move(server);
}

// The scene does not own the generator, which must stay alive until the battle is over or another
// one is set. The field is given the resolved generator, so nullptr points it back to the
// GameManager's.
void GameScene::SetRandomXor(Xorshift* generator) {
    randomXor_ = generator;
    if (GameField) GameField->SetRandomXor(&RandomXor());
}

Xorshift& GameScene::RandomXor() const {
    return randomXor_ ? *randomXor_ : GameManager::Ensure().RandomXor;
}

// Belongs after InitBattle: before it, the parameters come from the empty master data and there is
// no fighter to receive the HP.
void GameScene::SetPlayerCharacter(int32_t charaId, int32_t charaLv) {
    Player1UserData.CharaId = charaId;
    Player1UserData.CharaLv = charaLv;
    Player1UserData.Params = GetMasterData().GetCharacterParams(charaId, charaLv);
    if (PlayerChara1) PlayerChara1->SetMaxHP(Player1UserData.Params.Hp);
}

const BattleMasterData& GameScene::GetMasterData() const {
    return master_ ? *master_ : NoMasterData();
}

// With W = 3, column 1 becomes 2·3 − 1 − 1 = 4, and mirroring 4 gives 1 again. Without a field the
// default extent supplies the width.
int32_t GameScene::ReverseXPosition(int32_t x) const {
    return GameField ? GameField->ReverseXPosition(x) : FieldExtent{}.MirrorX(x);
}

// RaiseCharaMove and RaiseHPChange test this first, so outside a room their events are not
// recorded or logged either.
bool GameScene::InRoom() const {
    return BattleServer && BattleServer->InRoom();
}

// ---- raise operations ----

void GameScene::RaiseEvent(EEventType type, const CustomEventContent& content) {
    if (GameEnded) return;
    // Without a server nothing is sent or counted, but the event is still recorded and logged
    // below.
    if (BattleServer) {
        BattleServer->RaiseEvent(type, content);
        stateSync.CountSent(static_cast<uint8_t>(type));
    }
    recording.Record(BattleLogger::OWNER::ME, static_cast<uint8_t>(type), content);
    battleLogger.AddLog(type, BattleLogger::OWNER::ME, content);
}

void GameScene::RaiseStateDigest(int32_t turn) {
    // enemyId holds "empty" until the opponent is known. The digest is computed as an argument,
    // thus before RaiseEvent counts this event as sent.
    if (GameMode != GameModeType::PvP || !GameField || !InRoom() || enemyId == "empty") return;
    RaiseEvent(EEventType::SYSTEM_STATE_DIGEST, stateSync.OwnDigest(*GameField, turn).Serialize());
}

void GameScene::RaiseDefaultData(int32_t CharaId, int32_t CharaLv) {
    // Both clients send a seed, but only the creator's takes effect: the creator uses it below,
    // the other client on receipt in updateInitialEnemyData.
    const int32_t seed = Platform::Clock::LocalNow().millisecond;
    if (RoomCreated) {
        Platform::BaseRandom::Global().Seed(FixedTimeSeed());
        // Not the final order of the deck: updateInitialEnemyData reseeds the engine's generator
        // and shuffles again when the opponent's data arrives.
        ShuffleDeck(CurrentDeck);
        RandomXor() = Xorshift(seed);
        recording.SetSeed(seed);
    }
    RaiseEvent(EEventType::INITIAL_DATA,
               InitializeDataEvent(Player1UserData.Data.UserId, CharaId, CharaLv, seed,
                                   Player1UserData.RankId, Player1UserData.RankPoint)
                   .Serialize());
}

void GameScene::RaisePing() {
    RaiseEvent(EEventType::TEST_PING, {UnixNow()});
}

void GameScene::RaisePong(double time) {
    RaiseEvent(EEventType::TEST_PONG, {time});
}

void GameScene::RaiseCardSkill(int32_t x, int32_t y, int32_t cardId) {
    RaiseEvent(EEventType::SYSTEM_CARD_SKILL, {x, y, cardId});
}

void GameScene::RaiseTurnEnd() {
    RaiseEvent(EEventType::SYSTEM_TURN_END, EndTurnEvent().Serialize());
}

void GameScene::RaiseCharaMove(PanelPos oldPos, PanelPos newPos) {
    // Sent before the cracked panel breaks, so the opponent's client is told of the move before
    // its consequence. The steps below also run outside a room.
    if (InRoom()) RaiseEvent(EEventType::CHARA_MOVE, {newPos.x, newPos.y});
    if (GameField) GameField->BreakCrackedPanel(oldPos);
    if (tutorialManager) tutorialManager->AddMoveCount();
    UpdateFieldTarget(newPos);
}

void GameScene::RaiseHPChange(int32_t hp, int32_t attackId) {
    if (InRoom()) RaiseEvent(EEventType::CHARA_HP_CHANGE, {hp, attackId});
}

// The coordinates are ignored; the field's queue takes only the attack, its attribute and the buff
// points.
void GameScene::NormalAttack(int32_t, int32_t) {
    if (GameField) GameField->AddAttackQueue(NormalAttackId, CARD_ATTRIBUTE::NONE, BuffPoint);
}

void GameScene::ChargeAttack(int32_t, int32_t) {
    if (GameField) GameField->AddAttackQueue(ChargeAttackId, CARD_ATTRIBUTE::NONE, BuffPoint);
}

void GameScene::RaiseDebuffAdd(int32_t debuffId) {
    RaiseEvent(EEventType::CHARA_DEBUFF_ADD, {debuffId});
}

void GameScene::RaiseDebuffRemove(DEBUFF_TYPE type) {
    RaiseEvent(EEventType::CHARA_DEBUFF_REMOVE, {static_cast<int32_t>(type)});
}

void GameScene::RaiseAreaChange(int32_t x, int32_t y, EChangeAreaType type) {
    RaiseEvent(EEventType::SYSTEM_AREA_CHANGE, {x, y, static_cast<int32_t>(type)});
}

void GameScene::RaiseAttack(int32_t x, int32_t y, int32_t attackId, CARD_ATTRIBUTE Att, int32_t Buff) {
    RaiseAttackEvent(x, y, attackId, Att, Buff);
    if (!PlayerChara1) return;
    AttackDetail attack = GetMasterData().GetAttackData(attackId);
    float freeze = attack.Freeze;
    // AtcBlaze scales the freeze of the two basic attacks only. With a Freeze of 0.5 and an
    // AtcBlaze of 0.8 they freeze for 0.4, while any other attack keeps 0.5.
    if (attackId == NormalAttackId || attackId == ChargeAttackId) freeze *= Player1UserData.Params.AtcBlaze;
    PlayerChara1->SetAttackFreezeTime(freeze);
    PlayerChara1->SetMoveFreezeTime(GetMasterData().CommonParams.AttackMoveFreezeTime);
    if (!attack.AnimationName.empty()) PlayerChara1->PlayAnimation(attack.AnimationName);
}

// Only the event: the freeze times and the animation of the local fighter are added by
// RaiseAttack.
void GameScene::RaiseAttackEvent(int32_t x, int32_t y, int32_t attackId, CARD_ATTRIBUTE Att, int32_t Buff) {
    RaiseEvent(EEventType::CHARA_ATTACK, {x, y, attackId, static_cast<int32_t>(Att), Buff});
}

void GameScene::RaiseCreateObject(int32_t x, int32_t y, int32_t objId, CARD_ATTRIBUTE AttType,
                                  int32_t buffPoint) {
    RaiseEvent(EEventType::SYSTEM_CREATE_OBJECT, {x, y, objId, static_cast<int32_t>(AttType), buffPoint});
}

void GameScene::RaiseObjectHPChange(int32_t hp, int32_t uniqueId, int32_t attackId) {
    RaiseEvent(EEventType::OBJECT_HP_CHANGE, {hp, uniqueId, attackId});
}

void GameScene::RaiseDestroyObject(int32_t isEnemyObj, int32_t uniqueId) {
    RaiseEvent(EEventType::OBJECT_REMOVE, {isEnemyObj, uniqueId});
}

// ---- receiving ----

void GameScene::OnEvent(uint8_t code, const CustomEventContent& content) {
    if (GameEnded) return;
    // Every event counts, also a code this client does not know: the sender counted it too.
    stateSync.CountReceived(code);
    // Recorded raw, before any decoding, so the recording also holds events that are ignored or
    // rejected below.
    recording.Record(BattleLogger::OWNER::ENEMY, code, content);
    if (!IsAssignedEventType(code)) return;
    const auto type = static_cast<EEventType>(code);
    // These four codes are finished here: they are counted and recorded, but get no opponent's
    // entry in the battle log and never reach Apply.
    switch (type) {
    case EEventType::TEST_PING:
        OnPing(content);
        return;
    case EEventType::TEST_PONG:
        OnPong(content);
        return;
    case EEventType::MEASURE_DELAY:
        return;
    case EEventType::SYSTEM_STATE_DIGEST:
        OnStateDigest(content);
        return;
    default:
        break;
    }
    std::string why;
    std::shared_ptr<const GameEventBase> event = EventCreator::CreateFrom(type, content, &why);
    // A null result means the content did not decode, and why then holds the reason for the
    // warning.
    if (!event) {
        CommonUtils::LogWarningFormat("received {} {} is not applied: {}", EventTypeName(type),
                                      Platform::ToString(content), why);
        return;
    }
    battleLogger.AddLog(EventTypeName(type), BattleLogger::OWNER::ENEMY, event);
    Apply(*event);
}

// Unlike the online entry, this one neither counts nor records the event. Types outside the four
// cases are logged and then dropped.
void GameScene::OnEvent(std::shared_ptr<const GameEventBase> gameEvent) {
    if (GameEnded || !gameEvent) return;
    battleLogger.AddLog(EventTypeName(gameEvent->EventType), BattleLogger::OWNER::ENEMY, gameEvent);
    switch (gameEvent->EventType) {
    case EEventType::INITIAL_DATA:
    case EEventType::CHARA_ATTACK:
    case EEventType::SYSTEM_STANDBY:
    case EEventType::SYSTEM_CARD_STOP_RETURN_SUCCESS:
        Apply(*gameEvent);
        break;
    default:
        break;
    }
}

void GameScene::OnPing(const CustomEventContent& content) {
    EventContentReader r(content);
    double time = r.Double();
    if (!r) {
        CommonUtils::LogWarningFormat("received TEST_PING {} is not answered: {}",
                                      Platform::ToString(content), r.Error());
        return;
    }
    // The sender's time goes back unchanged, so this client's clock plays no part in the
    // measurement.
    RaisePong(time);
}

void GameScene::OnPong(const CustomEventContent& content) {
    EventContentReader r(content);
    double time = r.Double();
    if (!r) {
        CommonUtils::LogWarningFormat("received TEST_PONG {} is not used: {}", Platform::ToString(content),
                                      r.Error());
        return;
    }
    // Half the round trip, with both times read from this client's clock. A ping sent at 100.00
    // and answered at 100.12 gives 0.06 s.
    TimeLag = (UnixNow() - time) * 0.5;
    CommonUtils::LogFormat("ping: {0} sec", TimeLag);
}

void GameScene::OnStateDigest(const CustomEventContent& content) {
    std::string why;
    auto digest = StateDigestEvent::Deserialize(content, &why);
    if (!digest) {
        CommonUtils::LogWarningFormat("received SYSTEM_STATE_DIGEST {} is not used: {}",
                                      Platform::ToString(content), why);
        return;
    }
    // The maximum keeps a late digest from moving the value back: with 4 stored, a digest for turn
    // 3 leaves 4. It is noted before the comparison, so a mismatching digest counts as well.
    OpponentStoppedTurn = std::max(OpponentStoppedTurn, digest->Turn);
    if (!GameField || stateSync.Compare(*digest, *GameField) != StateSync::Check::Mismatched) return;
    // Reads the newest entry, which relies on Compare adding one whenever it returns Mismatched.
    const StateSync::Mismatch& m = stateSync.Mismatches().back();
    CommonUtils::LogWarningFormat("the two clients' states differ after turn {}: the opponent's side is "
                                  "{:08x} here and {:08x} on its client",
                                  m.turn, m.own, m.reported);
    battleLogger.AddStateMismatch(m.turn, m.own, m.reported);
    if (DesyncMarker) DesyncMarker->SetActive(true);
}

void GameScene::Apply(const GameEventBase& event) {
    // True means the field has dealt with the event, and the switch below is skipped.
    if (GameField && ApplyOpponentFieldEvent(*GameField, event)) return;
    switch (event.EventType) {
    case EEventType::INITIAL_DATA:
        // The casts in this switch are unchecked, so an event's EventType must always match its
        // concrete class.
        updateInitialEnemyData(static_cast<const InitializeDataEvent&>(event));
        break;
    case EEventType::SYSTEM_STANDBY:
        updateStandby();
        break;
    case EEventType::SYSTEM_CARD_SKILL:
        ShowEnemyCardSkill(static_cast<const InvokeCardSkill&>(event));
        break;
    case EEventType::SYSTEM_TURN_END:
        // The opponent's end of the turn running here (one that ended here already is not this one).
        if (TurnStarted || FinalStateWait >= 0)
            OpponentStoppedTurn = std::max(OpponentStoppedTurn, CurrentTurn);
        // While the final state is awaited, the opponent's turn end only updates
        // OpponentStoppedTurn and must not end the turn as well.
        if (TurnStarted && FinalStateWait < 0) EndTurn();
        break;
    case EEventType::SYSTEM_CARD_STOP: {
        // The request is only stored here, for ResolveCutinRace to decide. A second one arriving
        // before that overwrites the first.
        CutinCardPoolEnemyExist = true;
        CutinCardPoolEnemy = event.Serialize();
        break;
    }
    case EEventType::SYSTEM_CARD_STOP_RETURN_FAILED:
        // A refused request ends the wait and lifts the card lock, which would otherwise keep the
        // field paused.
        WaitUseCutinCard = false;
        InCutinCardAnim = false;
        SetLockCardSkill(false);
        break;
    case EEventType::SYSTEM_CARD_STOP_RETURN_SUCCESS: {
        WaitUseCutinCard = false;
        const auto& e = static_cast<const InvokeCutinCardSkillSuccessEvent&>(event);
        // OnCardSkillEvent takes shared ownership, but only a reference is at hand here, so it
        // gets a copy of its own.
        OnCardSkillEvent(std::make_shared<InvokeCutinCardSkillSuccessEvent>(e.X, e.Y, e.CardId));
        break;
    }
    default:
        break;
    }
}

// ---- turn and result state ----

void GameScene::updateInitialEnemyData(const InitializeDataEvent& data) {
    Player2UserData.Data.UserId = data.UserId;
    Player2UserData.CharaId = data.CharaId;
    Player2UserData.CharaLv = data.CharaLv;
    Player2UserData.Params = GetMasterData().GetCharacterParams(data.CharaId, data.CharaLv);
    Player2UserData.RankId = data.RankId;
    Player2UserData.RankPoint = data.RankPoint;
    if (GameField) {
        // The field keeps both sides' parameters for the area rules.
        GameField->playerSide.OpponentCharaParams = Player2UserData.Params;
        GameField->enemySide.OwnCharaParams = Player2UserData.Params;
    }
    if (PlayerChara2) {
        PlayerChara2->SetMaxHP(Player2UserData.Params.Hp);
        CharacterDetail chara = GetMasterData().GetCharacterData(data.CharaId);
        // A CharaId of 0 marks a character without master data; the fighter then keeps its present
        // body.
        if (chara.CharaId != 0) PlayerChara2->SetCharaBodyData(chara.ResourceId);
    }
    if (Image_Player2Thumb) {
        CharacterDetail chara = GetMasterData().GetCharacterData(data.CharaId);
        Image_Player2Thumb->SetPicture("Images/Characters/Ingame_Chara_" + std::to_string(chara.ResourceId));
        Image_Player2Thumb->SetActive(true);
    }
    Platform::BaseRandom::Global().Seed(FixedTimeSeed());
    ShuffleDeck(CurrentDeck);
    // The creator seeded its generator when it sent its data. If it sent 417, both clients now run
    // Xorshift(417) and draw the same numbers.
    if (!RoomCreated) {
        RandomXor() = Xorshift(data.CurrentTime);
        recording.SetSeed(data.CurrentTime);
    }
    // Comes after SetMaxHP, so the recording gets the maximum HP of the opponent's actual
    // character and level.
    recording.SetEnemy({data.UserId, Player2UserData.Data.UserName, data.CharaId, data.CharaLv,
                        PlayerChara2 ? PlayerChara2->GetMaxHP() : 0});
    // Training stops here: no begin report is sent and no icon requested. With the timer frozen,
    // the start cut-in is left out too.
    if (GameMode == GameModeType::Training) {
        if (!_stopTimeLimit) ShowStartCutin();
        return;
    }
    ReceivedInitialData = true;
    // The opponent's first event can come before this client's own notice of the match: until the battle
    // server knows the opponent, OnMatch tells the API server.
    if (enemyId == "empty" && BattleServer && !BattleServer->GetEnemyId().empty())
        enemyId = BattleServer->GetEnemyId();
    if (enemyId != "empty") BeginWithOpponent();
}

void GameScene::BeginWithOpponent() {
    // BattleStartedSent guards only the begin report; the icon is requested on every call.
    if (!BattleStartedSent) SendBattleBegin(true);
    RequestEnemyIcon();
}

void GameScene::CheckFPSWarning() {
    if (_fpsPopup) return;
    // Set before the check, so the one attempt is used up even when no warning turns out to be
    // due.
    _fpsPopup = true;
    FPSCounter::FPSLog fps = FpsCounter ? FpsCounter->GetLog() : FPSCounter::FPSLog{};
    FrameRateWarning::ShowIfDue(fps, GetMasterData().CommonParams.WarningFPS);
}

} // namespace Tallowmere
