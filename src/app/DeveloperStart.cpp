/*
 * Polls each frame until a known player stands on the root or home screen, then enters matchmaking
 * one time. Update makes sure the rank table is there and hands over to EnterMatching, whose
 * answer either sets the battle mode and fades to the battle screen or goes to Refused. The later
 * steps are static and carry only the ranked flag, so their callbacks do not depend on this
 * behaviour still existing.
 */
#include "app/DeveloperStart.h"

#include "masterdata/DataManager.h"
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
    // With no battle chosen the behaviour stays idle for good.
    if (requested_ || Battle == DeveloperBattle::None) return;
    GameManager* gm = GameManager::Instance();
    if (!gm || gm->MyUserData.UserId.empty() || !SignedInScreenShown()) return;
    // Set before anything is sent, because Update runs again while the answers are pending. It is
    // not reset on failure, so a refused start is not retried.
    requested_ = true;
    const bool ranked = Battle == DeveloperBattle::Ranked;
    // The search judges rooms by the rank table, which the home screen loads before its battle buttons
    // work; without it no room would ever be joinable.
    DataManager& data = DataManager::Ensure();
    if (data.GetRankCount() == 0) {
        data.GetRankDetailList([ranked] { EnterMatching(ranked); },
                               [](const ResponseData& answer) { Refused(answer); });
        // EnterMatching runs from the success handler here; falling through would send the request
        // before the table has arrived.
        return;
    }
    EnterMatching(ranked);
}

void DeveloperStart::EnterMatching(bool ranked) {
    CommonUtils::LogFormat("developer start: entering {} matchmaking", ranked ? "ranked" : "free");
    GameManager::RunGlobalTask(
        WebRequest::AuthedRequest("POST", ranked ? WebRequest::BattleRank : WebRequest::BattleFree,
                                  std::nullopt, [ranked](const ResponseData& answer) {
                                      if (answer.Error) return Refused(answer);
                                      GameManager& manager = GameManager::Ensure();
                                      // All three mode flags are written, so nothing from an
                                      // earlier battle carries over, and this happens before the
                                      // fade starts.
                                      manager.IsTraining = false;
                                      manager.IsTutorial = false;
                                      manager.IsRankBattle = ranked;
                                      manager.FadeOutTo(cBattleScene);
                                  }));
}

void DeveloperStart::Refused(const ResponseData& answer) {
    CommonUtils::LogErrorFormat("developer start: the battle cannot start: {}", answer.Response);
    GameManager& manager = GameManager::Ensure();
    manager.ShowMessagePopup({manager.Word("common_err"), answer.Response, "OK", {}});
}

DeveloperStart* InstallDeveloperStart(DeveloperBattle battle) {
    auto* start = Platform::App::Current().Persistent().AddBehaviour<DeveloperStart>();
    start->Battle = battle;
    return start;
}

} // namespace Tallowmere::Client
