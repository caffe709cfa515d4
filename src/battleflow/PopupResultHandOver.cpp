/*
 * Carries a finished battle onto the result popup and from there into the next battle. Show binds
 * the popup's buttons and fills it at once for a free battle, but only after the season request
 * has answered for a ranked one. A retry goes through RetryBattleCheck, which leads to RetryBattle
 * or, when a ranked player has no battle point, to NoBattlePoint; using the recovery item leads
 * back to the check. Requests and buttons can outlive the battle screen, so their handlers look it
 * up again through Weak and stop when it is gone.
 */
#include "battleflow/PopupResultHandOver.h"

#include "api/ProfileRequest.h"
#include "api/RankingRequest.h"
#include "api/ShopRequest.h"
#include "battle/EnemyChara.h"
#include "battle/MyChara.h"
#include "battleflow/GameScene.h"
#include "battleflow/PopupResult.h"
#include "battleflow/PopupResultRules.h"
#include "masterdata/DataManager.h"
#include "shell/PopupUpdate.h"
#include "shell/core/FadeManager.h"
#include "shell/core/GameManager.h"
#include "shell/core/PopupCommon.h"
#include "shell/core/PopupLoading.h"
#include "shell/core/WebRequest.h"

#include <memory>

namespace Tallowmere {

using namespace Platform;

namespace {

std::string WordOf(const std::string& key) {
    return DataManager::Ensure().GetWordData(key);
}

// A scene handle for request handlers: the battle screen may be gone when they run.
std::function<GameScene*()> Weak(GameScene& scene) {
    // Needs a scene owned by a shared_ptr; otherwise lock() gives nothing and the handlers
    // silently do no work. The raw pointer handed back is for use within the running handler, not
    // for keeping.
    std::weak_ptr<Behaviour> weak = scene.weak_from_this();
    return [weak]() -> GameScene* {
        auto self = weak.lock();
        return self ? static_cast<GameScene*>(self.get()) : nullptr;
    };
}

// The popup of this kind on the screen, made the first time.
PopupResult* PopupOf(GameScene& scene, bool ranked) {
    // Ranked and free results have separate popups, told apart by node name. The name set after
    // creation is what lets the next call find the popup again instead of making a second one.
    const char* name = ranked ? "PopupResultRank" : "PopupResultFree";
    if (Node* n = scene.GetNode().Find(name))
        if (auto* popup = n->GetBehaviour<PopupResult>()) return popup;
    PopupResult* popup = PopupResult::Create(&scene.GetNode());
    if (!popup) return nullptr;
    popup->GetNode().SetName(name);
    // Runs once per popup made, so a decorator installed later does not reach an existing one.
    // Show assigns OnRetry, OnRanking and OnHome afterwards and replaces whatever a decorator put
    // there.
    if (ResultHandOver::PopupDecorator()) ResultHandOver::PopupDecorator()(*popup);
    return popup;
}

void Message(GameScene& scene, const std::string& title, const std::string& text,
             std::function<void()> onOK) {
    if (PopupCommon* popup = PopupCommon::Create(&scene.GetNode()))
        popup->Show(title, text, WordOf("common_ok"), onOK);
}

// The loading indicator while a request runs.
struct Loading {
    explicit Loading(GameScene& scene) {
        if (PopupLoading* p = PopupLoading::Create(&scene.GetNode())) {
            p->Show(1.f);
            // Held as a Ref and looked up again in Hide, because the indicator's node may go
            // before the request ends. Nothing hides it on destruction, so each outcome of a
            // request has to call Hide itself.
            popup = Ref<Node>(&p->GetNode());
        }
    }
    void Hide() {
        if (Node* n = popup.Get())
            if (auto* p = n->GetBehaviour<PopupLoading>()) p->Hide();
    }
    Ref<Node> popup;
};

// Builds one action, "use", and gives it either to the installed offer or to the plain message
// popup. After the item is used, the player's OK runs RetryBattleCheck again, so the new battle
// points come from a fresh profile and are not added up here.
void OfferRecovery(GameScene& scene, const ShopRecords::SingleItem& item) {
    auto self = Weak(scene);
    std::function<void()> use = [self] {
        GameScene* s = self();
        if (!s) return;
        // Shared because the success and the failure handler each keep a copy and whichever runs
        // must hide the same indicator.
        auto loading = std::make_shared<Loading>(*s);
        ShopRequest::UseItem(
            ShopRequest::BattlePointRecoveryItemId,
            [self, loading] {
                loading->Hide();
                if (GameScene* screen = self())
                    Message(*screen, WordOf("home_rankbattle"), WordOf("home_recover_bp_done"), [self] {
                        if (GameScene* again = self()) ResultHandOver::RetryBattleCheck(*again);
                    });
            },
            [self, loading](const ResponseData& error) {
                loading->Hide();
                if (GameScene* screen = self())
                    Message(*screen, WordOf("home_rankbattle"), error.Response, nullptr);
            });
    };
    if (ResultHandOver::RecoveryItemOffer()) {
        ResultHandOver::RecoveryItemOffer()(item, use);
        return;
    }
    if (PopupCommon* popup = PopupCommon::Create(&scene.GetNode()))
        popup->Show(WordOf("home_rankbattle"), WordOf("home_recover_bp_item") + "\n" + item.name,
                    WordOf("common_ok"), WordOf("common_cancel"), use, nullptr);
}

// Asks for the player's items first: with a recovery item it offers that, without one it shows the
// remaining recharge time and a way to the item shop.
void NoBattlePoint(GameScene& scene) {
    auto self = Weak(scene);
    auto loading = std::make_shared<Loading>(scene);
    ShopRequest::GetItemList(
        [self, loading](const ShopRecords::ItemList& items) {
            loading->Hide();
            GameScene* s = self();
            if (!s) return;
            if (items.Contain(ShopRequest::BattlePointRecoveryItemId)) {
                OfferRecovery(*s, items.GetItem(ShopRequest::BattlePointRecoveryItemId));
                return;
            }
            // The recharge time is current because RetryBattleCheck has just replaced MyUserData.
            std::string left = PopupResultRules::RechargeText(
                GameManager::Ensure().MyUserData.BattlePointRechargeFrom, TimeUtil::Now());
            if (PopupCommon* popup = PopupCommon::Create(&s->GetNode()))
                popup->Show(
                    WordOf("home_rankbattle"),
                    DataManager::Ensure().GetWordDataWithValue("home_recover_bp_detail", left),
                    WordOf("scene_shop_item"), WordOf("common_ok"),
                    [self] {
                        if (GameScene* screen = self()) screen->GoToHomeScene("ItemShopScene");
                    },
                    nullptr);
        },
        [self, loading](const ResponseData& error) {
            loading->Hide();
            if (GameScene* s = self()) Message(*s, WordOf("home_rankbattle"), error.Response, nullptr);
        });
}

} // namespace

ResultHandOver::Decorator& ResultHandOver::PopupDecorator() {
    // Created on first use and shared by all callers, who assign through the reference. It stays
    // empty until then, so test it before calling.
    static Decorator decorator;
    return decorator;
}

ResultHandOver::ItemOffer& ResultHandOver::RecoveryItemOffer() {
    static ItemOffer offer;
    return offer;
}

void ResultHandOver::Install() {
    RegisterResultBehaviours();
    GameScene::SetResultDisplay(&ResultHandOver::Show);
}

void ResultHandOver::Show(GameScene& scene, EResult result,
                          const BattlesRequest::BattleCompleteResponse& response) {
    // The global flag counts only together with the PvP mode; in any other mode the battle is
    // treated as free, whatever the flag says.
    bool ranked = scene.GameMode == GameModeType::PvP && GameManager::Ensure().IsRankBattle;
    PopupResult* popup = PopupOf(scene, ranked);
    if (!popup) return;
    auto self = Weak(scene);
    popup->OnRetry = [self] {
        if (GameScene* s = self()) RetryBattleCheck(*s);
    };
    popup->OnRanking = [self] {
        if (GameScene* s = self()) s->GoToRankingScene();
    };
    popup->OnHome = [self] {
        if (GameScene* s = self()) s->GoToHomeScene();
    };
    std::function<void()> afterShow = [self] {
        if (GameScene* s = self()) s->CheckFPSWarning();
    };
    // Copies what the popup needs out of the response, so the season handlers below do not depend
    // on a reference that may have ended by then.
    PopupResult::Report report = PopupResult::ReportOf(response);
    // Read now, before the season request, so a late answer still shows the HP of this moment. A
    // missing character counts as 0.
    int32_t hp1 = scene.PlayerChara1 ? scene.PlayerChara1->GetHP() : 0;
    int32_t hp2 = scene.PlayerChara2 ? scene.PlayerChara2->GetHP() : 0;
    if (!ranked) {
        popup->ShowFree(result, scene.Player1UserData, hp1, scene.Player2UserData, hp2, report, afterShow);
        return;
    }
    // The popup may be closed while the season request runs, so the handler looks its node up
    // again instead of keeping the raw pointer.
    Ref<Node> popupNode(&popup->GetNode());
    auto show = [self, popupNode, result, hp1, hp2, afterShow](const PopupResult::Report& r) {
        GameScene* s = self();
        Node* n = popupNode.Get();
        if (!s || !n) return;
        if (auto* p = n->GetBehaviour<PopupResult>())
            p->ShowRank(result, s->Player1UserData, hp1, s->Player2UserData, hp2, r, afterShow);
    };
    // Both outcomes show the result. If the season cannot be fetched, the rankings appear as the
    // battle answer gave them.
    RankingRequest::GetSeason(
        [show, report](const RankingRequest::SeasonResponse& season) {
            // The captured report is const inside the lambda, and clearing the rankings changes
            // its argument, hence the copy.
            PopupResult::Report r = report;
            PopupResult::ClearRankingsOutsideSeason(r, season, TimeUtil::Now());
            show(r);
        },
        [show, report](const ResponseData&) { show(report); });
}

void ResultHandOver::RetryBattleCheck(GameScene& scene) {
    // Comes before the mode is checked, so the connection is closed even when the retry then ends
    // in an error or for want of battle points.
    if (IBattleServer* server = scene.GetBattleServer()) server->Disconnect();
    bool ranked = scene.GameMode == GameModeType::PvP && GameManager::Ensure().IsRankBattle;
    if (!ranked) {
        RetryBattle(scene);
        return;
    }
    auto self = Weak(scene);
    auto loading = std::make_shared<Loading>(scene);
    ProfileRequest::GetUserSelf(
        [self, loading](UserData user) {
            loading->Hide();
            GameScene* s = self();
            if (!s) return;
            // Must be stored before the branch: NoBattlePoint reads the recharge time from this
            // record.
            GameManager::Ensure().MyUserData = std::move(user);
            if (GameManager::Ensure().MyUserData.BattlePoint > 0)
                RetryBattle(*s);
            else
                NoBattlePoint(*s);
        },
        [self, loading](const ResponseData& error) {
            loading->Hide();
            if (GameScene* s = self())
                Message(*s, WordOf("common_err"), WordOf("common_errormsg") + "\n" + error.Response, nullptr);
        });
}

// Works in steps, each started by the previous answer: master data version, then matchmaking, then
// the fade to a new battle screen. An error at either request leaves the player on the result with
// a message.
void ResultHandOver::RetryBattle(GameScene& scene) {
    auto self = Weak(scene);
    DataManager::Ensure().GetMasterVersion(
        [self](const std::string& error) {
            if (GameScene* s = self())
                Message(*s, WordOf("common_err"), WordOf("common_errormsg") + "\n" + error, nullptr);
        },
        [self](bool changed) {
            GameScene* s = self();
            if (!s) return;
            // Changed master data ends the retry here, before matchmaking is entered.
            if (changed) {
                // The reload restarts the game from the root screen.
                if (auto* update = PopupUpdate::Create()) update->Show(1.f);
                return;
            }
            // A training battle has no matchmaking to enter again: a new battle screen is all it needs.
            if (s->GameMode == GameModeType::Training) {
                FadeManager::FadeOut("GameScene");
                return;
            }
            bool ranked = s->GameMode == GameModeType::PvP && GameManager::Ensure().IsRankBattle;
            auto loading = std::make_shared<Loading>(*s);
            GameManager::RunGlobalTask(WebRequest::AuthedRequest(
                "POST", ranked ? WebRequest::BattleRank : WebRequest::BattleFree, std::nullopt,
                [self, loading](const ResponseData& answer) {
                    loading->Hide();
                    GameScene* screen = self();
                    if (!screen) return;
                    if (answer.Error) {
                        Message(*screen, WordOf("common_err"), answer.Response, nullptr);
                        return;
                    }
                    FadeManager::FadeOut("GameScene");
                }));
        });
}

} // namespace Tallowmere
