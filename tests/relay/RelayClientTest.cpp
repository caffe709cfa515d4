// Two and three relay clients against the real relay on 127.0.0.1: identity through the API server,
// regions, the lobby's room list and its pushes, rooms filling up and closing, properties, events
// fanned out completely and in order, leaving and the causes of disconnects.
#include "RelayTestSupport.h"
#include "StreamDatagrams.h"

#include <enet/enet.h>
#include <functional>

using namespace Tallowmere::Platform;
using namespace Tallowmere::Testing;

namespace {

// Builds the two-player room that the lobby and property tests share. "Stop" is set as a property
// but left out of lobbyProperties, so members of the room see five keys while a lobby list shows
// four. The lobby test depends on that difference.
RelayRoomOptions MatchRoom(int rank, const std::string& userId) {
    RelayRoomOptions o;
    o.maxPlayers = 2;
    o.properties = {
        {"Started", false}, {"Stop", false}, {"UserId", userId}, {"RankId", rank}, {"WideRange", false}};
    o.lobbyProperties = {"Started", "UserId", "RankId", "WideRange"};
    return o;
}

// The result points into the list passed in, so it holds only while that list lives unchanged.
// That is why the waits below look the room up again on each pass instead of keeping a pointer
// across frames. A name that is not listed gives null.
const RelayRoomInfo* FindRoom(const std::vector<RelayRoomInfo>& list, const std::string& name) {
    for (auto& r : list)
        if (r.name == name) return &r;
    return nullptr;
}

// Keeps the order of room.players, so comparing the result with a fixed vector checks the order of
// the members as well as who they are.
std::vector<std::string> UserIds(const RelayRoom& room) {
    std::vector<std::string> ids;
    for (auto& p : room.players)
        ids.push_back(p.userId);
    return ids;
}

} // namespace

// Identity: the relay asks the API server whose token it is and everyone sees that id and name.
TEST_F(RelayTest, PlayersAreWhoTheApiServerSaysTheyAre) {
    auto a = InNewRoom("tok-a");
    auto b = InRoom("tok-b", a->client.Room()->name);
    EXPECT_EQ(a->client.UserId(), "user-a");
    EXPECT_EQ(a->client.DisplayName(), "Alice");
    EXPECT_EQ(b->client.UserId(), "user-b");
    EXPECT_EQ(b->client.DisplayName(), "ボブ");
    // InRoom returns once B itself is in the room; A hears of the newcomer separately, so its
    // player list needs a wait of its own before both views are compared.
    ASSERT_TRUE(RunUntil([&] { return a->client.Room()->players.size() == 2; }));
    // Runs the same checks on both clients' copies of the room. The member list has to be equal on
    // both sides, while localActor differs: looked up through it, A must find user-a and B must
    // find user-b.
    for (auto* c : {a.get(), b.get()}) {
        auto& room = *c->client.Room();
        EXPECT_EQ(UserIds(room), (std::vector<std::string>{"user-a", "user-b"}));
        EXPECT_EQ(room.players[1].displayName, "ボブ");
        EXPECT_EQ(room.Player(room.localActor)->userId, c->client.UserId());
        EXPECT_TRUE(room.Player(room.localActor)->isLocal);
    }
    auto auths = api.Authorizations();
    EXPECT_NE(std::find(auths.begin(), auths.end(), "Bearer tok-a"), auths.end());
    EXPECT_NE(std::find(auths.begin(), auths.end(), "Bearer tok-b"), auths.end());
    EXPECT_EQ(relay->Stats().authenticated, 2u);
}

// Separates two outcomes: a token that is refused ends in InvalidAuthentication, while a check
// that brings no usable answer ends in AuthenticationUnavailable. The asksApi column says whether
// the API server may hear of the token at all; the empty one and the one with a line break must be
// turned down before that.
TEST_F(RelayTest, TokensTheApiServerRefusesOrCannotCheckEndTheConnection) {
    struct Case {
        const char* token;
        RelayDisconnectCause cause;
        bool asksApi;
    };
    const Case cases[] = {
        {"tok-unknown", RelayDisconnectCause::InvalidAuthentication, true},
        {"tok-500", RelayDisconnectCause::AuthenticationUnavailable, true},
        {"tok-nouser", RelayDisconnectCause::AuthenticationUnavailable, true},
        {"", RelayDisconnectCause::InvalidAuthentication, false},
        {"tok-a\r\nX-Injected: 1", RelayDisconnectCause::InvalidAuthentication,
         false}, // never becomes a header
    };
    for (auto& c : cases) {
        // Taken before connecting, so the last check of the loop measures this case alone: the
        // count must grow by one when asksApi is set and stay where it was otherwise.
        size_t asked = api.Authorizations().size();
        auto client = NewClient();
        ASSERT_TRUE(client->client.Connect(Settings(c.token)));
        ASSERT_TRUE(RunUntil([&] { return !client->record.disconnects.empty(); })) << c.token;
        // Comparing the whole vector checks the number of reports too: one disconnect with this
        // cause and no second one after it.
        EXPECT_EQ(client->record.disconnects, std::vector<RelayDisconnectCause>{c.cause}) << c.token;
        EXPECT_EQ(client->record.connectedToMaster, 0) << c.token;
        EXPECT_EQ(client->client.UserId(), "");
        EXPECT_EQ(api.Authorizations().size(), asked + (c.asksApi ? 1 : 0)) << c.token;
    }
}

TEST_F(RelayTest, AnApiServerThatIsDownMeansAuthenticationUnavailable) {
    int unused = 0;
    {
        TestHttpServer closed; // a port that was just free
        closed.Start();
        // The port is copied out before the block ends and destroys the server. The relay started
        // below then gets an API address where the server that held the port is gone.
        unused = closed.Port();
    }
    auto options = Options();
    options.api = "http://127.0.0.1:" + std::to_string(unused);
    StartRelay(options);
    auto client = NewClient();
    ASSERT_TRUE(client->client.Connect(Settings("tok-a")));
    ASSERT_TRUE(RunUntil([&] { return !client->record.disconnects.empty(); }));
    EXPECT_EQ(client->record.disconnects[0], RelayDisconnectCause::AuthenticationUnavailable);
}

// A case with a cause must be refused; one without must sign in. An empty regionTaken means that
// the client chose by ping, so no particular region can be expected.
TEST_F(RelayTest, ApplicationIdAndRegionAreChecked) {
    auto options = Options();
    options.regions = {"local", "asia"};
    StartRelay(options);
    struct Case {
        const char* what;
        std::string appId, region;
        std::optional<RelayDisconnectCause> cause; // nullopt: signed in
        std::string regionTaken;
    };
    const Case cases[] = {
        {"another application", "someone-else", "", RelayDisconnectCause::InvalidAppId, ""},
        {"a region not served", kTestAppId, "mars", RelayDisconnectCause::InvalidRegion, ""},
        {"a fixed region", kTestAppId, "asia", std::nullopt, "asia"},
        {"the fastest region", kTestAppId, "", std::nullopt, ""},
    };
    for (auto& c : cases) {
        auto client = NewClient();
        auto s = Settings("tok-a");
        s.appId = c.appId;
        s.region = c.region;
        ASSERT_TRUE(client->client.Connect(s));
        // Waits for either outcome, so a case that ends the wrong way fails at once on the checks
        // below with its name, instead of using up the waiting time.
        ASSERT_TRUE(
            RunUntil([&] { return client->client.IsConnected() || !client->record.disconnects.empty(); }));
        if (c.cause) {
            EXPECT_EQ(client->record.disconnects, std::vector<RelayDisconnectCause>{*c.cause}) << c.what;
            // A refused client has no region to look at, so the remaining checks apply to
            // signed-in clients only.
            continue;
        }
        EXPECT_TRUE(client->client.IsConnected()) << c.what;
        ASSERT_EQ(client->record.regions.size(), 2u) << c.what;
        EXPECT_EQ(client->record.regions[0].name, "local");
        if (!c.regionTaken.empty()) {
            EXPECT_EQ(client->client.RegionName(), c.regionTaken) << c.what;
            EXPECT_EQ(client->record.pingsCompleted, 0) << c.what << ": a fixed region needs no ping";
        } else {
            EXPECT_EQ(client->record.pingsCompleted, 1) << c.what;
            // Which of the two regions answers faster is not predictable, so the region taken is
            // compared with the one the ping callback reported as best rather than with a fixed
            // name.
            EXPECT_EQ(client->client.RegionName(), client->record.bestRegion.name);
            EXPECT_NE(client->record.pingSummary.find("local="), std::string::npos)
                << client->record.pingSummary;
            EXPECT_NE(client->record.pingSummary.find("asia="), std::string::npos)
                << client->record.pingSummary;
            for (auto& r : client->client.Regions())
                EXPECT_GE(r.pingMs, 0) << r.name;
        }
        EXPECT_EQ(client->record.order.back(), "ConnectedToMaster");
    }
}

TEST_F(RelayTest, RegionsKeepTheirRoomsApart) {
    auto options = Options();
    options.regions = {"local", "asia"};
    StartRelay(options);
    // Uses EXPECT and not ASSERT because the lambda returns the client: a fatal GoogleTest
    // assertion returns without a value and compiles only in functions that return void.
    auto connectIn = [&](const std::string& token, const std::string& region) {
        auto c = NewClient();
        auto s = Settings(token);
        s.region = region;
        EXPECT_TRUE(c->client.Connect(s));
        EXPECT_TRUE(RunUntil([&] { return c->client.IsConnected(); }));
        return c;
    };
    auto a = connectIn("tok-a", "local");
    ASSERT_TRUE(a->client.CreateRoom(MatchRoom(10, "user-a")));
    ASSERT_TRUE(RunUntil([&] { return a->client.InRoom(); }));
    auto b = connectIn("tok-b", "asia");
    ASSERT_TRUE(b->client.JoinLobby());
    // Waits for the first list to arrive, not for one with entries: the expected list is empty,
    // and without the wait an empty record would look the same as an empty lobby.
    ASSERT_TRUE(RunUntil([&] { return !b->record.roomLists.empty(); }));
    EXPECT_TRUE(b->record.LastList().empty());
    // The name is taken straight from A's room, so the join fails because of the region and not
    // because the name is wrong.
    ASSERT_TRUE(b->client.JoinRoom(a->client.Room()->name));
    ASSERT_TRUE(RunUntil([&] { return !b->record.joinFailures.empty(); }));
    EXPECT_EQ(b->record.joinFailures[0], RelayErrorCode::RoomNotFound);
    EXPECT_TRUE(b->client.InLobby()) << "a failed join returns to the lobby";
}

// The lobby: lobby-visible properties only, pushed to members when they change; closed rooms vanish.
TEST_F(RelayTest, TheLobbyListsRoomsWithTheirLobbyPropertiesAndFollowsChanges) {
    // The watcher enters the lobby before the room exists, so whatever it learns of the room below
    // has to come as a push and not with the list it got on entering.
    auto watcher = InLobby("tok-b");
    EXPECT_TRUE(watcher->record.LastList().empty());
    auto creator = InNewRoom("tok-a", MatchRoom(10, "user-a"));
    std::string name = creator->client.Room()->name;
    EXPECT_EQ(name.size(), 12u) << "names are the relay's own";
    ASSERT_TRUE(RunUntil([&] { return FindRoom(watcher->record.LastList(), name) != nullptr; }));
    // Looked up again after the wait and used before more frames run, while the list it points
    // into is still the latest one.
    const RelayRoomInfo* listed = FindRoom(watcher->record.LastList(), name);
    EXPECT_EQ(listed->playerCount, 1);
    EXPECT_EQ(listed->maxPlayers, 2);
    EXPECT_EQ(
        listed->properties,
        (RelayProperties{{"Started", false}, {"UserId", "user-a"}, {"RankId", 10}, {"WideRange", false}}))
        << "\"Stop\" is not lobby-visible";

    // A change of a lobby property is pushed; a change of another one is not shown.
    creator->client.SetRoomProperties({{"Stop", true}});
    // Sent after "Stop" on purpose. What one client sends arrives in call order, so once the
    // watcher sees Started the change of "Stop" has been handled too, and its absence is not just
    // a matter of looking too early.
    creator->client.SetRoomProperties({{"Started", true}});
    ASSERT_TRUE(RunUntil([&] {
        auto* r = FindRoom(watcher->record.LastList(), name);
        return r && r->properties.at("Started") == RelayPropertyValue(true);
    }));
    // Goes through all lists received so far, not just the last, so a "Stop" that showed up
    // briefly in an earlier push would be found as well.
    for (auto& list : watcher->record.roomLists)
        for (auto& r : list)
            EXPECT_EQ(r.properties.count("Stop"), 0u);

    // A newcomer to the lobby gets the whole list at once.
    auto late = InLobby("tok-c");
    ASSERT_NE(FindRoom(late->record.LastList(), name), nullptr);
    EXPECT_EQ(FindRoom(late->record.LastList(), name)->properties.at("Started"), RelayPropertyValue(true));

    // Closing takes the room off every lobby list.
    creator->client.SetRoomOpen(false);
    ASSERT_TRUE(
        RunUntil([&] { return watcher->record.LastList().empty() && late->record.LastList().empty(); }));
    EXPECT_TRUE(watcher->client.RoomList().empty());
}

TEST_F(RelayTest, HiddenRoomsAreNotListedButCanBeJoinedByName) {
    auto watcher = InLobby("tok-b");
    RelayRoomOptions hidden;
    hidden.visible = false;
    auto creator = InNewRoom("tok-a", hidden);
    // Created after the hidden room, as a marker: once this one is on the watcher's list, the
    // hidden room has had its chance to be listed, and its absence means something.
    auto visible = InNewRoom("tok-c");
    ASSERT_TRUE(RunUntil(
        [&] { return FindRoom(watcher->record.LastList(), visible->client.Room()->name) != nullptr; }));
    EXPECT_EQ(FindRoom(watcher->record.LastList(), creator->client.Room()->name), nullptr);
    auto joiner = InRoom("tok-d", creator->client.Room()->name);
    EXPECT_EQ(joiner->client.Room()->players.size(), 2u);
}

// Rooms: at most N players, a closed room takes nobody, a leaver's place is free again.
TEST_F(RelayTest, RoomsFillUpAndCloseToNewcomers) {
    auto a = InNewRoom("tok-a");
    std::string name = a->client.Room()->name;
    // The comparison covers the whole record, so it also rules out extra callbacks. The creator
    // gets CreatedRoom first and then JoinedRoom; B, who only joins, must have no CreatedRoom at
    // all.
    EXPECT_EQ(a->record.order, (std::vector<std::string>{"RegionList", "PingCompleted", "ConnectedToMaster",
                                                         "CreatedRoom", "JoinedRoom"}));
    auto b = InRoom("tok-b", name);
    EXPECT_EQ(b->record.createdRoom, 0);
    ASSERT_TRUE(RunUntil([&] { return a->record.entered.size() == 1; }));
    EXPECT_EQ(a->record.entered[0].userId, "user-b");
    EXPECT_EQ(a->record.entered[0].actorNumber, 2);

    struct Attempt {
        const char* what;
        std::string room;
        RelayErrorCode code;
    };
    auto c = Connected("tok-c");
    // Tries to join and returns None on success or the newest failure code. Failures pile up in
    // one record, so the wait is for more than there were before: for the second attempt before is
    // 1, and the RoomFull from the first cannot be taken for its answer.
    auto tryJoin = [&](const std::string& room) {
        size_t before = c->record.joinFailures.size();
        EXPECT_TRUE(c->client.JoinRoom(room));
        EXPECT_TRUE(RunUntil([&] { return c->client.InRoom() || c->record.joinFailures.size() > before; }));
        return c->client.InRoom() ? RelayErrorCode::None : c->record.joinFailures.back();
    };
    EXPECT_EQ(tryJoin(name), RelayErrorCode::RoomFull);
    EXPECT_EQ(tryJoin("000000000000"), RelayErrorCode::RoomNotFound);
    // C never entered the lobby, so a failed join puts it back to ConnectedToMaster. A client that
    // tries from the lobby returns to the lobby instead, as the region test checks.
    EXPECT_EQ(c->client.State(), RelayClientState::ConnectedToMaster);

    // B leaves: A is told, and the place is free again.
    ASSERT_TRUE(b->client.LeaveRoom());
    ASSERT_TRUE(RunUntil([&] { return b->record.leftRoom == 1 && a->record.left.size() == 1; }));
    EXPECT_EQ(a->record.left[0].userId, "user-b");
    EXPECT_EQ(b->client.State(), RelayClientState::ConnectedToMaster);
    EXPECT_EQ(b->client.Room(), nullptr);
    EXPECT_EQ(tryJoin(name), RelayErrorCode::None);
    // A is 1 and B was 2. C takes B's place but gets a new number, and that it is 3 also shows
    // that its two refused attempts used up none.
    EXPECT_EQ(c->client.Room()->localActor, 3) << "actor numbers are never reused";
    ASSERT_TRUE(RunUntil([&] { return a->client.Room()->players.size() == 2; }));

    // Closed: nobody gets in any more, even with free places.
    ASSERT_TRUE(c->client.LeaveRoom());
    // A has to be alone before the room is closed. With both places taken, a refusal could come
    // from the room being full and would prove nothing about closing.
    ASSERT_TRUE(RunUntil([&] { return a->client.Room()->players.size() == 1; }));
    ASSERT_TRUE(a->client.SetRoomOpen(false));
    // C's join travels on another connection than A's request to close and could reach the relay
    // first. A's state update is the sign that the relay has handled the request.
    ASSERT_TRUE(RunUntil([&] { return a->record.stateUpdates == 1; })); // the relay has closed it
    EXPECT_EQ(tryJoin(name), RelayErrorCode::RoomClosed);
}

// Two players meet, mark the room started and close it: a third searcher never gets in.
TEST_F(RelayTest, AThirdClientNeverJoinsAMatchedRoom) {
    auto a = InNewRoom("tok-a", MatchRoom(10, "user-a"));
    std::string name = a->client.Room()->name;
    auto c = InLobby("tok-c");
    // C must have seen the room while it was still open: this is the searcher that picked a room
    // from its list just before two others matched in it.
    ASSERT_TRUE(RunUntil([&] { return FindRoom(c->record.LastList(), name) != nullptr; }));
    auto b = InRoom("tok-b", name);
    ASSERT_TRUE(RunUntil([&] { return a->client.Room()->players.size() == 2; }));
    a->client.SetRoomProperties({{"Started", true}});
    a->client.SetRoomOpen(false);
    // The room leaving C's list shows that the relay has closed it. C then joins by the name it
    // remembers, which is what a searcher with an outdated list would do.
    ASSERT_TRUE(RunUntil([&] { return FindRoom(c->record.LastList(), name) == nullptr; }));
    ASSERT_TRUE(c->client.JoinRoom(name));
    ASSERT_TRUE(RunUntil([&] { return !c->record.joinFailures.empty() || c->client.InRoom(); }));
    EXPECT_FALSE(c->client.InRoom());
    // The room is also full at this point, two players of two, yet the code is RoomClosed: being
    // closed takes precedence over being full.
    EXPECT_EQ(c->record.joinFailures[0], RelayErrorCode::RoomClosed);
    EXPECT_TRUE(c->client.InLobby());
    EXPECT_FALSE(b->client.Room()->open);
}

TEST_F(RelayTest, RoomPropertiesReachEveryMemberAndConverge) {
    auto a = InNewRoom("tok-a", MatchRoom(10, "user-a"));
    auto b = InRoom("tok-b", a->client.Room()->name);
    // No wait is needed here: a joiner has the room's properties as soon as it is in the room.
    EXPECT_EQ(*b->client.Room()->Property("RankId"), RelayPropertyValue(10));
    EXPECT_EQ(*b->client.Room()->Property("UserId"), RelayPropertyValue("user-a"));

    // The setter reads its own change at once; the other member once it arrives.
    a->client.SetRoomProperties({{"Stop", true}, {"Note", "止まれ"}, {"Count", -3}});
    EXPECT_EQ(*a->client.Room()->Property("Stop"), RelayPropertyValue(true));
    // One update is enough to wait for, since the three keys were set in one call and are expected
    // together. "Note" and "Count" were not among the properties the room was created with, so
    // setting a property can also add one.
    ASSERT_TRUE(RunUntil([&] { return !b->record.propertyUpdates.empty(); }));
    EXPECT_EQ(*b->client.Room()->Property("Stop"), RelayPropertyValue(true));
    EXPECT_EQ(*b->client.Room()->Property("Note"), RelayPropertyValue("止まれ"));
    EXPECT_EQ(*b->client.Room()->Property("Count"), RelayPropertyValue(-3));

    // Both set the same key in the same frame: both end with the same value.
    for (int round = 0; round < 5; ++round) {
        // In even rounds A sets true and B false, in odd rounds the other way round. The two
        // values therefore always conflict, and neither side holds the same value in every round.
        a->client.SetRoomProperties({{"Stop", round % 2 == 0}});
        b->client.SetRoomProperties({{"Stop", round % 2 != 0}});
        // Each side has to hear of both changes, its own and the other's, hence two more updates
        // than now. Comparing sooner could catch one client still showing the value it set
        // locally.
        size_t aSeen = a->record.propertyUpdates.size() + 2, bSeen = b->record.propertyUpdates.size() + 2;
        ASSERT_TRUE(RunUntil([&] {
            return a->record.propertyUpdates.size() >= aSeen && b->record.propertyUpdates.size() >= bSeen;
        }));
        // Only agreement is required. Which of the two values wins depends on the order in which
        // the relay handles them, so the test names no winner.
        EXPECT_EQ(*a->client.Room()->Property("Stop"), *b->client.Room()->Property("Stop"))
            << "round " << round;
    }
}

// Events: every one arrives, once, in order, with its values' kinds, at the other members only.
TEST_F(RelayTest, ManyEventsArriveCompleteAndInOrderBothWays) {
    auto a = InNewRoom("tok-a");
    auto b = InRoom("tok-b", a->client.Room()->name);
    // One value of each kind: for i = 7 it gives the int 7, the double 7.5, the float 7 and the
    // string "e7". The receiver rebuilds the same array from its index to compare, so no list of
    // sent events has to be kept.
    auto content = [](int i) {
        return ContentArray{i, static_cast<double>(i) + 0.5, static_cast<float>(i), fmt::format("e{}", i)};
    };
    constexpr int kFrames = 300, kPerFrame = 10;
    uint64_t messagesBefore = relay->Stats().eventMessages;
    for (int f = 0; f < kFrames; ++f) {
        for (int i = 0; i < kPerFrame; ++i) {
            // A running number over all frames: the event with i = 3 in frame 2 is n = 23 and
            // carries code 23 % 20 = 3. It is also the index at which the event must arrive.
            int n = f * kPerFrame + i;
            ASSERT_TRUE(a->client.RaiseEvent(static_cast<uint8_t>(n % 20), content(n)));
            ASSERT_TRUE(b->client.RaiseEvent(3, {n}));
        }
        // Running one frame after each batch is what makes ten events a batch; the message count
        // at the end depends on it.
        Frames(1);
    }
    constexpr size_t kTotal = kFrames * kPerFrame;
    ASSERT_TRUE(
        RunUntil([&] { return b->record.events.size() == kTotal && a->record.events.size() == kTotal; }));
    // Uses ASSERT so that a single lost or swapped event stops the loop, instead of reporting
    // every one of the 3000 positions after it.
    for (size_t n = 0; n < kTotal; ++n) {
        auto& e = b->record.events[n];
        ASSERT_EQ(e.code, n % 20) << n;
        ASSERT_EQ(e.content, content(static_cast<int>(n))) << n;
        ASSERT_EQ(e.senderActor, 1);
        ASSERT_EQ(a->record.events[n].content, ContentArray{static_cast<int>(n)}) << n;
        ASSERT_EQ(a->record.events[n].senderActor, 2);
    }
    // The events of one frame travelled together: one message per frame and sender.
    EXPECT_EQ(relay->Stats().eventMessages - messagesBefore, 2u * kFrames);
    Frames(10);
    EXPECT_EQ(b->record.events.size(), kTotal) << "nothing arrives twice";
}

TEST_F(RelayTest, EventsReachEveryOtherMemberOfAThreePlayerRoom) {
    RelayRoomOptions three;
    three.maxPlayers = 3;
    auto a = InNewRoom("tok-a", three);
    auto b = InRoom("tok-b", a->client.Room()->name);
    auto c = InRoom("tok-c", a->client.Room()->name);
    ASSERT_TRUE(RunUntil([&] { return a->client.Room()->players.size() == 3; }));
    // A is actor 1 and C is actor 3. B must get both events while A and C get just the other's.
    // The order of B's two is not checked, as they come from different senders.
    a->client.RaiseEvent(1, {2, 1});
    c->client.RaiseEvent(2, {40, -1});
    ASSERT_TRUE(RunUntil([&] {
        return b->record.events.size() == 2 && a->record.events.size() == 1 && c->record.events.size() == 1;
    }));
    EXPECT_EQ(a->record.events[0].senderActor, 3);
    EXPECT_EQ(c->record.events[0].senderActor, 1);
    Frames(10);
    EXPECT_EQ(a->record.events.size(), 1u) << "a sender never gets its own events";
    EXPECT_EQ(c->record.events.size(), 1u);
}

TEST_F(RelayTest, AFramesEventsOverTheSizeLimitTravelInSeveralMessages) {
    auto a = InNewRoom("tok-a");
    auto b = InRoom("tok-b", a->client.Room()->name);
    uint64_t before = relay->Stats().eventMessages;
    // No frame runs inside the loop, so all ten events belong to the same frame. Their strings
    // alone come to 10,000 characters, which has to be split without the relay treating it as an
    // offence.
    for (int i = 0; i < 10; ++i)
        ASSERT_TRUE(a->client.RaiseEvent(9, {i, std::string(1000, 'x')}));
    ASSERT_TRUE(RunUntil([&] { return b->record.events.size() == 10; }));
    for (int i = 0; i < 10; ++i)
        EXPECT_EQ(b->record.events[i].content[0], ContentValue(i));
    EXPECT_GE(relay->Stats().eventMessages - before, 3u);
    EXPECT_EQ(relay->Stats().kicked, 0u);

    ExpectError("more than the relay accepts");
    // A single event cannot be split, so one that is too large is refused by the client itself:
    // RaiseEvent returns false, an error is logged and the connection stays up.
    EXPECT_FALSE(a->client.RaiseEvent(9, {std::string(5000, 'x')}));
    EXPECT_TRUE(a->client.IsConnected());
}

TEST_F(RelayTest, WhatAFrameSendsArrivesInCallOrder) {
    auto a = InNewRoom("tok-a");
    auto b = InRoom("tok-b", a->client.Room()->name);
    a->client.RaiseEvent(1, {1});
    a->client.SetRoomProperties({{"Stop", true}});
    a->client.RaiseEvent(1, {2});
    // The second event is the last thing A sent, so once it is there the property change between
    // the two must have arrived as well.
    ASSERT_TRUE(RunUntil([&] { return b->record.events.size() == 2; }));
    // Takes only the last three entries, because the record begins with the callbacks of
    // connecting and joining.
    std::vector<std::string> tail(b->record.order.end() - 3, b->record.order.end());
    EXPECT_EQ(tail, (std::vector<std::string>{"Event", "Properties", "Event"}));
}

TEST_F(RelayTest, OperationsOutOfPlaceAreRefusedWithoutSending) {
    auto c = NewClient();
    EXPECT_FALSE(c->client.JoinLobby());
    EXPECT_FALSE(c->client.RaiseEvent(1, {}));
    EXPECT_FALSE(c->client.CreateRoom({}));
    // Replaces the client that never connected with one that is signed in but in no room, so the
    // refusals below concern the missing room and no longer the missing connection.
    c = Connected("tok-c");
    EXPECT_FALSE(c->client.LeaveRoom());
    EXPECT_FALSE(c->client.SetRoomProperties({{"x", 1}}));
    EXPECT_FALSE(c->client.Connect(Settings("tok-c"))) << "already connected";
    RelayRoomOptions bad;
    bad.maxPlayers = 0;
    // Unlike the calls above, this one is sent: the client does not check maxPlayers, so
    // CreateRoom returns true and the refusal comes back from the relay as a failed creation.
    ASSERT_TRUE(c->client.CreateRoom(bad));
    ASSERT_TRUE(RunUntil([&] { return !c->record.createFailures.empty(); }));
    EXPECT_EQ(c->record.createFailures[0], RelayErrorCode::InvalidArguments);
    EXPECT_EQ(c->client.State(), RelayClientState::ConnectedToMaster);
    EXPECT_EQ(relay->Stats().kicked, 0u);
}

TEST_F(RelayTest, AConnectionCreatesOnlyAsManyRoomsAsAllowed) {
    auto options = Options();
    options.maxRoomsPerPeer = 2;
    StartRelay(options);
    auto c = Connected("tok-a");
    // Each room is left again before the next is made. The limit counts the rooms a connection has
    // created and not those that still exist, so the third is refused although none is left.
    for (int i = 0; i < 2; ++i) {
        ASSERT_TRUE(c->client.CreateRoom({}));
        ASSERT_TRUE(RunUntil([&] { return c->client.InRoom(); }));
        ASSERT_TRUE(c->client.LeaveRoom());
        ASSERT_TRUE(RunUntil([&] { return !c->client.InRoom(); }));
    }
    ASSERT_TRUE(c->client.CreateRoom({}));
    ASSERT_TRUE(RunUntil([&] { return !c->record.createFailures.empty(); }));
    EXPECT_EQ(c->record.createFailures[0], RelayErrorCode::RoomLimit);
    EXPECT_EQ(relay->Stats().rooms, 0u) << "empty rooms are gone";
}

// Leaving and disconnecting, and the cause every side is given.
TEST_F(RelayTest, DisconnectsReportTheirCause) {
    auto a = InNewRoom("tok-a");
    auto b = InRoom("tok-b", a->client.Room()->name);
    ASSERT_TRUE(RunUntil([&] { return a->client.Room()->players.size() == 2; }));

    // The client's own disconnect: reported in the next service step, the room mate sees it leave.
    b->client.RaiseEvent(5, {1, 2, 3}); // queued events still go out first
    b->client.Disconnect();
    EXPECT_TRUE(b->record.disconnects.empty()) << "callbacks only run in the service step";
    EXPECT_EQ(b->client.State(), RelayClientState::Disconnecting);
    ASSERT_TRUE(RunUntil([&] { return !b->record.disconnects.empty() && a->record.left.size() == 1; }));
    EXPECT_EQ(b->record.disconnects[0], RelayDisconnectCause::DisconnectByClient);
    EXPECT_EQ(b->client.State(), RelayClientState::Disconnected);
    ASSERT_EQ(a->record.events.size(), 1u);
    EXPECT_EQ(a->record.events[0].content, (ContentArray{1, 2, 3}));

    // The same client connects again.
    ASSERT_TRUE(b->client.Connect(Settings("tok-b")));
    ASSERT_TRUE(RunUntil([&] { return b->client.IsConnected(); }));
    // A new connection clears the cause of the previous disconnect, which was DisconnectByClient.
    EXPECT_EQ(b->client.LastDisconnectCause(), RelayDisconnectCause::None);

    // A client that simply goes away (destroyed) leaves its room too.
    auto c = InRoom("tok-c", a->client.Room()->name);
    ASSERT_TRUE(RunUntil([&] { return a->client.Room()->players.size() == 2; }));
    c.reset();
    // Two departures in all: B's disconnect at the start was the first, C's destruction is the
    // second.
    ASSERT_TRUE(RunUntil([&] { return a->record.left.size() == 2; }));
    EXPECT_EQ(a->record.left[1].userId, "user-c");

    // The relay shutting down.
    relay->Stop();
    ASSERT_TRUE(RunUntil([&] { return !a->record.disconnects.empty() && !b->record.disconnects.empty(); }));
    EXPECT_EQ(a->record.disconnects[0], RelayDisconnectCause::ServerShutdown);
    EXPECT_EQ(a->client.Room(), nullptr);
    // B's record still holds its own DisconnectByClient from before it connected again, so the
    // shutdown is the last entry and not the first.
    EXPECT_EQ(b->record.disconnects.back(), RelayDisconnectCause::ServerShutdown);
}

TEST_F(RelayTest, NoRelayAtTheAddressMeansExceptionOnConnect) {
    // Read before the relay is destroyed, since the client needs the address where it used to
    // listen.
    int port = relay->Port();
    relay.reset();
    auto c = NewClient();
    auto s = Settings("tok-a");
    s.port = port;
    s.timeoutMs = 300;
    ASSERT_TRUE(c->client.Connect(s));
    EXPECT_EQ(c->client.State(), RelayClientState::ConnectingToNameServer);
    ASSERT_TRUE(RunUntil([&] { return !c->record.disconnects.empty(); }));
    // No connection ever came about, hence ExceptionOnConnect. A server that accepts and then
    // stays silent gives Timeout instead, as a later test checks.
    EXPECT_EQ(c->record.disconnects[0], RelayDisconnectCause::ExceptionOnConnect);
}

TEST_F(RelayTest, AFullRelayTurnsNewConnectionsAwayWithACause) {
    auto options = Options();
    options.maxPeers = 1;
    StartRelay(options);
    auto a = Connected("tok-a");
    auto b = NewClient();
    // Connect only starts the attempt and so returns true even here. The refusal arrives later as
    // a disconnect.
    ASSERT_TRUE(b->client.Connect(Settings("tok-b")));
    ASSERT_TRUE(RunUntil([&] { return !b->record.disconnects.empty(); }));
    EXPECT_EQ(b->record.disconnects[0], RelayDisconnectCause::ServerFull);
    EXPECT_TRUE(a->client.IsConnected());
}

TEST_F(RelayTest, ACallbackMayDestroyItsClient) {
    auto a = InNewRoom("tok-a");
    // Destroys the client from inside one of its own callbacks, through a pointer to the
    // unique_ptr that owns it. The object is declared before that pointer and so outlives the
    // client; OnEvent touches nothing of the client after the reset.
    struct Destroyer : RelayCallbacks {
        std::unique_ptr<RelayClient>* owner = nullptr;
        int events = 0;
        void OnEvent(const RelayReceivedEvent&) override {
            ++events;
            owner->reset();
        }
    } destroyer;
    auto b = std::make_unique<RelayClient>(&destroyer);
    destroyer.owner = &b;
    b->AttachTo(App());
    ASSERT_TRUE(b->Connect(Settings("tok-b")));
    ASSERT_TRUE(RunUntil([&] { return b->IsConnected(); }));
    ASSERT_TRUE(b->JoinRoom(a->client.Room()->name));
    ASSERT_TRUE(RunUntil([&] { return b->InRoom(); }));
    // Both events are raised in one frame, so the second is already on hand when the first
    // destroys the client. A service step that went on delivering would raise the count to 2.
    a->client.RaiseEvent(1, {1});
    a->client.RaiseEvent(1, {2});
    ASSERT_TRUE(RunUntil([&] { return b == nullptr; }));
    EXPECT_EQ(destroyer.events, 1) << "nothing runs after the client is gone";
    ASSERT_TRUE(RunUntil([&] { return a->record.left.size() == 1; }));
}

TEST_F(RelayTest, TheBackgroundKeepAliveHoldsWhatArrivesForTheNextServiceStep) {
    auto a = InNewRoom("tok-a");
    // B is serviced by hand: while it is not, only its keep-alive reads the connection.
    TestClient b;
    b.client.Connect(Settings("tok-b"));
    // RunUntil does not service this client, so the condition does it. Later waits whose condition
    // leaves Service out are the ones where only the keep-alive is at work.
    ASSERT_TRUE(RunUntil([&] {
        b.client.Service();
        return b.client.IsConnected();
    }));
    b.client.JoinRoom(a->client.Room()->name);
    ASSERT_TRUE(RunUntil([&] {
        b.client.Service();
        return b.client.InRoom();
    }));
    b.client.SetBackgroundKeepAlive(true);
    for (int i = 0; i < 5; ++i)
        a->client.RaiseEvent(2, {i});
    ASSERT_TRUE(RunUntil([&] { return b.client.BufferedMessages() > 0; }));
    EXPECT_TRUE(b.record.events.empty()) << "the keep-alive runs no callback";
    ASSERT_TRUE(RunUntil([&] {
        b.client.Service();
        return b.record.events.size() == 5;
    }));
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ(b.record.events[i].content, ContentArray{i});
    b.client.SetBackgroundKeepAlive(false);
}

TEST(RelayRoomHashTest, IsStableAndNeverNegative) {
    EXPECT_EQ(RelayClient::RoomNameHash("0123456789ab"), RelayClient::RoomNameHash("0123456789ab"));
    EXPECT_NE(RelayClient::RoomNameHash("0123456789ab"), RelayClient::RoomNameHash("0123456789ac"));
    for (const char* name : {"", "a", "ffffffffffff", "000000000000", "7c1e4a9b02d3"})
        EXPECT_GE(RelayClient::RoomNameHash(name), 0) << name;
    // The hash is 32-bit FNV-1a with the top bit cleared: 0xe40c292c & 0x7fffffff is 0x640c292c.
    // Without that, the value would be negative as a signed 32-bit integer.
    EXPECT_EQ(RelayClient::RoomNameHash("a"), 0x640c292c); // FNV-1a of "a" is 0xe40c292c
}

// A stand-in for the relay on a free port: it accepts connections and, on each, runs `onConnect` (which
// may send datagrams); what it receives is read and never answered.
class ScriptedRelay {
public:
    // Port 0 lets the system choose, and the port chosen is read back before the thread starts, so
    // Port() is valid as soon as the constructor returns. If no host can be made, the port stays 0
    // and no thread runs, which the tests check first. onConnect runs on the thread and not in the
    // test's frames.
    explicit ScriptedRelay(std::function<void(ENetPeer*)> onConnect) {
        enet_initialize();
        ENetAddress address;
        enet_address_set_host(&address, "127.0.0.1");
        address.port = 0;
        host_ = enet_host_create(&address, 4, 1, 0, 0);
        if (!host_) return;
        ENetAddress bound;
        enet_socket_get_address(host_->socket, &bound);
        port_ = bound.port;
        thread_ = std::thread([this, onConnect] {
            ENetEvent ev;
            while (!stop_)
                if (enet_host_service(host_, &ev, 5) > 0) {
                    if (ev.type == ENET_EVENT_TYPE_CONNECT) {
                        ConfigureRelayPeer(ev.peer);
                        onConnect(ev.peer);
                        // Sends what onConnect has queued right away instead of leaving it to the
                        // next service call.
                        enet_host_flush(host_);
                    }
                    // ENet hands a received packet over to the caller, who has to destroy it even
                    // when its contents are of no interest.
                    if (ev.type == ENET_EVENT_TYPE_RECEIVE) enet_packet_destroy(ev.packet);
                }
        });
    }
    // The order matters: the thread uses host_ until it has been joined, so the host may only be
    // destroyed after that. The checks cover a constructor that returned early, without a thread
    // or a host.
    ~ScriptedRelay() {
        stop_ = true;
        if (thread_.joinable()) thread_.join();
        if (host_) enet_host_destroy(host_);
    }
    int Port() const { return port_; }

private:
    ENetHost* host_ = nullptr;
    int port_ = 0;
    // Atomic because the destructor sets it on the test's thread while the service loop reads it
    // on its own.
    std::atomic<bool> stop_{false};
    std::thread thread_;
};

// Something at the address accepts the connection but never answers: the client gives up on its own.
TEST_F(RelayTest, AServerThatNeverAnswersEndsTheHandshakeWithATimeout) {
    ScriptedRelay silent([](ENetPeer*) {});
    ASSERT_NE(silent.Port(), 0);
    auto c = NewClient();
    auto s = Settings("tok-a", silent.Port());
    s.timeoutMs = 300;
    ASSERT_TRUE(c->client.Connect(s));
    // Reaching this state proves that the connection itself was made, so the timeout that follows
    // is for the missing answer and not for a failed connect.
    ASSERT_TRUE(RunUntil([&] { return c->client.State() == RelayClientState::ConnectedToNameServer; }));
    ASSERT_TRUE(RunUntil([&] { return !c->record.disconnects.empty(); }));
    EXPECT_EQ(c->record.disconnects[0], RelayDisconnectCause::Timeout);
}

// A relay that never sends message 1 and piles up later ones: the client holds a bounded amount and ends
// the connection as the relay would end a flooder's.
TEST_F(RelayTest, AClientHoldsABoundedAmountAheadOfAGap) {
    ScriptedRelay flooding([](ENetPeer* peer) {
        const std::string message(60000, 'x');
        // Starting at 2 leaves message 1 missing for good, so nothing can be delivered and
        // everything has to be held. The loop sends 198 messages of 60,000 bytes; counting only
        // these bytes, 139 fit into 8 MiB and the 140th goes over.
        for (uint32_t seq = 2; seq < 200; ++seq) // 12 MB; the client holds at most 8 MiB
            SendRelayDatagram(peer, WithMessage(StreamHeader(0, 0), seq, message));
    });
    ASSERT_NE(flooding.Port(), 0);
    ExpectError("more held ahead of a gap than allowed");
    auto c = NewClient();
    ASSERT_TRUE(c->client.Connect(Settings("tok-a", flooding.Port())));
    ASSERT_TRUE(RunUntil([&] { return !c->record.disconnects.empty(); }));
    EXPECT_EQ(c->record.disconnects[0], RelayDisconnectCause::Flooding);
    // The limit is read from the default options and not written out, so the check follows if the
    // default changes.
    EXPECT_LE(c->client.Stream().HeldEarlyBytes(), RelayStreamOptions{}.maxHeldBytes);
}
