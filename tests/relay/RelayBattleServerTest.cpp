// The online battle server against the real relay on 127.0.0.1: two searchers meet, mark and close their
// room and carry events and the freeze flag; a third searcher never joins a started room; the waiting
// limits abandon rooms and move to the wide phase; first-phase searchers keep out of wide rooms; the
// opponent's events that come in the same step as the opponent follow the match; the opponent's departure
// is reported every frame; a cancelled search stays cancelled; after the match nothing reconnects.
#include "battleflow/RelayBattleServer.h"

#include "RelayTestSupport.h"
#include "shell/core/Xorshift.h"

#include <chrono>
#include <functional>
#include <thread>

using namespace Tallowmere;
using namespace Tallowmere::Platform;
using namespace Tallowmere::Testing;

namespace {

// Every rank accepts 1 below and 1 above in the first phase, 3 each way in the wide phase.
RankDetail Rank(int32_t id) {
    RankDetail r;
    r.RankId = id;
    r.MatchingLowerRank1 = 1;
    r.MatchingUpperRank1 = 1;
    r.MatchingLowerRank2 = 3;
    r.MatchingUpperRank2 = 3;
    return r;
}

// A battle server with its hooks counted, as the battle screen would bind them.
struct Searcher {
    RelayBattleServer server;
    Xorshift random{uint64_t{99}};
    int matched = 0, enemyGone = 0, joined = 0, created = 0, leftRoom = 0;
    int matchedAtFirstEvent = -1; // the matches reported when the first event arrived
    std::vector<RelayDisconnectCause> disconnects;
    std::vector<RelayReceivedEvent> events;

    Searcher(const RelaySettings& settings, const std::string& userId, int32_t rank, MatchingTimes times) {
        server.OnMatching = [this] { ++matched; };
        server.OnEnemyDisconnected = [this] { ++enemyGone; };
        server.OnRoomJoined = [this] { ++joined; };
        server.OnRoomCreated = [this] { ++created; };
        server.OnServerLeftRoom = [this] { ++leftRoom; };
        server.OnServerDisconnected = [this](RelayDisconnectCause c) { disconnects.push_back(c); };
        server.OnReceiveEvent = [this](const RelayReceivedEvent& e) {
            if (events.empty()) matchedAtFirstEvent = matched;
            events.push_back(e);
        };
        server.SetRelaySettings(settings);
        server.SetRankLookup(Rank);
        server.SetMatchingTimes(times);
        server.SetRandomXor(&random);
        server.Init("name of " + userId, userId, rank);
    }
    const RelayRoom* Room() const { return server.Client()->Room(); }
    const RelayPropertyValue* Property(const char* key) const {
        return Room() ? Room()->Property(key) : nullptr;
    }
};

// Frames run far faster than real time while a test waits for the relay, so the waiting limits of a test
// that is not about them are out of reach.
constexpr MatchingTimes kPatient{
    .WaitingTime = 1e6f, .WaitingRetryTimeMin = 1e6f, .WaitingRetryTimeMax = 1e6f};

class RelayBattleServerTest : public RelayTest {
protected:
    std::unique_ptr<Searcher> NewSearcher(const std::string& token, int32_t rank,
                                          MatchingTimes times = kPatient) {
        static const std::map<std::string, std::string> ids = {
            {"tok-a", "user-a"}, {"tok-b", "user-b"}, {"tok-c", "user-c"}, {"tok-d", "user-d"}};
        return std::make_unique<Searcher>(Settings(token), ids.at(token), rank, times);
    }
    // A searcher that has connected and sits in a room of its own.
    std::unique_ptr<Searcher> WaitingInOwnRoom(const std::string& token, int32_t rank,
                                               MatchingTimes times = kPatient) {
        auto s = NewSearcher(token, rank, times);
        s->server.Connect();
        EXPECT_TRUE(RunUntil([&] { return s->created == 1 && s->server.InRoom(); })) << token;
        return s;
    }
    static bool Matched(const Searcher& a, const Searcher& b) { return a.matched > 0 && b.matched > 0; }
    // Frames of game time; the relay answers in real time meanwhile.
    void Seconds(double seconds) { Frames(static_cast<int>(seconds * 60 + 0.5)); }
};

TEST_F(RelayBattleServerTest, TwoSearchersMeetMarkTheRoomStartedAndCloseIt) {
    auto a = WaitingInOwnRoom("tok-a", 10);
    EXPECT_EQ(a->joined, 1);
    EXPECT_FALSE(a->server.IsMatch());
    EXPECT_EQ(std::get<bool>(*a->Property("Started")), false);
    EXPECT_EQ(std::get<int32_t>(*a->Property("RankId")), 10);
    EXPECT_EQ(std::get<std::string>(*a->Property("UserId")), "user-a");

    auto b = NewSearcher("tok-b", 11); // inside rank 10's window
    b->server.Connect();
    ASSERT_TRUE(RunUntil([&] { return Matched(*a, *b); }));
    EXPECT_EQ(b->created, 0) << "b joined a's room instead of opening one";
    EXPECT_EQ(b->joined, 1);
    EXPECT_EQ(a->server.GetEnemyId(), "user-b");
    EXPECT_EQ(a->server.GetEnemyName(), "ボブ");
    EXPECT_EQ(b->server.GetEnemyId(), "user-a");
    EXPECT_EQ(b->server.GetEnemyName(), "Alice");
    EXPECT_EQ(a->server.GetUserId(), "user-a");
    EXPECT_NE(a->server.GetRoomHash(), -1);
    EXPECT_EQ(a->server.GetRoomHash(), b->server.GetRoomHash());
    EXPECT_EQ(a->server.GetPlayerList().size(), 2u);

    ASSERT_TRUE(RunUntil([&] {
        auto started = a->Property("Started");
        return started && std::get<bool>(*started) && !a->Room()->open && b->Room() && !b->Room()->open;
    }));
    EXPECT_EQ(a->matched, 1) << "a match is reported once";
    EXPECT_EQ(b->matched, 1);
    EXPECT_EQ(a->enemyGone + b->enemyGone, 0);
    EXPECT_NE(a->server.StatusLine().find("Stop:false"), std::string::npos) << a->server.StatusLine();
}

TEST_F(RelayBattleServerTest, EventsOfOneFrameArriveCompleteInOrderWithTheirKinds) {
    auto a = WaitingInOwnRoom("tok-a", 10);
    auto b = NewSearcher("tok-b", 10);
    b->server.Connect();
    ASSERT_TRUE(RunUntil([&] { return Matched(*a, *b); }));

    a->server.RaiseEvent(EEventType::CHARA_MOVE, {1, 2});
    a->server.RaiseEvent(EEventType::TEST_PING, {1766450000.25});
    a->server.RaiseEvent(EEventType::MEASURE_DELAY, {2.0f});
    a->server.RaiseEvent(EEventType::INITIAL_DATA, {"user-a", 1, 1, 457, 10, 100});
    for (int i = 0; i < 200; ++i)
        a->server.RaiseEvent(EEventType::CHARA_HP_CHANGE, {1000 - i, -1});
    ASSERT_TRUE(RunUntil([&] { return b->events.size() == 204; }));
    EXPECT_EQ(b->events[0].code, 1);
    EXPECT_EQ(b->events[0].content, (ContentArray{1, 2}));
    EXPECT_TRUE(b->events[1].content[0].IsDouble());
    EXPECT_DOUBLE_EQ(b->events[1].content[0].AsDouble(), 1766450000.25);
    EXPECT_TRUE(b->events[2].content[0].IsFloat()) << "an integral float stays a float";
    EXPECT_EQ(b->events[3].content, (ContentArray{"user-a", 1, 1, 457, 10, 100}));
    for (int i = 0; i < 200; ++i)
        ASSERT_EQ(b->events[4 + i].content[0].AsInt(), 1000 - i) << "event " << i;
    EXPECT_TRUE(a->events.empty()) << "the sender does not get its own events";
    EXPECT_EQ(relay->Stats().events, 204u);
    EXPECT_EQ(relay->Stats().eventMessages, 1u) << "the events of one frame leave together";
}

TEST_F(RelayBattleServerTest, EventsThatComeWithTheOpponentFollowTheMatch) {
    auto a = WaitingInOwnRoom("tok-a", 10);
    // The opponent joins and raises its first event at once while a's frames stand still: a takes the
    // newcomer and its event in one step, as a slow frame or a move to the room's relay would have it.
    TestClient b; // serviced here, not by the frames
    auto serviceB = [&](const std::function<bool()>& done, double seconds = 10) {
        auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
        while (!done() && std::chrono::steady_clock::now() < deadline) {
            b.client.Service();
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        return done();
    };
    ASSERT_TRUE(b.client.Connect(Settings("tok-b")));
    ASSERT_TRUE(serviceB([&] { return b.client.IsConnected(); }));
    ASSERT_TRUE(b.client.JoinRoom(a->Room()->name));
    ASSERT_TRUE(serviceB([&] { return b.client.InRoom(); }));
    ASSERT_TRUE(b.client.RaiseEvent(static_cast<uint8_t>(EEventType::CHARA_MOVE), {1}));
    serviceB([] { return false; }, 0.3); // sent, and forwarded to a meanwhile

    ASSERT_TRUE(RunUntil([&] { return !a->events.empty(); }));
    EXPECT_EQ(a->matchedAtFirstEvent, 1) << "the match is reported before the opponent's first event";
    EXPECT_EQ(a->server.GetEnemyId(), "user-b");
}

TEST_F(RelayBattleServerTest, TheFreezeFlagIsTheRoomsForBothMembers) {
    auto a = WaitingInOwnRoom("tok-a", 10);
    auto b = NewSearcher("tok-b", 10);
    b->server.Connect();
    ASSERT_TRUE(RunUntil([&] { return Matched(*a, *b); }));
    EXPECT_FALSE(a->server.IsFreeze());
    b->server.SetFreeze(true);
    ASSERT_TRUE(RunUntil([&] { return a->server.IsFreeze() && b->server.IsFreeze(); }));
    EXPECT_NE(a->server.StatusLine().find("Stop:true"), std::string::npos);
    a->server.SetFreeze(false);
    ASSERT_TRUE(RunUntil([&] { return !a->server.IsFreeze() && !b->server.IsFreeze(); }));
}

TEST_F(RelayBattleServerTest, AThirdSearcherNeverJoinsAStartedRoom) {
    auto a = WaitingInOwnRoom("tok-a", 10);
    auto b = NewSearcher("tok-b", 10);
    b->server.Connect();
    ASSERT_TRUE(RunUntil([&] { return Matched(*a, *b); }));
    const std::string started = a->Room()->name;
    ASSERT_TRUE(RunUntil([&] { return !a->Room()->open; }));

    auto c = NewSearcher("tok-c", 10);
    c->server.Connect();
    ASSERT_TRUE(RunUntil([&] { return c->server.InRoom(); }));
    EXPECT_EQ(c->created, 1);
    EXPECT_NE(c->Room()->name, started);
    EXPECT_FALSE(c->server.IsMatch());
    for (const RelayRoomInfo& room : c->server.CurrentRooms())
        EXPECT_NE(room.name, started) << "a started room is closed and leaves the lobby's list";
    // The room that is open but already started: listed with Started true, still never a candidate.
    EXPECT_TRUE(
        CandidateRooms({{started, 2, 2, {{"RankId", 10}, {"Started", true}}}}, 10, true, Rank).empty());
    Seconds(1);
    EXPECT_EQ(a->server.GetPlayerList().size(), 2u);
    EXPECT_EQ(c->matched, 0);
}

TEST_F(RelayBattleServerTest, AnAbandonedFirstPhaseRoomLeadsToWideRoomsWithTheDrawnWaitingTime) {
    MatchingTimes times{.WaitingTime = 2, .WaitingRetryTimeMin = 3, .WaitingRetryTimeMax = 3};
    auto a = WaitingInOwnRoom("tok-a", 10, times);
    const std::string first = a->Room()->name;
    EXPECT_FALSE(std::get<bool>(*a->Property("WideRange")));
    EXPECT_FALSE(a->server.WideRange());

    // The first phase: WaitingTime seconds in a room, then a disconnect and a new search a second later.
    Seconds(1.9);
    EXPECT_TRUE(a->server.InRoom());
    EXPECT_TRUE(a->disconnects.empty());
    Seconds(0.2);
    EXPECT_TRUE(a->server.WideRange());
    ASSERT_TRUE(RunUntil([&] { return !a->disconnects.empty(); }));
    EXPECT_EQ(a->disconnects[0], RelayDisconnectCause::DisconnectByClient);
    ASSERT_TRUE(RunUntil([&] { return a->created == 2 && a->server.InRoom(); }));
    EXPECT_NE(a->Room()->name, first);
    EXPECT_TRUE(std::get<bool>(*a->Property("WideRange")));
    EXPECT_FLOAT_EQ(a->server.RetryTime(), 3);

    // The wide phase: each wide room waits its drawn time, over and over.
    Seconds(2.9);
    EXPECT_EQ(a->disconnects.size(), 1u);
    Seconds(0.2);
    ASSERT_TRUE(RunUntil([&] { return a->created == 3 && a->server.InRoom(); }));
    EXPECT_EQ(a->disconnects.size(), 2u);
    EXPECT_TRUE(std::get<bool>(*a->Property("WideRange")));
    EXPECT_EQ(a->matched, 0);
}

TEST_F(RelayBattleServerTest, FirstPhaseSearchersKeepOutOfWideRoomsWhichWideSearchersJoin) {
    // a's wide room waits 600 seconds: far longer than b takes to connect, even at test speed.
    MatchingTimes quick{.WaitingTime = 0.5f, .WaitingRetryTimeMin = 600, .WaitingRetryTimeMax = 600};
    auto a = WaitingInOwnRoom("tok-a", 10, quick);
    ASSERT_TRUE(RunUntil([&] { return a->created == 2 && a->server.InRoom(); }));
    ASSERT_TRUE(a->server.WideRange());
    const std::string wideRoom = a->Room()->name;

    // Same rank, but b has only begun its search: a's wide room is no candidate, b opens its own.
    auto b = NewSearcher("tok-b", 10);
    b->server.Connect();
    ASSERT_TRUE(RunUntil([&] { return b->server.InRoom(); }));
    EXPECT_EQ(b->created, 1);
    EXPECT_NE(b->Room()->name, wideRoom);
    EXPECT_EQ(a->created, 2) << "a's wide room was still there when b searched";
    bool listed = false;
    for (const RelayRoomInfo& room : b->server.CurrentRooms())
        listed = listed || room.name == wideRoom;
    EXPECT_TRUE(listed);
    EXPECT_EQ(a->matched + b->matched, 0);

    // a abandons its wide room after its 600 seconds and, searching wide, takes b's first-phase room.
    ASSERT_TRUE(RunUntil([&] { return Matched(*a, *b); }, 30));
    EXPECT_EQ(a->created, 2) << "a joined b's room instead of opening a third";
    EXPECT_EQ(b->created, 1);
    EXPECT_EQ(a->server.GetEnemyId(), "user-b");
}

TEST_F(RelayBattleServerTest, AWideSearcherJoinsAWideRoomWithinItsWideWindow) {
    MatchingTimes quick{.WaitingTime = 0.5f, .WaitingRetryTimeMin = 600, .WaitingRetryTimeMax = 600};
    auto a = WaitingInOwnRoom("tok-a", 10, quick);
    ASSERT_TRUE(RunUntil([&] { return a->created == 2 && a->server.InRoom(); }));
    ASSERT_TRUE(a->server.WideRange());

    // b of rank 13 is outside 10's narrow window: it waits half a second in its own room, then searches
    // wide and finds a's wide room (7 to 13).
    auto b = NewSearcher("tok-b", 13, quick);
    b->server.Connect();
    ASSERT_TRUE(RunUntil([&] { return Matched(*a, *b); }));
    EXPECT_EQ(b->created, 1) << "its first-phase room";
    EXPECT_EQ(b->joined, 2);
    EXPECT_TRUE(b->server.WideRange());
    EXPECT_EQ(b->server.GetEnemyId(), "user-a");
}

TEST_F(RelayBattleServerTest, TheOpponentLeavingIsReportedEveryFrameAndNothingReconnects) {
    auto a = WaitingInOwnRoom("tok-a", 10);
    auto b = NewSearcher("tok-b", 10);
    b->server.Connect();
    ASSERT_TRUE(RunUntil([&] { return Matched(*a, *b); }));
    b->server.Disconnect();
    ASSERT_TRUE(RunUntil([&] { return a->enemyGone > 0; }));
    int reports = a->enemyGone;
    Frames(5);
    EXPECT_EQ(a->enemyGone, reports + 5) << "one report a frame while the opponent is absent";
    Seconds(3);
    EXPECT_EQ(b->server.Client()->State(), RelayClientState::Disconnected) << "matched: no new search";
    EXPECT_EQ(b->created + b->joined, 1);
    EXPECT_TRUE(a->server.InRoom());
}

TEST_F(RelayBattleServerTest, ALostConnectionAfterTheMatchIsReportedAndNotRetried) {
    auto a = WaitingInOwnRoom("tok-a", 10);
    auto b = NewSearcher("tok-b", 10);
    b->server.Connect();
    ASSERT_TRUE(RunUntil([&] { return Matched(*a, *b); }));
    relay->Stop();
    ASSERT_TRUE(RunUntil([&] { return !a->disconnects.empty() && !b->disconnects.empty(); }));
    EXPECT_EQ(a->disconnects[0], RelayDisconnectCause::ServerShutdown);
    Seconds(3);
    EXPECT_EQ(a->disconnects.size(), 1u);
    EXPECT_EQ(a->server.Client()->State(), RelayClientState::Disconnected);
}

TEST_F(RelayBattleServerTest, ACancelledSearchStaysCancelled) {
    MatchingTimes times{.WaitingTime = 1, .WaitingRetryTimeMin = 1, .WaitingRetryTimeMax = 1};
    auto a = WaitingInOwnRoom("tok-a", 10, times);
    a->server.Disconnect();
    ASSERT_TRUE(RunUntil([&] { return !a->disconnects.empty(); }));
    Seconds(4);
    EXPECT_EQ(a->server.Client()->State(), RelayClientState::Disconnected);
    EXPECT_EQ(a->created, 1);
    EXPECT_EQ(a->disconnects.size(), 1u);

    // Cancelled while still connecting: the handshake ends and no room is made.
    auto b = NewSearcher("tok-b", 10, times);
    b->server.Connect();
    b->server.Disconnect();
    Seconds(3);
    EXPECT_EQ(b->created + b->joined, 0);
    EXPECT_FALSE(b->server.IsConnected());

    // A new Connect searches again.
    a->server.Connect();
    ASSERT_TRUE(RunUntil([&] { return a->created == 2 && a->server.InRoom(); }));
}

TEST_F(RelayBattleServerTest, WithoutAClientEverythingAnswersEmpty) {
    RelayBattleServer server;
    EXPECT_EQ(server.GetRoomHash(), -1);
    EXPECT_FALSE(server.InRoom());
    EXPECT_FALSE(server.IsConnected());
    EXPECT_FALSE(server.IsMatch());
    EXPECT_FALSE(server.IsFreeze());
    EXPECT_EQ(server.GetUserId(), "");
    EXPECT_EQ(server.GetEnemyId(), "");
    EXPECT_TRUE(server.GetPlayerList().empty());
    server.SetFreeze(true);
    server.RaiseEvent(EEventType::CHARA_MOVE, {0, 0});
    server.Disconnect();
    ExpectWarning("Connect before Init");
    server.Connect();
}

} // namespace
