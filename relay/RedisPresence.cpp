/*
 * Shares this relay's rooms with the other relays through Redis and collects theirs. One thread
 * runs Loop, which owns both connections and the room maps mine_ and theirs_; callers meet it at
 * the queues outgoing_ and incoming_ and at relays_, all under mutex_. Each relay keeps a hash of
 * its rooms and a key with its regions, both expiring unless refreshed, and announces changes on a
 * channel. Messages carry news quickly, while full reads at connecting and at intervals make up
 * for whatever was missed. After a failure both connections are dropped and the whole state is
 * exchanged again.
 */
#include "RedisPresence.h"

#include <charconv>
#include <chrono>
#include <hiredis/hiredis.h>
#include <memory>
#include <nlohmann/json.hpp>
#include <poll.h>

namespace Tallowmere::Relay {

namespace {

using Clock = std::chrono::steady_clock;
constexpr auto kHeartbeat = std::chrono::seconds(1); // a relay refreshes its keys this often...
// Three seconds against a refresh each second leaves a relay about two seconds of delay before the
// others count it as gone.
constexpr int kExpireSeconds = 3;                    // ... and they outlive it this long
constexpr auto kFullRead = std::chrono::seconds(10); // everyone's rooms are read anew this often
constexpr auto kRetry = std::chrono::seconds(1);     // Redis is tried again this long after it failed
constexpr int kNameSeconds = 24 * 3600;              // a taken name is kept this long at most
// A timeval holds seconds and microseconds, so this is half a second to connect and one second for
// a command. They bound how long the thread hangs on a silent server, and with it the join in the
// destructor.
constexpr timeval kConnectTimeout{0, 500000}, kCommandTimeout{1, 0};

using Reply = std::unique_ptr<redisReply, void (*)(void*)>;

using Command = std::vector<std::string>;

// The visit stores each property under its own JSON type, from which RoomFrom tells booleans,
// integers and strings apart again.
nlohmann::json RoomJson(const SharedRoom& r) {
    nlohmann::json props = nlohmann::json::object();
    for (auto& [k, v] : r.properties)
        std::visit([&, key = k](const auto& value) { props[key] = value; }, v);
    return {{"region", r.region}, {"players", r.playerCount}, {"max", r.maxPlayers},
            {"open", r.open},     {"visible", r.visible},     {"props", props}};
}

// Gives nothing for text that is not a JSON object; the parse reports bad text by its result
// instead of throwing. A missing field takes its default (no players, open, visible), and a
// property of another type than the three below is left out.
std::optional<SharedRoom> RoomFrom(const std::string& relay, const std::string& name, std::string_view text) {
    auto j = nlohmann::json::parse(text, nullptr, false);
    if (!j.is_object()) return std::nullopt;
    SharedRoom r;
    r.name = name;
    r.relay = relay;
    r.region = j.value("region", "");
    r.playerCount = j.value("players", 0);
    r.maxPlayers = j.value("max", 0);
    r.open = j.value("open", true);
    r.visible = j.value("visible", true);
    if (auto p = j.find("props"); p != j.end() && p->is_object()) {
        for (auto& [k, v] : p->items()) {
            if (v.is_boolean())
                r.properties[k] = v.get<bool>();
            else if (v.is_number_integer())
                r.properties[k] = v.get<int32_t>();
            else if (v.is_string())
                r.properties[k] = v.get<std::string>();
        }
    }
    return r;
}

// Takes the length from the reply, so a zero byte inside the text does not cut it short. A null
// reply or one of another type gives an empty string.
std::string Text(const redisReply* r) {
    return r && (r->type == REDIS_REPLY_STRING || r->type == REDIS_REPLY_STATUS) ? std::string(r->str, r->len)
                                                                                 : std::string();
}

} // namespace

struct RedisPresence::Connection {
    redisContext* c = nullptr;
    ~Connection() {
        if (c) redisFree(c);
    }
    bool Open(const std::string& host, int port) {
        c = redisConnectWithTimeout(host.c_str(), port, kConnectTimeout);
        // A failed connect can still return a context, with err set; the destructor frees that one
        // too.
        if (!c || c->err) return false;
        return redisSetTimeout(c, kCommandTimeout) == REDIS_OK;
    }
    // Sends every command, then reads every answer; false on any failure (the connection is then spent).
    bool Run(const std::vector<Command>& commands, std::vector<Reply>* replies = nullptr) {
        // The commands are only queued in hiredis's output buffer here; the first redisGetReply
        // below sends them together, so a batch costs one round trip and not one per command.
        // Passing lengths lets arguments hold spaces, line breaks and zero bytes.
        for (auto& cmd : commands) {
            std::vector<const char*> argv;
            std::vector<size_t> lengths;
            for (auto& a : cmd) {
                argv.push_back(a.data());
                lengths.push_back(a.size());
            }
            if (redisAppendCommandArgv(c, static_cast<int>(argv.size()), argv.data(), lengths.data()) !=
                REDIS_OK)
                return false;
        }
        // Redis answers in the order of the commands, so replies[i] belongs to commands[i];
        // ReadAll and Heartbeat index by that.
        for (size_t i = 0; i < commands.size(); ++i) {
            void* raw = nullptr;
            if (redisGetReply(c, &raw) != REDIS_OK || !raw) return false;
            Reply reply(static_cast<redisReply*>(raw), freeReplyObject);
            // Leaving here can leave later answers unread, and the next batch would take them for
            // its own. That is why a failed connection is replaced and not used again.
            if (reply->type == REDIS_REPLY_ERROR) return false;
            if (replies) replies->push_back(std::move(reply));
        }
        return true;
    }
};

std::optional<std::pair<std::string, int>> RedisPresence::ParseUrl(const std::string& url) {
    const std::string scheme = "redis://";
    if (url.rfind(scheme, 0) != 0) return std::nullopt;
    std::string rest = url.substr(scheme.size());
    while (!rest.empty() && rest.back() == '/')
        rest.pop_back();
    int port = 6379;
    auto colon = rest.rfind(':');
    if (colon != std::string::npos) {
        auto [p, ec] = std::from_chars(rest.data() + colon + 1, rest.data() + rest.size(), port);
        if (ec != std::errc() || p != rest.data() + rest.size() || port < 1 || port > 65535)
            return std::nullopt;
        rest.resize(colon);
    }
    if (rest.empty()) return std::nullopt;
    return std::pair{rest, port};
}

// An unusable URL does not fail here: host_ stays empty, ConnectBoth refuses it, and the relay
// runs on its own. The appId in the prefix keeps the keys and the channel of different apps apart,
// and relays_ lists this relay from the start, before any connection.
RedisPresence::RedisPresence(const std::string& url, std::string self, std::vector<std::string> regions,
                             const std::string& appId)
    : self_(std::move(self)), prefix_("tallowmere:" + appId + ":"), regions_(std::move(regions)) {
    if (auto parsed = ParseUrl(url)) std::tie(host_, port_) = *parsed;
    relays_[self_] = regions_;
}

RedisPresence::~RedisPresence() {
    {
        // stop_ changes under the mutex so that Loop cannot check it, miss the notification and
        // then sleep on. A connected loop does not wait on wake_; it sees stop_ at its next turn.
        std::lock_guard<std::mutex> lock(mutex_);
        stop_ = true;
    }
    wake_.notify_all();
    if (thread_.joinable()) thread_.join();
}

// To be called once: assigning over a std::thread that is still running ends the program.
void RedisPresence::Start() {
    thread_ = std::thread([this] { Loop(); });
}

// Only queues the room; Loop sends it on its next turn, or keeps it for the next connection.
// Publish and Withdraw share one queue, so the last call for a name wins.
void RedisPresence::Publish(const SharedRoom& room) {
    std::lock_guard<std::mutex> lock(mutex_);
    outgoing_.push_back({room.name, room});
}

void RedisPresence::Withdraw(const std::string& name) {
    std::lock_guard<std::mutex> lock(mutex_);
    outgoing_.push_back({name, std::nullopt});
}

// The updates have to be applied in order: a Forget clears what came before it, and the rooms
// after it are the new state.
std::vector<PresenceUpdate> RedisPresence::TakeUpdates() {
    std::lock_guard<std::mutex> lock(mutex_);
    std::vector<PresenceUpdate> out;
    out.swap(incoming_);
    return out;
}

std::map<std::string, std::vector<std::string>> RedisPresence::Relays() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return relays_;
}

// Takes mutex_ itself, so a caller that already holds it would deadlock.
void RedisPresence::Push(PresenceUpdate update) {
    std::lock_guard<std::mutex> lock(mutex_);
    incoming_.push_back(std::move(update));
}

void RedisPresence::Loop() {
    bool connected = false;
    auto retryAt = Clock::now(), heartbeatAt = retryAt, fullReadAt = retryAt;
    // Common end of every failure. mine_ is kept, since PublishAll needs it to restore this
    // relay's rooms later.
    auto lose = [&] {
        Disconnect();
        connected = false;
        retryAt = Clock::now() + kRetry;
        // Only the first failure after a working connection passes here, so an outage with a retry
        // every second does not queue a Forget each time. The exchange stands first so that up_ is
        // cleared in any case.
        if (up_.exchange(false) || !theirs_.empty()) {
            theirs_.clear();
            Push({PresenceUpdate::Kind::Forget, {}});
            std::lock_guard<std::mutex> lock(mutex_);
            relays_ = {{self_, regions_}};
        }
    };
    for (;;) {
        std::vector<Change> changes;
        {
            std::unique_lock<std::mutex> lock(mutex_);
            // Only an unconnected loop waits here; a connected one is paced by the poll in
            // ReadMessages.
            if (!connected) wake_.wait_until(lock, retryAt, [&] { return stop_; });
            if (stop_) break;
            // Taking the queue by swap lets the network work below run without the lock, so
            // Publish and Withdraw do not wait for Redis.
            changes.swap(outgoing_);
        }
        if (!connected) {
            for (auto& ch : changes) // remembered for the next full publication
                ch.room ? void(mine_[ch.name] = *ch.room) : void(mine_.erase(ch.name));
            if (Clock::now() < retryAt) continue;
            // The order matters: with the subscription made first, a change another relay
            // announces during ReadAll waits on the channel and is not lost. Publishing before
            // reading lets the others learn of this relay at once.
            if (ConnectBoth() && PublishAll() && ReadAll()) {
                connected = true;
                up_ = true;
                heartbeatAt = Clock::now() + kHeartbeat;
                fullReadAt = Clock::now() + kFullRead;
            } else {
                lose();
            }
            continue;
        }
        bool ok = SendChanges(changes);
        if (ok && Clock::now() >= heartbeatAt) {
            ok = Heartbeat();
            heartbeatAt = Clock::now() + kHeartbeat;
        }
        if (ok && Clock::now() >= fullReadAt) {
            ok = ReadAll();
            fullReadAt = Clock::now() + kFullRead;
        }
        // The wait of 20 ms is also about the longest a queued change lies before the next turn
        // sends it.
        if (ok) ok = ReadMessages(20);
        // Done after all waiting messages are handled, so several announcements in one turn cost a
        // single read.
        if (ok && readAllSoon_) {
            readAllSoon_ = false;
            ok = ReadAll();
            fullReadAt = Clock::now() + kFullRead;
        }
        if (!ok) lose();
    }
    if (connected) { // a relay that stops says so: the others forget its rooms at once
        std::string rooms = prefix_ + "rooms:" + self_;
        // The keys go before the message, so a relay that reads anew on receiving it no longer
        // finds this one. The result is not looked at: if the commands fail, the keys expire by
        // themselves.
        commands_->Run({{"DEL", rooms},
                        {"DEL", prefix_ + "relay:" + self_},
                        {"SREM", prefix_ + "relays", self_},
                        {"PUBLISH", prefix_ + "changes", self_ + "\n\n"}});
    }
    Disconnect();
}

// Two connections are needed because a subscribed one takes no ordinary commands in the protocol
// used here.
bool RedisPresence::ConnectBoth() {
    Disconnect();
    commands_ = std::make_unique<Connection>();
    subscription_ = std::make_unique<Connection>();
    if (host_.empty() || !commands_->Open(host_, port_) || !subscription_->Open(host_, port_)) return false;
    // The subscription's answers are read as they come (ReadMessages), not by a blocking call.
    std::string channel = prefix_ + "changes";
    const char* argv[] = {"SUBSCRIBE", channel.c_str()};
    size_t lengths[] = {9, channel.size()};
    redisContext* s = subscription_->c;
    if (redisAppendCommandArgv(s, 2, argv, lengths) != REDIS_OK) return false;
    void* raw = nullptr;
    // Sends the SUBSCRIBE and waits for its answer, so the subscription stands before Loop goes on
    // to publish and read.
    if (redisGetReply(s, &raw) != REDIS_OK || !raw) return false;
    freeReplyObject(raw);
    return true;
}

void RedisPresence::Disconnect() {
    commands_.reset();
    subscription_.reset();
}

// Rebuilds this relay's hash from mine_. The DEL at the front removes rooms that were withdrawn
// while there was no connection.
bool RedisPresence::PublishAll() {
    std::string rooms = prefix_ + "rooms:" + self_;
    std::vector<Command> cmds = {{"DEL", rooms}};
    Command hset = {"HSET", rooms};
    for (auto& [name, room] : mine_) {
        hset.push_back(name);
        hset.push_back(RoomJson(room).dump());
        // NX leaves a name that is already taken with its holder; Redis then answers nil, which
        // Run does not count as an error.
        cmds.push_back({"SET", prefix_ + "name:" + name, self_, "NX", "EX", std::to_string(kNameSeconds)});
    }
    // The command starts with two words, so more than two means at least one room. An HSET without
    // fields is an error in Redis and would fail the whole batch.
    if (hset.size() > 2) cmds.push_back(hset);
    nlohmann::json regions = regions_;
    cmds.push_back({"SET", prefix_ + "relay:" + self_, regions.dump(), "EX", std::to_string(kExpireSeconds)});
    cmds.push_back({"EXPIRE", rooms, std::to_string(kExpireSeconds)});
    // The relay's own key is set before the relay is listed, because ReadAll on another relay
    // strikes from the set any member whose key is missing.
    cmds.push_back({"SADD", prefix_ + "relays", self_});
    // The others read this relay's rooms anew (after Redis came back, or this relay started again).
    cmds.push_back({"PUBLISH", prefix_ + "changes", self_ + "\n\n"});
    return commands_->Run(cmds);
}

// Reads every other listed relay into local maps and replaces the shared ones only when all
// commands have worked, so a failure halfway leaves the old state whole for `lose` to clear.
bool RedisPresence::ReadAll() {
    std::vector<Reply> members;
    if (!commands_->Run({{"SMEMBERS", prefix_ + "relays"}}, &members)) return false;
    std::vector<std::string> others;
    if (members[0]->type == REDIS_REPLY_ARRAY)
        for (size_t i = 0; i < members[0]->elements; ++i)
            if (std::string a = Text(members[0]->element[i]); a != self_) others.push_back(a);
    std::vector<Command> cmds;
    for (auto& a : others) {
        cmds.push_back({"GET", prefix_ + "relay:" + a});
        cmds.push_back({"HGETALL", prefix_ + "rooms:" + a});
    }
    std::vector<Reply> replies;
    if (!commands_->Run(cmds, &replies)) return false;
    std::map<std::string, std::vector<std::string>> relays = {{self_, regions_}};
    decltype(theirs_) theirs;
    std::vector<Command> gone;
    // Each relay has two replies, its GET and then its HGETALL: for i = 1 they are replies[2] and
    // replies[3].
    for (size_t i = 0; i < others.size(); ++i) {
        const redisReply* key = replies[2 * i].get();
        const redisReply* hash = replies[2 * i + 1].get();
        if (key->type != REDIS_REPLY_STRING) { // expired: that relay is gone
            // A relay struck off by mistake, after a long pause, comes back with the SADD of its
            // next heartbeat.
            gone.push_back({"SREM", prefix_ + "relays", others[i]});
            continue;
        }
        auto regions = nlohmann::json::parse(Text(key), nullptr, false);
        if (regions.is_array())
            for (auto& r : regions)
                if (r.is_string()) relays[others[i]].push_back(r.get<std::string>());
        auto& rooms = theirs[others[i]];
        if (hash->type == REDIS_REPLY_ARRAY)
            for (size_t k = 0; k + 1 < hash->elements; k += 2)
                if (auto room = RoomFrom(others[i], Text(hash->element[k]), Text(hash->element[k + 1])))
                    rooms[room->name] = *room;
    }
    if (!gone.empty() && !commands_->Run(gone)) return false;
    theirs_ = std::move(theirs);
    // Forget must come first, or it would wipe the rooms pushed after it. It also covers rooms
    // that vanished without a message.
    Push({PresenceUpdate::Kind::Forget, {}});
    for (auto& [relay, rooms] : theirs_)
        for (auto& [name, room] : rooms)
            Push({PresenceUpdate::Kind::Room, room});
    // Locked only now, since each Push above takes the same mutex.
    std::lock_guard<std::mutex> lock(mutex_);
    relays_ = std::move(relays);
    return true;
}

// Renews this relay's keys, then compares the listed relays with those known. The region key is
// written again and not just extended, so it returns even if it had expired.
bool RedisPresence::Heartbeat() {
    std::string rooms = prefix_ + "rooms:" + self_;
    nlohmann::json regions = regions_;
    if (!commands_->Run(
            {{"SET", prefix_ + "relay:" + self_, regions.dump(), "EX", std::to_string(kExpireSeconds)},
             {"EXPIRE", rooms, std::to_string(kExpireSeconds)},
             {"SADD", prefix_ + "relays", self_}}))
        return false;
    // Relays that stopped refreshing their keys are gone, and relays that appeared are read.
    std::vector<Reply> members;
    if (!commands_->Run({{"SMEMBERS", prefix_ + "relays"}}, &members)) return false;
    std::vector<std::string> listed;
    if (members[0]->type == REDIS_REPLY_ARRAY)
        for (size_t i = 0; i < members[0]->elements; ++i)
            if (std::string a = Text(members[0]->element[i]); a != self_) listed.push_back(a);
    std::vector<Command> exists;
    for (auto& a : listed)
        exists.push_back({"EXISTS", prefix_ + "relay:" + a});
    std::vector<Reply> alive;
    if (!commands_->Run(exists, &alive)) return false;
    bool fresh = false;
    for (size_t i = 0; i < listed.size(); ++i) {
        bool live = alive[i]->type == REDIS_REPLY_INTEGER && alive[i]->integer == 1;
        bool known;
        {
            std::lock_guard<std::mutex> lock(mutex_);
            known = relays_.count(listed[i]) > 0;
            // relays_ is read by other threads through Relays(), hence the lock; it ends before
            // the Push calls below, which need it themselves.
            if (!live) relays_.erase(listed[i]);
        }
        if (!live) {
            if (auto it = theirs_.find(listed[i]); it != theirs_.end()) {
                // A relay that died sends no messages about its rooms, so theirs_ supplies what to
                // report as gone.
                for (auto& [name, room] : it->second)
                    Push({PresenceUpdate::Kind::Gone, room});
                theirs_.erase(it);
            }
        }
        fresh = fresh || (live && !known);
    }
    // Its regions and rooms are still unknown here, and ReadAll fetches both.
    return fresh ? ReadAll() : true;
}

// mine_ is updated while the commands are gathered, before anything is sent. If sending fails, the
// changes are not lost: PublishAll sends them from mine_ after the next connect.
bool RedisPresence::SendChanges(std::vector<Change>& changes) {
    if (changes.empty()) return true;
    std::string rooms = prefix_ + "rooms:" + self_, channel = prefix_ + "changes";
    std::vector<Command> cmds;
    for (auto& ch : changes) {
        // Has to be asked before mine_ takes the room in; afterwards every room would look known
        // and its name would never be claimed.
        bool added = ch.room && !mine_.count(ch.name);
        if (ch.room) {
            mine_[ch.name] = *ch.room;
            std::string json = RoomJson(*ch.room).dump();
            cmds.push_back({"HSET", rooms, ch.name, json});
            // A message is relay, name and JSON, split by line breaks. An empty third part means
            // the room is gone, and an empty name means the relay's rooms are to be read anew.
            cmds.push_back({"PUBLISH", channel, self_ + "\n" + ch.name + "\n" + json});
            if (added)
                cmds.push_back(
                    {"SET", prefix_ + "name:" + ch.name, self_, "NX", "EX", std::to_string(kNameSeconds)});
        } else {
            mine_.erase(ch.name);
            cmds.push_back({"HDEL", rooms, ch.name});
            cmds.push_back({"DEL", prefix_ + "name:" + ch.name});
            cmds.push_back({"PUBLISH", channel, self_ + "\n" + ch.name + "\n"});
        }
    }
    // The first HSET after the hash was missing creates it without an expiry, and the rooms of a
    // relay that dies would then stay in Redis.
    cmds.push_back({"EXPIRE", rooms, std::to_string(kExpireSeconds)});
    return commands_->Run(cmds);
}

// Waits up to waitMs for data and handles every message that is complete; false means the
// connection is lost. Silence, or a signal interrupting the wait, is no failure.
bool RedisPresence::ReadMessages(int waitMs) {
    redisContext* s = subscription_->c;
    pollfd p{s->fd, POLLIN, 0};
    int ready = poll(&p, 1, waitMs);
    if (ready < 0) return errno == EINTR;
    if (ready == 0) return true;
    if (p.revents & (POLLERR | POLLHUP)) return false;
    // Reads once what has arrived into hiredis's reader. The loop below takes whole replies out of
    // it, and a message cut in half stays there until the rest comes.
    if (redisBufferRead(s) != REDIS_OK) return false;
    for (;;) {
        void* raw = nullptr;
        if (redisGetReplyFromReader(s, &raw) != REDIS_OK) return false;
        if (!raw) return true;
        Reply reply(static_cast<redisReply*>(raw), freeReplyObject);
        // A published message is an array of "message", the channel and the text; anything else is
        // passed over.
        if (reply->type != REDIS_REPLY_ARRAY || reply->elements != 3 || Text(reply->element[0]) != "message")
            continue;
        std::string text = Text(reply->element[2]);
        auto first = text.find('\n');
        auto second = first == std::string::npos ? first : text.find('\n', first + 1);
        if (second == std::string::npos) continue;
        // For "r2\nlobby\n{}" the breaks are at 2 and 8, so the name is the five characters from
        // position 3.
        std::string relay = text.substr(0, first), name = text.substr(first + 1, second - first - 1);
        // This relay is subscribed to the channel it publishes on, so its own messages come back.
        if (relay == self_) continue;
        if (name.empty()) { // that relay published all of its rooms anew
            readAllSoon_ = true;
            continue;
        }
        std::string_view body = std::string_view(text).substr(second + 1);
        if (body.empty()) {
            auto r = theirs_.find(relay);
            if (r == theirs_.end() || !r->second.count(name)) continue;
            // Copied before the erase, because the Gone update carries the room as it was last
            // known.
            SharedRoom gone = r->second[name];
            r->second.erase(name);
            Push({PresenceUpdate::Kind::Gone, gone});
        } else if (auto room = RoomFrom(relay, name, body)) {
            // Creates the relay's entry if it has not been read yet, so Heartbeat can report these
            // rooms as gone should the relay die.
            theirs_[relay][name] = *room;
            Push({PresenceUpdate::Kind::Room, *room});
        }
    }
}

} // namespace Tallowmere::Relay
