#pragma once
// The gacha: the player's gacha points, the prices of one and ten draws, the silver cards of the current
// gacha's line-up as a grid, the featured gold cards as a rotating strip with their supply, the whole
// line-up with its published chances (PopupGachaList), and the draws.
//
// A draw is confirmed, paid locally in advance, sent, and revealed: one card in the single popup, ten one
// after another in the ten popup, each with a build-up and a burst coloured by its rarity (GachaEffect)
// and its rarity's sound. A press during the reveal skips to its end. A refused draw gives the points back
// at once and shows the server's message; after every answer the points shown are the server's.
//
// States: idle → confirming (_stopDraw) → requesting → revealing (_drawing, _stopDraw) → shown
// (_drawing) → idle after closing, which reloads the data.
//
// Parts (named as the fields): "RecommendWindow" (RecommendList), "Text_GachaP", "Text_Cost1",
// "Text_Cost10", "Text_GachaName", "Text_Period", "NoGacha", "Button_Draw1", "Button_Draw10",
// "Button_List", "CardListContainer" (rows "GachaCardListContent4"), "LimitObj" with "Text_Limit";
// the single popup "SinglePopup" (animator: "Default", "Show", "Hide") with "SingleCardThumb"
// (CardThumbLarge), "SingleCardEffect" (GachaEffect), "SingleCardClick" (ClickEvent), "SingleNewBadge",
// "SingleSkip", "SingleClose"; the ten popup "MultiplePopup" with "Slot_0" … "Slot_9" (each with its
// animator, "CardThumb" and "Effect"), "MultipleSkip", "MultipleClose".
#include "api/GachaRequest.h"
#include "masterdata/CatalogueRecords.h"
#include "net/Task.h"
#include "screens/economy/EconomyScreen.h"

#include <array>
#include <string>
#include <vector>

namespace Tallowmere {

namespace Platform {
class Animator;
class Button;
class Image;
class Node;
class Text;
} // namespace Platform

class BaseListView;
class CardThumb;
class CardThumbLarge;
class ClickEvent;
class GachaEffect;
class RecommendList;

class GachaScene : public EconomyScreen {
public:
    static constexpr const char* cRowTemplate = "GachaCardListContent4";
    static constexpr int cCardsPerRow = 4;
    static constexpr int cSlots = 10;
    // The reveal's timing: the rarity sound of the single card, the ten slots' turn and its spacing, and
    // the sound after each turn.
    static constexpr double cSingleSoundDelay = 0.45, cSlotDefaultDelay = 0.01, cSlotShowDelay = 0.6,
                            cSlotSpacing = 0.05, cSlotSoundDelay = 0.15;

    RecommendList* RecommendWindow = nullptr;
    Platform::Text *Text_GachaP = nullptr, *Text_Cost1 = nullptr, *Text_Cost10 = nullptr;
    Platform::Text *Text_GachaName = nullptr, *Text_Period = nullptr;
    Platform::Node* NoGacha = nullptr;
    Platform::Button *Button_Draw1 = nullptr, *Button_Draw10 = nullptr, *Button_List = nullptr;
    CardThumbLarge* SingleCardThumb = nullptr;
    Platform::Animator* SinglePopupAnimator = nullptr;
    GachaEffect* SingleCardEffect = nullptr;
    ClickEvent* SingleCardClickEvent = nullptr;
    Platform::Node* SingleNewBadge = nullptr;
    Platform::Button *SingleSkip = nullptr, *SingleClose = nullptr;
    Platform::Animator* MultiplePopupAnimator = nullptr;
    std::array<Platform::Node*, cSlots> MultipleCardThumb{};
    Platform::Button *MultipleSkip = nullptr, *MultipleClose = nullptr;
    BaseListView* CardListContainer = nullptr;
    Platform::Node* LimitObj = nullptr;
    Platform::Text* Text_Limit = nullptr;

    int32_t Cost1 = 0, Cost10 = 0;
    GachaRequest::gachaListParams CurrentGacha;
    bool HasGacha = false; // the server listed at least one gacha
    std::vector<GachaRequest::gachaDetailParams> GachaCardList;
    std::vector<GachaRequest::gachaDetailParams> LastDrawn;

    void Awake() override;
    void Start() override;

    // ---- operations (bound to the screen's buttons) ----
    void RefreshData();
    void ShowListPopup();
    void Draw1(bool skip) { Draw(GachaRequest::DrawType::DRAW_SINGLE, skip); }
    void Draw10(bool skip) { Draw(GachaRequest::DrawType::DRAW_10, skip); }
    void CloseDraw1Popup() { ClosePopup(SinglePopupAnimator); }
    void CloseDraw10Popup() { ClosePopup(MultiplePopupAnimator); }
    // Ends the running reveal at once: every card turned, one sound for the best of them.
    void SkipReveal();
    static void PlayCardSE(CARD_RARITY rarity);
    // The sound slot of a rarity's reveal.
    static const std::string& CardSE(CARD_RARITY rarity);

    bool StopDraw() const { return _stopDraw; }
    bool Drawing() const { return _drawing; }
    // "x500".
    static std::string CostText(int64_t cost);

private:
    void Draw(GachaRequest::DrawType type, bool skip);
    Platform::Task<> RefreshTask();
    Platform::Task<> ListTask();
    Platform::Task<> DrawTask(GachaRequest::DrawType type, int32_t cost);
    Platform::Task<> WaitRevealEnd(Platform::Animator* animator);
    void FailDraw(int32_t cost, const ResponseData& error);
    // The server's points, shown (a failure leaves what is shown).
    Platform::Task<> ReloadPoints();
    void RevealSingle(const GachaRequest::gachaDetailParams& card);
    void RevealMultiple(const std::vector<GachaRequest::gachaDetailParams>& cards);
    void ClosePopup(Platform::Animator* popup);
    void ShowGrid();
    void ShowFeatured();
    void ShowPoints();
    void OnFeaturedChanged(int32_t cardId);
    void ShowCardDetail(int32_t cardId);
    void SetSkipActive(bool on);
    void PlayRevealSound(CARD_RARITY rarity);
    void Fail(const ResponseData& error);

    bool _stopDraw = false;
    bool _drawing = false;
    int _soundsLeft = 0; // rarity sounds of the reveal still to come
    CARD_RARITY _bestRarity = CARD_RARITY::BRONZE;
    Platform::TaskScope _refresh, _reveal;
};

} // namespace Tallowmere
