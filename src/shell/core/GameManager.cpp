/*
 * Keeps one manager alive across screens and gives it the start-up settings, server calls, popups
 * and language of the run. Awake registers the first instance in g_instance and removes a later
 * one; the label and popup callbacks look the instance up again each time instead of holding a
 * pointer. Popups, screen changes, words and payments go to an installed hook when there is one
 * and otherwise take a plain fallback. Language changes reach MyUserData before the labels
 * refresh, because the labels read them from there.
 */
#include "shell/core/GameManager.h"

#include "platform/App.h"
#include "platform/Labels.h"
#include "platform/Node.h"
#include "platform/Scenes.h"
#include "shell/core/BuiltInTexts.h"
#include "shell/core/CommonUtils.h"
#include "shell/core/DisplaySettings.h"
#include "shell/core/WebRequest.h"

namespace Tallowmere {

using namespace Platform;

namespace {
GameManager* g_instance = nullptr;

// The handlers are named before they are awaited: GCC 12 destroys a handler made inside the awaited call
// twice (see Task.h).
Task<> ConnectionCheck(std::function<void()> onSuccess, ResponseCallback onError) {
    // Both outcomes arrive through this one handler; r.Error picks the callback, and either
    // callback may be empty.
    ResponseCallback handler = [onSuccess, onError](const ResponseData& r) {
        if (r.Error) {
            if (onError) onError(r);
        } else if (onSuccess) {
            onSuccess();
        }
    };
    co_await WebRequest::AuthedRequest("GET", "/", std::nullopt, std::move(handler));
}

Task<> ServerDate(std::function<void(TimePoint)> onSuccess, ResponseCallback onError) {
    ResponseCallback handler = [onSuccess, onError](const ResponseData& r) {
        DecodeResponseWith(
            r,
            [](std::string_view body) -> Result<TimePoint> {
                // The time may come bare or as a JSON text.
                std::string_view t = body;
                // The cast matters: std::isspace has undefined behaviour for a negative char,
                // which a UTF-8 byte can be.
                while (!t.empty() && std::isspace(static_cast<unsigned char>(t.front())))
                    t.remove_prefix(1);
                while (!t.empty() && std::isspace(static_cast<unsigned char>(t.back())))
                    t.remove_suffix(1);
                // The length check keeps a lone quote from counting as both the opening and the
                // closing one.
                if (t.size() >= 2 && t.front() == '"' && t.back() == '"') t = t.substr(1, t.size() - 2);
                if (auto time = TimeUtil::Parse(t)) return *time;
                // At most 64 characters of the body are quoted, so a whole error page does not
                // land in the message.
                return Result<TimePoint>::Fail("not a date-time: " + std::string(t.substr(0, 64)));
            },
            onSuccess, onError);
    };
    co_await WebRequest::AuthedRequest("GET", "/time", std::nullopt, std::move(handler));
}
} // namespace

ClientSettings& GameManager::Settings() {
    static ClientSettings settings;
    return settings;
}

GameManager* GameManager::Instance() {
    return g_instance;
}

GameManager& GameManager::Ensure() {
    if (g_instance) return *g_instance;
    Node* node = App::Current().Persistent().Create("GameManager");
    return *node->AddBehaviour<GameManager>();
}

void GameManager::Awake() {
    // Leaving before registered_ is set keeps the duplicate's OnDestroy from clearing the pointer
    // to the first manager.
    if (g_instance && g_instance != this) {
        CommonUtils::Log("GameManager already exists; the new one removes itself");
        GetNode().Destroy();
        return;
    }
    g_instance = this;
    registered_ = true;
    auto& app = App::Current();
    int fps = app.Preferences().GetInt("FPS", static_cast<int>(FPS_TYPE::FPS_60));
    // The enumerator's number is itself used as the frame rate, so a stray value such as 45 would
    // otherwise reach targetFrameRate. The preference is not rewritten here, so the warning comes
    // again at the next start.
    if (fps != static_cast<int>(FPS_TYPE::FPS_60) && fps != static_cast<int>(FPS_TYPE::FPS_30)) {
        CommonUtils::LogWarningFormat("FPS の設定が不正です ({}); 60 にします", fps);
        fps = static_cast<int>(FPS_TYPE::FPS_60);
    }
    CurrentFPS = static_cast<FPS_TYPE>(fps);
    app.Time().targetFrameRate = fps;
    ApplyDisplaySettings();

    std::string kept = app.Preferences().GetString(cLangPref, "");
    if (IsLanguage(kept)) {
        MyUserData.Lang = kept;
        _languageChosen = true;
    } else if (!kept.empty()) {
        CommonUtils::LogWarningFormat("言語の設定が不正です ({}); 日本語にします", kept);
    }
    // Labels read the language from the manager of the moment, so they never reach one that is gone.
    Labels::SetLanguageSource([] {
        auto* gm = Instance();
        return gm ? gm->MyUserData.Lang : std::string("ja");
    });
    // Without a manager the built-in texts still answer, and a key found nowhere is shown as it
    // is.
    Labels::SetWordResolver([](std::string_view lang, const std::string& key) {
        if (auto* gm = Instance()) return gm->WordIn(lang, key);
        return BuiltInTexts::Find(key, lang).value_or(key);
    });
}

void GameManager::OnDestroy() {
    if (registered_ && g_instance == this) g_instance = nullptr;
    registered_ = false;
}

void GameManager::SetLanguage(const std::string& lang) {
    if (!IsLanguage(lang)) {
        CommonUtils::LogWarningFormat("言語を切り替えられません: {}", lang);
        return;
    }
    _languageChosen = true;
    App::Current().Preferences().SetString(cLangPref, lang);
    MyUserData.Lang = lang;
    // Comes after the assignment: the labels fetch the language through the source set in Awake,
    // which reads MyUserData.Lang.
    Labels::RelabelAll();
}

void GameManager::UseLanguageForRun(const std::string& lang) {
    if (!IsLanguage(lang)) return;
    // Set before the equality test, so naming the language already in use still counts as a
    // choice.
    _languageChosen = true;
    if (MyUserData.Lang == lang) return;
    MyUserData.Lang = lang;
    Labels::RelabelAll();
}

void GameManager::CheckConnection(std::function<void()> SuccessCallback, ResponseCallback ErrorCallback) {
    Tasks().Run(ConnectionCheck(std::move(SuccessCallback), std::move(ErrorCallback)));
}

void GameManager::GetServerDate(std::function<void(TimePoint)> SuccessCallback,
                                ResponseCallback ErrorCallback) {
    Tasks().Run(ServerDate(std::move(SuccessCallback), std::move(ErrorCallback)));
}

void GameManager::ShowMessagePopup(const MessagePopup& popup) {
    if (presenter_) {
        presenter_(popup);
        return;
    }
    CommonUtils::LogWarningFormat("[{}] {} ({})", popup.Title.Resolve(), popup.Description.Resolve(),
                                  popup.OKText.Resolve());
}

void GameManager::FadeOutTo(const std::string& sceneName) {
    if (fader_) {
        fader_(sceneName);
        return;
    }
    if (Scenes::Exists(sceneName)) {
        Scenes::Load(sceneName, LoadMode::Single);
        return;
    }
    CommonUtils::LogWarningFormat("画面を切り替えられません: {}", sceneName);
}

std::string GameManager::Word(const std::string& key) const {
    return WordIn(MyUserData.Lang, key);
}

std::string GameManager::WordIn(std::string_view lang, const std::string& key) const {
    // An installed table that lacks the key falls through to the built-in texts, so the fallback
    // works per key and not just before the table arrives.
    if (words_)
        if (auto word = words_(lang, key)) return *word;
    return BuiltInTexts::Find(key, lang).value_or(key);
}

void GameManager::CreateExitPopup() {
    ShowMessagePopup({LocalText::Bilingual("エラー", "Error"),
                      LocalText::Bilingual("もう一度ログインしてください。", "Please sign in again."), "OK",
                      [] {
                          if (auto* gm = Instance()) gm->FadeOutTo(cInitialScene);
                      }});
}

void GameManager::CreateMaintenancePopup(const std::string& msg) {
    // While one popup is open a further msg is dropped, so several failing requests produce a
    // single popup.
    if (_showMaintenancePopup) return;
    _showMaintenancePopup = true;
    ShowMessagePopup({LocalText::Word("common_maintenance"), msg, "OK", [] {
                          auto* gm = Instance();
                          if (!gm) return;
                          // Cleared before the screen change, so a maintenance answer that comes
                          // afterwards can open a popup again.
                          gm->_showMaintenancePopup = false;
                          if (!Scenes::IsLoaded(cInitialScene)) gm->FadeOutTo(cInitialScene);
                      }});
}

namespace {
GameManager::PaymentGateway& InstalledGateway() {
    // A function-local static instead of a member, so the gateway does not depend on one manager
    // and can be set before the first exists.
    static GameManager::PaymentGateway gateway;
    return gateway;
}
} // namespace

void GameManager::SetPaymentGateway(PaymentGateway gateway) {
    InstalledGateway() = std::move(gateway);
}

void GameManager::SendVeritransPay(const std::string& clientKey, const std::string& paymentKey,
                                   const std::string& lang, std::function<void()> SuccessCallback,
                                   std::function<void()> ErrorCallback,
                                   std::function<void()> CancelCallback) {
    if (const PaymentGateway& gateway = InstalledGateway()) {
        gateway({clientKey, paymentKey, lang, std::move(SuccessCallback), std::move(ErrorCallback),
                 std::move(CancelCallback)});
        return;
    }
    CommonUtils::LogWarning("未実装");
    // Reported from the frame loop like every other outcome, never inside the caller's own call.
    if (ErrorCallback) Tasks().RunDelayed(0, std::move(ErrorCallback));
}

} // namespace Tallowmere
