/*
 * Runs one bot as a whole client in this process: it makes a new account, loads the player record
 * and the master data, then searches for, plays and reports battles until its time is up.
 * RunWorker sets the client up and steps it frame by frame. Bot is a state machine moved on by
 * Update and by the answers to its requests, while BotPilot does the playing. GameScene hands a
 * result back through the result display, which finds the bot by Bot::Current(). Errors counted
 * along the way decide the exit status.
 */
#include "BotWorker.h"

#include "BotPilot.h"
#include "BotReport.h"
#include "api/ProfileRequest.h"
#include "app/ClientBehaviours.h"
#include "battleflow/GameScene.h"
#include "battleflow/RelayBattleServer.h"
#include "masterdata/DataManager.h"
#include "net/Log.h"
#include "platform/App.h"
#include "platform/FramePacer.h"
#include "platform/Scenes.h"
#include "platform/Templates.h"
#include "shell/ShellBehaviours.h"
#include "shell/core/GameManager.h"
#include "shell/core/SoundManager.h"
#include "shell/core/WebRequest.h"

#include <chrono>
#include <csignal>
#include <iostream>
#include <random>

namespace Tallowmere::Bots {

using namespace Platform;

namespace {

// The handler only sets this flag, which is all that may be done in a signal handler here; the
// frame loop reads it and calls Stop.
volatile std::sig_atomic_t g_stop = 0;
extern "C" void OnStopSignal(int) {
    g_stop = 1;
}

constexpr const char* kIdleScene = "BotScene"; // an empty screen between battles
constexpr const char* kBattleScene = "GameScene";
// Between battles a bot waits a moment, as a player does; bots that all start at once would otherwise
// all open rooms of their own at the same moment and wait in them.
constexpr double kPauseMin = 0.5, kPauseMax = 3.0;
// Without this wait a refused bot would ask again on the next frame.
constexpr double kRetryAfterRefusal = 3.0;
// A bot looks at the result as long as a player does before it leaves the room. The two clients end
// the last turn a moment apart; one that left at once would reach the other, still in its last
// seconds, as a player who walked out, and hand it a win.
constexpr double kResultLinger = 3.0;

// dump() without an indent keeps the object on one line and escapes line breaks inside texts. The
// flush is needed because output to a pipe is buffered, and the reader would get the lines late.
void Emit(const nlohmann::json& line) {
    std::cout << line.dump() << "\n" << std::flush;
}

double Now() {
    // The steady clock is not moved by changes of the system time. Only differences of these
    // values mean anything; the time fields of Bot use 0 for "not yet".
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

// A throw-away account's password: random, never written anywhere.
std::string RandomText(size_t length) {
    static const char alphabet[] = "abcdefghijkmnopqrstuvwxyzABCDEFGHJKLMNPQRSTUVWXYZ23456789";
    std::random_device device;
    // The size counts the closing zero byte, so the last letter is at size minus 2: 57 characters,
    // indexes 0 to 56.
    std::uniform_int_distribution<size_t> pick(0, sizeof(alphabet) - 2);
    std::string out;
    for (size_t i = 0; i < length; ++i)
        out.push_back(alphabet[pick(device)]);
    return out;
}

// The names are the ones ResultsAgree compares. The return after the switch covers a value outside
// the enumerators.
const char* ResultName(EResult result) {
    switch (result) {
    case EResult::WIN:
        return "WIN";
    case EResult::LOSE:
        return "LOSE";
    case EResult::DRAW:
        return "DRAW";
    case EResult::NONE:
        return "NO_CONTEST";
    }
    return "NO_CONTEST";
}

class Bot : public Behaviour {
public:
    // Lets the result display, a plain callback without a bot of its own, reach the bot. RunWorker
    // sets it and clears it again.
    static Bot*& Current() {
        static Bot* bot = nullptr;
        return bot;
    }

    // Has to be filled in before Start runs, which takes the sign-up name from it.
    WorkerOptions options;

    bool Done() const { return state_ == State::Done; }
    int Errors() const { return errors_; }
    void Stop() { stopRequested_ = true; }
    void CountError() { ++errors_; }

    void Start() override {
        startedAt_ = Now();
        SignUp();
    }

    void Update() override {
        switch (state_) {
        case State::Idle:
            if (Now() < resumeAt_) return;
            if (TimeUp()) return Finish();
            return EnterMatching();
        case State::Battle:
            return WatchBattle();
        default:
            return;
        }
    }

    // The battle screen's result display: the report was accepted.
    void OnResult(GameScene& scene, EResult result) {
        // Everything is copied now, because the half is sent only after the linger and the scene
        // may have changed by then. WatchBattle sends it.
        BattleHalf half;
        half.bot = options.name;
        half.userId = userId_;
        half.opponent = scene.Player2UserData.Data.UserName;
        half.opponentId = scene.enemyId;
        half.room = scene.GetBattleServer() ? scene.GetBattleServer()->GetRoomHash() : 0;
        half.mode = options.mode;
        half.result = ResultName(result);
        half.turns = scene.CurrentTurn;
        // Counted from the first sight of the opponent, so the time spent searching is not part of
        // it.
        half.seconds = matchedAt_ > 0 ? Now() - matchedAt_ : 0;
        finished_ = half;
        resultAt_ = Now();
    }

private:
    // Starting lasts until the rank table is in, Entering while an answer is awaited; Update does
    // nothing in either. Idle waits for resumeAt_, and Battle is watched on every frame.
    enum class State { Starting, Idle, Entering, Battle, Done };

    // Stops new battles and a search nobody has joined; a battle with an opponent goes on.
    bool TimeUp() const { return stopRequested_ || Now() - startedAt_ >= options.seconds; }
    double Pause() {
        // A draw of 0.4 gives 0.5 + 2.5 * 0.4 = 1.5 s.
        return kPauseMin + (kPauseMax - kPauseMin) * std::uniform_real_distribution<double>(0, 1)(random_);
    }

    void Fail(const std::string& text) {
        ++errors_;
        Emit({{"type", "error"}, {"bot", options.name}, {"text", text}});
    }

    // ---- signing up ----

    void SignUp() {
        // The random part keeps bots of the same name, in this run or an earlier one, from asking
        // for the same account.
        mail_ = options.name + "." + RandomText(10) + "@bots.invalid";
        password_ = RandomText(20);
        // Start-up is a chain in which each step begins in the success callback of the one before:
        // sign-up, sign-in, name, player record, master data, ranks. A failure at any step goes to
        // Abort.
        ProfileRequest::RegisterWithMail(
            mail_, password_, [this](const std::string&) { Login(); },
            [this](const ResponseData& e) { Abort("the server refused the sign-up: " + e.Response); });
    }

    void Login() {
        ProfileRequest::LoginWithMail(
            mail_, password_,
            [this](ProfileRequest::LoginResponse answer) {
                // The token is stored before the first AuthedRequest of the chain; if it cannot be
                // kept, the bot ends here.
                if (!App::Current().Credentials().Set(GameManager::tokenName, answer.access_token))
                    return Abort("the access token cannot be kept");
                ProfileRequest::PutUserSelf(
                    options.name, [this] { LoadSelf(); },
                    [this](const ResponseData& e) { Abort("the name was refused: " + e.Response); });
            },
            [this](const ResponseData& e) { Abort("the sign-in was refused: " + e.Response); });
    }

    // The player record without its icon (a bot has no use for it).
    void LoadSelf(std::function<void()> then = {}) {
        GameManager::RunGlobalTask(WebRequest::AuthedRequest(
            "GET", WebRequest::UserSelf, std::nullopt, [this, then](const ResponseData& answer) {
                if (answer.Error) return Abort("the player record did not load: " + answer.Response);
                auto user = ProfileRequest::GetUserDataFromRawString(answer.Response);
                if (!user) return Abort("the player record cannot be read: " + user.Error());
                GameManager::Ensure().MyUserData = *user;
                userId_ = user->UserId;
                // With a continuation this is only a refresh between battles; without one it is a
                // step of the start-up and goes on to the master data.
                if (then) return then();
                LoadMaster();
            }));
    }

    void LoadMaster() {
        DataManager& data = DataManager::Ensure();
        data.GetMasterVersion([this](const std::string& e) { Abort("the master data did not load: " + e); },
                              [this](bool) {
                                  // Shared by both callbacks, which may run several times: only
                                  // the first failure aborts, and after it a full count no longer
                                  // moves the start-up on.
                                  auto failed = std::make_shared<bool>(false);
                                  DataManager::Ensure().GetMasterData(
                                      [this, failed](int count) {
                                          if (!*failed && count == DataManager::totalMasterCount) LoadRanks();
                                      },
                                      [this, failed](const std::string& e) {
                                          if (*failed) return;
                                          *failed = true;
                                          Abort("the master data did not load: " + e);
                                      });
                              });
    }

    void LoadRanks() {
        // The search judges rooms by the rank table.
        DataManager::Ensure().GetRankDetailList(
            [this] {
                GameManager::Ensure().MasterDataLoaded = true;
                Emit({{"type", "ready"}, {"bot", options.name}, {"user_id", userId_}});
                // From here on Update drives the bot; the pause set next delays its first search.
                state_ = State::Idle;
                resumeAt_ = Now() + Pause();
            },
            [this](const ResponseData& e) { Abort("the rank table did not load: " + e.Response); });
    }

    // A bot that cannot start plays no battle.
    void Abort(const std::string& text) {
        Fail(text);
        Finish();
    }

    // ---- battles ----

    void EnterMatching() {
        const bool ranked = options.mode == "ranked";
        // The points come from the player record, which LeaveBattle loads again after a ranked
        // battle.
        if (ranked && GameManager::Ensure().MyUserData.BattlePoint <= 0) {
            Emit({{"type", "note"},
                  {"bot", options.name},
                  {"text", "no battle points left: no more ranked battles"}});
            return Finish();
        }
        // Set before the request goes out, so that Update does not send a second one while the
        // answer is awaited.
        state_ = State::Entering;
        GameManager::RunGlobalTask(
            WebRequest::AuthedRequest("POST", ranked ? WebRequest::BattleRank : WebRequest::BattleFree,
                                      std::nullopt, [this, ranked](const ResponseData& answer) {
                                          if (answer.Error) {
                                              Fail("matching was refused: " + answer.Response);
                                              state_ = State::Idle;
                                              resumeAt_ = Now() + kRetryAfterRefusal;
                                              return;
                                          }
                                          GameManager& gm = GameManager::Ensure();
                                          gm.IsTraining = false;
                                          gm.IsTutorial = false;
                                          gm.IsRankBattle = ranked;
                                          // Clears what the last battle left, or its result would
                                          // be reported again for this one.
                                          finished_.reset();
                                          matchedAt_ = 0;
                                          battleStartedAt_ = Now();
                                          pilot_ = nullptr;
                                          // Set before the load: set after it, it would overwrite
                                          // the Done that Abort leaves when the screen cannot be
                                          // built.
                                          state_ = State::Battle;
                                          if (!Scenes::Load(kBattleScene, LoadMode::Single))
                                              Abort("the battle screen cannot be built");
                                      }));
    }

    void WatchBattle() {
        Node* node = Scenes::Get(kBattleScene);
        GameScene* scene = node ? node->GetBehaviour<GameScene>() : nullptr;
        if (!scene) return;
        if (!pilot_) {
            // Added on the first frame that finds the screen. The seed differs per bot seed and
            // per battle reported so far: seed 2 after 3 battles gives 2 * 1000003 + 3 = 2000009.
            pilot_ = node->AddBehaviour<BotPilot>();
            pilot_->Seed(options.seed * 1000003u + static_cast<uint64_t>(battles_));
        }
        // The scene's enemyId reads "empty" until an opponent is known, so this marks the start of
        // the battle once.
        if (matchedAt_ == 0 && scene->enemyId != "empty") matchedAt_ = Now();
        if (finished_) {
            // The screen stays open and keeps running through the linger; the half is sent and the
            // room left on the first frame after it.
            if (Now() - resultAt_ < kResultLinger) return;
            ++battles_;
            Emit(ToJson(*finished_));
            return LeaveBattle();
        }
        if (!scene->BattleError.empty()) {
            Fail("the battle ended by an error: " + scene->BattleError);
            return LeaveBattle();
        }
        if (scene->GameEnded && scene->NoContest) {
            // Its report settles as a no-contest; its popup is not the result display.
            if (endedAt_ == 0) endedAt_ = Now();
            // After 5 s this stands in for the result display. It fills finished_, so the usual
            // linger follows and the bot leaves about 8 s after the end was seen.
            if (Now() - endedAt_ > 5) {
                OnResult(*scene, EResult::NONE);
                endedAt_ = 0;
            }
            return;
        }
        const COMMON_PARAMS& common = DataManager::Ensure().CommonParams;
        // A generous upper bound: every turn at full length with its card selection and 15 s to
        // spare, plus 120 s. Ten turns of 30 s with 20 s of selection would give 10 * 65 + 120 =
        // 770 s.
        const double longest = common.MaxTurnCount * (common.TurnTime + common.CardSelectTime + 15.0) + 120.0;
        if (matchedAt_ == 0 && TimeUp()) {
            // Nobody came before the time was up: the search ends.
            GameManager::RunGlobalTask(WebRequest::AuthedRequest("DELETE", WebRequest::BattleMatching,
                                                                 std::nullopt, [](const ResponseData&) {}));
            // The order matters: LeaveBattle sets Idle, and Finish must have the last word with
            // Done. False skips loading the record, which a bot that is ending does not need.
            LeaveBattle(false);
            return Finish();
        }
        if (Now() - battleStartedAt_ > longest + (matchedAt_ == 0 ? options.seconds : 0)) {
            Fail("the battle did not end within " + std::to_string(static_cast<int>(longest)) + " s");
            return LeaveBattle();
        }
    }

    void LeaveBattle(bool another = true) {
        // The pilot belongs to the battle screen's node, so the pointer is dropped before that
        // screen is replaced.
        pilot_ = nullptr;
        Scenes::Load(kIdleScene, LoadMode::Single);
        state_ = State::Idle;
        resumeAt_ = Now() + Pause();
        // A ranked battle used a point: the record says how many are left.
        if (another && options.mode == "ranked") {
            // Holds the next search back until the new record is in, since EnterMatching decides
            // by its points. The pause set above runs meanwhile, so a slow answer does not add to
            // it in full.
            state_ = State::Entering;
            LoadSelf([this] {
                if (state_ != State::Done) state_ = State::Idle;
            });
        }
    }

    void Finish() {
        // Makes a second call harmless, so the "done" line is written once.
        if (state_ == State::Done) return;
        state_ = State::Done;
        Emit({{"type", "done"}, {"bot", options.name}, {"battles", battles_}});
    }

    State state_ = State::Starting;
    std::string mail_, password_, userId_;
    double startedAt_ = 0, resumeAt_ = 0, battleStartedAt_ = 0, matchedAt_ = 0, endedAt_ = 0, resultAt_ = 0;
    std::optional<BattleHalf> finished_;
    BotPilot* pilot_ = nullptr;
    int battles_ = 0;
    int errors_ = 0;
    // Not tied to options.seed: the pauses differ from run to run even when the brain's seed is
    // the same.
    std::mt19937_64 random_{std::random_device{}()};
    bool stopRequested_ = false;
};

// Warnings are passed on but not counted, so they leave the exit status alone.
void Forward(Log::Capture& capture, Bot& bot) {
    for (const Log::Record& r : capture.Take()) {
        if (r.level != Log::Level::Error && r.level != Log::Level::Warning) continue;
        const bool error = r.level == Log::Level::Error;
        if (error) bot.CountError();
        Emit({{"type", "log"},
              {"bot", bot.options.name},
              {"level", error ? "error" : "warning"},
              {"text", r.text}});
    }
}

} // namespace

int RunWorker(const WorkerOptions& options) {
    // Standard output carries the bot's JSON lines and nothing else may mix with them; the
    // client's log is captured and sent by Forward instead.
    Log::SetConsoleEnabled(false);
    Log::Capture capture;
    std::signal(SIGINT, OnStopSignal);
    std::signal(SIGTERM, OnStopSignal);
    // If the reader of the output goes away, a write then fails instead of killing the process.
    std::signal(SIGPIPE, SIG_IGN);

    AppConfig config;
    config.dataDir = options.data;
    config.secretService = false; // each bot keeps its token in its own folder, not the desktop's keyring
    App app(config);
    ClientSettings& settings = GameManager::Settings();
    // The addresses are set before the first Step, ahead of the bot's first request.
    settings.baseURI = options.api;
    settings.masterDataURI = options.api;
    settings.relayAddress = options.relay;
    settings.relayAppId = options.appId;
    app.Network().SetTimeout(settings.httpTimeoutSeconds);
    Client::RegisterClientBehaviours();
    SoundManager::Ensure();
    RelayBattleServer::Install();
    InstallShellHooks();
    Templates::Add(kIdleScene, nlohmann::json::parse(R"({"kind": "Node"})"));
    Scenes::Load(kIdleScene, LoadMode::Single);
    GameScene::SetResultDisplay(
        [](GameScene& scene, EResult result, const BattlesRequest::BattleCompleteResponse&) {
            if (Bot* bot = Bot::Current()) bot->OnResult(scene, result);
        });

    // Lives under the persistent node and not in a scene, because scenes are replaced around every
    // battle while the bot and its request callbacks go on.
    Bot* bot = app.Persistent().Create("Bot")->AddBehaviour<Bot>();
    bot->options = options;
    Bot::Current() = bot;
    FramePacer pacer;
    const double frame = 1.0 / std::max(options.fps, 1);
    while (!bot->Done()) {
        app.Time().targetFrameRate = options.fps;
        const double real = pacer.Wait(options.fps);
        // A long stall is cut to 0.1 s, so a frame that took 2 s does not make the game jump by 2
        // s. When no time was measured, the nominal frame length is used.
        app.Step(real > 0 ? std::min(real, 0.1) : frame);
        Forward(capture, *bot);
        if (g_stop) bot->Stop();
    }
    // The last requests (a cancelled search) get a moment to leave.
    for (int n = 0; n < options.fps && app.Network().InFlight() > 0; ++n) {
        // At most options.fps rounds, so about one second, and none when nothing is in flight.
        pacer.Wait(options.fps);
        app.Step(frame);
    }
    // Picks up what the last steps logged; it has to come before the errors are read, or those
    // would not count.
    Forward(capture, *bot);
    const int errors = bot->Errors();
    // Cleared along with the result display while the bot still exists, as it goes away with the
    // app on return.
    Bot::Current() = nullptr;
    GameScene::SetResultDisplay(nullptr);
    return errors == 0 ? 0 : 1;
}

} // namespace Tallowmere::Bots
