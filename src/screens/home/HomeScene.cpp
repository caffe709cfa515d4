/*
 * Drives the home screen: it fills the panels from the player's profile and turns button presses
 * into popups, scene changes and battles. Awake finds the widgets and binds the buttons, Start
 * sends the first requests, and the profile answer leads on to the rank table, whose arrival fills
 * the remaining panels and fades the screen in. The player's data is shared through MyUserData of
 * the GameManager, which answers overwrite and the fill methods read afresh. Battles are chains of
 * callbacks that end in GameScene. Callbacks that touch the screen go through Guard, because
 * popups and requests can outlast it.
 */
#include "screens/home/HomeScene.h"

#include "api/ProfileRequest.h"
#include "api/ShopRequest.h"
#include "masterdata/DataManager.h"
#include "platform/App.h"
#include "platform/Scenes.h"
#include "screens/home/BindClick.h"
#include "screens/home/HomeDisplay.h"
#include "screens/home/PopupMenu.h"
#include "screens/home/PopupNews.h"
#include "screens/home/PopupSelectDeck.h"
#include "screens/home/PopupTrainingLevel.h"
#include "screens/home/PopupUseItem.h"
#include "screens/home/RankingWindow.h"
#include "screens/widgets/RecommendList.h"
#include "shell/Navigation.h"
#include "shell/PopupFirstLogin.h"
#include "shell/PopupInput.h"
#include "shell/core/CommonUtils.h"
#include "shell/core/FadeManager.h"
#include "shell/core/PlayerIcon.h"
#include "shell/core/PopupCommon.h"
#include "shell/core/PopupLoading.h"
#include "shell/core/WebRequest.h"

#include <cmath>
#include <fmt/format.h>

namespace Tallowmere {

using namespace Platform;

namespace {

// Plain pointer without ownership: Awake sets it and OnDestroy clears it, so Current() gives null
// while no home screen is alive.
HomeScene* g_current = nullptr;

std::string Words(const std::string& key) {
    return DataManager::Ensure().GetWordData(key);
}

GameManager& GM() {
    return GameManager::Ensure();
}

Prefs& Preferences() {
    return App::Current().Preferences();
}

// Every "・" of a server message removed (the matching answers list their reasons with it).
std::string WithoutMiddleDots(std::string text) {
    return DataManager::ReplaceAll(std::move(text), "・", "");
}

// Shows a one-button message and returns at once; what should follow the press has to go into
// onOK. If no popup can be created, nothing is shown and onOK does not run.
void Message(const std::string& title, const std::string& text, const std::string& ok,
             std::function<void()> onOK = {}) {
    if (auto* popup = PopupCommon::Create()) popup->Show(title, text, ok, std::move(onOK));
}

// Runs action with the screen when it still exists.
template <class F>
auto Guard(HomeScene* self, F action) {
    // Only a weak reference goes into the callback, so a pending request or an open popup does not
    // keep a closed screen alive.
    std::weak_ptr<Behaviour> weak = self->weak_from_this();
    return [weak, action](auto&&... args) {
        // The lock holds the screen for the length of the call. When it is already gone the
        // callback does nothing, so code that must run in any case cannot be placed inside a
        // guarded action.
        if (auto s = weak.lock()) action(*static_cast<HomeScene*>(s.get()), args...);
    };
}

// The loop has no exit of its own. Pausing works through StopUpdateRechargeTime, which turns a
// tick into an early return while the loop keeps running.
Task<> Countdown(HomeScene* self) {
    while (true) {
        co_await WaitSeconds(1);
        self->UpdateRechargeTime();
    }
}

} // namespace

HomeScene* HomeScene::Current() {
    return g_current;
}

void HomeScene::Configure(const nlohmann::json& props) {
    Behaviour::Configure(props);
    // Only names are collected here; Awake turns them into Text widgets, so names configured after
    // Awake would have no effect. A missing property, a value that is not an array and entries
    // that are not strings are passed over.
    if (auto it = props.find("JaOnlyTexts"); it != props.end() && it->is_array())
        for (auto& n : *it)
            if (n.is_string()) _jaOnlyNames.push_back(n.get<std::string>());
}

void HomeScene::Awake() {
    SceneUtils::Awake();
    g_current = this;
    UserName = Require<Text>("UserName");
    UserIcon = Require<Image>("UserIcon");
    BackCharacter = Require<Image>("BackCharacter");
    BackCharacterHead = Require<Image>("BackCharacterHead");
    Text_ARK = Require<Text>("Text_ARK");
    DeckName = Require<Text>("DeckName");
    DeckAttribute = Require<Image>("DeckAttribute");
    Deck_Attack = Require<Text>("Deck_Attack");
    Deck_Support = Require<Text>("Deck_Support");
    Deck_Special = Require<Text>("Deck_Special");
    NewsBadge = Require("NewsBadge");
    HomeBanner = Require<Button>("HomeBanner");
    SceneAnimator = GetNode().GetBehaviour<Animator>();
    // The strip and the rank panel are behaviours on their nodes, so the node is tested before it
    // is asked for one. Either pointer can stay null.
    if (Node* n = Require("RecommendWindow")) RecommendWindow = n->GetBehaviour<RecommendList>();
    if (Node* n = Require("Ranking")) Ranking = n->GetBehaviour<RankingWindow>();
    BattlePointText = Require<Text>("BattlePointText");
    BattlePointTimeText = Require<Text>("BattlePointTimeText");
    RankingText = Require<Text>("RankingText");
    NextRankPointText = Require<Text>("NextRankPointText");
    CurrentRankNameText = Require<Text>("CurrentRankNameText");
    RankIcon = Require<Image>("PlayerRankIcon");
    NextRankProgress = Require<Image>("NextRankProgress");
    SeasonEndObj = Require<Image>("SeasonEndObj");
    SeasonEndDateText = Require<Text>("SeasonEndDateText");
    TextNote = Require<Text>("TextNote");
    for (const std::string& name : _jaOnlyNames)
        if (auto* t = Require<Text>(name)) JaOnlyTexts.push_back(t);
    // A missing panel is logged but does not stop the screen; later uses of both pointers test
    // them first.
    if (!RecommendWindow || !Ranking)
        CommonUtils::LogError("HomeScene: the featured strip or the rank panel is missing");
    // Comes after the lookups because BindButtons uses the HomeBanner pointer found above.
    BindButtons();
}

void HomeScene::BindButtons() {
    BindClick(Optional<Button>("Button_News"), this, [](HomeScene& h) { h.ShowNewsPopup(); });
    BindClick(Optional<Button>("Button_Menu"), this, [](HomeScene& h) { h.ShowMenuPopup(); });
    BindClick(HomeBanner, this, [](HomeScene& h) { h.BannerClicked(); });
    BindClick(Optional<Button>("Button_Discord"), this, [](HomeScene& h) { h.GotoDiscord(); });
    BindClick(Optional<Button>("Button_RankHelp"), this, [](HomeScene& h) { h.ShowRankBattleHelp(); });
    BindClick(Optional<Button>("Button_AboutRankBattle"), this,
              [](HomeScene& h) { h.GotoAboutRankBattle(); });
    BindClick(Optional<Button>("Button_SelectDeck"), this, [](HomeScene& h) { h.ShowSelectDeckPopup(); });
    BindClick(Optional<Button>("Button_EditDeck"), this, [](HomeScene& h) { h.EditCurrentDeck(); });
    BindClick(Optional<Button>("Button_Training"), this, [](HomeScene& h) { h.StartTraining(); });
    BindClick(Optional<Button>("Button_FreeBattle"), this, [](HomeScene& h) { h.StartFreeBattle(); });
    BindClick(Optional<Button>("Button_RankBattle"), this, [](HomeScene& h) { h.StartRankBattle(); });
    for (const NavButton& nav : NavButtons()) {
        Button* button = Optional<Button>(nav.button);
        // An empty screen name in the table means the button leads nowhere: it is disabled and
        // gets no click handler.
        if (!*nav.screen) {
            if (button) button->SetInteractable(false);
            continue;
        }
        // The name is copied into a string that the handler owns, as the handler runs long after
        // this loop has ended.
        std::string name = nav.screen;
        BindClick(button, this, [name](HomeScene& h) { h.ChangeScene(name); });
    }
}

// One table serves both BindButtons and DeclareTargets, so a new row gives the button its handler
// and declares its route together. It is built on the first call and then shared.
const std::vector<HomeScene::NavButton>& HomeScene::NavButtons() {
    static const std::vector<NavButton> buttons = {
        {"Nav_Deck", "DeckScene"},     {"Nav_Card", "CardHomeScene"},   {"Nav_Ranking", "RankingScene"},
        {"Nav_Player", "PlayerScene"}, {"Nav_Help", "HelpScene"},       {"Nav_Gacha", "GachaScene"},
        {"Nav_Shop", "ItemShopScene"}, {"Nav_Auction", "AuctionScene"},
    };
    return buttons;
}

void HomeScene::DeclareTargets() {
    // The key joins scene and button name: the row for Nav_Deck declares the scene name followed
    // by "/Nav_Deck" as leading to DeckScene.
    for (const NavButton& nav : NavButtons())
        if (*nav.screen) Navigation::Declare(std::string(cSceneName) + "/" + nav.button, nav.screen);
    // From here on come routes that are not in the table because the handlers choose them in code.
    // A changed destination in such a handler has to be changed here as well.
    Navigation::Declare(std::string(cSceneName) + "/Button_EditDeck", "DeckCreateScene");
    // Matches the jump in OfferRecoveryItem, taken when the player is out of battle points and has
    // no recovery item. The way into GameScene goes through FadeOutTo and is not declared.
    Navigation::Declare(std::string(cSceneName) + "/Button_RankBattle", cItemShopScene); // the shop hint
    Navigation::Declare("PopupMenu/Button_Profile", "PlayerScene");
    Navigation::Declare("PopupMenu/Button_Help", "HelpScene");
    Navigation::Declare("PlayerScene/Button_Back", cSceneName);
    Navigation::Declare("HelpScene/Button_Back", cSceneName);
}

void HomeScene::OnDestroy() {
    // A new home screen may already have run its Awake before the old one is destroyed. The test
    // keeps the old one from wiping out the pointer to the new one.
    if (g_current == this) g_current = nullptr;
}

// Puts neutral texts in place and then sends two independent requests, one for the server's time
// and one for the profile. The clock check can only add a warning; the filling of the screen
// depends on the profile alone.
void HomeScene::Start() {
    DataManager& data = DataManager::Ensure();
    const COMMON_PARAMS& common = data.CommonParams;
    if (TextNote) TextNote->SetText(common.NoteText);
    for (Text* t : JaOnlyTexts)
        t->SetActive(GM().MyUserData.Lang == "ja");
    if (Text_ARK) Text_ARK->SetText("");
    if (UserName) UserName->SetText("");
    if (RankingText) RankingText->SetText("---");
    if (SeasonEndObj) SeasonEndObj->SetActive(false);
    // Taken directly before the request goes out, since the time elapsed until the answer is used
    // to correct for the transfer. Work placed between the two would distort the offset.
    _requestStart = TimeUtil::Now();

    // The clock check: the local clock's lead over the server, less half of the request's time.
    GM().GetServerDate(
        Guard(this,
              [](HomeScene& h, TimePoint server) {
                  double offset = HomeDisplay::ClockOffsetSeconds(TimeUtil::Now(), server, h._requestStart);
                  double warning = DataManager::Ensure().CommonParams.WarningSec;
                  // The absolute value lets a slow clock count like a fast one: with WarningSec at
                  // 30, an offset of -45 warns and passes 45 to the text. A limit of zero or less
                  // turns the check off.
                  if (std::abs(offset) >= warning && warning > 0)
                      Message(Words("warning_time_title"),
                              DataManager::Ensure().GetWordDataWithValue("warning_time", std::abs(offset)),
                              "OK");
              }),
        [](const ResponseData&) {});

    ProfileRequest::GetUserSelf(Guard(this, [](HomeScene& h, const UserData& user) { h.OnProfile(user); }),
                                Guard(this, [](HomeScene&, const ResponseData&) {
                                    // Without a profile the screen cannot be filled, so the OK
                                    // press leads back to the initial scene.
                                    Message(Words("common_err"), Words("common_errormsg"), "OK",
                                            [] { FadeManager::FadeOut(GameManager::cInitialScene); });
                                    // On success the fade-in comes at the end of the chain that
                                    // OnProfile starts. This path does not get there and needs its
                                    // own for the message to be seen.
                                    FadeManager::FadeIn();
                                }));
}

// Stores the profile and then waits for the rank table, because the rank block needs both.
// Everything else on the screen is started from the table's callback.
void HomeScene::OnProfile(const UserData& user) {
    GM().MyUserData = user;
    // The icon loads on its own and sets the widget when it arrives, so neither the rank table nor
    // the fade-in waits for it.
    LoadIcon(user.IconUri);
    DataManager::Ensure().GetRankDetailList(
        Guard(this,
              [](HomeScene& h) {
                  h.FillRankBlock();
                  if (GM().ShowFirstLoginPopup) {
                      // Cleared before the popup opens, so that loading the home screen again does
                      // not bring it up a second time. The popup does not hold up the steps below,
                      // which run while it is open.
                      GM().ShowFirstLoginPopup = false;
                      h.FirstLogin();
                  }
                  h.FillPlayer();
                  HomeServices::GetSeason(
                      Guard(&h, [](HomeScene& s,
                                   const HomeServices::Seasons& seasons) { s.ShowSeason(seasons); }),
                      [](const ResponseData&) {});
                  h.StartCountdown();
                  h.GetCurrentDeck();
                  h.ShowBanner();
                  const auto& ids = DataManager::Ensure().CommonParams.Recommends;
                  if (h.RecommendWindow) {
                      // With no recommendations the whole strip is hidden, and Init is not called
                      // with an empty list.
                      h.RecommendWindow->GetNode().SetActive(!ids.empty());
                      if (!ids.empty()) h.RecommendWindow->Init(ids);
                  }
                  h.CheckNewsBadge();
                  // Last, so that the rank block and the player's name are in place when the
                  // screen appears. The season, deck and banner come from requests of their own
                  // and may still change it afterwards.
                  FadeManager::FadeIn();
              }),
        [](const ResponseData&) {});
}

// Needs the rank table to be loaded; both callers therefore run it from the callback of
// GetRankDetailList. The texts come ready-made from HomeDisplay, while the rank panel gets the raw
// id, points and position.
void HomeScene::FillRankBlock() {
    const UserData& me = GM().MyUserData;
    DataManager& data = DataManager::Ensure();
    HomeDisplay::RankBlock block = HomeDisplay::MakeRankBlock(data.GetRankDetail(me.CurrentRankId),
                                                              me.CurrentRankPoint, data.GetRankCount());
    if (CurrentRankNameText) CurrentRankNameText->SetText(block.RankName);
    if (RankIcon) RankIcon->SetPicture(block.RankIcon);
    if (NextRankPointText) NextRankPointText->SetText(block.NextPointText);
    if (NextRankProgress) NextRankProgress->SetFillAmount(block.Progress);
    if (Ranking) Ranking->SetRankId(me.CurrentRankId, me.CurrentRankPoint, me.Ranking);
}

void HomeScene::FillPlayer() {
    const UserData& me = GM().MyUserData;
    if (UserName) UserName->SetText(me.UserName);
    // The cast applies to the first amount before the addition, so the sum itself is formed as a
    // double and fractions are kept.
    if (Text_ARK) Text_ARK->SetText(HomeDisplay::ArkText(static_cast<double>(me.FreeArk) + me.PaidArk));
    // Right after the profile arrives the picture may still be loading. The widget then keeps what
    // it shows until LoadIcon sets it.
    if (UserIcon && me.Icon.picture) UserIcon->SetSprite(me.Icon);
}

void HomeScene::LoadIcon(const std::string& uri) {
    // Without an address nothing is loaded and the icon on the screen stays as it is.
    if (uri.empty()) return;
    const UserData& me = GM().MyUserData;
    Tasks().Run(PlayerIcon::Load(uri, me.UserId, me.UserName, Guard(this, [](HomeScene& h, Sprite icon) {
                                     // Kept in the user data as well as on the widget, so that
                                     // RefreshProfile can carry it over and FillPlayer can show it
                                     // again.
                                     GM().MyUserData.Icon = icon;
                                     if (h.UserIcon) h.UserIcon->SetSprite(icon);
                                 })));
}

// Renews the parts whose words or pictures depend on the language. Profile and deck are not
// requested again.
void HomeScene::OnLanguageChanged() {
    for (Text* t : JaOnlyTexts)
        t->SetActive(GM().MyUserData.Lang == "ja");
    // Replays the stored season answer, so the plate gets its new words without another season
    // request. Before the first answer there is nothing to replay.
    if (_seasons) ShowSeason(*_seasons);
    const auto& ids = DataManager::Ensure().CommonParams.Recommends;
    if (RecommendWindow && !ids.empty()) RecommendWindow->Init(ids);
    // The rank table is asked for again because the rank block takes its name from it; only that
    // block is refilled when it arrives.
    DataManager::Ensure().GetRankDetailList(Guard(this, [](HomeScene& h) { h.FillRankBlock(); }),
                                            [](const ResponseData&) {});
}

void HomeScene::ShowSeason(const HomeServices::Seasons& seasons) {
    // Stored before the early returns below, so that a later language change can rebuild the plate
    // even if it is hidden now.
    _seasons = seasons;
    HomeDisplay::SeasonPlate plate =
        HomeDisplay::MakeSeasonPlate(seasons.current_season, seasons.next_season, TimeUtil::Now());
    if (!SeasonEndObj) return;
    SeasonEndObj->SetActive(plate.Visible);
    if (!plate.Visible) return;
    // An empty date means the word stands alone, as in the off-season; otherwise the date is
    // inserted into it.
    if (SeasonEndDateText)
        SeasonEndDateText->SetText(plate.DateText.empty() ? Words(plate.WordKey)
                                                          : DataManager::Ensure().GetWordDataWithValue(
                                                                plate.WordKey, plate.DateText));
    SeasonEndObj->SetColor(plate.Colour);
    if (plate.RefreshRanking) RefreshRanking();
}

void HomeScene::RefreshRanking() {
    if (!Ranking) return;
    const UserData& me = GM().MyUserData;
    Ranking->Season = "";
    Ranking->SetRankId(me.CurrentRankId, me.CurrentRankPoint, me.Ranking);
    // The progress and the position follow a tenth of a second after the panel got its rank,
    // without blocking the caller.
    Tasks().Run(CommonUtils::DelayMethod(0.1, Guard(this, [](HomeScene& h) {
                                             if (h.Ranking) h.Ranking->RefreshProgress();
                                             // Read after the delay rather than before it, so a
                                             // profile that arrived in between counts. A position
                                             // of zero or less means no rank and shows "---",
                                             // while 12 shows "12".
                                             int32_t ranking = GM().MyUserData.Ranking;
                                             if (h.RankingText)
                                                 h.RankingText->SetText(
                                                     ranking <= 0 ? "---" : std::to_string(ranking));
                                         })));
}

void HomeScene::StartCountdown() {
    StopUpdateRechargeTime = false;
    // Shows the current values at once; the loop waits a second before its first tick.
    UpdateRechargeTime();
    // One loop per screen is enough. A further call only lifts the pause and refreshes the texts,
    // as a second loop would double the ticks.
    if (_countdownRunning) return;
    _countdownRunning = true;
    Tasks().Run(Countdown(this));
}

void HomeScene::UpdateRechargeTime() {
    // While a profile refresh is pending the old recharge moment still lies in the past, and
    // without this return the ticks would send one request after another.
    if (StopUpdateRechargeTime) return;
    const UserData& me = GM().MyUserData;
    if (BattlePointText)
        BattlePointText->SetText(HomeDisplay::BattlePointText(me.BattlePoint, me.MaxBattlePoint));
    // The time text sits in a box that is its parent node. Switching the box hides the text
    // together with its surroundings.
    Node* box = BattlePointTimeText ? BattlePointTimeText->Parent() : nullptr;
    // At or above the maximum nothing recharges, so the box disappears. RecoverTime is still set,
    // because OfferRecoveryItem puts it into its message.
    if (me.BattlePoint >= me.MaxBattlePoint) {
        if (box) box->SetActive(false);
        RecoverTime = "0:00";
        if (BattlePointTimeText) BattlePointTimeText->SetText(RecoverTime);
        return;
    }
    if (box) box->SetActive(true);
    // Positive while the point is still to come: a moment 90 seconds ahead gives 90 and the text
    // "1:30". Once it has passed the value is negative, the text stays at "0:00" and the refresh
    // below starts.
    double seconds =
        TimeUtil::GetUnixTime(me.BattlePointRechargeFrom) - TimeUtil::GetUnixTime(TimeUtil::Now());
    RecoverTime = HomeDisplay::RechargeText(seconds);
    if (BattlePointTimeText) BattlePointTimeText->SetText(RecoverTime);
    // The next point is due: one profile refresh brings it; the countdown waits for it.
    if (seconds < 0) RefreshProfile();
}

void HomeScene::RefreshProfile() {
    // Set before the request goes out, so that no tick can start a second one in the meantime.
    StopUpdateRechargeTime = true;
    ProfileRequest::GetUserSelf(Guard(this,
                                      [](HomeScene& h, const UserData& user) {
                                          UserData next = user;
                                          // LoadIcon stores the loaded picture in the user data.
                                          // Overwriting the whole record would lose it, so it is
                                          // moved into the new one first.
                                          next.Icon = GM().MyUserData.Icon;
                                          GM().MyUserData = next;
                                          // Lifted only after the new data is stored; the next
                                          // tick then counts towards the new recharge moment. The
                                          // battle point texts change with that tick, not here.
                                          h.StopUpdateRechargeTime = false;
                                      }),
                                [](const ResponseData&) {});
}

// Fetches the whole deck list and shows the one whose id equals SelectedDeckId. Callers that
// change the selection must therefore store the new id first.
void HomeScene::GetCurrentDeck() {
    HomeServices::GetDeckList(
        Guard(this,
              [](HomeScene& h, const std::vector<DeckView>& decks) {
                  for (const DeckView& deck : decks) {
                      // The first match ends the search. If no deck matches, the labels and the
                      // character stay as they were.
                      if (deck.DeckId != GM().MyUserData.SelectedDeckId) continue;
                      CharacterDetail chara = DataManager::Ensure().GetCharacterData(deck.CharacterId);
                      if (h.DeckName) h.DeckName->SetText(deck.DeckName);
                      // Badge pictures are numbered by the attribute's integer value: a value of 2
                      // asks for "Images/UI/badge_attribute_2". Reordering that enumeration would
                      // show the wrong badges.
                      if (h.DeckAttribute)
                          h.DeckAttribute->SetPicture(
                              fmt::format("Images/UI/badge_attribute_{}", static_cast<int>(chara.Attribute)));
                      if (h.Deck_Attack) h.Deck_Attack->SetText(std::to_string(deck.Type_Attack));
                      if (h.Deck_Support) h.Deck_Support->SetText(std::to_string(deck.Type_Support));
                      if (h.Deck_Special) h.Deck_Special->SetText(std::to_string(deck.Type_Special));
                      // Body and head are two pictures under one key: for resource 12 they are
                      // "Images/Characters/Home_Chara_12" and the same with "_Head" added.
                      std::string key = fmt::format("Images/Characters/Home_Chara_{}", chara.ResourceId);
                      if (h.BackCharacter) h.BackCharacter->SetPicture(key);
                      if (h.BackCharacterHead) h.BackCharacterHead->SetPicture(key + "_Head");
                      // Played after both pictures are set, so that the animation brings in the
                      // newly selected character.
                      if (h.SceneAnimator) h.SceneAnimator->Play("ShowCharacter");
                      return;
                  }
              }),
        [](const std::string&) {});
}

void HomeScene::ShowBanner() {
    const COMMON_PARAMS& common = DataManager::Ensure().CommonParams;
    if (!HomeBanner) return;
    HomeBanner->SetActive(common.HomeBannerEnabled);
    // A disabled banner is hidden and its picture is not downloaded.
    if (!common.HomeBannerEnabled) return;
    // The coroutine takes the weak reference and the address as parameters, which are copied into
    // its frame. Captures would belong to the temporary lambda and be gone when the download
    // resumes it.
    Tasks().Run([](std::weak_ptr<Behaviour> weak, std::string url) -> Task<> {
        PictureResponse answer = co_await Http::GetPicture(url);
        // Locked only after the wait, so the download does not keep a closed screen alive.
        auto self = weak.lock();
        if (!self) co_return;
        // On failure the banner keeps its present picture and label, and its button still works.
        if (answer.error || !answer.picture) {
            CommonUtils::LogWarningFormat("バナー画像を読み込めません: {}", answer.errorText);
            co_return;
        }
        auto* h = static_cast<HomeScene*>(self.get());
        if (h->HomeBanner) {
            Sprite banner;
            banner.picture = answer.picture;
            h->HomeBanner->SetSprite(banner);
            // The downloaded picture carries its own words; the label belongs to the stand-in.
            if (Node* label = h->HomeBanner->FindDeep("BannerLabel")) label->SetActive(false);
        }
    }(weak_from_this(), CommonUtils::ResolveAddress(common.HomeBannerImgUrl)));
}

// Recomputed from the news list instead of being switched off by hand, so the badge stays on while
// any item is unread.
void HomeScene::CheckNewsBadge() {
    if (NewsBadge) NewsBadge->SetActive(PopupNews::AnyUnread(DataManager::Ensure().GetNewsDetails()));
}

void HomeScene::BannerClicked() {
    CommonUtils::OpenLink(DataManager::Ensure().CommonParams.HomeBannerUrl);
}
void HomeScene::GotoDiscord() {
    CommonUtils::OpenLink(DataManager::Ensure().CommonParams.DiscordUrl);
}
void HomeScene::GotoAboutRankBattle() {
    CommonUtils::OpenLink(DataManager::Ensure().CommonParams.AboutRankBattleUrl);
}

// The badge check is handed to the popup as its callback, so the badge can follow what was read
// there.
void HomeScene::ShowNewsPopup() {
    if (auto* popup = PopupNews::Create())
        popup->Show(DataManager::Ensure().GetNewsDetails(),
                    Guard(this, [](HomeScene& h) { h.CheckNewsBadge(); }));
}

void HomeScene::ShowMenuPopup() {
    if (auto* popup = PopupMenu::Create()) popup->Show({});
}

void HomeScene::ShowSelectDeckPopup() {
    ShowSelectDeckPopup(Guard(this,
                              [](HomeScene& h, const DeckView& deck) {
                                  // The id comes first, because GetCurrentDeck finds the deck to
                                  // show by it.
                                  GM().MyUserData.SelectedDeckId = deck.DeckId;
                                  h.GetCurrentDeck();
                              }),
                        {});
}

// Shared by the deck button, training and both online battles, which differ only in what they do
// with the chosen deck. It does not store the choice; onChanged has to do that.
void HomeScene::ShowSelectDeckPopup(std::function<void(const DeckView&)> onChanged,
                                    std::function<void()> onCanceled) {
    if (auto* popup = PopupSelectDeck::Create()) popup->Show(std::move(onChanged), std::move(onCanceled));
}

void HomeScene::EditCurrentDeck() {
    // Set before the scene change, so that the id is in place when the next scene starts.
    GM().EditingDeckId = GM().MyUserData.SelectedDeckId;
    ChangeHomeScene("DeckCreateScene");
}

void HomeScene::ChangeScene(const std::string& name) {
    ChangeHomeScene(name);
}

void HomeScene::ShowRankBattleHelp() {
    Message(Words("home_ranking_help_title"), Words("home_ranking_help_description"), Words("common_ok"));
}

void HomeScene::RankUp() {
    UserData& me = GM().MyUserData;
    // After the last rank it starts over at 1: with 10 ranks, 9 goes to 10 and 10 to 1. Only the
    // local data and the rank panel change; no request is sent, so the next profile overwrites it.
    me.CurrentRankId = me.CurrentRankId >= DataManager::Ensure().GetRankCount() ? 1 : me.CurrentRankId + 1;
    if (Ranking) Ranking->SetRankId(me.CurrentRankId, me.CurrentRankPoint, me.Ranking);
}

// ---- the limits warning ----

void HomeScene::CheckLimit(std::function<void()> onOK) {
    const UserData& me = GM().MyUserData;
    int today = HomeDisplay::DayKey(Clock::LocalNow());
    // With nothing to warn about, onOK runs at once, so callers can put this check in front of any
    // step. The stored key defaults to 0, which no real day produces.
    if (!HomeDisplay::LimitWarningDue(me.ExpLimit, me.GachaLimit, Preferences().GetInt("LimitWarning", 0),
                                      today)) {
        if (onOK) onOK();
        return;
    }
    auto* popup = PopupCommonCheckBox::Create();
    // Without a popup the chain ends here and onOK does not run.
    if (!popup) return;
    // A tick stores today's key, which silences the warning for this day only. Without a tick the
    // stored value is left alone.
    auto remember = [today](bool ticked) {
        if (ticked) Preferences().SetInt("LimitWarning", today);
    };
    popup->Show(
        Words("limit_home"), Words(HomeDisplay::LimitMessageKey(me.ExpLimit, me.GachaLimit)),
        Words("limit_home_battle"), Words("common_cancel"), LocalText::Label("common.dont_show_today"),
        [remember, onOK](bool ticked) {
            // Both buttons remember the tick, but only this one goes on to onOK; cancelling ends
            // the chain.
            remember(ticked);
            if (onOK) onOK();
        },
        remember);
}

// ---- battles ----

void HomeScene::FadeOutTo(const std::string& scene) {
    FadeManager::FadeOut(scene);
}

void HomeScene::StartTraining() {
    // The question is asked by default. Once the stored value is 0, training starts without it and
    // as ordinary training, so the tutorial flag must be reset here.
    if (Preferences().GetInt("ShowTutorialConfirm", 1) != 1) {
        GM().IsTutorial = false;
        TrainingDeckStep();
        return;
    }
    auto* popup = PopupCommonCheckBox::Create();
    if (!popup) return;
    // Builds the handler for either button. Both store the tick and go on to the deck choice, so
    // "no" means training without the tutorial, not cancelling.
    auto answer = [this](bool tutorial) {
        return Guard(this, [tutorial](HomeScene& h, bool ticked) {
            if (ticked) Preferences().SetInt("ShowTutorialConfirm", 0);
            GM().IsTutorial = tutorial;
            h.TrainingDeckStep();
        });
    };
    popup->Show(Words("home_training"), Words("tutorial_go"), Words("common_yes"), Words("common_no"),
                LocalText::Label("common.dont_show_again"), answer(true), answer(false));
}

void HomeScene::TrainingDeckStep() {
    // Online battles set this back to false when they start. IsTutorial is read in this step but
    // not set, so whoever enters it must have decided that beforehand.
    GM().IsTraining = true;
    ShowSelectDeckPopup(Guard(this,
                              [](HomeScene& h, const DeckView& deck) {
                                  GM().MyUserData.SelectedDeckId = deck.DeckId;
                                  // The tutorial always plays the opponent that stands still.
                                  if (GM().IsTutorial) {
                                      GM().TrainingLevel = OpponentLevel::Passive;
                                      h.StartTrainingBattle();
                                  } else {
                                      h.TrainingLevelStep();
                                  }
                              }),
                        [] {});
}

void HomeScene::TrainingLevelStep() {
    auto* popup = PopupTrainingLevel::Create();
    if (!popup) return;
    // The second handler goes back to the deck choice, so the player can still switch decks; the
    // chosen deck id stays stored meanwhile.
    popup->Show(Guard(this, [](HomeScene& h, OpponentLevel) { h.StartTrainingBattle(); }),
                Guard(this, [](HomeScene& h) { h.TrainingDeckStep(); }));
}

void HomeScene::StartTrainingBattle() {
    ShowLoading();
    // The battle scene is entered only from this callback, after the master data check is through.
    // The loading display covers the wait.
    CheckMasterUpdate(Guard(this, [](HomeScene& s) {
        s.HideLoading();
        // Training does not pass through EnterMatching, the other place that sets this flag, so a
        // value left by an earlier ranked battle is cleared here.
        GM().IsRankBattle = false;
        s.FadeOutTo("GameScene");
    }));
}

void HomeScene::StartFreeBattle() {
    // Clears what an earlier training run may have left behind, even if the player then cancels
    // the deck choice.
    GM().IsTraining = false;
    // The order is master data check, limits warning, deck choice, matching. Each stage wraps its
    // follower in a new Guard, because the screen may close while any of them is waiting.
    CheckMasterUpdate(Guard(this, [](HomeScene& h) {
        h.CheckLimit(Guard(&h, [](HomeScene& s) {
            s.ShowSelectDeckPopup(Guard(&s,
                                        [](HomeScene& t, const DeckView& deck) {
                                            // Loading starts only once a deck is chosen;
                                            // EnterMatching hides it when the answer arrives.
                                            t.ShowLoading();
                                            GM().MyUserData.SelectedDeckId = deck.DeckId;
                                            t.EnterMatching(false);
                                        }),
                                  [] {});
        }));
    }));
}

void HomeScene::StartRankBattle() {
    GM().IsTraining = false;
    CheckMasterUpdate(Guard(this, [](HomeScene& h) {
        // Uses the count from the last profile. With at least one point the chain is the same as
        // for a free battle, only with matching set to ranked.
        if (GM().MyUserData.BattlePoint > 0) {
            h.CheckLimit(Guard(&h, [](HomeScene& s) {
                s.ShowSelectDeckPopup(Guard(&s,
                                            [](HomeScene& t, const DeckView& deck) {
                                                t.ShowLoading();
                                                GM().MyUserData.SelectedDeckId = deck.DeckId;
                                                t.EnterMatching(true);
                                            }),
                                      [] {});
            }));
            return;
        }
        // No points left: the item list is fetched, and its content decides between offering the
        // recovery item and pointing to the shop.
        h.ShowLoading();
        ShopRequest::GetItemList(Guard(&h,
                                       [](HomeScene& s, const ShopRecords::ItemList& items) {
                                           s.HideLoading();
                                           s.OfferRecoveryItem(items);
                                       }),
                                 Guard(&h, [](HomeScene& s, const ResponseData& error) {
                                     s.HideLoading();
                                     Message(Words("home_rankbattle"), error.Response, Words("common_ok"));
                                 }));
    }));
}

// Expects the caller to have shown the loading display. The ranked flag chooses the queue, the
// title of an error message and the mode stored for the battle.
void HomeScene::EnterMatching(bool ranked) {
    HomeServices::EnterMatching(ranked, Guard(this, [ranked](HomeScene& h, const ResponseData& answer) {
                                    h.HideLoading();
                                    // Failures arrive through the same callback as successes,
                                    // marked by Error. The player then stays on the home screen
                                    // and IsRankBattle keeps its old value.
                                    if (answer.Error) {
                                        Message(Words(ranked ? "home_rankbattle" : "home_freebattle"),
                                                WithoutMiddleDots(answer.Response),
                                                ranked ? Words("common_ok") : std::string("OK"));
                                        return;
                                    }
                                    // The server counts the battle point; the next profile brings it.
                                    GM().IsRankBattle = ranked;
                                    h.FadeOutTo("GameScene");
                                }));
}

void HomeScene::OfferRecoveryItem(const ShopRecords::ItemList& items) {
    // Without the item the message gives the waiting time from RecoverTime, the text that the
    // countdown last wrote. Its first button leads to the item shop and the second does nothing
    // further.
    if (!items.Contain(cRecoveryItemId)) {
        auto* popup = PopupCommon::Create();
        if (!popup) return;
        popup->Show(Words("home_rankbattle"),
                    DataManager::Ensure().GetWordDataWithValue("home_recover_bp_detail", RecoverTime),
                    Words("scene_shop_item"), Words("common_ok"),
                    Guard(this, [](HomeScene& h) { h.ChangeHomeScene(cItemShopScene); }), {});
        return;
    }
    auto* popup = PopupUseItem::Create();
    if (!popup) return;
    // Nothing is used up until the popup's handler runs, as the request is sent only from there.
    popup->Show(Words("home_rankbattle"), Words("home_recover_bp_item"), items.GetItem(cRecoveryItemId),
                Guard(this, [](HomeScene& h) {
                    h.ShowLoading();
                    ShopRequest::UseItem(
                        cRecoveryItemId,
                        Guard(&h,
                              [](HomeScene& s) {
                                  s.HideLoading();
                                  // The points are not raised locally: confirming this message
                                  // requests the profile, which brings the new count. The battle
                                  // is not started from here, so the player presses the button
                                  // again.
                                  Message(Words("home_rankbattle"), Words("home_recover_bp_done"),
                                          Words("common_ok"),
                                          Guard(&s, [](HomeScene& t) { t.RefreshProfile(); }));
                              }),
                        Guard(&h, [](HomeScene& s, const ResponseData& error) {
                            s.HideLoading();
                            Message(Words("home_rankbattle"), error.Response, Words("common_ok"));
                        }));
                }));
}

// ---- first login ----

void HomeScene::FirstLogin() {
    // Language, name and icon, once; a failure goes back to the start screen.
    auto* popup = PopupFirstLogin::Create();
    if (!popup) return;
    // A completed entry goes on to AfterFirstLogin. The other callback needs no Guard, because it
    // touches only the FadeManager and not the screen.
    popup->Show(Guard(this, [](HomeScene& h) { h.AfterFirstLogin(); }),
                [] { FadeManager::FadeOut(GameManager::cInitialScene); });
}

// Fetches the profile again to pick up what was entered, redraws the player's details and then
// offers the tutorial.
void HomeScene::AfterFirstLogin() {
    ProfileRequest::GetUserSelf(Guard(this,
                                      [](HomeScene& h, const UserData& user) {
                                          GM().MyUserData = user;
                                          h.FillPlayer();
                                          auto* popup = PopupCommon::Create();
                                          if (!popup) return;
                                          popup->Show(Words("home_training"), Words("tutorial_go"),
                                                      Words("common_yes"), Words("common_no"),
                                                      Guard(&h,
                                                            [](HomeScene& s) {
                                                                // Must be set before TrainingDeckStep, which reads
                                                                // it to skip the level choice. Accepting here goes
                                                                // past the question in StartTraining, and declining
                                                                // leaves the player on the home screen.
                                                                GM().IsTutorial = true;
                                                                s.TrainingDeckStep();
                                                            }),
                                                      {});
                                      }),
                                Guard(this, [](HomeScene& h, const ResponseData& error) {
                                    h.ShowErrorPopup(Words("scene_home"), error.Response);
                                }));
}

} // namespace Tallowmere
