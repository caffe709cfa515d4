#pragma once
// Pieces of the relay tests:
// - FakeApi: a real HTTP server on 127.0.0.1 answering GET /users/me for known access tokens;
// - RedisServer: redis-server on a free port, for relays that share their lobby;
// - InProcessRelay: the relay on a free port, run by its own thread as the program runs it;
// - RelayRecorder and TestClient: a RelayClient whose callbacks are recorded;
// - RawPeer: a bare ENet connection that sends whatever messages a test wants in the connection's stream
//   (or whatever datagrams, stream or not);
// - RelayTest: a headless App with a fake API server and a relay.
#include "RelayServer.h"
#include "net/RelayStream.h"
#include "platform/RelayClient.h"
#include "support/Process.h"
#include "support/TestSupport.h"

#include <atomic>
#include <condition_variable>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

struct _ENetHost;
struct _ENetPeer;

namespace Tallowmere::Testing {

inline constexpr const char* kTestAppId = "tallowmere-test";

// The tallowmere-relay program of this build (run with Process).
inline std::filesystem::path RelayBinary() {
    return BinaryDir() / "relay" / "tallowmere-relay";
}

// Tokens besides the known users: "tok-500" answers 500, "tok-nouser" answers 200 without a user id,
// "tok-hang" answers only after ReleaseHanging(); any other token is refused with 401.
class FakeApi {
public:
    FakeApi();
    ~FakeApi();
    void AddUser(const std::string& token, const std::string& userId, const std::string& displayName);
    std::string Url() const { return server_.Url(); }
    int Port() const { return server_.Port(); }
    // Requests to /users/me so far, and the Authorization headers they carried.
    std::vector<std::string> Authorizations();
    void ReleaseHanging();
    // Requests with "tok-hang" waiting for ReleaseHanging().
    int Hanging() const { return hanging_; }

private:
    std::mutex mutex_;
    std::condition_variable released_;
    bool release_ = false;
    std::atomic<int> hanging_{0};
    std::map<std::string, std::pair<std::string, std::string>> users_;
    TestHttpServer server_; // last: it stops (and waits for its handlers) before the rest goes
};

// redis-server (Debian's) on a free port of 127.0.0.1, its data in a folder of its own, nothing saved;
// it can be stopped and started again on the same port.
class RedisServer {
public:
    RedisServer();
    ~RedisServer();
    bool Start(); // waits (at most 20 s) until it answers; false when it does not
    void Stop();  // kills it and waits for its end
    bool Running() const { return process_ != nullptr; }
    int Port() const { return port_; }
    std::string Url() const { return "redis://127.0.0.1:" + std::to_string(port_); }

private:
    TempDir dir_;
    int port_ = 0;
    std::unique_ptr<Process> process_;
};

class InProcessRelay {
public:
    explicit InProcessRelay(Relay::RelayOptions options);
    ~InProcessRelay(); // stops the relay (its clients see ServerShutdown)
    int Port() const { return server_.Port(); }
    Relay::RelayStats Stats() const { return server_.Stats(); }
    void Stop();

private:
    Relay::RelayServer server_;
    std::thread thread_;
};

struct RelayRecorder : Platform::RelayCallbacks {
    int regionLists = 0, pingsCompleted = 0, connectedToMaster = 0, joinedLobby = 0, leftLobby = 0;
    int createdRoom = 0, joinedRoom = 0, leftRoom = 0, stateUpdates = 0;
    std::vector<Platform::RelayRegion> regions;
    Platform::RelayRegion bestRegion;
    std::string pingSummary;
    std::vector<std::vector<Platform::RelayRoomInfo>> roomLists;
    std::vector<Platform::RelayErrorCode> createFailures, joinFailures, operationFailures;
    std::vector<Platform::RelayPlayer> entered, left;
    std::vector<Platform::RelayProperties> propertyUpdates;
    std::vector<Platform::RelayReceivedEvent> events;
    std::vector<Platform::RelayDisconnectCause> disconnects;
    std::vector<std::string> order; // the callbacks' names, in order

    void OnRegionListReceived(const std::vector<Platform::RelayRegion>& r) override;
    void OnRegionPingCompleted(const Platform::RelayRegion& best, const std::string& summary) override;
    void OnConnectedToMaster() override;
    void OnJoinedLobby() override;
    void OnLeftLobby() override;
    void OnRoomListUpdate(const std::vector<Platform::RelayRoomInfo>& rooms) override;
    void OnCreatedRoom() override;
    void OnCreateRoomFailed(Platform::RelayErrorCode code, const std::string&) override;
    void OnJoinedRoom() override;
    void OnJoinRoomFailed(Platform::RelayErrorCode code, const std::string&) override;
    void OnPlayerEnteredRoom(const Platform::RelayPlayer& p) override;
    void OnPlayerLeftRoom(const Platform::RelayPlayer& p) override;
    void OnRoomPropertiesUpdate(const Platform::RelayProperties& changed) override;
    void OnRoomStateUpdate(bool open, bool visible) override;
    void OnOperationFailed(Platform::RelayWire::Kind, Platform::RelayErrorCode code,
                           const std::string&) override;
    void OnLeftRoom() override;
    void OnEvent(const Platform::RelayReceivedEvent& e) override;
    void OnDisconnected(Platform::RelayDisconnectCause cause) override;

    const std::vector<Platform::RelayRoomInfo>& LastList() const;
};

struct TestClient {
    RelayRecorder record;
    Platform::RelayClient client{&record};
    explicit TestClient(Platform::App* app = nullptr) {
        if (app) client.AttachTo(*app);
    }
};

// A bare ENet connection; its waits give up after a hard limit of real time.
class RawPeer {
public:
    explicit RawPeer(int port, uint32_t connectData = Platform::RelayConnectData());
    ~RawPeer();
    bool WaitConnected(double seconds = 5);
    // One message in the stream.
    void Send(std::string_view bytes);
    void Send(const Platform::RelayWire::Message& m) { Send(Platform::RelayWire::Encode(m)); }
    // One datagram as it stands, outside the stream's bookkeeping.
    void SendDatagram(std::string_view datagram);
    const Platform::RelayStream& Stream() const { return stream_; }
    // From now on what arrives is read but never acknowledged (nor delivered).
    void StopAcknowledging() { acknowledging_ = false; }
    // Services until a message arrives (nullopt on disconnect or time-out).
    std::optional<Platform::RelayWire::Message> WaitMessage(double seconds = 5);
    // Services until the relay ends the connection; its cause, or nullopt after the time-out.
    std::optional<Platform::RelayDisconnectCause> WaitDisconnect(double seconds = 5);
    bool Disconnected() const { return disconnected_; }
    // Handles what has arrived, without waiting.
    void Service();
    // Nothing this end sent waits in ENet to leave or to be acknowledged.
    bool Idle() const;

private:
    bool Pump(int timeoutMs);
    _ENetHost* host_ = nullptr;
    _ENetPeer* peer_ = nullptr;
    bool connected_ = false, disconnected_ = false;
    std::optional<Platform::RelayDisconnectCause> cause_;
    std::vector<std::string> received_;
    Platform::RelayStream stream_;
    bool acknowledging_ = true;
};

class RelayTest : public HeadlessTest {
protected:
    RelayTest();
    void SetUp() override { StartRelay(Options()); }
    void TearDown() override;

    // The options the fixture's relay starts with (a free port, the fake API, quiet log).
    Relay::RelayOptions Options() const;
    void StartRelay(Relay::RelayOptions options);
    Platform::RelaySettings Settings(const std::string& token, int port = 0) const;

    std::unique_ptr<TestClient> NewClient() { return std::make_unique<TestClient>(&App()); }
    // A client signed in with that token (fails the test when it cannot), at the fixture's relay or at
    // the relay on that port.
    std::unique_ptr<TestClient> Connected(const std::string& token, int port = 0);
    std::unique_ptr<TestClient> InLobby(const std::string& token);
    // A client in a new room with those options.
    std::unique_ptr<TestClient> InNewRoom(const std::string& token,
                                          const Platform::RelayRoomOptions& options = {});
    std::unique_ptr<TestClient> InRoom(const std::string& token, const std::string& room);

    FakeApi api;
    std::unique_ptr<InProcessRelay> relay;
    // The relay's clock when a test freezes it (Options() uses it when frozen is set).
    std::shared_ptr<std::atomic<double>> relayClock = std::make_shared<std::atomic<double>>(0.0);
    bool frozenClock = false;
    int clientTimeoutMs = 3000; // the clients' settings.timeoutMs
};

} // namespace Tallowmere::Testing
