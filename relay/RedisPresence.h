#pragma once
// The shared presence of several relays, in Redis: each relay publishes its rooms (with the part of each
// that a lobby shows) and reads the others', so that every lobby lists the rooms of all and a client
// asking one relay for a room that lives on another is sent there. A thread of its own speaks to Redis
// (blocking calls with short time-outs), so the relay's loop never waits on it; the loop hands it its
// rooms' changes and takes the others' each turn.
//
// Keys, under "tallowmere:<app id>:":
//   relays             set of the relays' public addresses ("host:port")
//   relay:<address>    the relay's regions (JSON); expires 3 s after its relay last refreshed it
//   rooms:<address>    hash: room name -> the room (JSON); expires with the relay's key
//   name:<room>        the relay that took the name (so that names stay unique across relays)
// and the channel "changes": "<address>\n<room>\n<the room (JSON), or nothing: gone>".
//
// A relay that dies stops refreshing its keys: the others forget its rooms within a few seconds. When
// Redis goes away, each relay forgets the others' rooms (it lists only its own) and tries again every
// second; once back, it publishes all of its rooms and reads everyone's anew.
#include "net/RelayProtocol.h"

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace Tallowmere::Relay {

// One room as the relays share it.
struct SharedRoom {
    std::string name, region;
    std::string relay; // the public address of the relay that holds it
    int32_t playerCount = 0, maxPlayers = 0;
    bool open = true, visible = true;
    Platform::RelayProperties properties; // the lobby-visible ones
    bool Listed() const { return open && visible; }
    bool operator==(const SharedRoom&) const = default;
};

// What changed among the other relays' rooms.
struct PresenceUpdate {
    enum class Kind {
        Room,   // a room was added or changed: `room`
        Gone,   // the room `room.name` of `room.relay` is gone
        Forget, // forget every other relay's room (Redis went away, or a fresh read follows)
    } kind = Kind::Room;
    SharedRoom room;
};

class RedisPresence {
public:
    // url: "redis://HOST:PORT"; self: this relay's public address; its regions; the application id.
    RedisPresence(const std::string& url, std::string self, std::vector<std::string> regions,
                  const std::string& appId);
    ~RedisPresence(); // stops the thread
    RedisPresence(const RedisPresence&) = delete;
    RedisPresence& operator=(const RedisPresence&) = delete;

    // "redis://HOST:PORT" (PORT optional, 6379) -> host and port; nullopt for anything else.
    static std::optional<std::pair<std::string, int>> ParseUrl(const std::string& url);

    void Start();

    // This relay's rooms, as they change (queued for the thread; safe from the relay's loop).
    void Publish(const SharedRoom& room);
    void Withdraw(const std::string& name);

    // The other relays' changes since the last call, in order.
    std::vector<PresenceUpdate> TakeUpdates();
    // The relays alive (this one included) and their regions.
    std::map<std::string, std::vector<std::string>> Relays() const;
    // Redis answered the last time the thread asked.
    bool Up() const { return up_.load(); }

private:
    struct Change {
        std::string name;
        std::optional<SharedRoom> room; // nullopt: withdrawn
    };
    void Loop();
    bool ConnectBoth();
    void Disconnect();
    bool PublishAll();
    bool ReadAll();
    bool Heartbeat();
    bool SendChanges(std::vector<Change>& changes);
    bool ReadMessages(int waitMs);
    void Push(PresenceUpdate update);

    std::string host_;
    int port_ = 0;
    std::string self_, prefix_;
    std::vector<std::string> regions_;

    struct Connection;
    std::unique_ptr<Connection> commands_, subscription_;

    mutable std::mutex mutex_; // guards what follows
    std::condition_variable wake_;
    bool stop_ = false;
    std::vector<Change> outgoing_;
    std::vector<PresenceUpdate> incoming_;
    std::map<std::string, std::vector<std::string>> relays_;
    // Of the thread alone: this relay's rooms as last published, and the others' as last read.
    std::map<std::string, SharedRoom> mine_;
    std::map<std::string, std::map<std::string, SharedRoom>> theirs_; // relay -> name -> room
    bool readAllSoon_ = false; // another relay published all of its rooms anew
    std::atomic<bool> up_{false};
    std::thread thread_;
};

} // namespace Tallowmere::Relay
