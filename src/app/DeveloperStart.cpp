#include "app/DeveloperStart.h"

#include "platform/App.h"
#include "platform/Node.h"
#include "platform/Scenes.h"
#include "shell/core/CommonUtils.h"
#include "shell/core/GameManager.h"
#include "shell/core/WebRequest.h"

namespace Tallowmere::Client {

DeveloperBattle ParseDeveloperBattle(std::string_view start) {
    if (start == "free") return DeveloperBattle::Free;
    if (start == "ranked") return DeveloperBattle::Ranked;
    return DeveloperBattle::None;
}

bool DeveloperStart::SignedInScreenShown() {
    return Platform::Scenes::IsLoaded("RootScene") || Platform::Scenes::IsLoaded("HomeScene");
}

void DeveloperStart::Update() {
    if (requested_ || Battle == DeveloperBattle::None) return;
    GameManager* gm = GameManager::Instance();
    if (!gm || gm->MyUserData.UserId.empty() || !SignedInScreenShown()) return;
    requested_ = true;
    const bool ranked = Battle == DeveloperBattle::Ranked;
    CommonUtils::LogFormat("developer start: entering {} matchmaking", ranked ? "ranked" : "free");
    GameManager::RunGlobalTask(WebRequest::AuthedRequest(
        "POST", ranked ? WebRequest::BattleRank : WebRequest::BattleFree, std::nullopt,
        [ranked](const ResponseData& answer) {
            GameManager& manager = GameManager::Ensure();
            if (answer.Error) {
                CommonUtils::LogErrorFormat("developer start: matchmaking refused: {}", answer.Response);
                manager.ShowMessagePopup({manager.Word("common_err"), answer.Response, "OK", {}});
                return;
            }
            manager.IsTraining = false;
            manager.IsTutorial = false;
            manager.IsRankBattle = ranked;
            manager.FadeOutTo(cBattleScene);
        }));
}

DeveloperStart* InstallDeveloperStart(DeveloperBattle battle) {
    auto* start = Platform::App::Current().Persistent().AddBehaviour<DeveloperStart>();
    start->Battle = battle;
    return start;
}

} // namespace Tallowmere::Client
