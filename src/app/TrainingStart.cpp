/*
 * Starts a training battle by one of two routes. When the start screen exists, Update polls the
 * GameManager until sign-in is complete; otherwise LoadAlone checks the stored token and fetches
 * the master data, and LoadPlayer then fetches the player record. Both routes end in StartBattle,
 * or the second in Fail, and either sets done_. The network callbacks hold a weak pointer to the
 * launcher and check it before they touch any member.
 */
#include "app/TrainingStart.h"

#include "masterdata/DataManager.h"
#include "net/Log.h"
#include "platform/App.h"
#include "platform/Scenes.h"
#include "shell/core/FadeManager.h"
#include "shell/core/GameManager.h"
#include "shell/core/PopupCommon.h"
#include "shell/core/WebRequest.h"

#include <nlohmann/json.hpp>

namespace Tallowmere::Client {

bool TrainingStart::Begin() {
    Platform::Node* persistent = &Platform::App::Current().Persistent();
    auto* launcher = persistent->AddBehaviour<TrainingStart>();
    launcher->viaStartScreen_ = Platform::Scenes::Exists(GameManager::cInitialScene);
    if (launcher->viaStartScreen_)
        return Platform::Scenes::Load(GameManager::cInitialScene, Platform::LoadMode::Single);
    // A plain screen to stand on while loading.
    if (!Platform::Scenes::Load("BootScene", Platform::LoadMode::Single)) return false;
    launcher->LoadAlone();
    return true;
}

void TrainingStart::Update() {
    // On the route without the start screen the callbacks start the battle, so polling must stay
    // out of it. done_ keeps a later frame from starting it again.
    if (done_ || !viaStartScreen_) return;
    GameManager& gm = GameManager::Ensure();
    // Signed in: the master data is there, the player is known and the start screen has handed over.
    if (gm.MasterDataLoaded && !gm.MyUserData.UserId.empty() &&
        !Platform::Scenes::IsLoaded(GameManager::cInitialScene) && !FadeManager::IsFading())
        StartBattle();
}

void TrainingStart::StartBattle() {
    done_ = true;
    GameManager& gm = GameManager::Ensure();
    // All three mode flags are set, so nothing left from an earlier battle carries over, and they
    // are set before the fade that leads to the battle screen.
    gm.IsTraining = true;
    gm.IsRankBattle = false;
    gm.IsTutorial = false;
    Platform::Log::Info("training battle: starting");
    FadeManager::FadeOut("GameScene");
}

void TrainingStart::Fail(const std::string& text) {
    done_ = true;
    Platform::Log::Warning("training battle: " + text);
    // Without a popup the warning in the log is the only trace of the failure.
    if (PopupCommon* popup = PopupCommon::Create())
        popup->Show(Platform::LocalText::Label("common.error"), text, "OK", {});
}

void TrainingStart::LoadAlone() {
    loading_ = true;
    // Checked before any download, because the player request at the end of this chain needs a
    // signed-in user.
    if (Platform::App::Current().Credentials().Get(GameManager::tokenName).empty()) {
        Fail("サインインしてください。(no stored access token)");
        return;
    }
    DataManager& dm = DataManager::Ensure();
    // The answers may arrive after the launcher is gone; the captured this may be used only once
    // alive is known not to have expired.
    std::weak_ptr<Behaviour> alive = weak_from_this();
    dm.GetMasterVersion(
        [this, alive](const std::string& err) {
            if (!alive.expired()) Fail(err);
        },
        [this, alive](bool) {
            if (alive.expired()) return;
            // Shared by both callbacks below and kept alive by them after this function returns.
            auto errors = std::make_shared<int>(0);
            DataManager::Ensure().GetMasterData(
                [this, alive, errors](int count) {
                    if (alive.expired() || *errors > 0) return;
                    // The count is compared with the full total, so the player is requested only
                    // when the last table is in and no error came before it.
                    if (count == DataManager::totalMasterCount) LoadPlayer();
                },
                [this, alive, errors](const std::string& err) {
                    // Only the first error is shown: it finds 0 and goes on, while the second
                    // finds 1 and returns, so several failed downloads give one popup.
                    if (alive.expired() || (*errors)++ > 0) return;
                    Fail(err);
                });
        });
}

void TrainingStart::LoadPlayer() {
    std::weak_ptr<Behaviour> alive = weak_from_this();
    GameManager::RunGlobalTask(WebRequest::AuthedRequest(
        "GET", WebRequest::UserSelf, std::nullopt, [this, alive](const ResponseData& answer) {
            if (alive.expired()) return;
            if (answer.Error) return Fail(answer.Response);
            auto j = nlohmann::json::parse(answer.Response, nullptr, false);
            // Covers both malformed JSON, which parses to a discarded value, and valid JSON of
            // another kind, such as a list.
            if (!j.is_object()) return Fail("the player record cannot be read");
            GameManager& gm = GameManager::Ensure();
            UserData& me = gm.MyUserData;
            me.UserName = j.value("display_name", "");
            me.UserId = j.value("user_id", "");
            me.IconUri = j.value("icon_uri", "");
            me.SelectedDeckId = j.value("default_deck", 0);
            me.Lang = j.value("lang", "ja");
            // Without this object the rank fields keep the values they had.
            if (auto mm = j.find("matchmaking_points"); mm != j.end() && mm->is_object()) {
                me.CurrentRankId = mm->value("rank_id", 0);
                me.CurrentRankPoint = mm->value("rank_points", 0);
            }
            // Set only here, once both the master data and the player record are in.
            gm.MasterDataLoaded = true;
            StartBattle();
        }));
}

} // namespace Tallowmere::Client
