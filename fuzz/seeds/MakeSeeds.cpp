// tm-fuzz-seeds OUT: writes the starting inputs of every fuzz target into OUT/<target>/, from our own
// documents and our own traffic:
// - battle events: the events a battle screen raises in the simulator's battles of seeds/battles/ (the
//   messages the opponent receives), cut into messages of a few events, and every other code as the
//   screen raises it;
// - relay messages: every message kind as the client and the relay write them, the raised events among
//   them; stream datagrams: the datagrams two stream ends exchange carrying those messages;
// - master documents: data/master, whole and cut to their first records; the scanner: documents of its
//   record in every way of writing them;
// - layouts: every template of assets/ui; automation scripts: the screen tests' scripts;
// - the preference and credential files as the client writes them;
// - server requests: a request of every route with the bodies the client sends.
// The README says how these become the committed corpora (merged, so only inputs that add coverage stay).
#include "SimRunner.h"
#include "battleflow/GameEvents.h"
#include "battleflow/MatchingRules.h"
#include "net/RelayProtocol.h"
#include "net/RelayStream.h"
#include "platform/Storage.h"

#include <cstdio>
#include <fstream>
#include <map>
#include <nlohmann/json.hpp>
#include <sstream>
#include <string>
#include <vector>

using namespace Tallowmere;
using namespace Tallowmere::Platform;
namespace fs = std::filesystem;
using nlohmann::json;

namespace {

// Root of the output tree. main sets it before any writer runs; while it is empty, Write would put
// its folders under the current directory.
fs::path g_out;
// Counts calls of Write, not files on disk: writing the same name twice for one target leaves one
// file but adds two here.
int g_written = 0;

// Puts one seed into the folder of its target, creating the folder on first use. An existing file
// of that name is replaced, so a caller has to keep its names distinct within a target; the
// numbered seeds do it with a running counter.
void Write(const std::string& target, const std::string& name, std::string_view bytes) {
    // Does nothing when the folder is already there. It has to come first, since opening an output
    // file does not create missing parent folders.
    fs::create_directories(g_out / target);
    // Binary mode keeps the bytes as given, with no line-end translation; seeds hold MessagePack
    // and datagrams as well as text. The temporary stream is closed at the end of this statement,
    // so the file can be read right after.
    std::ofstream(g_out / target / name, std::ios::binary)
        .write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    ++g_written;
}

// Returns the bytes of a file unchanged, line ends included. A file that cannot be opened gives an
// empty string rather than an error, so a caller that needs the content finds out only when it
// parses it.
std::string ReadText(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

// ---- battle events ----

ContentValue ValueOf(const json& j) {
    // The integer test must come first, because is_number() is true for integers too: 3 becomes an
    // int32 value, while 3.0 stays a double. With the two swapped, every integer would turn into a
    // double and the event content would change kind.
    if (j.is_number_integer()) return ContentValue(j.get<int32_t>());
    if (j.is_number()) return ContentValue(j.get<double>());
    // What is left has to be a string: get throws on true, null, a list or an object, which ends
    // the program.
    return ContentValue(j.get<std::string>());
}

// The events the local side raised in a simulated battle, in order.
std::vector<RelayEvent> SimulatedBattle(const fs::path& script, uint64_t seed) {
    // The simulator runs in this process and prints to a string stream, one JSON object per line.
    // The raised events are picked out of that text below; script and seed together choose the
    // battle.
    Sim::SimOptions options;
    options.master = TM_MASTER_DIR;
    options.script = script;
    options.seed = seed;
    std::ostringstream out, err;
    // A failed battle ends the whole program. main records the battles before it writes anything,
    // so no seed has been written at this point.
    if (Sim::RunSim(options, out, err) != Sim::kExitOk) {
        std::fprintf(stderr, "the battle %s did not run: %s\n", script.c_str(), err.str().c_str());
        std::exit(1);
    }
    std::vector<RelayEvent> events;
    std::istringstream lines(out.str());
    for (std::string line; std::getline(lines, line);) {
        // Parsing without exceptions gives a discarded value for a line that is not JSON, and
        // is_object() is false for it. Such lines, and objects without a "raise" member, are
        // passed over.
        json j = json::parse(line, nullptr, false);
        if (!j.is_object() || !j.contains("raise")) continue;
        auto type = EventTypeFromName(j["raise"].get<std::string>());
        // A name that matches no event type is skipped, since without a type there is no code to
        // send.
        if (!type) continue;
        RelayEvent e{static_cast<uint8_t>(*type), {}};
        // The order of the content values is kept, as they are positional. An event without
        // "content" gets an empty list: the lookup adds a null member, and looping over null does
        // nothing.
        for (const json& v : j["content"])
            e.content.push_back(ValueOf(v));
        events.push_back(std::move(e));
    }
    return events;
}

// Every code the field does not raise, as the battle screen raises it.
std::vector<RelayEvent> ScreenEvents() {
    // Typed events rather than hand-written contents: the loop below calls Serialize on each, so
    // the number, order and kind of the values follow the event classes when those change.
    std::vector<std::shared_ptr<GameEventBase>> typed = {
        std::make_shared<InitializeDataEvent>("7f3a9c2e-user", 2, 12, 431, 5, 1240),
        std::make_shared<StandbyEvent>(),
        std::make_shared<EndTurnEvent>(),
        std::make_shared<InvokeCardSkill>(1, 1, 14),
        std::make_shared<InvokeCutinCardSkillEvent>(2, 0, 31),
        std::make_shared<InvokeCutinCardSkillFailureEvent>(2, 0, 31),
        std::make_shared<InvokeCutinCardSkillSuccessEvent>(2, 0, 31),
        std::make_shared<ChangeAreaEvent>(4, 2, EChangeAreaType::AREA_CRACK),
        std::make_shared<CreateObjectEvent>(3, 1, 4, CARD_ATTRIBUTE::BLUE, 2),
        std::make_shared<ChangeObjectHPEvent>(40, 12, 103),
        std::make_shared<AddDebuffEvent>(7),
        std::make_shared<RemoveDebuffEvent>(DEBUFF_TYPE::DEBUFF_BURN),
        std::make_shared<DestroyObjectEvent>(PlayerSide::ENEMY, 12),
        std::make_shared<DelayEvent>(0.125f),
    };
    std::vector<RelayEvent> events;
    for (const auto& e : typed)
        events.push_back({static_cast<uint8_t>(e->EventType), e->Serialize()});
    // The two test codes are built directly, with a single double as content, and bring the list
    // to 16 events.
    events.push_back({static_cast<uint8_t>(EEventType::TEST_PING), {1775044800.125}});
    events.push_back({static_cast<uint8_t>(EEventType::TEST_PONG), {1775044800.125}});
    return events;
}

// The body of an Events message (the battle target's input): [sender, [[code, content], ...]].
std::string EventsBody(const std::vector<RelayEvent>& events) {
    std::string packet = RelayWire::Encode(RelayWire::Events{.sender = 2, .events = events});
    // Drops the kind byte that Encode puts in front, leaving the MessagePack body alone.
    return packet.substr(1);
}

// Collects the event lists that both the battle seeds and the relay conversation are cut from.
// Every script is played with two seeds, and the screen's events follow as one more "battle". The
// folder is listed in no fixed order, so the number in a name such as battle-3 need not mean the
// same events on another machine.
std::vector<std::vector<RelayEvent>> Recorded() {
    std::vector<std::vector<RelayEvent>> battles;
    for (const auto& entry : fs::directory_iterator(fs::path(TM_FUZZ_DIR) / "seeds" / "battles"))
        if (entry.path().extension() == ".json")
            for (uint64_t seed : {0, 7})
                battles.push_back(SimulatedBattle(entry.path(), seed));
    battles.push_back(ScreenEvents());
    return battles;
}

// Writes the battles in runs of six events, then every screen event once more on its own, named
// after its type. The counter goes on across battles, so a later battle does not overwrite the
// seeds of an earlier one.
void BattleEvents(const std::vector<std::vector<RelayEvent>>& battles) {
    int n = 0;
    for (const auto& battle : battles)
        for (size_t from = 0; from < battle.size(); from += 6) {
            // The end is clamped to the battle's size, as the last run may be short: the 16 screen
            // events give runs of 6, 6 and 4. A battle without events gives no seed.
            std::vector<RelayEvent> part(battle.begin() + static_cast<std::ptrdiff_t>(from),
                                         battle.begin() +
                                             static_cast<std::ptrdiff_t>(std::min(from + 6, battle.size())));
            Write("battle_events", "battle-" + std::to_string(n++), EventsBody(part));
        }
    for (const RelayEvent& e : ScreenEvents())
        Write("battle_events", "code-" + EventTypeName(static_cast<EEventType>(e.code)), EventsBody({e}));
}

// ---- relay messages and stream datagrams ----

std::vector<RelayWire::Message> Conversation(const std::vector<std::vector<RelayEvent>>& battles) {
    using namespace RelayWire;
    // The same room options fill CreateRoom and RoomJoined below, so the room that is joined has
    // the properties of the one that was created.
    RelayRoomOptions room = NewRoomOptions("7f3a9c2e-user", 5, false);
    RelayProperties listed = {{RoomProperty::Started, false},
                              {RoomProperty::UserId, std::string("7f3a9c2e-user")},
                              {RoomProperty::RankId, 5},
                              {RoomProperty::WideRange, false}};
    // Messages of both directions stand in one list, roughly in the order of a session.
    // StreamTraffic relies on that order and sorts the directions apart by kind, so a new message
    // belongs where it would occur in a real connection.
    std::vector<Message> m = {
        GetRegions{"tallowmere"},
        RegionList{{"local", "asia"}},
        Ping{3, "local"},
        Pong{3, "local"},
        Authenticate{"tallowmere", "local", "q8ZJc1w7dC2yT4vN0pL6sRk3Hf9uXe5mAbGiOt-_"},
        Authenticated{"7f3a9c2e-user", "ろうそく職人", 65536, 120},
        JoinLobby{},
        LobbyJoined{},
        RoomList{true, {{"room-1", false, 1, 2, listed}, {"room-2", true, 0, 0, {}}}},
        RoomList{false, {{"room-1", false, 2, 2, listed}}},
        CreateRoom{room.visible, room.open, room.maxPlayers, room.properties, room.lobbyProperties},
        JoinRoom{"room-1"},
        RoomJoined{"room-1",
                   true,
                   1,
                   2,
                   true,
                   true,
                   room.properties,
                   room.lobbyProperties,
                   {{1, "7f3a9c2e-user", "ろうそく職人"}}},
        OperationFailed{Kind::JoinRoom, RelayErrorCode::RoomFull, "the room is full"},
        PlayerJoined{{2, "51bd0e77-user", "Rival"}},
        SetRoomProperties{{{RoomProperty::Started, true}}},
        RoomPropertiesChanged{1, {{RoomProperty::Started, true}}},
        SetRoomState{false, std::nullopt},
        RoomStateChanged{false, true},
        PlayerLeft{2},
        LeaveRoom{},
        RoomLeft{},
        LeaveLobby{},
        LobbyLeft{},
    };
    // Every run of up to four events is added twice, as the client raises it and as the relay
    // passes it on with sender 2. The 16 screen events therefore add four pairs.
    for (const auto& battle : battles)
        for (size_t from = 0; from < battle.size(); from += 4) {
            std::vector<RelayEvent> part(battle.begin() + static_cast<std::ptrdiff_t>(from),
                                         battle.begin() +
                                             static_cast<std::ptrdiff_t>(std::min(from + 4, battle.size())));
            m.push_back(RaiseEvents{part});
            m.push_back(Events{2, part});
        }
    return m;
}

void RelayMessages(const std::vector<RelayWire::Message>& conversation) {
    std::map<std::string, int> seen;
    for (const auto& m : conversation) {
        std::string kind(RelayWire::ToString(RelayWire::KindOf(m)));
        // The count is compared before it is raised: the first message of a kind sees 0 and is
        // named kind-1, the twelfth sees 11 and is named kind-12, and the thirteenth sees 12 and
        // is skipped.
        if (seen[kind]++ >= 12) continue; // a dozen of each is plenty
        Write("relay_messages", kind + "-" + std::to_string(seen[kind]), RelayWire::Encode(m));
    }
}

// A record of the stream target's input: a 16-bit little-endian length and the bytes.
void PutRecord(std::string& out, std::string_view bytes) {
    // Low byte first: 300 bytes (0x012c) are written as 2c 01. The length must stay below 65536,
    // because higher bits do not fit the two bytes and the reader would then lose its place in the
    // input.
    out.push_back(static_cast<char>(bytes.size() & 0xff));
    out.push_back(static_cast<char>(bytes.size() >> 8));
    out.append(bytes);
}

// What one end of a connection receives while both carry the conversation: the input of the stream
// target's raw mode (op 0 a datagram, 1 a message of its own, 2 a flush, 3 time passing).
void StreamTraffic(const std::vector<RelayWire::Message>& conversation) {
    // Two real stream ends produce the traffic, and the input replays the client's side of it. Its
    // own messages are recorded as they are sent, its flushes as a bare op, and the relay's
    // datagrams as received ones.
    RelayStream client, relay;
    int64_t now = 1000000;
    // The target looks at the lowest bit of the first byte, and an even byte picks the raw mode.
    // Each piece of traffic needs this byte, so it is put back whenever a new piece starts.
    std::string input(1, '\0'); // the raw mode
    int seeds = 0;
    // One flush may give several datagrams; each becomes an op byte 0 and a record of its own.
    auto flushRelay = [&] {
        relay.Flush(now, [&](std::string_view d) {
            input.push_back('\0');
            PutRecord(input, d);
        });
    };
    for (size_t i = 0; i < conversation.size(); ++i) {
        std::string bytes = RelayWire::Encode(conversation[i]);
        if (RelayWire::IsClientKind(RelayWire::KindOf(conversation[i]))) {
            // The message goes to the live stream and, as op 1 with the same bytes, into the
            // input, so the replayed end sends what the client sent here.
            client.Send(bytes, now);
            input.push_back('\1');
            PutRecord(input, bytes);
        } else {
            relay.Send(bytes, now);
        }
        // Both ends flush after every third message (i = 2, 5, 8 and so on), which lets several
        // messages gather before a flush.
        if (i % 3 == 2) {
            // The client's datagrams go straight to the relay and are not recorded: the replayed
            // end makes its own when it meets the op 2 written next.
            client.Flush(now, [&](std::string_view d) {
                relay.Receive(d, now, [](std::string_view) { return true; });
            });
            input.push_back('\2');
            flushRelay();
            // Microseconds, about one frame at 60 per second. The recorded step must equal the one
            // added to the clock here, or the replay would run on another time than the recording.
            now += 16667;
            input.push_back('\3');
            // Three bytes, low first, enough for the target's range up to 0xffffff: 16667 is
            // 0x411b, written as 1b 41 00.
            for (int k = 0; k < 3; ++k)
                input.push_back(static_cast<char>((16667 >> (8 * k)) & 0xff));
        }
        // Checked only between messages, so an op is never cut from its record and a piece may run
        // somewhat past 3000 bytes. The streams and the clock go on unchanged, so later pieces
        // hold datagrams from the middle of the connection.
        if (input.size() > 3000) {
            Write("relay_stream", "traffic-" + std::to_string(seeds++), input);
            input.assign(1, '\0');
        }
    }
    Write("relay_stream", "traffic-" + std::to_string(seeds++), input);
    // The link mode: a few runs of sends, flushes and deliveries.
    for (int k = 0; k < 8; ++k) {
        // The first byte is odd and picks the link mode. The bytes after it are the ones the
        // options are drawn from first; k changes some of them, so the eight runs begin
        // differently.
        std::string link = {'\1',
                            static_cast<char>(8 + k * 7),
                            static_cast<char>(1 + k),
                            '\x40',
                            '\x1f',
                            static_cast<char>(0xb0),
                            '\4',
                            static_cast<char>(k & 1),
                            '\x10'};
        // The target takes choice % 10 as the operation and choice / 10 % 8 as the pick, so values
        // below 80 are enough to express every pair. With k = 1, step 11 gives 45: operation 5,
        // pick 4, which delivers the fifth datagram waiting for end a.
        for (int step = 0; step < 60; ++step)
            link.push_back(static_cast<char>((step * (k + 3) + k) % 80));
        Write("relay_stream", "link-" + std::to_string(k), link);
    }
}

// ---- master documents ----

const char* const kMasterKinds[] = {"Common",    "News",      "Cards",  "CardWord",  "Attacks",
                                    "Timelines", "SourcePos", "Debuff", "Character", "Object",
                                    "Help_ja",   "Help_en",   "Word",   "Version"};

// Writes each document three ways: as it stands, cut short, and cut short with indentation. A
// leading byte holds the index in kMasterKinds (Attacks is 4), so reordering that table changes
// which kind the seeds stand for.
void MasterDocuments() {
    for (size_t k = 0; k < std::size(kMasterKinds); ++k) {
        std::string text = ReadText(fs::path(TM_MASTER_DIR) / kMasterKinds[k]);
        const std::string kind(1, static_cast<char>(k));
        Write("master_documents", std::string(kMasterKinds[k]) + "-whole", kind + text);
        // This parse throws on bad text, and a missing file reads as empty text, which is bad too.
        // A broken master folder therefore stops the program here.
        json doc = json::parse(text);
        // the first records only: short inputs that reach every field
        auto cut = [&](json& list) {
            if (list.is_array() && list.size() > 2) list.erase(list.begin() + 2, list.end());
        };
        // The records are either the document itself or a list under one of two wrapper names. A
        // document of another shape is left uncut, and a list of two or fewer keeps its records.
        if (doc.is_array()) cut(doc);
        for (const char* wrapper : {"Timelines", "Characters"})
            if (doc.is_object() && doc.contains(wrapper)) cut(doc[wrapper]);
        // dump() writes the members sorted by name and without spaces, so the cut seeds differ
        // from the source text in order and layout as well as length; dump(2) adds the white space
        // back.
        Write("master_documents", std::string(kMasterKinds[k]) + "-cut", kind + doc.dump());
        Write("master_documents", std::string(kMasterKinds[k]) + "-cut-indented", kind + doc.dump(2));
    }
}

void ScannerDocuments() {
    // In order: every field filled, with 9007199254740993 (2^53 + 1), which a double cannot hold;
    // a whole number written 5.0, an escaped key and an unknown nested member to skip; null for a
    // record, for fields and for a list element; odd spacing, the lowest int32, -0 and a surrogate
    // pair; repeated keys; an object instead of a list. The fourth is an ordinary literal because
    // it needs real tabs and line ends, hence its doubled backslashes.
    const char* docs[] = {
        R"([{"Id": 1, "Big": 9007199254740993, "Speed": 0.035, "Exact": 2.675, "Flag": true, "Type": 3,
            "Name": "火の矢", "Ids": [1, -2, 30], "Names": ["a", "b\n"], "Rows": [{"x": [true, false]}],
            "Steps": [{"Rows": [{"x": [false, true, true]}], "Speed": 1.5, "Count": 4}],
            "Single": {"x": [true]}}])",
        R"([{"Id": 5.0, "N\u0061me": "escaped key", "Note": {"deep": [1, 2.5e3, null, {"x": "a\"b"}]}}])",
        R"([null, {"Flag": null, "Rows": null, "Steps": [null]}, {}])",
        "[\r\n\t{ \"Id\" :-2147483648 , \"Speed\" : -0 , \"Name\" : \"\\u00e9\\u3042\\uD83D\\uDE00\" } ]\n",
        R"([{"Id": 1, "Id": 2, "Rows": [{"x": []}], "Rows": [{"x": [true]}]}])",
        R"({"Id": 9, "Rows": [{"x": [true]}], "Name": "one object"})",
    };
    int n = 0;
    for (const char* d : docs)
        Write("master_scanner", "document-" + std::to_string(n++), d);
    // Real master documents as well, here without the leading kind byte that the master_documents
    // seeds carry.
    for (const char* kind : {"Attacks", "Debuff", "Timelines"})
        Write("master_scanner", std::string("sample-") + kind, ReadText(fs::path(TM_MASTER_DIR) / kind));
}

// ---- layouts, scripts, files ----

void Layouts() {
    // Goes through the subfolders too. A file with a "templates" list gives one seed per template,
    // any other object one seed for the whole file; text that does not parse to an object is
    // skipped.
    for (const auto& entry : fs::recursive_directory_iterator(fs::path(TM_SOURCE_ASSETS) / "ui")) {
        if (entry.path().extension() != ".json") continue;
        json j = json::parse(ReadText(entry.path()), nullptr, false);
        if (!j.is_object()) continue;
        if (j.contains("templates")) {
            // Seeds are named after the template, so two templates of one name, or two without a
            // name, end up in the same file and the last one stays.
            for (const json& t : j["templates"])
                Write("layouts", t.value("name", "template"), t.dump(1));
        } else {
            Write("layouts", entry.path().stem().string(), j.dump(1));
        }
    }
}

void Scripts() {
    // Copied byte for byte without parsing, and from this folder only, not from folders below it.
    for (const auto& entry :
         fs::directory_iterator(fs::path(TM_SOURCE_DIR) / "tests" / "screens" / "scripts"))
        if (entry.path().extension() == ".json")
            Write("automation_scripts", entry.path().stem().string(), ReadText(entry.path()));
}

// Lets the client's own storage classes write the files in a scratch folder, then copies their
// bytes into the seeds. The format thus follows those classes without being repeated here.
void StoredFiles() {
    fs::path dir = g_out / ".files";
    {
        Prefs prefs(dir);
        prefs.SetInt("FPS", 60);
        prefs.SetFloat("VolumeBGM", 0.8f);
        prefs.SetFloat("VolumeSE", 0.65f);
        prefs.SetInt("LimitWarning", 1);
        prefs.SetInt("ShowTutorialConfirm", 0);
        prefs.SetString("Flag_News_Read_3", "1");
        prefs.SetString("Lang", "ja");
        prefs.Save();
    }
    Write("prefs_file", "client", ReadText(dir / "prefs.json"));
    {
        FileCredentialStore store(dir);
        store.Set("access_token", "q8ZJc1w7dC2yT4vN0pL6sRk3Hf9uXe5mAbGiOt-_");
    }
    Write("credentials_file", "client", ReadText(dir / "credentials.json"));
    // The scratch folder lies inside the output tree, so it is removed to leave only target
    // folders there.
    fs::remove_all(dir);
}

// A seed is the request line, a line feed and the body; a request without a body still ends in the
// line feed, as in "GET /cards\n". The word "anonymous" is part of the line and is written with
// it.
void ServerRequests() {
    struct Request {
        const char* line;
        const char* body;
    } requests[] = {
        {"POST /register/game anonymous", R"({"email": "mira@example.com", "password": "candle-light"})"},
        {"POST /login anonymous", R"({"email": "fuzz@example.com", "password": "candle-light"})"},
        {"POST /login/refresh", R"({"access_token": "q8ZJc1w7dC2yT4vN0pL6sRk3Hf9uXe5mAbGiOt-_"})"},
        {"POST /login/forgot/password anonymous", R"({"email": "fuzz@example.com"})"},
        {"POST /login/forgot/check anonymous", R"({"token": "00000000", "password": "new-password"})"},
        {"DELETE /logout", ""},
        {"GET /users/me", ""},
        {"PUT /users/me", R"({"display_name": "ろうそく職人"})"},
        {"PUT /users/me/settings", R"({"default_deck": 1, "lang": "en"})"},
        {"PUT /users/me/email", R"({"email": "second@example.com"})"},
        {"PUT /users/me/password", R"({"password": "candle-light", "new_password": "lantern-glow"})"},
        {"GET /users/me/profile", ""},
        {"POST /users/me/profile/phone", R"({"phone": "09012345678"})"},
        {"GET /users/me/registration", ""},
        {"POST /users/me/registration/mail", R"({"email": "mira@example.com", "password": "candle-light"})"},
        {"PUT /users/icon",
         R"({"icon": "iVBORw0KGgoAAAANSUhEUgAAAAEAAAABCAYAAAAfFcSJAAAADUlEQVR42mNk+M9QDwADhgGAWjR9awAAAABJRU5ErkJggg=="})"},
        {"GET /users/1/icon", ""},
        {"GET /icons/1.png", ""},
        {"GET /cards", ""},
        {"PUT /cards/1", R"({"favorite": 1})"},
        {"GET /characters", ""},
        {"GET /decks", ""},
        {"GET /decks/1", ""},
        {"POST /decks",
         R"({"name": "炎のデッキ", "chara_id": 1, "cards": [{"card_id": 1, "quantity": 3}, {"card_id": 2, "quantity": 2}]})"},
        {"PUT /decks/1", R"({"name": "Deck", "chara_id": 2, "cards": [{"card_id": 3, "quantity": 1}]})"},
        {"DELETE /decks/2", ""},
        {"POST /battles/matching/free", ""},
        {"POST /battles/matching/ranked", ""},
        {"DELETE /battles/matching", ""},
        {"POST /battles/begin", R"({"opponent_id": "2", "room_id": "7"})"},
        {"POST /battles/complete",
         R"({"valid": 1, "disconnected": 0, "victory": 1, "delay_time": 0.0, "fps_log": {"max": 60, "min": 58, "average": 59.5}, "logs": [{"name": "CHARA_MOVE", "owner": "me", "value": {"x": 1, "y": 2}}]})"},
        {"GET /battles/ranks", ""},
        {"GET /battles/season", ""},
        {"GET /battles/season/rewards", ""},
        {"GET /battles/ranking/all", ""},
        {"GET /battles/ranking/me", ""},
        {"GET /battles/ranking/previous", ""},
        {"GET /battles/ranking/previousclose", ""},
        {"GET /items/list", ""},
        {"PUT /items/1", R"({"quantity": 1})"},
        {"GET /items/icons/1.png", ""},
        {"GET /shops", ""},
        {"GET /shops/1", ""},
        {"POST /shops/1/1", R"({"quantity": 1})"},
        {"GET /shops/ark", ""},
        {"POST /shops/ark/1", ""},
        {"GET /shops/convert", ""},
        {"DELETE /shops/convert", ""},
        {"GET /shops/history/ark", ""},
        {"GET /shops/history/item", ""},
        {"GET /shops/history/auction", ""},
        {"POST /payments/status anonymous",
         R"({"payment_key": "AAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAA"})"},
        {"POST /payments/capture anonymous",
         R"({"payment_key": "AAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAA"})"},
        {"POST /payments/cancel anonymous",
         R"({"payment_key": "AAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAA"})"},
        {"GET /gacha", ""},
        {"GET /gacha/1", ""},
        {"POST /gacha/1/1", ""},
        {"POST /gacha/2/10", ""},
        {"GET /auction/list", ""},
        {"GET /auction/1", ""},
        {"POST /auction/bids/1", R"({"price": 300, "quantity": 1})"},
        {"PUT /auction/bids/1/1", R"({"price": 250, "quantity": 2})"},
        {"DELETE /auction/bids/1/1", ""},
        {"GET /cards/send", ""},
        {"GET /cards/send/2", ""},
        {"GET /cards/send/2/1", ""},
        {"POST /cards/send/2/1", R"({"user_id": "3", "quantity": 1})"},
        {"GET /cards/history/send", ""},
        {"GET /cards/history/receive", ""},
        {"GET /public/Version anonymous", ""},
        {"GET /pages/terms anonymous", ""},
        {"GET /pages/banner.png anonymous", ""},
        {"GET /time anonymous", ""},
        {"GET / anonymous", ""},
    };
    // Names follow the position in the table, so a request inserted in the middle renames every
    // one after it. Appending keeps the earlier names.
    int n = 0;
    for (const Request& r : requests)
        Write("server_requests", "request-" + std::to_string(n++), std::string(r.line) + "\n" + r.body);
}

} // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: tm-fuzz-seeds OUT\n");
        return 2;
    }
    // The folder is not emptied first: seeds of an earlier run stay unless this run writes the
    // same name.
    g_out = argv[1];
    // The battles are simulated once and shared: the battle seeds use them directly, the
    // conversation wraps them in messages, and the relay and stream seeds both use that
    // conversation. The writers after StreamTraffic do not depend on each other.
    auto battles = Recorded();
    BattleEvents(battles);
    auto conversation = Conversation(battles);
    RelayMessages(conversation);
    StreamTraffic(conversation);
    MasterDocuments();
    ScannerDocuments();
    Layouts();
    Scripts();
    StoredFiles();
    ServerRequests();
    std::printf("%d seeds written to %s\n", g_written, g_out.c_str());
    return 0;
}
