#include "RelayTestSupport.h"

#include <arpa/inet.h>
#include <chrono>
#include <csignal>
#include <enet/enet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

namespace Tallowmere::Testing {

using namespace Platform;

// ---- FakeApi ----
FakeApi::FakeApi() {
    // Runs on a thread of the HTTP server, so users_, hanging_ and release_ are touched under
    // mutex_ only. The special tokens are compared before users_ is searched and win even if a
    // test registers one of them.
    server_.Server().Get("/users/me", [this](const httplib::Request& req, httplib::Response& res) {
        std::string auth = req.get_header_value("Authorization");
        // "Bearer tok-a" yields "tok-a", the prefix being seven characters. A missing header or
        // another scheme yields an empty token, which goes through the same lookup as the rest.
        std::string token = auth.rfind("Bearer ", 0) == 0 ? auth.substr(7) : "";
        std::unique_lock<std::mutex> lock(mutex_);
        if (token == "tok-hang") {
            ++hanging_;
            // The wait gives up mutex_ while it sleeps, so other sign-ins and AddUser go on
            // meanwhile. It ends on ReleaseHanging or after 20 s, and both ways answer 401.
            released_.wait_for(lock, std::chrono::seconds(20), [&] { return release_; });
            --hanging_;
            res.status = 401;
            return;
        }
        if (token == "tok-500") {
            res.status = 500;
            res.set_content("{\"message\":\"database is down\"}", "application/json");
            return;
        }
        // A successful answer in valid JSON that lacks user_id, unlike the error statuses around
        // it.
        if (token == "tok-nouser") {
            res.set_content("{\"display_name\":\"nobody\"}", "application/json");
            return;
        }
        auto it = users_.find(token);
        if (it == users_.end()) {
            res.status = 401;
            res.set_content("{\"message\":\"invalid token\"}", "application/json");
            return;
        }
        // Only the name and the id come from AddUser; the remaining fields are the same for each
        // user.
        nlohmann::json body = {{"first_login", false},
                               {"display_name", it->second.second},
                               {"user_id", it->second.first},
                               {"icon_uri", ""},
                               {"default_deck", 1},
                               {"play_points", {{"battle_points", 5}, {"max_battle_points", 5}}},
                               {"matchmaking_points", {{"rank_id", 10}, {"rank_points", 0}, {"ranking", 0}}},
                               {"draw_points", {{"gacha_points", 0}, {"paid_ark", 0}, {"free_ark", 0}}},
                               {"limits", {{"experience", false}, {"free_gacha", false}}}};
        res.set_content(body.dump(), "application/json");
    });
    // Started after the route is registered, so no request can arrive before its handler exists.
    server_.Start();
}

FakeApi::~FakeApi() {
    // Handlers still parked on the hanging token would otherwise hold up the teardown for as long
    // as 20 s.
    ReleaseHanging();
}

void FakeApi::AddUser(const std::string& token, const std::string& userId, const std::string& displayName) {
    std::lock_guard<std::mutex> lock(mutex_);
    users_[token] = {userId, displayName};
}

std::vector<std::string> FakeApi::Authorizations() {
    std::vector<std::string> out;
    // Requests without the header add an empty string, so the result has one entry per /users/me
    // request and its size counts the sign-in lookups.
    for (auto& r : server_.Requests()) {
        if (r.path != "/users/me") continue;
        auto it = r.headers.find("Authorization");
        out.push_back(it == r.headers.end() ? "" : it->second);
    }
    return out;
}

void FakeApi::ReleaseHanging() {
    {
        // Set under the mutex so that a handler between testing the flag and falling asleep cannot
        // miss the wake-up. Nothing here clears the flag again: later hanging requests get their
        // 401 without waiting.
        std::lock_guard<std::mutex> lock(mutex_);
        release_ = true;
    }
    released_.notify_all();
}

// ---- RedisServer ----
namespace {
// A TCP port of 127.0.0.1 that was free a moment ago.
int FreeTcpPort() {
    int fd = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t size = sizeof a;
    int port = 0;
    // The zeroed port in the address asks the kernel to choose one, and getsockname reads the
    // choice back. A failure of either leaves 0, which Start refuses.
    if (bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0 &&
        getsockname(fd, reinterpret_cast<sockaddr*>(&a), &size) == 0)
        port = ntohs(a.sin_port);
    close(fd);
    return port;
}
bool Answers(int port) {
    int fd = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    a.sin_port = htons(static_cast<uint16_t>(port));
    // A completed connect shows that something listens on the port; no Redis command is exchanged.
    bool ok = connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0;
    close(fd);
    return ok;
}
} // namespace

RedisServer::RedisServer() {
    // Another test may take the port between the look and the start: try a few.
    for (int attempt = 0; attempt < 5 && !process_; ++attempt) {
        port_ = FreeTcpPort();
        // Start leaves process_ empty on failure, which keeps the loop going. Clearing port_ makes
        // a later Start return false after five failed attempts, instead of trying a port known to
        // be bad.
        if (!Start()) port_ = 0;
    }
    if (!process_) ADD_FAILURE() << "redis-server did not start";
}

RedisServer::~RedisServer() {
    Stop();
}

bool RedisServer::Start() {
    // Calling Start on a running server is a harmless true.
    if (process_ || port_ == 0) return process_ != nullptr;
    process_ = std::make_unique<Process>(
        "redis-server", std::vector<std::string>{"--port", std::to_string(port_), "--bind", "127.0.0.1",
                                                 "--dir", dir_.Path().string(), "--save", "", "--appendonly",
                                                 "no", "--loglevel", "warning"});
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (std::chrono::steady_clock::now() < deadline) {
        if (Answers(port_)) return true;
        // WaitExit doubles as the pause between two looks, 50 ms each. A child that has ended
        // breaks the loop at once, so a taken port does not cost the full 20 s.
        if (process_->WaitExit(0.05) != -1) break; // it ended (the port was taken)
    }
    process_.reset();
    return false;
}

void RedisServer::Stop() {
    if (!process_) return;
    // SIGKILL gives the server no chance to say goodbye, as in a crash. The wait makes sure it is
    // gone before returning, and port_ is kept, so Start can bring a server back at the same
    // address.
    process_->Signal(SIGKILL);
    process_->WaitExit(20);
    process_.reset();
}

// ---- InProcessRelay ----
InProcessRelay::InProcessRelay(Relay::RelayOptions options) : server_(std::move(options)) {
    std::string error;
    // Start runs on the test's thread so that its failure is reported here. Only a started relay
    // gets a thread, which is why Stop asks whether there is one to join.
    if (!server_.Start(&error)) {
        ADD_FAILURE() << "the relay did not start: " << error;
        return;
    }
    thread_ = std::thread([this] { server_.Run(); });
}

InProcessRelay::~InProcessRelay() {
    Stop();
}

void InProcessRelay::Stop() {
    // Run has to return before the join can. An explicit Stop followed by the destructor passes
    // here twice; the second time there is no thread left to join.
    server_.Stop();
    if (thread_.joinable()) thread_.join();
}

// ---- RelayRecorder ----
void RelayRecorder::OnRegionListReceived(const std::vector<RelayRegion>& r) {
    ++regionLists;
    regions = r;
    order.push_back("RegionList");
}
void RelayRecorder::OnRegionPingCompleted(const RelayRegion& best, const std::string& summary) {
    ++pingsCompleted;
    bestRegion = best;
    pingSummary = summary;
    order.push_back("PingCompleted");
}
void RelayRecorder::OnConnectedToMaster() {
    ++connectedToMaster;
    order.push_back("ConnectedToMaster");
}
void RelayRecorder::OnJoinedLobby() {
    ++joinedLobby;
    order.push_back("JoinedLobby");
}
void RelayRecorder::OnLeftLobby() {
    ++leftLobby;
    order.push_back("LeftLobby");
}
void RelayRecorder::OnRoomListUpdate(const std::vector<RelayRoomInfo>& rooms) {
    roomLists.push_back(rooms);
    order.push_back("RoomList");
}
void RelayRecorder::OnCreatedRoom() {
    ++createdRoom;
    order.push_back("CreatedRoom");
}
void RelayRecorder::OnCreateRoomFailed(RelayErrorCode code, const std::string&) {
    createFailures.push_back(code);
    order.push_back("CreateRoomFailed");
}
void RelayRecorder::OnJoinedRoom() {
    ++joinedRoom;
    order.push_back("JoinedRoom");
}
void RelayRecorder::OnJoinRoomFailed(RelayErrorCode code, const std::string&) {
    joinFailures.push_back(code);
    order.push_back("JoinRoomFailed");
}
void RelayRecorder::OnPlayerEnteredRoom(const RelayPlayer& p) {
    entered.push_back(p);
    order.push_back("PlayerEntered");
}
void RelayRecorder::OnPlayerLeftRoom(const RelayPlayer& p) {
    left.push_back(p);
    order.push_back("PlayerLeft");
}
void RelayRecorder::OnRoomPropertiesUpdate(const RelayProperties& changed) {
    // The n-th "Properties" in order belongs to propertyUpdates[n], which lets a test place each
    // change among the events.
    propertyUpdates.push_back(changed);
    order.push_back("Properties");
}
void RelayRecorder::OnRoomStateUpdate(bool, bool) {
    ++stateUpdates;
    order.push_back("RoomState");
}
void RelayRecorder::OnOperationFailed(RelayWire::Kind, RelayErrorCode code, const std::string&) {
    operationFailures.push_back(code);
    order.push_back("OperationFailed");
}
void RelayRecorder::OnLeftRoom() {
    ++leftRoom;
    order.push_back("LeftRoom");
}
void RelayRecorder::OnEvent(const RelayReceivedEvent& e) {
    events.push_back(e);
    order.push_back("Event");
}
void RelayRecorder::OnDisconnected(RelayDisconnectCause cause) {
    disconnects.push_back(cause);
    order.push_back("Disconnected");
}

const std::vector<RelayRoomInfo>& RelayRecorder::LastList() const {
    static const std::vector<RelayRoomInfo> none;
    // The shared empty list keeps the returned reference valid before any list has come. Copy the
    // result if it must outlast the next update, since push_back may move the stored lists.
    return roomLists.empty() ? none : roomLists.back();
}

// ---- RawPeer ----
namespace {
int64_t NowMicros() {
    using namespace std::chrono;
    return duration_cast<microseconds>(steady_clock::now().time_since_epoch()).count();
}
} // namespace

RawPeer::RawPeer(int port, uint32_t connectData) {
    enet_initialize();
    host_ = enet_host_create(nullptr, 1, kRelayChannelCount, 0, 0);
    ENetAddress address;
    enet_address_set_host(&address, "127.0.0.1");
    address.port = static_cast<enet_uint16>(port);
    // This only begins the handshake; it advances while Pump runs, so call WaitConnected before
    // sending.
    peer_ = enet_host_connect(host_, &address, kRelayChannelCount, connectData);
    // ENet gives up on a silent relay after 4 s at the latest, and the disconnect event then ends
    // the wait loops early. The 0 keeps ENet's default limit.
    enet_peer_timeout(peer_, 0, 2000, 4000);
}

RawPeer::~RawPeer() {
    // An ordinary disconnect needs further servicing to complete, and no Pump follows here.
    if (peer_ && !disconnected_) enet_peer_disconnect_now(peer_, 0);
    enet_host_flush(host_);
    enet_host_destroy(host_);
}

bool RawPeer::Pump(int timeoutMs) {
    ENetEvent ev;
    int r = enet_host_service(host_, &ev, static_cast<enet_uint32>(timeoutMs));
    // False means no event within the time, or an ENet error. At most one event is handled per
    // call, and Service relies on the result to know when the queue is drained.
    if (r <= 0) return false;
    switch (ev.type) {
    case ENET_EVENT_TYPE_CONNECT:
        connected_ = true;
        ConfigureRelayPeer(ev.peer);
        break;
    case ENET_EVENT_TYPE_DISCONNECT:
        disconnected_ = true;
        cause_ = static_cast<RelayDisconnectCause>(ev.data);
        break;
    case ENET_EVENT_TYPE_RECEIVE:
        // The packet is dropped before the stream sees it, so nothing new is acknowledged and
        // WaitMessage gets nothing more either.
        if (!acknowledging_) {
            enet_packet_destroy(ev.packet);
            break;
        }
        stream_.Receive(
            std::string_view(reinterpret_cast<const char*>(ev.packet->data), ev.packet->dataLength),
            NowMicros(), [&](std::string_view m) {
                // Copied because the view need not outlive the packet destroyed below.
                received_.emplace_back(m);
                return true;
            });
        enet_packet_destroy(ev.packet);
        // No timer drives the stream: an acknowledgement still waiting out its delay leaves with a
        // later datagram in or Send out.
        stream_.Flush(NowMicros(), [&](std::string_view d) { SendRelayDatagram(peer_, d); });
        enet_host_flush(host_);
        break;
    default:
        break;
    }
    return true;
}

namespace {
bool Before(std::chrono::steady_clock::time_point deadline) {
    return std::chrono::steady_clock::now() < deadline;
}
std::chrono::steady_clock::time_point After(double seconds) {
    return std::chrono::steady_clock::now() + std::chrono::duration_cast<std::chrono::steady_clock::duration>(
                                                  std::chrono::duration<double>(seconds));
}
} // namespace

bool RawPeer::WaitConnected(double seconds) {
    auto deadline = After(seconds);
    // Short slices let the deadline be checked every 5 ms or so, and a refusal ends the loop as
    // soon as it arrives.
    while (!connected_ && !disconnected_ && Before(deadline))
        Pump(5);
    enet_host_flush(host_); // the acknowledgement that completes the connection on the relay's side
    return connected_ && !disconnected_;
}

void RawPeer::Send(std::string_view bytes) {
    stream_.Send(bytes, NowMicros());
    stream_.Flush(NowMicros(), [&](std::string_view d) { SendRelayDatagram(peer_, d); });
    enet_host_flush(host_);
}

void RawPeer::SendDatagram(std::string_view datagram) {
    // Goes around stream_, whose sequence numbers do not move, so the caller supplies the stream
    // header, valid or deliberately broken.
    SendRelayDatagram(peer_, datagram);
    enet_host_flush(host_);
}

void RawPeer::Service() {
    while (!disconnected_ && Pump(0)) {
    }
}

bool RawPeer::Idle() const {
    // Covers ENet's own queues, both unsent commands and reliable ones not yet acknowledged. It
    // says nothing of messages the stream still waits on.
    return disconnected_ ||
           (enet_list_empty(&peer_->outgoingCommands) && enet_list_empty(&peer_->sentReliableCommands));
}

std::optional<RelayWire::Message> RawPeer::WaitMessage(double seconds) {
    auto deadline = After(seconds);
    // Messages already received are returned first, even after a disconnect, and without pumping.
    while (received_.empty() && !disconnected_ && Before(deadline))
        Pump(5);
    if (received_.empty()) return std::nullopt;
    // Decoding comes before the erase because it reads the stored bytes. An undecodable message is
    // consumed too and gives nullopt, the same result as a time-out.
    auto decoded = RelayWire::Decode(received_.front());
    received_.erase(received_.begin());
    if (decoded.status != RelayWire::DecodeStatus::Ok) return std::nullopt;
    return decoded.message;
}

std::optional<RelayDisconnectCause> RawPeer::WaitDisconnect(double seconds) {
    auto deadline = After(seconds);
    while (!disconnected_ && Before(deadline))
        Pump(5);
    // Still empty if the deadline passed without a disconnect, so a test can tell silence from a
    // cause.
    return cause_;
}

// ---- RelayTest ----
RelayTest::RelayTest() {
    api.AddUser("tok-a", "user-a", "Alice");
    api.AddUser("tok-b", "user-b", "ボブ");
    api.AddUser("tok-c", "user-c", "Carol");
    api.AddUser("tok-d", "user-d", "Dave");
}

void RelayTest::TearDown() {
    // Joins the relay's thread while the API it calls and the rest of the fixture still exist.
    relay.reset();
    HeadlessTest::TearDown();
}

Relay::RelayOptions RelayTest::Options() const {
    Relay::RelayOptions o;
    o.port = 0;
    o.appId = kTestAppId;
    o.api = api.Url();
    o.logLevel = "off";
    // Tests step frames far faster than 60 a second; the flood limit has tests of its own.
    o.maxMessagesPerSecond = 1000000;
    // ... and open connections far faster than players arrive; the admission has tests of its own.
    o.maxConnectsPerSecond = o.maxConnectsPerAddress = 1000000;
    if (frozenClock) {
        // The lambda holds its own copy of the pointer, read from the relay's thread. Set
        // frozenClock before calling Options, as options already returned do not change.
        auto clock = relayClock;
        o.clock = [clock] { return clock->load(); };
    }
    return o;
}

void RelayTest::StartRelay(Relay::RelayOptions options) {
    // The old relay is stopped and joined first; assigning alone would construct the new one while
    // the old still ran.
    relay.reset();
    relay = std::make_unique<InProcessRelay>(std::move(options));
}

RelaySettings RelayTest::Settings(const std::string& token, int port) const {
    RelaySettings s;
    s.host = "127.0.0.1";
    // An explicit port wins, then the running relay's, then 0 when there is none.
    s.port = port ? port : relay ? relay->Port() : 0;
    s.appId = kTestAppId;
    s.token = token;
    s.timeoutMs = clientTimeoutMs;
    return s;
}

std::unique_ptr<TestClient> RelayTest::Connected(const std::string& token, int port) {
    auto c = NewClient();
    EXPECT_TRUE(c->client.Connect(Settings(token, port)));
    // Also ends on a disconnect, so a refused sign-in fails promptly. The EXPECT checks record the
    // failure and the client is still returned.
    EXPECT_TRUE(RunUntil([&] { return c->client.IsConnected() || !c->record.disconnects.empty(); }));
    EXPECT_TRUE(c->client.IsConnected()) << "not signed in with " << token;
    return c;
}

std::unique_ptr<TestClient> RelayTest::InLobby(const std::string& token) {
    auto c = Connected(token);
    EXPECT_TRUE(c->client.JoinLobby());
    EXPECT_TRUE(RunUntil([&] { return !c->record.roomLists.empty(); }));
    return c;
}

std::unique_ptr<TestClient> RelayTest::InNewRoom(const std::string& token, const RelayRoomOptions& options) {
    auto c = Connected(token);
    EXPECT_TRUE(c->client.CreateRoom(options));
    EXPECT_TRUE(RunUntil([&] { return c->client.InRoom(); }));
    return c;
}

std::unique_ptr<TestClient> RelayTest::InRoom(const std::string& token, const std::string& room) {
    auto c = Connected(token);
    EXPECT_TRUE(c->client.JoinRoom(room));
    // A refused join ends the wait too, and the check below then names the token and the room.
    EXPECT_TRUE(RunUntil([&] { return c->client.InRoom() || !c->record.joinFailures.empty(); }));
    EXPECT_TRUE(c->client.InRoom()) << token << " did not get into " << room;
    return c;
}

} // namespace Tallowmere::Testing
