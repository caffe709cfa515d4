/*
 * Fills and plays the battle screen's popups and strips. The popups switch their node on, set
 * their content and pass a callback to BasePopup::Show, which carries the flow on to hiding and to
 * the caller's event. The card strip stores the next selection while its change clip plays and
 * applies it when the clip finishes, so its state is shared between Next and the animation events.
 * The connection line counts down in Update to hide itself. Sounds are skipped when there is no
 * SoundManager.
 */
#include "battleflow/BattlePopups.h"

#include "masterdata/DataManager.h"
#include "platform/Templates.h"
#include "platform/Text.h"
#include "shell/core/GameManager.h"
#include "shell/core/SoundManager.h"

#include <fmt/format.h>

namespace Tallowmere {

namespace {

// slot is a pointer to a string member of SoundManager, so callers choose the sound by member and
// its current value is read from the live instance here.
void PlaySe(std::string SoundManager::*slot) {
    if (SoundManager* sound = SoundManager::Instance()) sound->PlaySe(sound->*slot);
}

// "1,234"
std::string Grouped(int64_t v) {
    std::string digits = std::to_string(v < 0 ? -v : v), out;
    // A comma goes before a digit when the number of digits left, itself included, is a multiple
    // of three: 1234567 gets one at i = 1 (6 left) and i = 4 (3 left). The i > 0 test keeps 123456
    // from starting with a comma.
    for (size_t i = 0; i < digits.size(); ++i) {
        if (i > 0 && (digits.size() - i) % 3 == 0) out += ',';
        out += digits[i];
    }
    return v < 0 ? "-" + out : out;
}

} // namespace

// ---- PopupGameStart ----

void PopupGameStart::Awake() {
    BasePopup::Awake();
    // The text is worked out here and not again in Show, so the GameManager flags must be set
    // before this popup awakes.
    if (auto* text = Optional<Platform::Text>("Text_Description")) text->SetText(Description());
}

std::string PopupGameStart::Description() const {
    GameManager* gm = GameManager::Instance();
    // Training wins over the rank flag: a rank battle in training, or a missing GameManager, reads
    // as a free battle.
    return gm && gm->IsRankBattle && !gm->IsTraining ? "RANK BATTLE" : "FREE BATTLE";
}

void PopupGameStart::Fill(const std::string& side, const BattleUserData& player) {
    Platform::Node* root = Optional(side);
    if (!root) return;
    if (auto* name = root->FindDeep<Platform::Text>("Text_Name")) name->SetText(player.Data.UserName);
    // A player without an icon keeps the sprite that the layout already shows.
    if (auto* icon = root->FindDeep<Platform::Image>("Image_Icon"))
        if (!player.Data.Icon.Empty()) icon->SetSprite(player.Data.Icon);
    DataManager& dm = DataManager::Ensure();
    CharacterDetail chara = dm.GetCharacterData(player.CharaId);
    if (auto* square = root->FindDeep<Platform::Image>("Image_Chara"))
        square->SetPicture("Images/Characters/Chara_Square_" + std::to_string(chara.ResourceId));
    if (auto* points = root->FindDeep<Platform::Text>("Text_RankPoint"))
        points->SetText(Grouped(player.RankPoint) + "pt");
    if (auto* rankIcon = root->FindDeep<Platform::Image>("Image_Rank"))
        rankIcon->SetPicture("Images/RankIcons/Rank_" + std::to_string(player.RankId));
    if (auto* rankName = root->FindDeep<Platform::Text>("Text_RankName"))
        rankName->SetText(player.RankId > 0 ? dm.GetRankDetail(player.RankId).Name : "");
}

void PopupGameStart::Show(const BattleUserData& player1, const BattleUserData& player2,
                          std::function<void()> _event) {
    GetNode().SetActive(true);
    Fill("Player1", player1);
    Fill("Player2", player2);
    PlaySe(&SoundManager::SE_INGAME_MATCH);
    // Hide gets no callback, so _event runs as soon as the hiding has been requested and does not
    // wait for it to end.
    BasePopup::Show([this, _event] {
        Hide({});
        if (_event) _event();
    });
}

// ---- PopupTurnStart ----

void PopupTurnStart::Show(int32_t turn, std::function<void()> _event) {
    GetNode().SetActive(true);
    if (auto* text = Optional<Platform::Text>("Text_Turn")) text->SetText(std::to_string(turn));
    if (auto* text = Optional<Platform::Text>("Text_TurnPrev")) text->SetText(std::to_string(turn - 1));
    PlaySe(&SoundManager::SE_INGAME_TURN_START);
    _isShow = false; // closed again at once: the next turn can show it
    // The node is switched off before _event runs. If _event shows the next turn at once, its
    // SetActive(true) comes last and the popup stays visible.
    BasePopup::Show([this, _event] {
        _isShow = false;
        GetNode().SetActive(false);
        if (_event) _event();
    });
    // Cleared again after the base call, so the popup already counts as closed while its callback
    // is still pending.
    _isShow = false;
}

// ---- PopupCardSkill ----

void PopupCardSkill::SetData(const Platform::Sprite& s, const std::string& _CardName, bool _right) {
    // Call this before Show: besides filling the chosen side and switching the other one off, it
    // selects the show and hide clip names that belong to that side.
    right_ = _right;
    const std::string side = _right ? "Right" : "Left";
    for (const char* other : {"Left", "Right"})
        if (auto* node = Optional(other)) node->SetActive(side == other);
    if (auto* root = Optional(side)) {
        if (auto* image = root->FindDeep<Platform::Image>("Image_Card")) image->SetSprite(s);
        if (auto* name = root->FindDeep<Platform::Text>("Text_CardName")) name->SetText(_CardName);
    }
    ShowAnimationName = _right ? "ShowRight" : "ShowLeft";
    HideAnimationName = _right ? "HideRight" : "HideLeft";
}

void PopupCardSkill::Show(std::function<void()> SkillTrigger, std::function<void()> OnHide) {
    PlaySe(&SoundManager::SE_CARD_USE);
    GetNode().SetActive(true);
    // SkillTrigger runs before the hiding starts, while the card is still on screen. OnHide is
    // handed on to Hide, so it belongs to the end of the popup.
    BasePopup::Show([this, SkillTrigger, OnHide] {
        if (SkillTrigger) SkillTrigger();
        Hide(OnHide);
    });
}

// ---- SelectedCardThumbs ----

void SelectedCardThumbs::Awake() {
    BaseAnimator::Awake();
    Bind();
}

void SelectedCardThumbs::Bind() {
    // Awake, RefreshThumbs and Next all call this, so the strip works even if it is filled before
    // it awakes. The flag keeps a second call from adding the same images to Thumbs again.
    if (bound_) return;
    bound_ = true;
    // The search stops at the first missing number: with Thumb_0, Thumb_1 and Thumb_3 in the
    // layout, two images are bound.
    for (int i = 0;; ++i) {
        auto* image = Optional<Platform::Image>("Thumb_" + std::to_string(i));
        if (!image) break;
        Thumbs.push_back(image);
    }
    Text_CardName = Optional<Platform::Text>("Text_CardName");
    CardType = Optional<Platform::Image>("CardType");
    Text_SelectedCardAttack = Optional<Platform::Text>("Text_SelectedCardAttack");
}

void SelectedCardThumbs::RefreshThumbs(const std::vector<st_SingleDeckCard>& SelectedCards, bool addAtk,
                                       int32_t atk) {
    Bind();
    // Emptied first, so that an old bonus does not remain when the selection is empty or addAtk is
    // false.
    if (Text_SelectedCardAttack) Text_SelectedCardAttack->SetText("");
    DataManager& dm = DataManager::Ensure();
    // The loop runs over the pictures and not the cards: with five pictures and two cards, 0 and 1
    // are filled and 2 to 4 are switched off. Cards beyond the last picture are not shown.
    for (size_t i = 0; i < Thumbs.size(); ++i) {
        const bool has = i < SelectedCards.size();
        Thumbs[i]->SetActive(has);
        if (has) {
            CardDetail card = dm.GetCardDetailData(SelectedCards[i].CardId);
            Thumbs[i]->SetPicture("Images/Cards/" + (card.Thumb.empty() ? "card_empty" : card.Thumb));
        }
    }
    if (SelectedCards.empty()) {
        if (Text_CardName) Text_CardName->SetText("");
        if (CardType) CardType->SetActive(false);
        return;
    }
    CardDetail first = dm.GetCardDetailData(SelectedCards[0].CardId);
    if (Text_CardName) Text_CardName->SetText(first.Name());
    if (CardType) {
        CardType->SetActive(true);
        CardType->SetPicture("Images/UI/badge_type_" + std::to_string(static_cast<int>(first.CardType)));
    }
    if (addAtk && Text_SelectedCardAttack) Text_SelectedCardAttack->SetText(fmt::format("+{}", atk));
}

void SelectedCardThumbs::Show() {
    shown_ = true;
    GetNode().SetActive(true);
    if (HasAnimation("Show")) PlayAnimation("Show");
}

void SelectedCardThumbs::Hide() {
    shown_ = false;
    // With a clip the node must stay active for it to be seen; without one it is switched off
    // directly.
    if (HasAnimation("Hide")) {
        PlayAnimation("Hide");
    } else {
        GetNode().SetActive(false);
    }
}

void SelectedCardThumbs::Next(const std::vector<st_SingleDeckCard>& SelectedCards, bool addAtk, int32_t atk) {
    Bind();
    // An emptied selection loses its first picture at once, before the clip starts; the rest
    // follows in RefreshThumbs.
    if (SelectedCards.empty() && !Thumbs.empty()) Thumbs[0]->SetActive(false);
    // The arguments are copied because the refresh may come after this call has returned. A
    // further Next during the clip replaces them, so the latest selection is the one applied.
    Next_SelectedCards = SelectedCards;
    Next_addAtk = addAtk;
    Next_atk = atk;
    if (HasAnimation("Next") && GetNode().ActiveInHierarchy()) {
        // Set before the clip starts, so that a finish event raised from within PlayAnimation
        // already finds it.
        nextPending_ = true;
        PlayAnimation("Next");
    } else {
        RefreshThumbs(Next_SelectedCards, Next_addAtk, Next_atk);
    }
}

void SelectedCardThumbs::OnStartAnimation(const std::string&) {
    AnimationIsPlaying = true;
}

void SelectedCardThumbs::OnFinishAnimation(const std::string& name) {
    AnimationIsPlaying = false;
    // The flag is taken back before refreshing, so one request leads to one refresh, and a "Next"
    // clip played without a request changes nothing.
    if (name == "Next" && nextPending_) {
        nextPending_ = false;
        RefreshThumbs(Next_SelectedCards, Next_addAtk, Next_atk);
    }
}

// ---- ConnectionStatus ----

void ConnectionStatus::Awake() {
    BaseAnimator::Awake();
    text_ = Optional<Platform::Text>("Text");
}

void ConnectionStatus::SetText(const std::string& t) {
    // New text cancels a running countdown, so an earlier SetTextAndHide cannot hide it. A line
    // already shown changes its text without replaying the clip.
    hideInFrames_ = -1;
    if (text_) text_->SetText(t);
    if (!shown_) {
        shown_ = true;
        GetNode().SetActive(true);
        if (HasAnimation("Show")) PlayAnimation("Show");
    }
}

void ConnectionStatus::SetTextAndHide(const std::string& t) {
    SetText(t);
    // Must follow SetText, which resets the counter to -1.
    hideInFrames_ = 120;
}

void ConnectionStatus::Update() {
    // A negative counter means that no hiding is planned. From 120, the first 119 updates return
    // below and the 120th reaches 0 and hides the line.
    if (hideInFrames_ < 0) return;
    if (--hideInFrames_ > 0) return;
    hideInFrames_ = -1;
    shown_ = false;
    if (HasAnimation("Hide")) PlayAnimation("Hide");
}

void ConnectionStatus::Hide() {
    // Stops the countdown too, so that Update does not play the hide clip later for a line that is
    // already off.
    hideInFrames_ = -1;
    shown_ = false;
    GetNode().SetActive(false);
}

std::string ConnectionStatus::GetText() const {
    return text_ ? text_->GetText() : std::string();
}

void RegisterBattlePopupBehaviours() {
    Platform::RegisterBehaviour<PopupGameStart>("PopupGameStart");
    Platform::RegisterBehaviour<PopupTurnStart>("PopupTurnStart");
    Platform::RegisterBehaviour<PopupCardSkill>("PopupCardSkill");
    Platform::RegisterBehaviour<SelectedCardThumbs>("SelectedCardThumbs");
    Platform::RegisterBehaviour<ConnectionStatus>("ConnectionStatus");
}

} // namespace Tallowmere
