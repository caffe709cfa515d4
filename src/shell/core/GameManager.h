#pragma once
// The process-wide manager that every screen reaches: the signed-in player, the cross-screen choices,
// the battle's shared random generator, tasks that must outlive a screen, the connection check, the
// server time, and the sign-out and maintenance popups.
//
// One instance for the run, on the persistent node: the first one registers itself, a later one removes
// itself at once. The popups and screen changes it asks for go through hooks that the popup framework
// installs (SetPopupPresenter, SetScreenFader); until then a popup is written to the log as a warning
// and a screen change loads the screen directly.
#include "net/Task.h"
#include "platform/Behaviour.h"
#include "platform/LocalText.h"
#include "platform/Random.h"
#include "shell/core/ClientSettings.h"
#include "shell/core/OpponentLevel.h"
#include "shell/core/ResponseData.h"
#include "shell/core/UserData.h"
#include "shell/core/Xorshift.h"

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace Tallowmere {

// A one-button message popup as the manager asks for it.
struct MessagePopup {
    Platform::LocalText Title;
    Platform::LocalText Description;
    Platform::LocalText OKText;
    std::function<void()> CallbackOK; // may be empty
};

// The handle of a task started with RunGlobalTask.
class GlobalTask {
public:
    struct State {
        bool finished = false; // ran to its end
        bool ended = false;    // ran to its end or was cancelled
    };
    GlobalTask() = default;
    explicit GlobalTask(std::shared_ptr<State> s) : state_(std::move(s)) {}
    bool Valid() const { return static_cast<bool>(state_); }
    bool Running() const { return state_ && !state_->ended; }
    bool Finished() const { return state_ && state_->finished; }

private:
    std::shared_ptr<State> state_;
};

class GameManager : public Platform::Behaviour {
public:
    // The name of the access token in the credential store.
    static constexpr const char* tokenName = "access_token";
    static constexpr const char* cInitialScene = "InitialScene";

    // The settings of this run (process-wide; the start-up code loads them before the first screen).
    static ClientSettings& Settings();
    static const std::string& baseURI() { return Settings().baseURI; }
    static bool RequirePassword() { return Settings().RequirePassword; }

    // The registered manager, or nullptr before one exists.
    static GameManager* Instance();
    // The registered manager, created on the persistent node when there is none.
    static GameManager& Ensure();

    // Runs the task on the manager (creating it first when needed), so that it continues across screen
    // changes.
    template <class T>
    static GlobalTask RunGlobalTask(Platform::Task<T> task) {
        auto state = std::make_shared<GlobalTask::State>();
        Ensure().Tasks().Run(Track(std::move(task), state));
        return GlobalTask(state);
    }

    // Authenticated GET "/": success without arguments, the error with its ResponseData.
    void CheckConnection(std::function<void()> SuccessCallback, ResponseCallback ErrorCallback);
    // Authenticated GET "/time": the body is the server's current time as a date-time text. A body that
    // is not one reaches ErrorCallback like any undecodable answer.
    void GetServerDate(std::function<void(TimePoint)> SuccessCallback, ResponseCallback ErrorCallback);

    // "エラー" / "もう一度ログインしてください。" / "OK"; the button returns to the start screen.
    void CreateExitPopup();
    // Shows msg under the word "common_maintenance" unless a maintenance popup is already open; its OK
    // closes the mark and returns to the start screen unless that is the current one.
    void CreateMaintenancePopup(const std::string& msg);
    bool MaintenancePopupShown() const { return _showMaintenancePopup; }

    // Hands an ARK payment to the outside payment gateway installed with SetPaymentGateway; exactly one
    // of the three handlers runs when the player has paid, failed or cancelled there. Without a gateway
    // the hand-off writes "未実装" to the log and reports a failure once through ErrorCallback, in the
    // next frame.
    void SendVeritransPay(const std::string& clientKey, const std::string& paymentKey,
                          const std::string& lang, std::function<void()> SuccessCallback,
                          std::function<void()> ErrorCallback, std::function<void()> CancelCallback);
    struct PaymentHandOff {
        std::string clientKey, paymentKey, lang;
        std::function<void()> onSuccess, onError, onCancel;
    };
    using PaymentGateway = std::function<void(PaymentHandOff)>;
    // The gateway of this run (process-wide); an empty one removes it.
    static void SetPaymentGateway(PaymentGateway gateway);

    // ---- hooks of the popup framework and the master data ----
    using PopupPresenter = std::function<void(const MessagePopup&)>;
    using ScreenFader = std::function<void(const std::string& sceneName)>;
    // A word in a language; nullopt while there is no word table.
    using WordLookup =
        std::function<std::optional<std::string>(std::string_view lang, const std::string& key)>;
    void SetPopupPresenter(PopupPresenter presenter) { presenter_ = std::move(presenter); }
    void SetScreenFader(ScreenFader fader) { fader_ = std::move(fader); }
    void SetWordLookup(WordLookup words) { words_ = std::move(words); }
    void ShowMessagePopup(const MessagePopup& popup);
    // Fades out to a screen that replaces everything.
    void FadeOutTo(const std::string& sceneName);
    // The player-language text of a word key: from the word table once it is installed, before that
    // from the built-in texts, else the key itself.
    std::string Word(const std::string& key) const;
    std::string WordIn(std::string_view lang, const std::string& key) const;

    // ---- language ----
    // The preference that keeps the player's choice of language.
    static constexpr const char* cLangPref = "Lang";
    // Shows every text in lang at once (the open screen and popups relabel) and keeps the choice in the
    // preferences. Languages other than "ja" and "en" are refused with a warning.
    void SetLanguage(const std::string& lang);
    // Whether the language of this run was chosen on this device (a kept choice, the command line or
    // SetLanguage) rather than left at its default; the player record's language then yields to it.
    bool LanguageChosen() const { return _languageChosen; }
    // The language of this run as the command line gives it (not kept in the preferences).
    void UseLanguageForRun(const std::string& lang);
    static bool IsLanguage(std::string_view lang) { return lang == "ja" || lang == "en"; }

    // The general random generator (the engine's, seeded by the platform).
    Platform::BaseRandom& BaseRandom() { return Platform::BaseRandom::Global(); }

    // ---- state ----
    bool MasterDataLoaded = false;
    UserData MyUserData;
    int32_t EditingDeckId = -1;
    int32_t NewDeckCharaId = -1;
    int32_t SelectedAuctionId = 0;
    // The battle's shared generator; each battle replaces it with one seeded at the match.
    Xorshift RandomXor;
    bool IsRankBattle = false, IsTraining = false, IsTutorial = false;
    // How the next training battle's opponent plays (the tutorial's is always passive).
    OpponentLevel TrainingLevel = OpponentLevel::Passive;
    bool ShowFirstLoginPopup = false;
    FPS_TYPE CurrentFPS = FPS_TYPE::FPS_60;
    std::string NextRootInitialSceneName;

    void Awake() override;
    void OnDestroy() override;

private:
    template <class T>
    static Platform::Task<> Track(Platform::Task<T> task, std::shared_ptr<GlobalTask::State> state) {
        struct EndMark {
            std::shared_ptr<GlobalTask::State> s;
            ~EndMark() { s->ended = true; }
        } mark{state};
        if constexpr (std::is_void_v<T>)
            co_await task;
        else
            (void)co_await task;
        state->finished = true;
    }

    bool _showMaintenancePopup = false;
    bool _languageChosen = false;
    bool registered_ = false;
    PopupPresenter presenter_;
    ScreenFader fader_;
    WordLookup words_;
};

} // namespace Tallowmere
