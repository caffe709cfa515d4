/*
 * Keeps the lobbies and rooms of each region and answers the requests about them. A connection
 * that enters a room leaves the lobby first, and JoinLobby refuses one that is in a room. Changes
 * to rooms are noted by name through Changed, and once a turn PushLobbies turns the names into
 * lobby updates and notices to the other relays. ApplyPresence brings in the rooms those relays
 * hold, which are listed here but joined there. Rooms and lobbies hold plain pointers to peers, so
 * a peer has to be taken out of both before it is destroyed.
 */
#include "RelayImpl.h"

#include <algorithm>
#include <sodium.h>

namespace Tallowmere::Relay {

// Shows the lobby only the properties the room names for it, and skips a named key that has no
// value yet: with properties "map" and "seed" and lobby keys "map" and "mode", just "map" is sent.
Wire::RoomListEntry RelayServer::Impl::Entry(const Room& r) {
    Wire::RoomListEntry e;
    e.name = r.name;
    e.playerCount = static_cast<int32_t>(r.members.size());
    e.maxPlayers = r.maxPlayers;
    for (auto& key : r.lobbyProperties)
        if (auto it = r.properties.find(key); it != r.properties.end()) e.properties.insert(*it);
    return e;
}

// The full list goes out once, marked complete; after that PushLobbies sends only what changed.
// Joining again while in the lobby simply sends the full list anew.
void RelayServer::Impl::JoinLobby(Peer& p) {
    if (p.room) return Fail(p, Wire::Kind::JoinLobby, RelayErrorCode::InvalidOperation, "in a room");
    // operator[] would create a missing region, so p.region has to be one this relay serves.
    Region& region = regions[p.region];
    region.lobby.insert(&p);
    p.lobby = &region;
    Wire::RoomList list;
    list.complete = true;
    std::vector<const Room*> listed;
    for (auto& [name, room] : region.rooms)
        if (room->Listed()) listed.push_back(room.get());
    // Oldest room first: the sequence is handed out at creation, while the map's order follows the
    // random names or none at all.
    std::sort(listed.begin(), listed.end(), [](auto* a, auto* b) { return a->sequence < b->sequence; });
    for (auto* r : listed)
        list.rooms.push_back(Entry(*r));
    for (auto& [name, room] : region.remote) // the other relays' rooms after this one's
        if (room.Listed()) list.rooms.push_back(Entry(room));
    Send(p, Wire::LobbyJoined{});
    Send(p, list);
}

// Does nothing for a peer outside a lobby, so Enter can call it without asking.
void RelayServer::Impl::LeaveLobby(Peer& p) {
    if (p.lobby) p.lobby->lobby.erase(&p);
    p.lobby = nullptr;
}

// Works from names, not from copies of the rooms: a room that changed ten times in a turn yields
// one entry, holding its state as of now.
void RelayServer::Impl::PushLobbies() {
    for (auto& [name, region] : regions) {
        if (presence) {
            for (auto& roomName : region.toShare) {
                auto it = region.rooms.find(roomName);
                if (it != region.rooms.end()) {
                    presence->Publish(Shared(*it->second, publicAddress));
                } else {
                    // A name that no longer has a room belongs to one that closed during the turn.
                    presence->Withdraw(roomName);
                }
            }
        }
        region.toShare.clear();
        if (region.changed.empty()) continue;
        // With nobody in the lobby the changes can be dropped, since whoever joins later gets the
        // full list.
        if (!region.lobby.empty()) {
            Wire::RoomList list;
            for (auto& roomName : region.changed) {
                auto local = region.rooms.find(roomName);
                auto remote = region.remote.find(roomName);
                // A room held here decides alone, even over a remote one of the same name. If it
                // is not listed, or no room of that name is left, clients are told it is removed;
                // that can name a room they never saw, such as one opened and closed within one
                // turn.
                if (local != region.rooms.end() && local->second->Listed()) {
                    list.rooms.push_back(Entry(*local->second));
                } else if (local == region.rooms.end() && remote != region.remote.end() &&
                           remote->second.Listed()) {
                    list.rooms.push_back(Entry(remote->second));
                } else {
                    Wire::RoomListEntry gone;
                    gone.name = roomName;
                    gone.removed = true;
                    list.rooms.push_back(std::move(gone));
                }
            }
            std::vector<Peer*> members(region.lobby.begin(), region.lobby.end());
            Broadcast(members, Wire::Encode(list));
        }
        region.changed.clear();
    }
}

// For this relay's own rooms only. ApplyPresence fills `changed` directly, because a remote name
// in `toShare` would find no local room in PushLobbies and be withdrawn.
void RelayServer::Impl::Changed(Region& region, const std::string& name) {
    region.changed.insert(name);
    if (presence) region.toShare.insert(name);
}

// Rooms that are not visible are shared too, with the flag, so that joining one by name through
// another relay can still be redirected. Only the lobby's properties travel; the others stay on
// this relay.
SharedRoom RelayServer::Impl::Shared(const Room& room, const std::string& relay) {
    SharedRoom s;
    s.name = room.name;
    s.region = room.region->name;
    s.relay = relay;
    s.playerCount = static_cast<int32_t>(room.members.size());
    s.maxPlayers = room.maxPlayers;
    s.open = room.open;
    s.visible = room.visible;
    for (auto& key : room.lobbyProperties)
        if (auto it = room.properties.find(key); it != room.properties.end()) s.properties.insert(*it);
    return s;
}

Wire::RoomListEntry RelayServer::Impl::Entry(const SharedRoom& r) {
    Wire::RoomListEntry e;
    e.name = r.name;
    e.playerCount = r.playerCount;
    e.maxPlayers = r.maxPlayers;
    e.properties = r.properties;
    return e;
}

// Applies updates in the order they came. Poll calls this just before PushLobbies, so remote
// changes reach the lobbies in the same turn.
void RelayServer::Impl::ApplyPresence() {
    if (!presence) return;
    for (auto& u : presence->TakeUpdates()) {
        if (u.kind == PresenceUpdate::Kind::Forget) {
            for (auto& [name, region] : regions) {
                // The names have to be noted before the clear, or the lobbies would never hear
                // that these rooms are gone. A room announced again later in the same batch ends
                // up listed, as PushLobbies looks at the final state.
                for (auto& [roomName, room] : region.remote)
                    region.changed.insert(roomName);
                region.remote.clear();
            }
            continue;
        }
        auto it = regions.find(u.room.region);
        if (it == regions.end()) continue; // a region this relay does not serve
        Region& region = it->second;
        if (region.rooms.count(u.room.name)) continue; // ours: what we hold is what counts
        if (u.kind == PresenceUpdate::Kind::Gone) {
            auto known = region.remote.find(u.room.name);
            // Only the relay on record may take a room away: once B's entry has replaced A's under
            // a name, a late notice from A changes nothing.
            if (known == region.remote.end() || known->second.relay != u.room.relay) continue;
            region.remote.erase(known);
        } else {
            region.remote[u.room.name] = u.room;
        }
        region.changed.insert(u.room.name);
    }
}

// Lists, for each region served here, the addresses of the relays that serve it. If this relay has
// "eu" and "us" and another has "us", then "eu" gets one address and "us" gets two.
Wire::RegionList RelayServer::Impl::Regions() const {
    Wire::RegionList list{options.regions, {}};
    std::map<std::string, std::vector<std::string>> relays = {{publicAddress, options.regions}};
    if (presence) relays = presence->Relays();
    // Set again after the shared table replaced the map, so this relay is listed correctly
    // whatever that table says about it.
    relays[publicAddress] = options.regions;
    for (auto& region : options.regions) {
        Wire::RegionRelays r{region, {}};
        for (auto& [address, served] : relays)
            if (std::find(served.begin(), served.end(), region) != served.end())
                r.addresses.push_back(address);
        list.relays.push_back(std::move(r));
    }
    return list;
}

// Looks at key lengths alone, counted in bytes, so a non-ASCII character takes more than one. The
// number of properties is for the callers to limit.
std::optional<std::string> RelayServer::Impl::CheckProperties(const RelayProperties& props) {
    for (auto& [key, value] : props)
        if (key.empty() || key.size() > kMaxPropertyKeyBytes)
            return fmt::format("property keys take 1 to {} bytes", kMaxPropertyKeyBytes);
    return std::nullopt;
}

// Six random bytes become twelve hex digits; the padding keeps the length fixed, 0x0a giving "0a".
std::string RelayServer::Impl::RandomRoomName() {
    unsigned char bytes[6];
    randombytes_buf(bytes, sizeof bytes);
    std::string name;
    for (unsigned char b : bytes)
        name += fmt::format("{:02x}", b);
    return name;
}

// Remote rooms count as taken as far as presence has reported them.
std::string RelayServer::Impl::NewRoomName(const Region& region) {
    for (;;) {
        std::string name = RandomRoomName();
        if (!region.rooms.count(name) && !region.remote.count(name)) return name;
    }
}

// Enter adds the peer to the members before this runs, so the player list includes the newcomer,
// and localActor tells it which entry is its own. All properties are sent, not just the lobby's.
Wire::RoomJoined RelayServer::Impl::Joined(const Room& room, const Peer& p, bool created) {
    Wire::RoomJoined m;
    m.name = room.name;
    m.created = created;
    m.localActor = p.actor;
    m.maxPlayers = room.maxPlayers;
    m.open = room.open;
    m.visible = room.visible;
    m.properties = room.properties;
    m.lobbyProperties = room.lobbyProperties;
    for (Peer* member : room.members)
        m.players.push_back(Entry(*member));
    return m;
}

// Every check comes before the first change, so a refused request leaves nothing behind.
void RelayServer::Impl::CreateRoom(Peer& p, const Wire::CreateRoom& m) {
    constexpr auto op = Wire::Kind::CreateRoom;
    if (p.room) return Fail(p, op, RelayErrorCode::InvalidOperation, "already in a room");
    // Counts rooms created, not rooms open: LeaveRoom gives nothing back, so with a limit of 16
    // the 17th request fails even if the earlier rooms are closed.
    if (p.roomsCreated >= options.maxRoomsPerPeer)
        return Fail(p, op, RelayErrorCode::RoomLimit,
                    fmt::format("a connection creates at most {} rooms", options.maxRoomsPerPeer));
    if (m.maxPlayers < 1 || m.maxPlayers > kMaxPlayersPerRoom)
        return Fail(p, op, RelayErrorCode::InvalidArguments,
                    fmt::format("maximum players must be 1 to {}", kMaxPlayersPerRoom));
    if (auto err = CheckProperties(m.properties)) return Fail(p, op, RelayErrorCode::InvalidArguments, *err);
    if (m.properties.size() > kMaxRoomProperties || m.lobbyProperties.size() > kMaxRoomProperties)
        return Fail(p, op, RelayErrorCode::PropertyLimit,
                    fmt::format("a room holds at most {} properties", kMaxRoomProperties));
    Region& region = regions[p.region];
    auto room = std::make_unique<Room>();
    room->name = NewRoomName(region);
    room->sequence = nextRoomSequence++;
    room->region = &region;
    room->visible = m.visible;
    room->open = m.open;
    room->maxPlayers = m.maxPlayers;
    room->properties = m.properties;
    room->lobbyProperties = m.lobbyProperties;
    // Taken before the move, which empties `room`. The Room itself stays at its place on the heap,
    // so this reference and the peers' pointers to it hold.
    Room& r = *room;
    region.rooms[r.name] = std::move(room);
    ++p.roomsCreated;
    ++counters.roomsCreated;
    counters.rooms = counters.rooms + 1;
    log->debug("{} created room {}", p.userId, r.name);
    Enter(p, r, true);
}

void RelayServer::Impl::Enter(Peer& p, Room& room, bool created) {
    LeaveLobby(p);
    p.room = &room;
    // Numbers only go up within a room, so one that has left is not mistaken for a later player.
    p.actor = room.nextActor++;
    room.members.push_back(&p);
    // The others hear of the newcomer, who is left out here because the Joined message already
    // lists it.
    if (!created) Broadcast(room.members, Wire::Encode(Wire::PlayerJoined{Entry(p)}), &p);
    Send(p, Joined(room, p, created));
    Changed(*room.region, room.name);
}

// Visibility is not checked: a hidden room can be joined by whoever knows its name.
void RelayServer::Impl::JoinRoom(Peer& p, const std::string& name) {
    constexpr auto op = Wire::Kind::JoinRoom;
    if (p.room) return Fail(p, op, RelayErrorCode::InvalidOperation, "already in a room");
    Region& region = regions[p.region];
    auto it = region.rooms.find(name);
    if (it == region.rooms.end()) {
        // A room of another relay: the client goes there. The door is checked here as far as this relay
        // knows it; that relay has the last word.
        auto remote = region.remote.find(name);
        if (remote == region.remote.end())
            return Fail(p, op, RelayErrorCode::RoomNotFound, "no room " + name);
        const SharedRoom& r = remote->second;
        if (!r.open) return Fail(p, op, RelayErrorCode::RoomClosed, "room " + name + " is closed");
        if (r.playerCount >= r.maxPlayers)
            return Fail(p, op, RelayErrorCode::RoomFull, "room " + name + " is full");
        // A redirect, not a failure; the peer stays in the lobby if it was there.
        return Send(p, Wire::RoomElsewhere{name, r.relay});
    }
    Room& room = *it->second;
    if (!room.open) return Fail(p, op, RelayErrorCode::RoomClosed, "room " + name + " is closed");
    if (room.members.size() >= static_cast<size_t>(room.maxPlayers))
        return Fail(p, op, RelayErrorCode::RoomFull, "room " + name + " is full");
    Enter(p, room, false);
}

// Does nothing for a peer outside a room.
void RelayServer::Impl::LeaveRoom(Peer& p) {
    Room* room = p.room;
    if (!room) return;
    room->members.erase(std::remove(room->members.begin(), room->members.end(), &p), room->members.end());
    p.room = nullptr;
    Region& region = *room->region;
    // Has to come before the erase below, which destroys the room and its name. PushLobbies later
    // finds the name without a room and reports it gone.
    Changed(region, room->name);
    if (room->members.empty()) {
        log->debug("room {} closed: empty", room->name);
        region.rooms.erase(room->name); // room is gone from here on
        counters.rooms = counters.rooms - 1;
        return;
    }
    // The peer is already out of the members, so it gets no notice about itself; p.actor still
    // holds its number in this room.
    Broadcast(room->members, Wire::Encode(Wire::PlayerLeft{p.actor}));
}

// Open to any member of the room, not just its creator.
void RelayServer::Impl::SetProperties(Peer& p, const Wire::SetRoomProperties& m) {
    constexpr auto op = Wire::Kind::SetRoomProperties;
    if (!p.room) return Fail(p, op, RelayErrorCode::InvalidOperation, "not in a room");
    Room& room = *p.room;
    if (auto err = CheckProperties(m.properties)) return Fail(p, op, RelayErrorCode::InvalidArguments, *err);
    // Only new keys count towards the limit. A room with 3 properties that gets one known key and
    // two new ones is checked as 5, and a full room can still change what it has. Nothing is
    // written until this passes.
    size_t added = 0;
    for (auto& [key, value] : m.properties)
        added += room.properties.count(key) ? 0 : 1;
    if (room.properties.size() + added > kMaxRoomProperties)
        return Fail(p, op, RelayErrorCode::PropertyLimit,
                    fmt::format("a room holds at most {} properties", kMaxRoomProperties));
    // Only a key shown in the lobby makes the room count as changed, so other properties cause no
    // list traffic.
    bool listedChange = false;
    for (auto& [key, value] : m.properties) {
        room.properties[key] = value;
        listedChange = listedChange || std::find(room.lobbyProperties.begin(), room.lobbyProperties.end(),
                                                 key) != room.lobbyProperties.end();
    }
    // Every member, the setter too: all end with the relay's order of changes.
    Broadcast(room.members, Wire::Encode(Wire::RoomPropertiesChanged{p.actor, m.properties}));
    if (listedChange) Changed(*room.region, room.name);
}

// A field left out keeps its value, and the broadcast carries both as they now stand, to the
// setter too.
void RelayServer::Impl::SetState(Peer& p, const Wire::SetRoomState& m) {
    if (!p.room) return Fail(p, Wire::Kind::SetRoomState, RelayErrorCode::InvalidOperation, "not in a room");
    Room& room = *p.room;
    if (m.open) room.open = *m.open;
    if (m.visible) room.visible = *m.visible;
    Broadcast(room.members, Wire::Encode(Wire::RoomStateChanged{room.open, room.visible}));
    Changed(*room.region, room.name);
}

// The events are passed on without being decoded here, so `count` has to match what `bytes` holds.
// A sender outside a room gets no error reply, just a count.
void RelayServer::Impl::RaiseEvents(Peer& p, size_t count, std::string_view bytes) {
    if (!p.room) {
        ++counters.droppedEventsOutsideRoom; // it left the room while these were on the way
        return;
    }
    ++counters.eventMessages;
    counters.events += count;
    if (p.room->members.size() < 2) return;
    Wire::ForwardEventsInto(forward, p.actor, bytes);
    size_t sent = Broadcast(p.room->members, forward, &p);
    // Counts events per receiver: 3 events accepted for 4 others add 12.
    counters.eventDeliveries += sent * count;
}

} // namespace Tallowmere::Relay
