// The end of a battle on the battle screen: the result decided once, the log stored with its replay,
// the report to the API server (asked again while a ranked report waits for the opponent's), and the
// hand-over to the result display.
#include "battle/EnemyChara.h"
#include "battle/FieldManager.h"
#include "battle/MyChara.h"
#include "battleflow/BattleLogStore.h"
#include "battleflow/BattlePopups.h"
#include "battleflow/CardSelection.h"
#include "battleflow/FPSCounter.h"
#include "battleflow/GameEvents.h"
#include "battleflow/GameScene.h"
#include "battleflow/MockServer.h"
#include "battleflow/TutorialManager.h"
#include "masterdata/DataManager.h"
#include "platform/App.h"
#include "platform/LocalText.h"
#include "platform/Scenes.h"
#include "platform/Text.h"
#include "platform/Widgets.h"
#include "shell/core/CommonUtils.h"
#include "shell/core/FadeManager.h"
#include "shell/core/GameManager.h"
#include "shell/core/PopupCommon.h"
#include "shell/core/PopupLoading.h"
#include "shell/core/SoundManager.h"
#include "shell/core/WebRequest.h"

#include <cmath>
#include <nlohmann/json.hpp>

namespace Tallowmere {

namespace {

// The static is built on first use and shared by every scene, so one SetResultDisplay call holds
// for all later battles. While it is empty, HandOver falls back to the message popup.
GameScene::ResultDisplay& ResultDisplaySlot() {
    static GameScene::ResultDisplay display;
    return display;
}

std::string WordText(const std::string& key) {
    return GameManager::Ensure().Word(key);
}

// Callers test the result for null, so a battle can end without sound.
SoundManager* Sound() {
    return SoundManager::Instance();
}

// The default result display until the result popup exists: the result's word in a message popup whose
// OK goes home.
void ShowResultMessage(GameScene& scene, EResult result, const BattlesRequest::BattleCompleteResponse&) {
    // Anything that is neither WIN nor LOSE reads DRAW, NONE included.
    const char* text = result == EResult::WIN ? "WIN" : result == EResult::LOSE ? "LOSE" : "DRAW";
    // The OK handler holds the scene by reference, so it must not run after the scene is gone; the
    // popup is created on the scene's own node.
    if (PopupCommon* popup = PopupCommon::Create(&scene.GetNode()))
        popup->Show("RESULT", text, "OK", [&scene] { scene.GoToHomeScene(); });
}

} // namespace

// Replaces the display for the whole process; passing an empty one brings the message popup back.
void GameScene::SetResultDisplay(ResultDisplay display) {
    ResultDisplaySlot() = std::move(display);
}

// ---- the end ----

EResult GameScene::ResultByHP() const {
    // A missing character counts as 0 HP: 30 against no opponent is a WIN, and with both missing
    // the result is a DRAW.
    const int32_t own = PlayerChara1 ? PlayerChara1->GetHP() : 0;
    const int32_t other = PlayerChara2 ? PlayerChara2->GetHP() : 0;
    return own > other ? EResult::WIN : own < other ? EResult::LOSE : EResult::DRAW;
}

// The first call that gets past the training exit decides the battle, and later ones return at
// once. ForceResult overrides the HP comparison, with NONE meaning that HP decides.
void GameScene::ShowResult(bool EnemyPlayerDisconnected, EResult ForceResult) {
    if (GameEnded) return;
    // Training never entered matching: the API server has no battle to settle.
    if (GameMode == GameModeType::Training) {
        EndTrainingQuietly();
        return;
    }
    FPSCounter::FPSLog fps = FpsCounter ? FpsCounter->GetLog() : FPSCounter::FPSLog{};
    CommonUtils::LogFormat("FPS max:{0}, min:{1}, average:{2}", fps.max, fps.min, fps.average);
    // Read before the popup is cancelled, because the no-contest test below needs the time as it
    // stood when the battle ended. Without a popup it is 0, which counts as under 10 seconds.
    const float selectionTime = popupSelectCard ? popupSelectCard->GetCurrentTime() : 0.f;
    if (popupSelectCard) popupSelectCard->ForceCancel();
    SetWaiting(false);
    if (GameField) GameField->SetPause(true);
    // Set before anything is sent, so a second end signal arriving while the report is under way
    // cannot store or report another result.
    GameEnded = true;
    EnemyDisconnected = EnemyPlayerDisconnected;
    if (PlayerChara1 && PlayerChara1->DebuffBody) PlayerChara1->DebuffBody->SetActive(false);
    if (PlayerChara2 && PlayerChara2->DebuffBody) PlayerChara2->DebuffBody->SetActive(false);
    if (SoundManager* sound = Sound()) sound->StopBgm();

    BattlesRequest::BattleCompleteParams report;
    report.delay_time = TimeLag;
    report.fps_log = {fps.max, fps.min, fps.average};
    report.logs =
        nlohmann::json::parse(battleLogger.ToJson(), nullptr, false).value("logs", nlohmann::json::array());
    report.desync_count = stateSync.MismatchCount();
    if (!ReportsToApi) {
        // Without API reporting the result is only kept and stored: no request is sent, the
        // no-contest rule is not applied and HandOver is not called from here.
        BattleResult = ForceResult == EResult::NONE ? ResultByHP() : ForceResult;
        StoreBattleLog(BattleResult);
        return;
    }
    // The reply can arrive after the scene is destroyed, and the callbacks hold a raw this; the
    // weak pointer lets them find that out first.
    std::weak_ptr<Behaviour> alive = weak_from_this();
    auto onError = [this, alive](const ResponseData&) {
        if (!alive.expired()) ShowErrorPopup(WordText("common_errormsg"));
    };
    // No contest: the battle ended before the first turn, within the first selection's 10 seconds.
    if (CurrentTurn == 1 && !TurnStarted && selectionTime < 10) {
        // ForceResult is not consulted on this path: a battle that ends 4 seconds into the first
        // selection is stored as NONE even if the caller forced a WIN.
        NoContest = true;
        BattleResult = EResult::NONE;
        StoreBattleLog(EResult::NONE);
        report.valid = 0;
        report.disconnected = 1;
        report.victory = 1;
        report.result = static_cast<int32_t>(EResult::NONE);
        SendReport(
            report,
            [this](const BattlesRequest::BattleCompleteResponse&) {
                if (PopupCommon* popup = PopupCommon::Create(&GetNode()))
                    popup->Show(WordText("battle_nocontest"), WordText("battle_nocontest_desc"), "OK",
                                [this] { GoToHomeScene(); });
            },
            onError);
        return;
    }
    const EResult result = ForceResult == EResult::NONE ? ResultByHP() : ForceResult;
    // The result is fixed here and captured by value below, so HP changes during the wait for the
    // server cannot alter what is displayed.
    BattleResult = result;
    StoreBattleLog(result);
    report.valid = 1;
    report.disconnected = EnemyPlayerDisconnected ? 1 : 0;
    report.victory = result == EResult::WIN ? 1 : 0;
    report.result = static_cast<int32_t>(result);
    SendReport(
        report,
        [this, result](const BattlesRequest::BattleCompleteResponse& response) {
            HandOver(result, response);
        },
        onError);
}

// Sends the report and calls itself again while the answer is pending. The callbacks copy the
// report, so each retry sends identical data. Attempts count from 0: a limit of 3 would allow four
// requests, and a fourth pending answer goes to settled as it is.
void GameScene::SendReport(const BattlesRequest::BattleCompleteParams& report,
                           std::function<void(const BattlesRequest::BattleCompleteResponse&)> settled,
                           std::function<void(const ResponseData&)> failed, int attempt) {
    std::weak_ptr<Behaviour> alive = weak_from_this();
    BattlesRequest::SendBattleComplete(
        report,
        [this, alive, report, settled, failed,
         attempt](const BattlesRequest::BattleCompleteResponse& response) {
            if (alive.expired()) return;
            // A ranked report waits for the opponent's: the same report asks again until it is settled.
            if (response.settlement == "pending" && attempt < kReportAttempts) {
                // Only the first pending answer opens the loading display; later retries find it
                // already open.
                if (attempt == 0) {
                    ShowLoading(true);
                    if (connectionStatus)
                        connectionStatus->SetText(
                            Platform::LocalText::Bilingual("相手の結果を待っています…",
                                                           "Waiting for your opponent's result…")
                                .Resolve());
                }
                Tasks().RunDelayed(kReportRetrySeconds, [this, report, settled, failed, attempt] {
                    SendReport(report, settled, failed, attempt + 1);
                });
                return;
            }
            // An attempt above 0 means that an earlier pending answer opened the loading display,
            // so it is closed before settled shows anything.
            if (attempt > 0) {
                ShowLoading(false);
                if (connectionStatus) connectionStatus->Hide();
            }
            settled(response);
        },
        [alive, failed, this, attempt](const ResponseData& error) {
            if (alive.expired()) return;
            // A failure on the first attempt has no loading display to close.
            if (attempt > 0) ShowLoading(false);
            failed(error);
        });
}

// Stores the log at most once, and only if recording has started. Without a result the replay is
// still saved, but the recording is not finished first.
void GameScene::StoreBattleLog(std::optional<EResult> result) {
    if (!recording.Started() || logStored_) return;
    logStored_ = true;
    if (GameField && result) recording.Finish(*GameField, *result);
    nlohmann::json document = battleLogger.ToDocument();
    // The replay is added under a string key, which the JSON library rejects on an array or a
    // plain value, so anything but an object is replaced by an empty one.
    if (!document.is_object()) document = nlohmann::json::object();
    document["replay"] = recording.ToJson();
    BattleLogStore::Save(document);
}

void GameScene::HandOver(EResult result, const BattlesRequest::BattleCompleteResponse& response) {
    // The loser's character plays the animation: the opponent's on a WIN, the player's own on a
    // LOSE. A draw plays neither animation nor sound.
    if (result == EResult::WIN && PlayerChara2) PlayerChara2->PlayAnimation("Destroy");
    if (result == EResult::LOSE && PlayerChara1) PlayerChara1->PlayAnimation("Destroy");
    if (result == EResult::WIN || result == EResult::LOSE)
        if (SoundManager* sound = Sound()) sound->PlaySe(sound->SE_CHARA_REMOVE);
    if (ResultDisplaySlot()) {
        // A registered display receives the server's response as well; the default popup ignores
        // it.
        ResultDisplaySlot()(*this, result, response);
    } else {
        ShowResultMessage(*this, result, response);
    }
}

} // namespace Tallowmere
