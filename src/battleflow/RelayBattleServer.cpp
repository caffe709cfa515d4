/*
 * Searches for an opponent through the relay's rooms and then passes the battle's events between
 * the relay client and the battle screen's hooks. A search goes from Connect through Reconnect to
 * the lobby, whose first room list leads to joining a fitting room or opening a new one. The
 * network service drives this each frame: it runs the client, counts down to the next reconnect
 * and looks for a second player. When nobody comes in time the connection is dropped, and its
 * callback schedules another round, with a wider rank range after the first wait. Finding an
 * opponent sets _Match, which stops the search steps. Init has to come before Connect, and a hook
 * may destroy the server, so alive_ is checked wherever work continues after one.
 */
#include "battleflow/RelayBattleServer.h"

#include "battleflow/GameScene.h"
#include "masterdata/DataManager.h"
#include "platform/App.h"
#include "platform/Clock.h"
#include "platform/Random.h"
#include "platform/Text.h"
#include "shell/core/CommonUtils.h"
#include "shell/core/GameManager.h"
#include "shell/core/Xorshift.h"

#include <charconv>
#include <chrono>

namespace Tallowmere {

using Platform::RelayClientState;
using Platform::RelayDisconnectCause;

namespace {

// "host:port"; a missing or unreadable port keeps the default.
void ParseRelayAddress(const std::string& address, Platform::RelaySettings& into) {
    // The last colon splits the text: "host:7000" gives host "host" and port 7000. Without a colon
    // the whole text is the host, and an empty text changes nothing.
    const size_t colon = address.rfind(':');
    if (colon == std::string::npos) {
        if (!address.empty()) into.host = address;
        return;
    }
    into.host = address.substr(0, colon);
    int port = 0;
    const char* first = address.data() + colon + 1;
    const char* last = address.data() + address.size();
    auto [end, ec] = std::from_chars(first, last, port);
    // The port must use up the whole text and lie in 1 to 65535, so "70x", "0", "65536" and an
    // empty port are refused. The host set above stays in force even then.
    if (ec != std::errc() || end != last || port <= 0 || port > 65535) {
        CommonUtils::LogWarningFormat("relay address '{}' has no usable port; using {}", address, into.port);
        return;
    }
    into.port = port;
}

int UnixSeconds() {
    auto since = Platform::Clock::UtcNow().time_since_epoch();
    return static_cast<int>(std::chrono::duration_cast<std::chrono::seconds>(since).count());
}

} // namespace

RelayBattleServer::RelayBattleServer() = default;

// The flag is lowered first because the members, alive_ among them, still exist while this body
// runs: a weak copy locked during that time has to read false.
RelayBattleServer::~RelayBattleServer() {
    *alive_ = false;
    // An id of 0 means Init registered no service, and at shutdown the App may already be gone.
    if (serviceId_ != 0 && Platform::App::HasCurrent())
        Platform::App::Current().RemoveNetworkService(serviceId_);
    // The callbacks are detached before the client is destroyed, so its closing disconnect cannot
    // call into a server that is half torn down.
    if (client_) client_->SetCallbacks(nullptr); // its destructor tells the relay at once
}

// ---- the battle screen ----

void RelayBattleServer::BindTo(GameScene& scene) {
    GameScene* s = &scene; // the screen owns this server, so it outlives every hook
    OnRoomCreated = [s] { s->OnCreatedRoom(); };
    OnRoomJoined = [s] { s->OnJoinedRoom(); };
    OnMatching = [s] { s->OnMatch(); };
    OnEnemyDisconnected = [s] { s->OnEnemyDisconnected(); };
    OnServerLeftRoom = [s] { s->OnLeftRoom(); };
    OnServerDisconnected = [s](RelayDisconnectCause cause) {
        s->OnDisconnected(std::string(ToString(cause)));
    };
    OnReceiveEvent = [s](const Platform::RelayReceivedEvent& event) { s->OnEvent(event); };
}

// The hooks are bound inside the factory, so the screen receives a server that can already report
// to it before Init or Connect is called.
void RelayBattleServer::Install() {
    GameScene::SetRelayServerFactory([](GameScene& scene) -> std::unique_ptr<IBattleServer> {
        auto server = std::make_unique<RelayBattleServer>();
        server->BindTo(scene);
        return server;
    });
}

// ---- configuration ----

void RelayBattleServer::SetRelaySettings(Platform::RelaySettings settings) {
    settings_ = std::move(settings);
}

void RelayBattleServer::SetMatchingTimes(MatchingTimes times) {
    times_ = times;
}

// Settings given through SetRelaySettings replace the client settings as a whole; they are not
// merged field by field. The login token is filled in only when the chosen settings carry none.
Platform::RelaySettings RelayBattleServer::ConnectionSettings() const {
    Platform::RelaySettings s;
    if (settings_) {
        s = *settings_;
    } else {
        const ClientSettings& cs = GameManager::Settings();
        ParseRelayAddress(cs.relayAddress, s);
        s.appId = cs.relayAppId;
    }
    if (s.token.empty() && Platform::App::HasCurrent())
        s.token = Platform::App::Current().Credentials().Get(GameManager::tokenName);
    return s;
}

// An injected lookup wins over the master data. JoinOrCreateRoom reads a RankId of -1 in the
// answer as "no such rank".
RankDetail RelayBattleServer::RankOf(int32_t rankId) const {
    if (rankOf_) return rankOf_(rankId);
    if (DataManager* data = DataManager::Instance()) return data->GetRankDetail(rankId);
    return RankDetail{};
}

// Injected times come first, then the master data, then the defaults of MatchingTimes. Update asks
// again on each waiting frame, so master data that loads during a search takes effect at once.
MatchingTimes RelayBattleServer::Times() const {
    if (times_) return *times_;
    MatchingTimes t;
    if (DataManager* data = DataManager::Instance(); data && data->HasCommonParams()) {
        t.WaitingTime = data->CommonParams.WaitingTime;
        t.WaitingRetryTimeMin = data->CommonParams.WaitingRetryTimeMin;
        t.WaitingRetryTimeMax = data->CommonParams.WaitingRetryTimeMax;
    }
    return t;
}

// Returns a reference because CreateNewRoom assigns a newly seeded generator through it; the
// reseed therefore reaches the injected generator or the one GameManager shares.
Xorshift& RelayBattleServer::RandomXor() const {
    return randomXor_ ? *randomXor_ : GameManager::Ensure().RandomXor;
}

// ---- IBattleServer ----

void RelayBattleServer::Init(const std::string& UserName, const std::string& UserId, int32_t RankId) {
    userName_ = UserName;
    userId_ = UserId;
    _RankId = RankId;
    // A repeated Init updates the name, id and rank but keeps the client and its service;
    // registering again would run Service twice a frame.
    if (client_) return;
    client_ = std::make_unique<Platform::RelayClient>(static_cast<Platform::RelayCallbacks*>(this));
    if (Platform::App::HasCurrent()) {
        std::weak_ptr<bool> alive = alive_;
        serviceId_ = Platform::App::Current().AddNetworkService([this, alive] {
            if (auto a = alive.lock(); a && *a) Service();
        });
    }
}

void RelayBattleServer::Connect() {
    if (!client_) {
        CommonUtils::LogWarning("RelayBattleServer: Connect before Init");
        return;
    }
    // Reconnect does nothing unless searching_ is set, and clearing the countdown keeps an older
    // scheduled attempt from following this one.
    searching_ = true;
    reconnectIn_ = -1;
    // Long loads between frames must not let the relay time the connection out.
    client_->SetBackgroundKeepAlive(true);
    Reconnect();
}

void RelayBattleServer::Disconnect() {
    // The search ends before the client disconnects, so the OnDisconnected that follows finds
    // searching_ false and schedules no new round. AbandonRoom leaves it set for the opposite
    // effect.
    searching_ = false;
    reconnectIn_ = -1;
    if (client_) client_->Disconnect(); // any state: a handshake under way ends too
}

int32_t RelayBattleServer::GetRoomHash() const {
    const Platform::RelayRoom* room = client_ ? client_->Room() : nullptr;
    return room ? Platform::RelayClient::RoomNameHash(room->name) : -1;
}

bool RelayBattleServer::InRoom() const {
    return client_ && client_->InRoom();
}

bool RelayBattleServer::IsConnected() const {
    return client_ && client_->IsConnected();
}

std::string RelayBattleServer::GetUserId() const {
    if (!client_) return "";
    // The relay's answer is the one that counts: it asked the API server whose token this is.
    return client_->UserId().empty() ? userId_ : client_->UserId();
}

// CheckOpponent fills in the id and name at the match, and they remain readable after the opponent
// has left.
std::string RelayBattleServer::GetEnemyId() const {
    return client_ ? _EnemyId : "";
}

std::string RelayBattleServer::GetEnemyName() const {
    return client_ ? _EnemyName : "";
}

void RelayBattleServer::RaiseEvent(EEventType EventType, const CustomEventContent& content) {
    // An event the client refuses is logged and dropped; it is not queued for later.
    if (!client_ || !client_->RaiseEvent(static_cast<uint8_t>(EventType), content))
        CommonUtils::LogFormat("RaiseEvent {0} not sent: not in a room", EventTypeName(EventType));
}

void RelayBattleServer::SetFreeze(bool freeze) {
    if (!client_) return;
    if (!client_->SetRoomProperties({{RoomProperty::Stop, freeze}}))
        CommonUtils::LogFormat("SetFreeze({0}) not sent: not in a room", freeze);
}

// The freeze is read from the room's properties, not from a local copy. No room, no Stop property
// or one that is not a bool all count as not frozen.
bool RelayBattleServer::IsFreeze() const {
    const Platform::RelayRoom* room = client_ ? client_->Room() : nullptr;
    if (!room) return false;
    const Platform::RelayPropertyValue* stop = room->Property(RoomProperty::Stop);
    const bool* flag = stop ? std::get_if<bool>(stop) : nullptr;
    return flag && *flag;
}

std::vector<Platform::RelayPlayer> RelayBattleServer::GetPlayerList() const {
    const Platform::RelayRoom* room = client_ ? client_->Room() : nullptr;
    return room ? room->players : std::vector<Platform::RelayPlayer>{};
}

std::string RelayBattleServer::StatusLine() const {
    if (!client_) return "State: " + std::string(ToString(RelayClientState::Disconnected));
    std::string line = "State: " + std::string(ToString(client_->State()));
    const Platform::RelayRoom* room = client_->Room();
    const Platform::RelayPropertyValue* started = room ? room->Property(RoomProperty::Started) : nullptr;
    // The Stop line appears once the room is marked Started, which CheckOpponent does at the
    // match.
    if (started && std::get_if<bool>(started) && std::get<bool>(*started))
        line += IsFreeze() ? "\nStop:true" : "\nStop:false";
    return line;
}

// ---- the frame ----

void RelayBattleServer::Service() {
    // The weak copy lives on the stack because the client's callbacks may destroy this server,
    // after which alive_ itself must not be read.
    std::weak_ptr<bool> alive = alive_;
    client_->Service();
    if (alive.expired() || !*alive.lock()) return; // a hook destroyed this server
    Update(static_cast<float>(Platform::App::Current().Time().deltaTime));
}

void RelayBattleServer::Update(float deltaTime) {
    if (statusText_) statusText_->SetText(StatusLine());
    // A negative value means no reconnect is pending; a countdown of 0 fires on the next frame.
    if (reconnectIn_ >= 0) {
        reconnectIn_ -= deltaTime;
        if (reconnectIn_ <= 0) {
            // Reset before the call, because Reconnect may schedule another attempt when the
            // address is unusable, and a later reset would wipe that out.
            reconnectIn_ = -1;
            Reconnect();
        }
    }
    if (!InRoom()) return;

    std::weak_ptr<bool> alive = alive_;
    CheckOpponent();
    // The OnMatching hook may have destroyed the server, found the match or left the room, so each
    // is checked before the waiting clocks advance.
    if (alive.expired() || !*alive.lock() || _Match || !InRoom()) return;

    const MatchingTimes times = Times();
    if (!_wideRange) {
        // The narrow wait adds up across rooms and is not restarted by a new one: with a
        // WaitingTime of 10, 4 seconds in one room and 6 in the next reach the limit.
        _waitWideRange += deltaTime;
        if (_waitWideRange >= times.WaitingTime) {
            // Set before the room is abandoned, so the round that follows already searches and
            // creates with the wide range.
            _wideRange = true;
            AbandonRoom(times.WaitingTime);
        }
    } else {
        // Wide rounds repeat: after _retryTime seconds in rooms the clock restarts and the
        // connection is dropped for another look at the list.
        _waitRetryTime += deltaTime;
        if (_waitRetryTime >= _retryTime) {
            _waitRetryTime = 0;
            AbandonRoom(_retryTime);
        }
    }
}

// The caller must be in a room, since the room pointer is used unchecked. Opponents are found by
// comparing the player list with _Match: a foreign id without a match starts one, and a match
// without a foreign id means the opponent left. _Match stays set then, so no new search begins.
void RelayBattleServer::CheckOpponent() {
    const Platform::RelayRoom* room = client_->Room();
    const std::string own = GetUserId();
    const Platform::RelayPlayer* other = nullptr;
    for (const Platform::RelayPlayer& p : room->players) {
        if (p.userId != own) {
            other = &p;
            break;
        }
    }
    if (other && !_Match) {
        // The match is recorded and the opponent's data copied before the client is called, as
        // other points into the client's own player list. Closing the room keeps further players
        // out.
        _Match = true;
        reconnectIn_ = -1;
        _EnemyId = other->userId;
        _EnemyName = other->displayName;
        client_->SetRoomProperties({{RoomProperty::Started, true}});
        client_->SetRoomOpen(false);
        // The hook runs last because it may destroy this server; no member is touched after it.
        if (OnMatching) OnMatching();
    } else if (!other && _Match) {
        if (OnEnemyDisconnected) OnEnemyDisconnected();
    }
}

void RelayBattleServer::AbandonRoom(float waited) {
    CommonUtils::LogFormat("期間内({0}秒)にマッチングしなかったのでRoomを閉じる", waited);
    client_->Disconnect(); // the disconnect callback starts the next search
}

// A later call replaces the pending delay, so when a room departure is followed by a disconnect,
// the disconnect's delay counts.
void RelayBattleServer::ScheduleReconnect(float seconds) {
    if (_Match || !searching_) return;
    reconnectIn_ = seconds;
}

// Resumes the search from whatever state the client is in: a full connect, the lobby join or just
// another look at the rooms.
void RelayBattleServer::Reconnect() {
    if (!client_ || !searching_ || _Match) return;
    switch (client_->State()) {
    case RelayClientState::Disconnected:
        // The settings are built anew for each attempt, so a changed address or token is used from
        // the next one on.
        if (!client_->Connect(ConnectionSettings())) {
            CommonUtils::LogWarning("RelayBattleServer: the relay address cannot be used; trying again");
            ScheduleReconnect(cReconnectAfterDisconnect);
        }
        break;
    case RelayClientState::ConnectedToMaster:
        // Already on the master server, so the callback is run by hand to reset _roomChecked and
        // enter the lobby.
        OnConnectedToMaster();
        break;
    case RelayClientState::JoinedLobby:
        // A new lobby visit on the list the lobby keeps pushing.
        _roomChecked = true;
        JoinOrCreateRoom();
        break;
    default:
        // On the way somewhere already (a handshake, a join, a disconnect whose callback follows).
        break;
    }
}

// ---- search ----

void RelayBattleServer::JoinOrCreateRoom() {
    CommonUtils::Log("参加できるRoomを検索");
    CommonUtils::Log(_wideRange ? "範囲: XY" : "範囲: X");
    CommonUtils::LogFormat("自分のRankId: {0}", _RankId);
    std::vector<std::string> lines;
    RankLookup lookup = [this](int32_t id) { return RankOf(id); };
    std::vector<std::string> candidates = CandidateRooms(currentRooms_, _RankId, _wideRange, lookup, &lines);
    for (const std::string& line : lines)
        CommonUtils::Log(line);
    // A rank without a record accepts nobody; say so, or the search would only ever open rooms.
    for (const Platform::RelayRoomInfo& room : currentRooms_) {
        // Judged here without a rank lookup, just to learn the room's rank id; RankOf then tells
        // whether the table knows that rank.
        RoomVerdict v = JudgeRoom(room.properties, _RankId, _wideRange, {});
        if (v.kind == RoomVerdict::Kind::Checked && RankOf(v.roomRankId).RankId == -1)
            CommonUtils::LogWarningFormat("RelayBattleServer: room {} of rank {} cannot be joined: the rank "
                                          "table has no such rank",
                                          room.name, v.roomRankId);
    }
    CommonUtils::Log("----");
    CommonUtils::LogFormat("合計参加可能Room数: {0}", candidates.size());
    if (!candidates.empty()) {
        CommonUtils::Log("参加できるRoomからランダムで入室する");
        // This reseeds the shared global generator, so its later draws elsewhere also follow from
        // this second's seed.
        Platform::BaseRandom::Global().Seed(UnixSeconds());
        ShuffleInPlace(candidates, Platform::BaseRandom::Global());
        CommonUtils::LogFormat("Roomに入室します: {0}", candidates.front());
        // A join refused on the spot falls through to a new room below; one the relay turns down
        // later arrives in OnJoinRoomFailed, which creates the room instead.
        if (client_->JoinRoom(candidates.front())) return;
        CommonUtils::Log("参加できるRoomがあったけど入室に失敗したので新しく作成する");
    } else {
        CommonUtils::Log("参加できるRoomがないので新しく作成する");
    }
    CreateNewRoom(_wideRange);
}

void RelayBattleServer::CreateNewRoom(bool wide) {
    if (wide) {
        CommonUtils::Log("Room作成: 範囲XY");
        // The generator is reseeded from the clock before the draw. Waits of random length keep
        // two players, each hosting a room of their own, from giving up in step and missing each
        // other again.
        RandomXor() = Xorshift(static_cast<int32_t>(Platform::Clock::LocalNow().millisecond));
        const MatchingTimes times = Times();
        _retryTime = static_cast<float>(
            DrawRetryTime(times.WaitingRetryTimeMin, times.WaitingRetryTimeMax, RandomXor()));
        CommonUtils::LogFormat("次は{0}秒で再接続します。", _retryTime);
    } else {
        CommonUtils::Log("Room作成: 範囲X");
    }
    if (!client_->CreateRoom(NewRoomOptions(GetUserId(), _RankId, wide)))
        CommonUtils::LogWarningFormat("RelayBattleServer: a room cannot be created in state {}",
                                      ToString(client_->State()));
}

// ---- relay callbacks ----

void RelayBattleServer::OnRegionPingCompleted(const Platform::RelayRegion& best, const std::string& summary) {
    CommonUtils::LogFormat("OnRegionPingCompleted {0}", best.name);
    CommonUtils::LogFormat("RegionPingSummary: {0}", summary);
}

void RelayBattleServer::OnConnectedToMaster() {
    // Cleared even when no search runs, so the first list of the next lobby visit can start one.
    _roomChecked = false;
    if (!searching_ || _Match) return;
    if (!client_->JoinLobby())
        CommonUtils::LogWarningFormat("RelayBattleServer: the lobby cannot be joined in state {}",
                                      ToString(client_->State()));
}

void RelayBattleServer::OnRoomListUpdate(const std::vector<Platform::RelayRoomInfo>& rooms) {
    // The list is stored before the checks, because Reconnect may later search it again without
    // waiting for a new one.
    currentRooms_ = rooms;
    CommonUtils::LogFormat("OnRoomListUpdate: {0}", rooms.size());
    if (Platform::Log::DebugEnabled())
        for (const Platform::RelayRoomInfo& room : rooms)
            CommonUtils::LogFormat("{0} {1}/{2}", room.name, room.playerCount, room.maxPlayers);
    // Only the first list of a lobby visit starts a search; later pushes would otherwise send
    // another join or create while one is under way.
    if (_roomChecked || !searching_ || _Match) return;
    _roomChecked = true;
    JoinOrCreateRoom();
}

void RelayBattleServer::OnCreatedRoom() {
    ++roomsCreated_;
    if (OnRoomCreated) OnRoomCreated();
}

void RelayBattleServer::OnJoinedRoom() {
    ++roomsJoined_;
    if (OnRoomJoined) OnRoomJoined();
}

void RelayBattleServer::OnJoinRoomFailed(Platform::RelayErrorCode, const std::string& message) {
    CommonUtils::Log("OnJoinRoomFailed");
    CommonUtils::Log(message);
    CommonUtils::Log("参加できるRoomがあったけど入室に失敗したので新しく作成する");
    // A room can fill up or close between the list and the join. The other candidates are not
    // tried; a room of one's own is opened instead.
    if (!searching_ || _Match) return;
    CreateNewRoom(_wideRange);
}

void RelayBattleServer::OnCreateRoomFailed(Platform::RelayErrorCode, const std::string& message) {
    // Not retried here: the next disconnect or room departure starts a new search.
    CommonUtils::Log("OnCreateRoomFailed");
    CommonUtils::Log(message);
}

void RelayBattleServer::OnOperationFailed(Platform::RelayWire::Kind kind, Platform::RelayErrorCode code,
                                          const std::string& message) {
    CommonUtils::LogFormat("relay operation {0} failed: {1} {2}", ToString(kind), ToString(code), message);
}

void RelayBattleServer::OnLeftRoom() {
    // Scheduled before the hook runs, so a hook that calls Disconnect cancels the countdown, and
    // one that destroys the server leaves nothing to do here.
    if (!_Match) ScheduleReconnect(cReconnectAfterLeft);
    if (OnServerLeftRoom) OnServerLeftRoom();
}

void RelayBattleServer::OnEvent(const Platform::RelayReceivedEvent& event) {
    // The opponent's first events can come in the same step as the opponent (a slow frame, or a move to
    // the room's relay): the match is taken first, so the screen knows whom they come from.
    if (!_Match && InRoom()) {
        // CheckOpponent may run the OnMatching hook; if that destroys the server, the event is
        // dropped, as its receiver hook is gone too.
        std::weak_ptr<bool> alive = alive_;
        CheckOpponent();
        if (alive.expired() || !*alive.lock()) return;
    }
    if (OnReceiveEvent) OnReceiveEvent(event);
}

void RelayBattleServer::OnDisconnected(RelayDisconnectCause cause) {
    CommonUtils::LogFormat("OnDisconnected({0})", ToString(cause));
    // After a match a lost connection is not re-established here; the screen just learns the cause
    // through its hook.
    if (!_Match) ScheduleReconnect(cReconnectAfterDisconnect);
    if (OnServerDisconnected) OnServerDisconnected(cause);
}

} // namespace Tallowmere
