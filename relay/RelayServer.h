#pragma once
// The relay: name service, lobbies, rooms and event fan-out over ENet (PROTOCOL.md next to this file).
//
//   RelayServer relay(options);
//   if (!relay.Start(&error)) ...;      // binds the UDP port; Port() is the one taken
//   relay.Run();                        // until Stop() (from any thread or a signal handler)
//
// One thread runs everything (Run, or Poll in a loop of the caller's own); the only other threads are
// those calling Stop and Stats. Identity lookups at the API server run on libcurl's multi interface
// inside the same loop and never block it.
#include "RelayOptions.h"

#include <cstdint>
#include <memory>
#include <string>

namespace Tallowmere::Relay {

// Counters since Start. Every dropped message also ends its sender's connection with a cause.
struct RelayStats {
    uint64_t connections = 0; // accepted connections
    uint64_t peers = 0;       // connected now
    uint64_t authenticated = 0, authRejected = 0, authUnavailable = 0, authTimeouts = 0;
    uint64_t messages = 0, bytes = 0; // received from clients
    uint64_t droppedTooLarge = 0, droppedMalformed = 0, droppedUnknownKind = 0, droppedFlood = 0;
    uint64_t droppedOutOfState = 0;        // a message the sender may not send in its state
    uint64_t droppedEventsOutsideRoom = 0; // events of a connection in no room (no disconnect: a race)
    uint64_t refusedConnections = 0;       // wrong protocol, or the relay is full
    uint64_t kicked = 0;                   // connections the relay ended with a cause
    uint64_t eventMessages = 0, events = 0, eventDeliveries = 0;
    uint64_t rooms = 0, roomsCreated = 0;
    uint64_t datagramsSent = 0, datagramsReceived = 0; // UDP datagrams, ENet's own (pings, acks) included
    uint64_t turns = 0;                                // turns of the loop (each makes ENet visit every slot)
    uint64_t retransmissions = 0;  // stream messages sent again for want of an acknowledgement in time
    uint64_t bareAcks = 0;         // stream datagrams holding only an acknowledgement
    uint64_t stalls = 0;           // turns whose work took longer than the streams' shortest resend time
    uint64_t droppedStream = 0;    // datagrams that break the stream (truncated, out of its window, ...)
    uint64_t streamTimeouts = 0;   // connections ended for not acknowledging what they were sent
    uint64_t droppedHeldAhead = 0; // connections ended for sending more than is held ahead of a gap
    uint64_t lookupsInFlight = 0;  // identity requests to the API server open now
    // Connection attempts left unanswered before ENet's handshake (over the admission rate in all or of
    // their address, or while too many connections wait to sign in); their clients try again.
    uint64_t deferredConnects = 0;
    uint64_t Dropped() const {
        return droppedTooLarge + droppedMalformed + droppedUnknownKind + droppedFlood + droppedOutOfState +
               droppedStream + droppedHeldAhead;
    }
};

class RelayServer {
public:
    explicit RelayServer(RelayOptions options);
    ~RelayServer(); // ends every connection with ServerShutdown
    RelayServer(const RelayServer&) = delete;
    RelayServer& operator=(const RelayServer&) = delete;

    // Binds the port. False (and the reason) when it cannot.
    bool Start(std::string* error = nullptr);
    const std::string& Host() const;
    int Port() const;

    // One turn of the loop: waits up to timeoutMs for traffic, handles it, sends.
    void Poll(int timeoutMs);
    // Polls until Stop(), then ends every connection with ServerShutdown.
    void Run();
    // Safe from any thread and from a signal handler.
    void Stop();
    // Safe from any thread.
    RelayStats Stats() const;

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

} // namespace Tallowmere::Relay
