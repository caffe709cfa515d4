// The battle screen's events on the real field with the sample content: what the local side raises, what
// each received code does (mirrored where the column travels), the training entry, the end of the
// battle after which nothing is raised, applied or logged, and two screens playing one battle.
#include "BattleFlowFixture.h"
#include "battle/BaseObject.h"
#include "battle/EnemyChara.h"
#include "battle/FieldManager.h"
#include "battle/MyChara.h"
#include "battle/SingleField.h"
#include "battleflow/GameEvents.h"
#include "platform/Clock.h"

#include <cmath>

using namespace Tallowmere;
using namespace Tallowmere::Testing;
using Platform::Key;

namespace {

// The accessors look up the current client on each call, so a test may replace the client and go
// on using them. References taken from them earlier still belong to the old one.
class GameSceneEventsTest : public BattleFlowFixture {
protected:
    void SetUp() override {
        BattleFlowFixture::SetUp();
        client = MakeClient();
    }
    FieldManager& Field() { return *Scene().GameField; }
    MyChara& Me() { return *Scene().PlayerChara1; }
    EnemyChara& Enemy() { return *Scene().PlayerChara2; }
    // Dereferences without a check, so x must be 0 to 5 and y 0 to 2.
    SingleField& Panel(int x, int y) { return *Field().GetSingleField(x, y); }
    const std::vector<BattleLogger::SingleLog>& Log() { return Scene().battleLogger.GetLog(); }
    // Every panel's owner and state, x then y.
    std::vector<std::pair<FIELD_OWNER, FIELD_STATE>> Panels() {
        // Copies all 18 panels, so a snapshot taken before some events can be compared with the
        // field after them.
        std::vector<std::pair<FIELD_OWNER, FIELD_STATE>> out;
        for (int x = 0; x < 6; ++x)
            for (int y = 0; y < 3; ++y)
                out.emplace_back(Panel(x, y).GetFieldOwner(), Panel(x, y).GetFieldState());
        return out;
    }
    // Steps until pred holds (at most `limit` frames); false when it never did.
    bool StepUntil(const std::function<bool()>& pred, int limit = 120) {
        for (int n = 0; n < limit; ++n) {
            if (pred()) return true;
            Step();
        }
        // Looks once more after the last frame, so a condition met by that very frame still
        // counts.
        return pred();
    }
    // The test's clock in seconds, as a double, the same form a ping carries. It moves only when a
    // test advances it or steps, so two readings in a row are equal.
    static double UnixNow() {
        return std::chrono::duration<double>(Platform::Clock::UtcNow().time_since_epoch()).count();
    }
};

} // namespace

// ---- raising ----

TEST_F(GameSceneEventsTest, TheLocalFightersMoveIsRaisedAndLoggedOnlyWhileInARoom) {
    // The fighter starts on (0, 1), so this is one step to the right. The move is raised with the
    // local coordinates, unmirrored; mirroring is the receiver's work.
    ASSERT_TRUE(Me().MoveCharactor(1, 1));
    ASSERT_EQ(Server().sent.size(), 1u);
    EXPECT_EQ(Server().sent[0].code, static_cast<uint8_t>(EEventType::CHARA_MOVE));
    EXPECT_EQ(Server().sent[0].content, (CustomEventContent{1, 1}));
    ASSERT_EQ(Log().size(), 1u);
    EXPECT_EQ(Log()[0].owner, "me");
    EXPECT_EQ(Log()[0].value.x, 1);

    Server().inRoom = false;
    Server().Clear();
    // The move itself still succeeds outside a room. What is held back is the event, and its log
    // entry with it, which is why the log stays at one entry.
    ASSERT_TRUE(Me().MoveCharactor(1, 2));
    Me().SetHP(500, -1);
    EXPECT_TRUE(Server().sent.empty()) << "moves and HP changes wait for a room";
    EXPECT_EQ(Log().size(), 1u);
    Me().AddDebuff(master.GetDebuff(1));
    EXPECT_EQ(Server().Names(), (std::vector<std::string>{"CHARA_DEBUFF_ADD"}))
        << "effects are raised anyway";
}

TEST_F(GameSceneEventsTest, LeavingACrackedPanelBreaksItAndRaisesTheBreakAfterTheMove) {
    // Changing the field directly raises nothing. It only prepares the panel under the fighter, so
    // the two events expected below both come from the move.
    Field().AreaChange(0, 1, EChangeAreaType::AREA_CRACK);
    ASSERT_TRUE(Me().MoveCharactor(0, 0));
    EXPECT_EQ(Panel(0, 1).GetFieldState(), FIELD_STATE::BREAK);
    // The order is part of the contract: the other client hears that the fighter has left before
    // it hears that the panel broke.
    EXPECT_EQ(Server().Names(), (std::vector<std::string>{"CHARA_MOVE", "SYSTEM_AREA_CHANGE"}));
    EXPECT_EQ(Server().Of(EEventType::SYSTEM_AREA_CHANGE)[0],
              (CustomEventContent{0, 1, static_cast<int32_t>(EChangeAreaType::AREA_BREAK)}));
}

TEST_F(GameSceneEventsTest, TheLocalFightersHooksRaiseHPAndStatusEffects) {
    Me().SetHP(480, 101);
    Me().AddDebuff(master.GetDebuff(5)); // freeze
    Me().RemoveDebuff(DEBUFF_TYPE::DEBUFF_FREEZE);
    EXPECT_EQ(Server().Names(),
              (std::vector<std::string>{"CHARA_HP_CHANGE", "CHARA_DEBUFF_ADD", "CHARA_DEBUFF_REMOVE"}));
    EXPECT_EQ(Server().sent[0].content, (CustomEventContent{480, 101}));
    // Adding and removing an effect carry different numbers. The addition sends the id of the
    // effect's record, 5, and the removal sends the effect's type, which for the same freeze is
    // another value.
    EXPECT_EQ(Server().sent[1].content, (CustomEventContent{5}));
    EXPECT_EQ(Server().sent[2].content,
              (CustomEventContent{static_cast<int32_t>(DEBUFF_TYPE::DEBUFF_FREEZE)}));
}

TEST_F(GameSceneEventsTest, TheAttackKeyLaunchesTheNormalAttackWithItsFreezes) {
    // A value other than zero, so that it can be recognised as the last element of the attack's
    // content.
    Scene().BuffPoint = 4;
    App().Input().PressKey(Key::Z);
    Step();
    ASSERT_EQ(Server().Names(), (std::vector<std::string>{"CHARA_ATTACK"}));
    EXPECT_EQ(Server().sent[0].content, (CustomEventContent{0, 1, master.CommonParams.NormalAttackId,
                                                            static_cast<int32_t>(CARD_ATTRIBUTE::NONE), 4}));
    // The attack freeze is the attack's own time multiplied by the character's AtcBlaze. The move
    // freeze is a common parameter and is not scaled by the character.
    const float blaze = master.GetCharacterParams(1, 1).AtcBlaze;
    EXPECT_FLOAT_EQ(Me().GetAttackFreezeTime(), master.GetAttackData(1).Freeze * blaze);
    EXPECT_FLOAT_EQ(Me().GetMoveFreezeTime(), master.CommonParams.AttackMoveFreezeTime);
}

// ---- the receive table ----

TEST_F(GameSceneEventsTest, ReceivedFighterEventsApplyToTheOpponentMirroredAndRaiseNothing) {
    // Each client sees itself on the left, so a received column x becomes 5 - x while the row
    // stays: 0 becomes 5, and 2 becomes 3 below.
    Receive(EEventType::CHARA_MOVE, {0, 2});
    EXPECT_EQ(Enemy().GetPosition(), (PanelPos{5, 2})) << "the sender's (0, 2) is this client's (5, 2)";
    Receive(EEventType::CHARA_MOVE, {2, 0});
    EXPECT_EQ(Enemy().GetPosition(), (PanelPos{3, 0}));
    Receive(EEventType::CHARA_HP_CHANGE, {300, 101});
    EXPECT_EQ(Enemy().GetHP(), 300);
    Receive(EEventType::CHARA_DEBUFF_ADD, {1});
    EXPECT_TRUE(Enemy().ExistDebuffType(DEBUFF_TYPE::DEBUFF_BURN));
    Receive(EEventType::CHARA_DEBUFF_REMOVE, {static_cast<int32_t>(DEBUFF_TYPE::DEBUFF_BURN)});
    EXPECT_FALSE(Enemy().ExistDebuffType(DEBUFF_TYPE::DEBUFF_BURN));

    EXPECT_TRUE(Server().sent.empty()) << "an applied event is never raised again";
    // Five events were received and five are logged, all under "enemy". The log keeps the content
    // as sent, so the first move shows x = 0 although the fighter stands in column 5.
    ASSERT_EQ(Log().size(), 5u);
    for (const auto& entry : Log())
        EXPECT_EQ(entry.owner, "enemy");
    EXPECT_EQ(Log()[0].value.x, 0) << "logged in the sender's view";
}

TEST_F(GameSceneEventsTest, AReceivedAreaChangeIsMirroredAndTypesOutsideTwoToSevenChangeNothing) {
    Receive(EEventType::SYSTEM_AREA_CHANGE, {5, 0, static_cast<int32_t>(EChangeAreaType::AREA_CRACK)});
    EXPECT_EQ(Panel(0, 0).GetFieldState(), FIELD_STATE::CRACK)
        << "the sender's (5, 0) is this client's (0, 0)";
    // Ownership turns round along with the column. Column 3 becomes 5 - 3 = 2, a panel of this
    // client, and a steal by the sender makes it the enemy's. The default-owner change that
    // follows gives it back.
    Receive(EEventType::SYSTEM_AREA_CHANGE, {3, 2, static_cast<int32_t>(EChangeAreaType::AREA_STEAL)});
    EXPECT_EQ(Panel(2, 2).GetFieldOwner(), FIELD_OWNER::ENEMY);
    Receive(EEventType::SYSTEM_AREA_CHANGE,
            {3, 2, static_cast<int32_t>(EChangeAreaType::AREA_DEFAULT_OWNER)});
    EXPECT_EQ(Panel(2, 2).GetFieldOwner(), FIELD_OWNER::OWN);

    const auto before = Panels();
    // 0 and 1 lie just below the accepted range and 8 just above it. 258 would turn into 2, a
    // crack, if it were cut to a byte, and -1 checks the negative side. Column 5 mirrors to column
    // 0, a real panel, so an applied change would be seen.
    for (int32_t type : {0, 1, 8, 258, -1})
        Receive(EEventType::SYSTEM_AREA_CHANGE, {5, 1, type});
    EXPECT_EQ(Panels(), before);
    EXPECT_TRUE(Server().sent.empty());
}

TEST_F(GameSceneEventsTest, AReceivedObjectIsCreatedOnTheMirroredPanel) {
    // The content is column, row, object id, attribute and buff. Both the object id and the row
    // are 1 here, and only the column is mirrored, from 4 to 1.
    Receive(EEventType::SYSTEM_CREATE_OBJECT, {4, 1, 1, static_cast<int32_t>(CARD_ATTRIBUTE::GREEN), 0});
    BaseObject* wall = Field().GetObject(1, 1);
    ASSERT_NE(wall, nullptr) << "the sender's (4, 1) is this client's (1, 1)";
    EXPECT_EQ(wall->GetObjectId(), 1);
    EXPECT_EQ(wall->GetAttType(), CARD_ATTRIBUTE::GREEN);
}

TEST_F(GameSceneEventsTest, ObjectRemovalNamesTheReceiversOwnObjectWithOneAndTheSendersWithZero) {
    // Created straight on the field, one object in each list. Both get the number 0, so an event
    // that looked in the wrong list would still find an object there, and the checks below would
    // notice.
    int32_t own = Field().CreateOwnObject(1, 0, 1, CARD_ATTRIBUTE::NONE, 0);
    int32_t theirs = Field().CreateEnemyObject(4, 0, 1, CARD_ATTRIBUTE::NONE, 0);
    ASSERT_EQ(own, 0);
    ASSERT_EQ(theirs, 0) << "both lists count from 0: only the flag tells them apart";

    // An HP change has no side flag. Its number is looked up among the sender's objects, which are
    // the enemy objects here, so the local object with the same number keeps its full HP.
    Receive(EEventType::OBJECT_HP_CHANGE, {20, theirs, -1});
    EXPECT_EQ(Field().GetEnemyObject(theirs)->GetHP(), 20);
    EXPECT_EQ(Field().GetOwnObject(own)->GetHP(), master.GetObjectData(1).HP) << "only the sender's object";

    // The number 7 exists in neither list, and it is tried with both flags.
    Receive(EEventType::OBJECT_REMOVE, {0, 7});
    Receive(EEventType::OBJECT_REMOVE, {1, 7});
    EXPECT_EQ(Field().OwnObjects.size(), 1u) << "an unknown id changes nothing";
    EXPECT_EQ(Field().EnemyObjects.size(), 1u);

    // The flag is written from the sender's point of view: 1 is the sender's enemy, which is this
    // client, so an own object goes. With 0 below it is the sender's own object, held here among
    // the enemy objects.
    Receive(EEventType::OBJECT_REMOVE, {1, own});
    EXPECT_TRUE(Field().OwnObjects.empty());
    EXPECT_EQ(Field().EnemyObjects.size(), 1u);
    Receive(EEventType::OBJECT_REMOVE, {0, theirs});
    EXPECT_TRUE(Field().EnemyObjects.empty());
}

TEST_F(GameSceneEventsTest, AReceivedAttackIsCreatedForTheOpponentAndItsHitOnThePlayerIsRaised) {
    Receive(EEventType::CHARA_ATTACK, {0, 1, 1, static_cast<int32_t>(CARD_ATTRIBUTE::NONE), 0});
    ASSERT_EQ(Field().AttackObjects.size(), 1u);
    // The opponent's attack has to fly the other way, towards this client's side.
    EXPECT_TRUE(Field().AttackObjects[0].reverse);
    // The fighter starts with 600 HP, so any drop means the attack has arrived.
    ASSERT_TRUE(StepUntil([&] { return Me().GetHP() < 600; }));
    const int32_t hp = 600 - master.GetCharacterParams(2, 1).Atc;
    EXPECT_EQ(Me().GetHP(), hp) << "the opponent's normal attack deals its character's Atc";
    ASSERT_EQ(Server().Of(EEventType::CHARA_HP_CHANGE).size(), 1u);
    // Each client reports the HP of its own fighter. The hit is worked out here, on the receiving
    // side, and raised as the new HP with the id of the attack that caused it, 1.
    EXPECT_EQ(Server().Of(EEventType::CHARA_HP_CHANGE)[0], (CustomEventContent{hp, 1}));
}

// Positions of the other client may be anything: far off the field they change nothing, and mirroring
// them never wraps around the integer range.
TEST_F(GameSceneEventsTest, ReceivedPositionsFarOffTheFieldChangeNothing) {
    // The warnings and errors these positions cause are announced first, so that they count as
    // expected.
    ExpectWarning("off the field is not applied");
    ExpectError("it lies off the field"); // an object the field refuses to place
    const auto panels = Panels();
    const PanelPos enemyAt = Enemy().GetPosition();
    // The mirror 5 - x goes past the largest int32 for INT32_MIN and for INT32_MIN + 3. The values
    // -1 and 6 are the nearest columns outside the field and mirror into each other: 5 - (-1) = 6
    // and 5 - 6 = -1.
    for (int32_t x : {INT32_MIN, INT32_MIN + 3, -1, 6, INT32_MAX}) {
        // Row 1 is a valid row, so in that round the column alone has to be what keeps the event
        // out.
        for (int32_t y : {INT32_MIN, 1, INT32_MAX}) {
            Receive(EEventType::CHARA_ATTACK, {x, y, 1, static_cast<int32_t>(CARD_ATTRIBUTE::NONE), 0});
            Receive(EEventType::CHARA_MOVE, {x, y});
            Receive(EEventType::SYSTEM_AREA_CHANGE,
                    {x, y, static_cast<int32_t>(EChangeAreaType::AREA_CRACK)});
            Receive(EEventType::SYSTEM_CREATE_OBJECT,
                    {x, y, 1, static_cast<int32_t>(CARD_ATTRIBUTE::NONE), 0});
            // Two frames pass after each set, so an attack created by mistake would get the chance
            // to move or hit before the checks.
            Step(2);
        }
    }
    EXPECT_TRUE(Field().AttackObjects.empty());
    EXPECT_TRUE(Field().EnemyObjects.empty());
    EXPECT_EQ(Enemy().GetPosition(), enemyAt);
    EXPECT_EQ(Panels(), panels);
    EXPECT_EQ(Me().GetHP(), 600);
}

// Buffs of the other client may be anything: at the ends of the integer range they are held, so the
// damage they add cannot overflow (and the hit still lands).
TEST_F(GameSceneEventsTest, ReceivedBuffsAtTheEndsOfTheIntegerRangeAreHeld) {
    for (int32_t buff : {INT32_MIN, INT32_MAX}) {
        Receive(EEventType::CHARA_ATTACK, {0, 1, 1, static_cast<int32_t>(CARD_ATTRIBUTE::NONE), buff});
        ASSERT_EQ(Field().AttackObjects.size(), 1u) << buff;
        // The value held on the attack is compared with the function that limits it, and the next
        // line pins both ends to the same size, one negative and one positive.
        EXPECT_EQ(Field().AttackObjects[0].BuffPoint, FieldManager::ReceivedBuffPoint(buff));
        EXPECT_EQ(std::abs(Field().AttackObjects[0].BuffPoint), FieldManager::cReceivedBuffLimit);
        // The first attack has to be gone before the second arrives, or the count of one at the
        // top of the loop would not hold.
        ASSERT_TRUE(StepUntil([&] { return Field().AttackObjects.empty(); })) << buff;
    }
    EXPECT_LE(Me().GetHP(), 0) << "the held buff still hurts";
}

TEST_F(GameSceneEventsTest, AReceivedRecoverAttackCreatesNoAttack) {
    // Checks the sample data first: if attack 108 were of another type, the rest would say nothing
    // about recovery attacks.
    ASSERT_EQ(master.GetAttackData(108).Type, ATTACK_TYPE::RECOVER);
    Receive(EEventType::CHARA_ATTACK, {0, 1, 108, static_cast<int32_t>(CARD_ATTRIBUTE::RED), 0});
    EXPECT_TRUE(Field().AttackObjects.empty());
    EXPECT_EQ(Me().GetHP(), 600) << "it heals the opponent on its own client, not this fighter";
    // The event was understood and logged; it is only the attack on the field that is left out.
    EXPECT_EQ(Log().size(), 1u);
}

TEST_F(GameSceneEventsTest, APingIsAnsweredWithItsTimeAndAPongSetsHalfTheRoundTrip) {
    // The value used before any pong has been measured, and also a sign that the later 0.15 really
    // comes from the pong.
    EXPECT_DOUBLE_EQ(Scene().TimeLag, 0.05);
    // The fraction .125 is exact in a double, so the time can be compared for equality when it
    // comes back.
    Receive(EEventType::TEST_PING, {1775044799.125});
    ASSERT_EQ(Server().sent.size(), 1u);
    EXPECT_EQ(Server().sent[0].code, static_cast<uint8_t>(EEventType::TEST_PONG));
    EXPECT_EQ(Server().sent[0].content, (CustomEventContent{1775044799.125}));

    Server().Clear();
    Scene().RaisePing();
    ASSERT_EQ(Server().Of(EEventType::TEST_PING).size(), 1u);
    const CustomEventContent ping = Server().Of(EEventType::TEST_PING)[0];
    ASSERT_TRUE(ping[0].IsDouble());
    EXPECT_DOUBLE_EQ(ping[0].AsDouble(), UnixNow());
    // The clock moves 0.3 s between the ping and its pong, and half of that, 0.15 s, becomes the
    // lag for one way.
    Platform::Clock::Advance(std::chrono::milliseconds(300));
    Receive(EEventType::TEST_PONG, ping);
    // The lag is the difference of two very large numbers: a double near 1.7 billion seconds has
    // steps of about 0.00000024, so the result is close to 0.15 but not exact.
    EXPECT_NEAR(Scene().TimeLag, 0.15, 1e-6);
    EXPECT_TRUE(Log().empty()) << "pings and pongs are never logged";

    // A ping must hold a double. The integer 5 is a wrong kind, and the empty pong has nothing to
    // measure from; both are reported, and neither is answered nor changes the lag.
    ExpectWarning("received TEST_PING [5] is not answered");
    ExpectWarning("received TEST_PONG [] is not used");
    Server().Clear();
    Receive(EEventType::TEST_PING, {5});
    Receive(EEventType::TEST_PONG, {});
    Receive(EEventType::MEASURE_DELAY, {0.5f});
    EXPECT_TRUE(Server().sent.empty());
    EXPECT_NEAR(Scene().TimeLag, 0.15, 1e-6);
}

TEST_F(GameSceneEventsTest, AReceivedTurnEndEndsOnlyARunningTurnAndRaisesNothing) {
    Receive(EEventType::SYSTEM_TURN_END, {0});
    // Ending turn 1 moves the counter to 2 at once, though turn 2 is not running yet.
    EXPECT_EQ(Scene().CurrentTurn, 2);
    EXPECT_FALSE(Scene().IsTurnStarted());
    EXPECT_TRUE(Field().GetPause()) << "the field rests between turns";
    // Raising a turn end in reply would end turns back and forth between the two clients, so only
    // the digest may go out.
    EXPECT_EQ(Server().Names(), std::vector<std::string>{"SYSTEM_STATE_DIGEST"})
        << "its digest of the turn, and no turn end of its own";
    Server().Clear();

    // The same event once more, as when both clients end the turn at nearly the same time. It must
    // not count a second turn.
    Receive(EEventType::SYSTEM_TURN_END, {0});
    EXPECT_EQ(Scene().CurrentTurn, 2) << "no turn was running";
    EXPECT_TRUE(Server().sent.empty()) << ::testing::PrintToString(Server().Names());
    EXPECT_FALSE(Scene().GameEnded);
}

TEST_F(GameSceneEventsTest, TheLastTurnEndedOnlineDecidesTheResultByHP) {
    // On the last turn the end leads to the result instead of the next card selection. The
    // fighter's 600 HP against the 100 set below makes it a win.
    Scene().CurrentTurn = Scene().TurnMax;
    Enemy().SetHP(100, -1);
    Receive(EEventType::SYSTEM_TURN_END, {0});
    EXPECT_TRUE(Scene().GameEnded);
    EXPECT_EQ(Scene().BattleResult, EResult::WIN);
    EXPECT_TRUE(Field().GetPause());
}

TEST_F(GameSceneEventsTest, AStandbyMarksTheOpponentReadyAndStartsAWaitingTurn) {
    // A turn starts when two things have come together: this client has confirmed its cards and
    // the opponent's standby has arrived. First the standby comes alone and is just remembered.
    Scene().SetTurnStarted(false);
    Receive(EEventType::SYSTEM_STANDBY, {});
    EXPECT_TRUE(Scene().ReceiveStandby);
    EXPECT_FALSE(Scene().IsTurnStarted()) << "this client has not confirmed its cards";

    // Set by hand in place of confirming the cards. The progress gets a value other than zero so
    // that its reset at the start of the turn can be seen.
    Scene().WaitingStandby = true;
    Scene().TurnProgressSec = 12;
    Receive(EEventType::SYSTEM_STANDBY, {});
    EXPECT_TRUE(Scene().IsTurnStarted());
    EXPECT_FALSE(Scene().WaitingStandby);
    // Both flags are used up by the start. One left standing would let the next turn begin without
    // waiting for the other side.
    EXPECT_FALSE(Scene().ReceiveStandby);
    EXPECT_EQ(Scene().TurnProgressSec, 0);
    EXPECT_FALSE(Field().GetPause());
}

TEST_F(GameSceneEventsTest, CutInEventsKeepTheRequestAndReleaseTheLocks) {
    Receive(EEventType::SYSTEM_CARD_STOP, {1, 2, 60});
    // The request is only stored here, in the sender's form and unmirrored. There is room for one,
    // so the second request replaces the first.
    EXPECT_TRUE(Scene().CutinCardPoolEnemyExist);
    EXPECT_EQ(Scene().CutinCardPoolEnemy, (CustomEventContent{1, 2, 60}));
    Receive(EEventType::SYSTEM_CARD_STOP, {0, 0, 61});
    EXPECT_EQ(Scene().CutinCardPoolEnemy, (CustomEventContent{0, 0, 61})) << "a newer request replaces it";

    // Brings the screen into the state of waiting for an answer to its own cut-in card: the wait
    // flag, the animation and the skill lock, which also pauses the field.
    Scene().WaitUseCutinCard = true;
    Scene().InCutinCardAnim = true;
    Scene().SetLockCardSkill(true);
    EXPECT_TRUE(Field().GetPause());
    // A refusal has to undo all of it, the pause included, or the field would stand still for the
    // rest of the turn.
    Receive(EEventType::SYSTEM_CARD_STOP_RETURN_FAILED, {1, 1, 60});
    EXPECT_FALSE(Scene().WaitUseCutinCard);
    EXPECT_FALSE(Scene().InCutinCardAnim);
    EXPECT_FALSE(Scene().CARDSKILLLOCK);
    EXPECT_FALSE(Field().GetPause());

    Scene().WaitUseCutinCard = true;
    Receive(EEventType::SYSTEM_CARD_STOP_RETURN_SUCCESS, {1, 1, 62});
    EXPECT_FALSE(Scene().WaitUseCutinCard);
    // The card is announced with the coordinates it was granted with, {1, 1, 62}. They are this
    // client's own, so they are not mirrored.
    EXPECT_EQ(Server().Of(EEventType::SYSTEM_CARD_SKILL), (std::vector<CustomEventContent>{{1, 1, 62}}))
        << "the granted card plays and is announced";
    Server().Clear();

    Scene().InCutinCardAnim = true;
    Scene().SetLockCardSkill(true);
    // The opponent's card being played also ends the lock on this side, and like every applied
    // event it raises nothing back.
    Receive(EEventType::SYSTEM_CARD_SKILL, {4, 1, 62});
    EXPECT_FALSE(Scene().CARDSKILLLOCK);
    EXPECT_FALSE(Scene().InCutinCardAnim);
    EXPECT_TRUE(Server().sent.empty());
}

TEST_F(GameSceneEventsTest, TheOpponentsInitialDataSetsItsFighterAndSeedsTheGeneratorOfTheJoiningSide) {
    // Only a client that did not create the room takes its seed from the opponent's data, so this
    // has to be false for the check at the end.
    ASSERT_FALSE(Scene().RoomCreated);
    Receive(EEventType::INITIAL_DATA, {"rival-9", 3, 5, 777, 4, 1500});
    EXPECT_EQ(Scene().Player2UserData.Data.UserId, "rival-9");
    EXPECT_EQ(Scene().Player2UserData.CharaId, 3);
    EXPECT_EQ(Scene().Player2UserData.CharaLv, 5);
    EXPECT_EQ(Scene().Player2UserData.RankId, 4);
    EXPECT_EQ(Scene().Player2UserData.RankPoint, 1500);
    const st_LevelData params = master.GetCharacterParams(3, 5);
    EXPECT_EQ(Scene().GetPlayer2Params().Hp, params.Hp);
    EXPECT_EQ(Enemy().GetMaxHP(), params.Hp);
    EXPECT_EQ(Enemy().GetHP(), params.Hp);
    EXPECT_TRUE(Scene().ReceivedInitialData);

    // The fourth element of the content, 777, is the seed. Comparing four numbers in a row shows
    // that the whole state matches and that nothing was drawn in between.
    Xorshift expected(int32_t{777});
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(client->random.Next(), expected.Next());
}

TEST_F(GameSceneEventsTest, TheRoomCreatorKeepsItsOwnSeedWhenTheOpponentsDataArrives) {
    Scene().OnCreatedRoom();
    // Moves the clock to a known millisecond, 321, which the creator sends as its time and uses as
    // its seed.
    Platform::Clock::Advance(std::chrono::milliseconds(321));
    Scene().RaiseDefaultData(1, 1);
    ASSERT_EQ(Server().Of(EEventType::INITIAL_DATA).size(), 1u);
    EXPECT_EQ(Server().Of(EEventType::INITIAL_DATA)[0][3], Platform::ContentValue(321))
        << "the millisecond of the local clock";
    Receive(EEventType::INITIAL_DATA, {"rival-9", 3, 5, 777, 4, 1500});
    // The 777 received above must not seed again: the joining side was given 321, and the two
    // generators would part.
    Xorshift expected(int32_t{321});
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(client->random.Next(), expected.Next());
}

TEST_F(GameSceneEventsTest, ContentsThatDoNotDecodeAreNotAppliedNorLoggedAndUnassignedCodesAreIgnored) {
    // Each message gives the content, the position and the reason: a string where an int belongs,
    // a missing second element, and below a double as the area type.
    ExpectWarning("received CHARA_MOVE [\"a\", 1] is not applied: element 0 is a string, expected int");
    ExpectWarning("received CHARA_HP_CHANGE [300] is not applied: element 1 is missing");
    ExpectWarning("received SYSTEM_AREA_CHANGE [5, 0, 2.5] is not applied");
    Receive(EEventType::CHARA_MOVE, {"a", 1});
    Receive(EEventType::CHARA_HP_CHANGE, {300});
    Receive(EEventType::SYSTEM_AREA_CHANGE, {5, 0, 2.5});
    // Codes this client does not know (those of a newer client among them) are dropped silently.
    for (int code : {6, 21, 120, 255})
        Scene().OnEvent(static_cast<uint8_t>(code), {1, 2});
    // The opponent's starting position and HP, and a panel without damage, show that not even the
    // readable part of a content was applied.
    EXPECT_EQ(Enemy().GetPosition(), (PanelPos{5, 1}));
    EXPECT_EQ(Enemy().GetHP(), 540);
    EXPECT_EQ(Panel(0, 0).GetFieldState(), FIELD_STATE::NONE);
    EXPECT_TRUE(Log().empty());
    EXPECT_TRUE(Server().sent.empty());
}

TEST_F(GameSceneEventsTest, TheTrainingEntryLogsEveryEventButAppliesOnlyFourCodes) {
    // These events come as objects and not as a code with content, so nothing is decoded. A move
    // and an HP change are logged like the rest, but the opponent stays on (5, 1) with 540 HP.
    Scene().OnEvent(std::make_shared<MoveCharacterEvent>(0, 2));
    Scene().OnEvent(std::make_shared<ChangeHPEvent>(10, -1));
    EXPECT_EQ(Enemy().GetPosition(), (PanelPos{5, 1}));
    EXPECT_EQ(Enemy().GetHP(), 540);
    Scene().OnEvent(std::make_shared<AttackEvent>(0, 1, 1, CARD_ATTRIBUTE::NONE, 0));
    EXPECT_EQ(Field().AttackObjects.size(), 1u);
    Scene().OnEvent(std::make_shared<StandbyEvent>());
    EXPECT_TRUE(Scene().ReceiveStandby);
    Scene().OnEvent(std::make_shared<InvokeCutinCardSkillSuccessEvent>(0, 1, 9));
    EXPECT_EQ(Server().Of(EEventType::SYSTEM_CARD_SKILL).size(), 1u) << "the granted card plays";
    // A null event is accepted and leaves no entry, as the list of five types below shows.
    Scene().OnEvent(nullptr);

    std::vector<std::string> logged;
    for (const auto& entry : Log())
        if (entry.owner == "enemy") logged.push_back(entry.type);
    EXPECT_EQ(logged, (std::vector<std::string>{"CHARA_MOVE", "CHARA_HP_CHANGE", "CHARA_ATTACK",
                                                "SYSTEM_STANDBY", "SYSTEM_CARD_STOP_RETURN_SUCCESS"}));
}

// ---- the end of the battle ----

TEST_F(GameSceneEventsTest, AfterTheResultNothingIsRaisedAppliedOrLogged) {
    // NONE means that no result is forced, so the HP of the two fighters decide.
    Scene().ShowResult(false, EResult::NONE);
    ASSERT_TRUE(Scene().GameEnded);
    EXPECT_EQ(Scene().BattleResult, EResult::WIN) << "600 HP against 540";
    EXPECT_TRUE(Field().GetPause());

    // From here the test goes through every way in: a fighter's hook, direct raises, received
    // codes and the training entry. Each has its own path, so each needs its own check that the
    // battle is over.
    Me().SetHP(10, -1);
    Scene().RaiseAttack(0, 1, 1, CARD_ATTRIBUTE::NONE, 0);
    Scene().RaisePing();
    Receive(EEventType::CHARA_MOVE, {0, 2});
    Receive(EEventType::TEST_PING, {1.0});
    Receive(EEventType::SYSTEM_AREA_CHANGE, {5, 0, 2});
    Scene().OnEvent(std::make_shared<AttackEvent>(0, 1, 1, CARD_ATTRIBUTE::NONE, 0));
    EXPECT_TRUE(Server().sent.empty());
    EXPECT_TRUE(Log().empty());
    EXPECT_EQ(Enemy().GetPosition(), (PanelPos{5, 1}));
    EXPECT_EQ(Panel(0, 0).GetFieldState(), FIELD_STATE::NONE);
    EXPECT_TRUE(Field().AttackObjects.empty());

    Scene().ShowResult(true, EResult::LOSE);
    EXPECT_EQ(Scene().BattleResult, EResult::WIN) << "a second result is ignored";
    // During a battle, releasing this lock resumes the field, so the end of the battle has to take
    // precedence over it.
    Scene().SetLockCardSkill(false);
    EXPECT_TRUE(Field().GetPause()) << "the field never resumes after the end";
}

TEST_F(GameSceneEventsTest, TheResultByHPComparesBothFighters) {
    struct Case {
        int32_t own, other;
        EResult force, result;
    };
    // A forced result wins over the HP: with 600 against 10 a forced LOSE stays a loss. Without
    // one, more HP wins and equal HP is a draw, at zero as well.
    const std::vector<Case> cases = {
        {600, 540, EResult::NONE, EResult::WIN}, {200, 540, EResult::NONE, EResult::LOSE},
        {0, 0, EResult::NONE, EResult::DRAW},    {300, 300, EResult::NONE, EResult::DRAW},
        {600, 10, EResult::LOSE, EResult::LOSE}, {1, 500, EResult::WIN, EResult::WIN}};
    for (const Case& c : cases) {
        // A screen accepts one result only, so each case needs a new one.
        client = MakeClient();
        Me().SetHP(c.own, -1);
        Enemy().SetHP(c.other, -1);
        Scene().ShowResult(false, c.force);
        EXPECT_EQ(Scene().BattleResult, c.result) << c.own << " vs " << c.other;
    }
}

// ---- two screens, one battle ----

TEST_F(GameSceneEventsTest, TwoScreensMatchedExchangeTheirDataHoldEqualGeneratorsAndMirrorEachOther) {
    a = MakeClient();
    b = MakeClient();
    // Each server hands what its screen raises to the other screen, but only when Deliver is
    // called, so the test decides when messages travel.
    a->server->peer = b->scene;
    b->server->peer = a->scene;
    auto carry = [&] {
        // Delivering can raise new messages, as a ping does with its pong, so it repeats until
        // neither side has any left. The sum makes sure both servers deliver in each round.
        while (a->server->Deliver() + b->server->Deliver() > 0) {
        }
    };
    // Only a creates the room, so its clock gives the seed for both sides: the 457 ms set below.
    a->scene->OnCreatedRoom();
    a->scene->SetPlayerCharacter(4, 3);
    b->scene->SetPlayerCharacter(5, 2);
    for (int i = 0; i < 5; ++i)
        b->random.Next(); // b's generator differs until it is seeded
    Platform::Clock::Advance(std::chrono::milliseconds(457));

    a->scene->OnMatch();
    b->scene->OnMatch();
    carry();
    // Each side sends its data and a ping when matched, and then the pong that answers the other's
    // ping.
    EXPECT_EQ(a->server->Names(), (std::vector<std::string>{"INITIAL_DATA", "TEST_PING", "TEST_PONG"}));
    EXPECT_EQ(b->server->Names(), (std::vector<std::string>{"INITIAL_DATA", "TEST_PING", "TEST_PONG"}));
    EXPECT_EQ(a->scene->Player2UserData.CharaId, 5);
    EXPECT_EQ(b->scene->Player2UserData.CharaId, 4);
    EXPECT_EQ(b->scene->PlayerChara2->GetMaxHP(), master.GetCharacterParams(4, 3).Hp);
    EXPECT_EQ(a->scene->enemyId, "enemy-1");
    EXPECT_DOUBLE_EQ(a->scene->TimeLag, 0.0) << "the clock stood still";
    Xorshift expected(int32_t{457});
    for (int i = 0; i < 5; ++i) {
        // Drawn once and compared with both generators, so the two screens and the expected one
        // advance together. A number drawn by only one side would break this for the rest of the
        // battle.
        uint32_t next = expected.Next();
        EXPECT_EQ(a->random.Next(), next);
        EXPECT_EQ(b->random.Next(), next);
    }

    // A move raises its own event, and (1, 2) becomes (4, 2) on the other screen.
    ASSERT_TRUE(a->scene->PlayerChara1->MoveCharactor(1, 2));
    // Changing the field and announcing the change are separate steps: the first affects b alone,
    // and a learns of it only through the second. Column 5 of b is column 0 of a.
    b->scene->GameField->AreaChange(5, 0, EChangeAreaType::AREA_CRACK);
    b->scene->RaiseAreaChange(5, 0, EChangeAreaType::AREA_CRACK);
    carry();
    EXPECT_EQ(b->scene->PlayerChara2->GetPosition(), (PanelPos{4, 2}));
    EXPECT_EQ(a->scene->GameField->GetSingleField(0, 0)->GetFieldState(), FIELD_STATE::CRACK);

    // the logs hold the same events, each as its own on the sender and the opponent's on the receiver
    const auto& la = a->scene->battleLogger.GetLog();
    const auto& lb = b->scene->battleLogger.GetLog();
    ASSERT_FALSE(la.empty());
    EXPECT_EQ(la[0].type, "INITIAL_DATA");
    EXPECT_EQ(la[0].owner, "me");
    EXPECT_EQ(lb[0].type, "INITIAL_DATA");
    // The move was made once and must reach b's log once, so a message delivered twice would be
    // noticed here.
    size_t moves = 0;
    for (const auto& entry : lb)
        if (entry.type == "CHARA_MOVE" && entry.owner == "enemy") ++moves;
    EXPECT_EQ(moves, 1u);
}
