#pragma once
// The online battle server: the relay client, client-side matchmaking and the room-wide freeze flag.
//
//   auto server = std::make_unique<RelayBattleServer>();
//   server->OnMatching = [&] { scene.OnMatch(); };           // and the other hooks
//   server->Init(name, userId, rankId);
//   server->Connect();                                        // the search runs by itself from here
//
// Matchmaking (the rules in MatchingRules.h):
// - Connected to the relay, the server joins the default lobby and searches the first room list: it
//   joins a random candidate room, or creates its own room advertising its rank ("first phase").
// - Rooms of the first phase wait WaitingTime seconds in all (the time adds up over several rooms). Then
//   the search starts over in the wide phase, which never ends: it accepts wide rooms and the wider rank
//   limits, creates wide rooms, and abandons each after a random whole number of seconds between
//   WaitingRetryTimeMin and WaitingRetryTimeMax.
// - Before the match every disconnect or room departure connects again (after 1 or 2 seconds); after
//   it nothing reconnects and the departure is reported to the screen.
// - When another player is in the room, the server is matched: it marks the room "Started", closes it
//   and reports OnMatching. While matched, an absent opponent is reported every frame.
// - Disconnect() from the screen (the player cancels) ends the search: nothing reconnects until the next
//   Connect(). The waiting limits abandon a room without ending the search.
//
// Every hook runs inside the frame's network phase, right after the relay's service step, never inside
// a call of the screen. Events travel on the relay's reliable ordered channel: the events raised during
// a frame leave together at the next service step, and none is lost or reordered while the connection
// lasts.
#include "battleflow/IBattleServer.h"
#include "battleflow/MatchingRules.h"
#include "platform/RelayClient.h"

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace Tallowmere {

class GameScene;
class Xorshift;

namespace Platform {
class Text;
}

// The waiting limits of the search (master common parameters of the same names).
struct MatchingTimes {
    float WaitingTime = 30;
    float WaitingRetryTimeMin = 5;
    float WaitingRetryTimeMax = 10;
};

class RelayBattleServer : public IBattleServer, private Platform::RelayCallbacks {
public:
    // Seconds before a search starts again after a room departure or a disconnect (before the match).
    static constexpr float cReconnectAfterLeft = 2;
    static constexpr float cReconnectAfterDisconnect = 1;
    // The wide-phase waiting time of a room created before any was drawn.
    static constexpr float cFirstRetryTime = 10;

    RelayBattleServer();
    ~RelayBattleServer() override;
    RelayBattleServer(const RelayBattleServer&) = delete;
    RelayBattleServer& operator=(const RelayBattleServer&) = delete;

    // ---- hooks, bound by the battle screen (empty ones do nothing) ----
    std::function<void()> OnMatching;
    std::function<void()> OnEnemyDisconnected;
    std::function<void()> OnRoomJoined;
    std::function<void()> OnRoomCreated;
    std::function<void()> OnServerLeftRoom;
    std::function<void(Platform::RelayDisconnectCause)> OnServerDisconnected;
    std::function<void(const Platform::RelayReceivedEvent&)> OnReceiveEvent;

    // Binds the hooks to the battle screen's room callbacks and its online receiving entry.
    void BindTo(GameScene& scene);
    // Every battle screen of an online battle opens a server of this kind, bound to it.
    static void Install();

    // ---- configuration (before Connect; defaults from the client settings and the master data) ----
    // Where the relay is and which application id it serves; the access token is read from the
    // credential store at Connect unless one is set here.
    void SetRelaySettings(Platform::RelaySettings settings);
    // The rank records of the search (default: DataManager's).
    void SetRankLookup(RankLookup lookup) { rankOf_ = std::move(lookup); }
    // The waiting limits (default: the master common parameters of DataManager).
    void SetMatchingTimes(MatchingTimes times);
    // The generator that draws the wide-phase waiting times (default: GameManager.RandomXor, the
    // battle's shared generator, which the match seeds again).
    void SetRandomXor(Xorshift* generator) { randomXor_ = generator; }
    // The optional diagnostic text: "State: " and the client's state, and the freeze flag once started.
    void SetStatusText(Platform::Text* text) { statusText_ = text; }

    // ---- IBattleServer ----
    void Init(const std::string& UserName, const std::string& UserId, int32_t RankId) override;
    void Connect() override;
    int32_t GetRoomHash() const override;
    void Disconnect() override;
    bool InRoom() const override;
    std::string GetUserId() const override;
    std::string GetEnemyId() const override;
    std::string GetEnemyName() const override;
    bool IsMatch() const override { return _Match; }
    void RaiseEvent(EEventType EventType, const CustomEventContent& content) override;
    void SetFreeze(bool freeze) override;
    bool IsFreeze() const override;

    bool IsConnected() const;
    // The players of the current room (empty outside one).
    std::vector<Platform::RelayPlayer> GetPlayerList() const;

    // ---- state, for the screen's diagnostics and for tests ----
    Platform::RelayClient* Client() { return client_.get(); }
    const Platform::RelayClient* Client() const { return client_.get(); }
    bool WideRange() const { return _wideRange; }
    float WaitWideRange() const { return _waitWideRange; }
    float RetryTime() const { return _retryTime; }
    float WaitRetryTime() const { return _waitRetryTime; }
    const std::vector<Platform::RelayRoomInfo>& CurrentRooms() const { return currentRooms_; }
    // Rooms this server created and joined so far (both count every room of every attempt).
    int RoomsCreated() const { return roomsCreated_; }
    int RoomsJoined() const { return roomsJoined_; }
    std::string StatusLine() const;

    // One frame after the relay's service step: the opponent check and the waiting limits. The frame's
    // network service calls it; tests of the rules may call it directly.
    void Update(float deltaTime);

private:
    // ---- relay callbacks ----
    void OnRegionPingCompleted(const Platform::RelayRegion& best, const std::string& summary) override;
    void OnConnectedToMaster() override;
    void OnRoomListUpdate(const std::vector<Platform::RelayRoomInfo>& rooms) override;
    void OnCreatedRoom() override;
    void OnCreateRoomFailed(Platform::RelayErrorCode code, const std::string& message) override;
    void OnJoinedRoom() override;
    void OnJoinRoomFailed(Platform::RelayErrorCode code, const std::string& message) override;
    void OnOperationFailed(Platform::RelayWire::Kind kind, Platform::RelayErrorCode code,
                           const std::string& message) override;
    void OnLeftRoom() override;
    void OnEvent(const Platform::RelayReceivedEvent& event) override;
    void OnDisconnected(Platform::RelayDisconnectCause cause) override;

    void JoinOrCreateRoom();
    void CreateNewRoom(bool wide);
    // Starts the search again on the connection as it is: a new connection when disconnected, a new
    // lobby visit when connected.
    void Reconnect();
    void ScheduleReconnect(float seconds);
    // Leaves the current room and the relay without ending the search.
    void AbandonRoom(float waited);
    void CheckOpponent();
    void Service();
    Platform::RelaySettings ConnectionSettings() const;
    RankDetail RankOf(int32_t rankId) const;
    MatchingTimes Times() const;
    Xorshift& RandomXor() const;

    std::unique_ptr<Platform::RelayClient> client_;
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
    int serviceId_ = 0;

    bool _Match = false;
    std::string _EnemyId, _EnemyName;
    std::string userName_, userId_;
    int32_t _RankId = 0;
    bool _roomChecked = false;
    bool _wideRange = false;
    float _waitWideRange = 0;
    float _retryTime = cFirstRetryTime;
    float _waitRetryTime = 0;
    std::vector<Platform::RelayRoomInfo> currentRooms_;

    bool searching_ = false; // Connect() was called and the player has not cancelled
    float reconnectIn_ = -1; // seconds until the search starts again; < 0: none pending
    int roomsCreated_ = 0, roomsJoined_ = 0;

    std::optional<Platform::RelaySettings> settings_;
    RankLookup rankOf_;
    std::optional<MatchingTimes> times_;
    Xorshift* randomXor_ = nullptr;
    Platform::Text* statusText_ = nullptr;
};

} // namespace Tallowmere
