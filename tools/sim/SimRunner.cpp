/*
 * Loads the master documents and a scenario script, checks them against each other, then drives
 * one battle scene frame by frame under a fixed clock and prints JSON lines. RunSim is the path
 * through it: LoadMaster and Validate must pass before the app is built, SimServer then stands in
 * for the network and prints what the scene raises, and StateJson prints the field on request and
 * at the end. The frame counter in RunSim is shared with SimServer by reference, so both stamp the
 * same number. RunDataDir and RunEnvironment undo their effects on the disk, the log and the clock
 * when they go out of scope, after the app is gone.
 */
#include "SimRunner.h"

#include "SimCommon.h"
#include "SimScript.h"
#include "battle/BaseObject.h"
#include "battle/BattleBehaviours.h"
#include "battle/EnemyChara.h"
#include "battle/FieldManager.h"
#include "battle/MyChara.h"
#include "battle/SingleField.h"
#include "battleflow/GameEvents.h"
#include "battleflow/GameScene.h"
#include "masterdata/BattleMasterData.h"
#include "net/Log.h"
#include "platform/App.h"
#include "platform/Clock.h"
#include "platform/Node.h"
#include "platform/Random.h"
#include "shell/core/GameManager.h"
#include "shell/core/PopupBehaviours.h"
#include "shell/core/Xorshift.h"

#include <cmath>
#include <fmt/format.h>
#include <fstream>
#include <map>
#include <nlohmann/json.hpp>
#include <ostream>
#include <sstream>
#include <system_error>
#include <unistd.h>

namespace Tallowmere::Sim {

// File names as they stand in the master folder, without an extension. LoadMaster pairs each with
// a setter by position, so a change of order here needs the same change there.
const char* const kSimDocuments[7] = {"Attacks", "Timelines", "SourcePos", "Debuff",
                                      "Object",  "Character", "Common"};

namespace {
using Platform::ContentValue;
} // namespace

// An indent of -1 keeps the value on one line, which the output format relies on. Invalid UTF-8 is
// written as the replacement character; the default handler would throw in the middle of a run.
std::string Line(const Json& j) {
    return j.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

namespace {

// Keeps integers and floating-point numbers apart, so the printed content still shows which kind
// was raised, at least for whole numbers. A kind without a case here prints as null.
Json ValueJson(const ContentValue& v) {
    switch (v.GetKind()) {
    case ContentValue::Kind::Int:
        return v.AsInt();
    case ContentValue::Kind::Double:
        return v.AsDouble();
    case ContentValue::Kind::Float:
        // The shortest text of the float, not the digits of its double widening (0.1, not 0.100000001).
        return std::strtod(fmt::format("{}", v.AsFloat()).c_str(), nullptr);
    case ContentValue::Kind::String:
        return v.AsString();
    }
    return nullptr;
}

// Starts as an array so that an event without content prints [] and not null.
Json ContentJson(const CustomEventContent& content) {
    Json a = Json::array();
    for (const auto& v : content)
        a.push_back(ValueJson(v));
    return a;
}

// Hands every raised event to the output, stamped with the frame it was raised in.
class SimServer : public IBattleServer {
public:
    // The frame is kept by reference and read at each raise, so the caller only advances its own
    // counter. Both the counter and the stream must outlive this server.
    SimServer(std::ostream& out, const int64_t& frame) : out_(out), frame_(frame) {}
    // Stays false while RunSim sets the fighters up and is turned on just before the first frame.
    // RaiseEvent does not look at it; it is only what InRoom answers.
    bool inRoom = false;

    void Init(const std::string&, const std::string&, int32_t) override {}
    void Connect() override {}
    int32_t GetRoomHash() const override { return 0; }
    void Disconnect() override {}
    bool InRoom() const override { return inRoom; }
    std::string GetUserId() const override { return "sim-player"; }
    std::string GetEnemyId() const override { return "sim-enemy"; }
    std::string GetEnemyName() const override { return "Simulated"; }
    bool IsMatch() const override { return true; }
    void RaiseEvent(EEventType type, const CustomEventContent& content) override {
        Json line;
        line["frame"] = frame_;
        line["raise"] = EventTypeName(type);
        line["content"] = ContentJson(content);
        out_ << Line(line) << '\n';
    }
    // The flag is only remembered and given back; it holds back no event here.
    void SetFreeze(bool freeze) override { freeze_ = freeze; }
    bool IsFreeze() const override { return freeze_; }

private:
    std::ostream& out_;
    const int64_t& frame_;
    bool freeze_ = false;
};

} // namespace

// Debuffs are printed as the numbers of their types, in the order the fighter holds them, so one
// type can appear more than once.
Json FighterJson(const BaseChara& fighter) {
    Json j;
    j["x"] = fighter.GetPosition().x;
    j["y"] = fighter.GetPosition().y;
    j["hp"] = fighter.GetHP();
    j["max_hp"] = fighter.GetMaxHP();
    Json debuffs = Json::array();
    for (const auto& e : fighter.CurrentDebuffs())
        debuffs.push_back(static_cast<int32_t>(e.Detail.Type));
    j["debuffs"] = std::move(debuffs);
    return j;
}

// Null entries and objects already gone are left out, so the list can be shorter than the field's
// own and a position in it identifies nothing; use the id.
Json ObjectsJson(const std::vector<BaseObject*>& objects) {
    Json list = Json::array();
    for (const BaseObject* o : objects) {
        if (!o || o->IsGone()) continue;
        Json j;
        j["id"] = o->GetUniqueId();
        j["kind"] = o->GetObjectId();
        j["x"] = o->GetPosition().x;
        j["y"] = o->GetPosition().y;
        j["hp"] = o->GetHP();
        list.push_back(std::move(j));
    }
    return list;
}

// Needs both fighters to exist already, since they are dereferenced unchecked.
Json StateJson(const FieldManager& field) {
    Json state;
    state["player"] = FighterJson(*field.PlayerChara1);
    state["enemy"] = FighterJson(*field.PlayerChara2);
    Json panels = Json::array();
    // FieldSize.x is the width of one side, hence the doubling: with a size of 3 by 3, x runs from
    // 0 to 5 and at most 18 panels are listed, column by column.
    for (int32_t x = 0; x < 2 * field.FieldSize.x; ++x) {
        for (int32_t y = 0; y < field.FieldSize.y; ++y) {
            const SingleField* panel = field.GetSingleField(x, y);
            if (!panel) continue;
            Json p;
            p["x"] = x;
            p["y"] = y;
            p["owner"] = static_cast<int32_t>(panel->GetFieldOwner());
            p["state"] = static_cast<int32_t>(panel->GetFieldState());
            panels.push_back(std::move(p));
        }
    }
    state["panels"] = std::move(panels);
    state["own_objects"] = ObjectsJson(field.OwnObjects);
    state["enemy_objects"] = ObjectsJson(field.EnemyObjects);
    return state;
}

// Gives the bytes unchanged, or nullopt with the reason in `error`. The file checks use the
// error_code forms, so a path that cannot be examined ends up as a message and not as an
// exception.
std::optional<std::string> ReadFile(const fs::path& file, std::string& error) {
    std::error_code ec;
    if (!fs::is_regular_file(file, ec)) {
        error = fmt::format("cannot read {}: {}", file.string(),
                            fs::exists(file, ec) ? "not a file" : "no such file");
        return std::nullopt;
    }
    std::ifstream in(file, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    // Copying an empty file sets the fail bit on `text`, not on `in`, so an empty file comes back
    // as an empty string and is left to the parser to judge.
    if (!in && !in.eof()) {
        error = fmt::format("cannot read {}", file.string());
        return std::nullopt;
    }
    return text.str();
}

// Stops at the first document that cannot be read or stored, which leaves `master` partly filled;
// the caller must drop it on false.
bool LoadMaster(const fs::path& dir, BattleMasterData& master, std::string& error) {
    std::error_code ec;
    if (!fs::is_directory(dir, ec)) {
        error = fmt::format("cannot read the master data: {} is not a folder", dir.string());
        return false;
    }
    using Setter = Platform::Result<size_t> (BattleMasterData::*)(std::string_view);
    // In the order of kSimDocuments: the file at place i goes to the setter at place i.
    const Setter setters[7] = {
        &BattleMasterData::SetAttacksMasterFromJson,   &BattleMasterData::SetTimelinesMasterFromJson,
        &BattleMasterData::SetSourcePosMasterFromJson, &BattleMasterData::SetDebuffMasterFromJson,
        &BattleMasterData::SetObjectMasterFromJson,    &BattleMasterData::SetCharacterMasterFromJson,
        &BattleMasterData::SetCommonMasterFromJson};
    for (size_t i = 0; i < 7; ++i) {
        fs::path file = dir / kSimDocuments[i];
        auto text = ReadFile(file, error);
        if (!text) return false;
        const Setter setter = setters[i]; // indexing inside the call trips GCC's bounds sanitizer
        auto stored = (master.*setter)(*text);
        if (!stored) {
            error = fmt::format("{}: {}", file.string(), stored.Error());
            return false;
        }
    }
    return true;
}

namespace {

template <class List, class Key>
bool Has(const List& list, Key key) {
    return std::any_of(list.begin(), list.end(), [&](const auto& record) { return key(record); });
}

// Looks up every id the script names before the battle starts, so an unknown one is reported as
// bad input while `out` is still empty. The messages use step.index, the place in the file,
// because the steps themselves are sorted by frame.
bool Validate(const SimScript& script, const BattleMasterData& master, const fs::path& dir,
              std::string& error) {
    for (const auto& [name, fighter] :
         {std::pair{"player", script.player}, std::pair{"enemy", script.enemy}}) {
        const int32_t chara = fighter.chara; // clang 14 lets no lambda capture a structured binding
        if (!Has(master.Characters(), [&](const CharacterDetail& c) { return c.CharaId == chara; })) {
            error = fmt::format("{}.chara: no character {} in {}", name, fighter.chara,
                                (dir / "Character").string());
            return false;
        }
    }
    for (const SimStep& step : script.steps) {
        if (step.action == SimAction::Launch &&
            !Has(master.Attacks(), [&](const AttackDetail& a) { return a.AttackId == step.attackId; })) {
            error = fmt::format("steps[{}].launch: no attack {} in {}", step.index, step.attackId,
                                (dir / "Attacks").string());
            return false;
        }
        if (step.action == SimAction::Debuff &&
            !Has(master.Debuffs(), [&](const DebuffDetail& d) { return d.DebuffId == step.debuffId; })) {
            error = fmt::format("steps[{}].debuff: no status effect {} in {}", step.index, step.debuffId,
                                (dir / "Debuff").string());
            return false;
        }
    }
    return true;
}

} // namespace

// The process id keeps parallel processes apart and the counter keeps several runs of one process
// apart, as in tallowmere-sim-4242-0 and then tallowmere-sim-4242-1.
RunDataDir::RunDataDir() {
    static int counter = 0;
    std::error_code ec;
    path_ = fs::temp_directory_path(ec) / fmt::format("tallowmere-sim-{}-{}", ::getpid(), counter++);
    fs::create_directories(path_, ec);
}

// The error_code form matters here: an exception leaving a destructor would end the program.
RunDataDir::~RunDataDir() {
    std::error_code ec;
    fs::remove_all(path_, ec);
}

// With the console off, log records do not mix with the run's own output; RunSim captures them and
// passes them to ReportLog.
RunEnvironment::RunEnvironment() {
    Platform::Log::SetConsoleEnabled(false);
}

// Puts back the console, the system clock and the machine's own offset on every way out of a run,
// early returns included. These are set outright, not restored from saved values.
RunEnvironment::~RunEnvironment() {
    Platform::Log::SetConsoleEnabled(true);
    Platform::Clock::UseSystem();
    Platform::Clock::SetLocalOffsetSeconds(std::nullopt);
}

// Prints each distinct warning or error once, in the order of first appearance, with its count.
// The records A, B, A give "A (2 times)" and then "B". A fault that repeats every frame so takes
// one line.
void ReportLog(const std::vector<Platform::Log::Record>& records, std::ostream& err) {
    std::vector<std::pair<std::string, int>> lines;
    std::map<std::string, size_t> seen;
    for (const auto& r : records) {
        if (r.level != Platform::Log::Level::Warning && r.level != Platform::Log::Level::Error) continue;
        std::string line = (r.level == Platform::Log::Level::Error ? "error: " : "warning: ") + r.text;
        // The map stores the place the line will take in `lines`, which is its size before the new
        // entry is added. The level is part of the text, so a warning and an error with the same
        // words are counted apart.
        auto [it, fresh] = seen.emplace(line, lines.size());
        if (fresh) {
            lines.emplace_back(line, 1);
        } else {
            ++lines[it->second].second;
        }
    }
    for (const auto& [line, count] : lines) {
        err << "tallowmere-sim: " << line;
        if (count > 1) err << " (" << count << " times)";
        err << '\n';
    }
}

int RunSim(const SimOptions& options, std::ostream& out, std::ostream& err) {
    auto bad = [&](const std::string& message) {
        err << "tallowmere-sim: " << message << '\n';
        return kExitBadInput;
    };
    // Written as a negation so that NaN, which fails every comparison, is refused too; infinity
    // passes the first test and is caught by the second.
    if (!(options.dt > 0) || !std::isfinite(options.dt))
        return bad("--dt must be a positive number of seconds");
    if (!options.api.empty() && options.api.rfind("http://", 0) != 0 && options.api.rfind("https://", 0) != 0)
        return bad("--api must start with http:// or https://");

    RunEnvironment environment;
    Platform::Log::Capture log;
    BattleMasterData master;
    std::string error;
    if (!LoadMaster(options.master, master, error)) return bad(error);
    auto text = ReadFile(options.script, error);
    if (!text) return bad(error);
    auto parsed = ParseSimScript(*text);
    if (!parsed) return bad(fmt::format("{}: {}", options.script.string(), parsed.Error()));
    const SimScript& script = *parsed;
    if (!Validate(script, master, options.master, error))
        return bad(fmt::format("{}: {}", options.script.string(), error));

    // The clock is fixed before the app exists, so the set-up already sees the start time. The
    // zero offset keeps local times independent of the machine's time zone.
    Platform::Clock::SetFixedUnixMillis(kStartMillis);
    Platform::Clock::SetLocalOffsetSeconds(0);
    // Declared outside the block below, so the folder is removed only after the app using it has
    // been destroyed.
    RunDataDir dataDir;
    // Outlives the app because SimServer refers to it and the error message at the end still needs
    // it.
    int64_t frame = 0;
    std::string battleError;
    {
        Platform::AppConfig config;
        config.dataDir = dataDir.Path();
        config.secretService = false;
        Platform::App app(config);
        RegisterBattleBehaviours();
        RegisterPopupBehaviours(); // the screen's own popups (loading, errors), as in the client
        if (!options.api.empty()) GameManager::Settings().baseURI = options.api;

        Platform::Node* node = app.Root().Create<Platform::Node>("GameScene");
        auto* scene = node->AddBehaviour<GameScene>();
        scene->ReportsToApi = !options.api.empty();
        if (!scene->InitBattle(options.mode, master)) {
            err << "tallowmere-sim: the battle field could not be built (are the layouts of assets/ui "
                   "there?)\n";
            ReportLog(log.Records(), err);
            return kExitFailure;
        }
        auto server = std::make_unique<SimServer>(out, frame);
        // The scene takes ownership in the next statement; this plain pointer is kept to open the
        // room later and is valid only while the scene holds the server.
        SimServer* sim = server.get();
        scene->SetBattleServer(std::move(server));

        // The fighters on (0, 1) and (5, 1) with the maximum HP of their levels; nothing of the set-up is
        // raised.
        scene->SetPlayerCharacter(script.player.chara, script.player.level);
        scene->OnJoinedRoom();
        scene->updateInitialEnemyData(
            InitializeDataEvent("sim-enemy", script.enemy.chara, script.enemy.level, 0, 0, 0));
        scene->PlayerChara2->GetNode().SetActive(true);
        // Both generators are seeded after the set-up, so numbers drawn while the scene was built
        // do not shift the battle's own. The second takes just the low 32 bits: a seed of
        // 4294967301 gives it 5.
        GameManager::Ensure().RandomXor = Xorshift(options.seed);
        Platform::BaseRandom::Global().Seed(static_cast<int>(static_cast<uint32_t>(options.seed)));
        scene->SetStopTimeLimit(true); // one endless turn: the simulator plays the field, not the turns
        scene->SetTurnStarted(true);
        sim->inRoom = true;

        // Frame to key; a multimap because several held keys can be due on the same frame.
        std::multimap<int64_t, Platform::Key> releases;
        size_t next = 0;
        // The exit sits in the middle, between the script's steps and the field's. With 60 frames
        // the field steps on frames 0 to 59, and script steps of frame 60 still act before the
        // final state is printed.
        for (frame = 0;; ++frame) {
            // The time is computed from the frame number and not added up, so rounding never
            // accumulates: at 1/60 second, frames 1, 2 and 3 lie 17, 33 and 50 ms after the start.
            Platform::Clock::SetFixedUnixMillis(
                kStartMillis + std::llround(static_cast<double>(frame) * options.dt * 1000.0));
            // Releases come before this frame's steps, so a key can be let go and pressed again on
            // one frame. A hold of 5 from frame 10 goes up at 15, before the field steps, and is
            // down for the steps of frames 10 to 14.
            for (auto [it, end] = releases.equal_range(frame); it != end; ++it)
                app.Input().KeyUp(it->second);
            releases.erase(frame);
            // One forward index is enough because the steps are sorted by frame; a step out of
            // order would block those behind it.
            for (; next < script.steps.size() && script.steps[next].frame == frame; ++next) {
                const SimStep& step = script.steps[next];
                switch (step.action) {
                case SimAction::Press:
                    app.Input().PressKey(step.key);
                    break;
                case SimAction::Hold:
                    app.Input().KeyDown(step.key);
                    releases.emplace(frame + step.holdFrames, step.key);
                    break;
                case SimAction::Launch:
                    // Without a buff in the script, the scene's points are read at this moment, so
                    // earlier steps and frames count.
                    scene->GameField->AddAttackQueue(step.attackId, step.attribute,
                                                     step.buff.value_or(scene->BuffPoint));
                    break;
                case SimAction::Receive:
                    scene->OnEvent(static_cast<uint8_t>(step.code), step.content);
                    break;
                case SimAction::Debuff:
                    scene->PlayerChara1->AddDebuff(master.GetDebuff(step.debuffId));
                    break;
                case SimAction::Pause:
                    scene->SetTurnStarted(!step.flag); // the screen keeps the field paused outside a turn
                    break;
                case SimAction::Dump:
                    if (step.flag) {
                        Json line;
                        line["frame"] = frame;
                        line["state"] = StateJson(*scene->GameField);
                        out << Line(line) << '\n';
                    }
                    break;
                }
            }
            if (frame >= script.frames) break;
            app.Step(options.dt);
            // The field has already stepped, so the counter moves on before leaving. It then means
            // steps completed, as on the normal exit: an error during frame 30 is reported with
            // frame 31.
            if (!scene->BattleError.empty()) { // nothing later in the script can act
                ++frame;
                break;
            }
        }
        Json line;
        line["frame"] = frame;
        line["state"] = StateJson(*scene->GameField);
        out << Line(line) << '\n';
        out.flush();
        // Copied out because the scene is destroyed with the app at the end of this block.
        battleError = scene->BattleError;
    }
    // Called after the app has closed, so warnings logged during its shutdown are reported as
    // well.
    ReportLog(log.Records(), err);
    if (battleError.empty()) return kExitOk;
    err << fmt::format("tallowmere-sim: the battle ended by an error at frame {}: {}\n", frame, battleError);
    return kExitBattleError;
}

} // namespace Tallowmere::Sim
