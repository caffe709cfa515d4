/*
 * Shows the player's account and device settings: name, icon, ARK, linked sign-in methods, battle
 * statistics, past seasons, volume, frame rate and text size. Awake finds the parts and connects
 * them; Start fills in what is already known and then loads the rest in a chain, the user first,
 * then the profile, then the list of linked sign-in methods. Each step of the chain starts from
 * the success handler of the one before. Edits open popups whose answers update the server and
 * then the labels. Device settings are applied and stored at once, without a request.
 */
#include "screens/home/PlayerScene.h"

#include "masterdata/DataManager.h"
#include "platform/App.h"
#include "platform/Layout.h"
#include "platform/Scenes.h"
#include "platform/Templates.h"
#include "screens/home/HomeDisplay.h"
#include "screens/widgets/CardBadges.h"
#include "shell/AccountPopups.h"
#include "shell/PlayerIconChange.h"
#include "shell/PopupInput.h"
#include "shell/PopupPhoneNumber.h"
#include "shell/PopupSelectLang.h"
#include "shell/core/BaseButton.h"
#include "shell/core/DisplaySettings.h"
#include "shell/core/FadeManager.h"
#include "shell/core/GameManager.h"
#include "shell/core/PopupCommon.h"
#include "shell/core/PopupLoading.h"
#include "shell/core/SoundManager.h"
#include "shell/core/WhileAlive.h"

namespace Tallowmere {

using namespace Platform;

namespace {

constexpr int kRenameLimit = 10;
constexpr int kMailLimit = 99999;
constexpr int kCodeLimit = 999;
constexpr float kEditLoadingAlpha = 0.8f;

GameManager& GM() {
    return GameManager::Ensure();
}

LocalText W(const char* key) {
    return LocalText::Word(key);
}

void SetLabelIf(Text* t, const LocalText& text) {
    if (t) t->SetLabel(text);
}

// The button and its "Text" child in one colour; a disabled button takes no press.
void PaintButton(Button* b, Color c, bool interactable) {
    // Callers may pass a button that was not found, so null is accepted and nothing is painted.
    if (!b) return;
    b->SetColor(c);
    if (auto* label = dynamic_cast<Text*>(b->FindDeep("Text"))) label->SetColor(c);
    if (auto* bb = b->GetBehaviour<BaseButton>())
        bb->SetInteractable(interactable);
    else
        b->SetInteractable(interactable);
}

} // namespace

// One table serves two places: BindSettings connects each slider to its method, and Start sets
// each slider from its preference. The preference names must match the ones ChangeBGMVolume and
// ChangeSEVolume write, or a saved volume would not come back.
const std::vector<PlayerScene::SliderSetting>& PlayerScene::SliderSettings() {
    static const std::vector<SliderSetting> settings = {
        {"BGMSlider", "VolumeBGM", &PlayerScene::ChangeBGMVolume},
        {"SESlider", "VolumeSE", &PlayerScene::ChangeSEVolume},
    };
    return settings;
}

LocalText PlayerScene::BattlesText(int32_t n) {
    return LocalText::Label("player.battles").Format(HomeDisplay::GroupedInt(n));
}
LocalText PlayerScene::WinsText(int32_t n) {
    return LocalText::Label("player.wins").Format(HomeDisplay::GroupedInt(n));
}
LocalText PlayerScene::LossesText(int32_t n) {
    return LocalText::Label("player.losses").Format(HomeDisplay::GroupedInt(n));
}

void PlayerScene::Awake() {
    SceneUtils::Awake();
    IconImage = Require<Image>("IconImage");
    PlayerNameText = Require<Text>("PlayerNameText");
    PlyaerIdText = Require<Text>("PlyaerIdText");
    MailRegisterText = Require<Text>("MailRegisterText");
    TwitterRegisterText = Require<Text>("TwitterRegisterText");
    SMSRegisterText = Require<Text>("SMSRegisterText");
    ARKFreeText = Require<Text>("ARKFreeText");
    ARKPaidText = Require<Text>("ARKPaidText");
    ARKExpireText = Require<Text>("ARKExpireText");
    MailRegisterButton = Require<Button>("MailRegisterButton");
    MailChangeButton = Require<Button>("MailChangeButton");
    PasswordChangeButton = Require<Button>("PasswordChangeButton");
    TwitterRegisterButton = Require<Button>("TwitterRegisterButton");
    TwitterChangeButton = Require<Button>("TwitterChangeButton");
    SMSRegisterButton = Require<Button>("SMSRegisterButton");
    BGMSlider = Require<Slider>("BGMSlider");
    SESlider = Require<Slider>("SESlider");
    Btn60FPS = Require<Button>("Btn60FPS");
    Btn30FPS = Require<Button>("Btn30FPS");
    ColourBlindToggle = Require<Toggle>("ColourBlindToggle");
    ReducedFlashesToggle = Require<Toggle>("ReducedFlashesToggle");
    // The button's name is built from its percentage, so a size of 120 is looked up as
    // "BtnTextSize120". Index i ties a button to its size here, in BindSettings and in
    // SetTextSize; both arrays must keep the same order.
    for (size_t i = 0; i < TextSizeButtons.size(); ++i)
        TextSizeButtons[i] = Require<Button>("BtnTextSize" + std::to_string(cTextSizes[i]));
    StatsTotal = Require("StatsTotal");
    StatsThisMonth = Require("StatsThisMonth");
    StatsRanking = Require("StatsRanking");
    StatsTotalSample = Require("StatsTotalSample");
    StatsThisMonthSample = Require("StatsThisMonthSample");
    StatsRankingSample = Require("StatsRankingSample");
    StatsRankingRoot = Require("StatsRankingRoot");
    // Measured before any season row exists. FillSeasons adds the rows to this height, so taking
    // it later would count them twice.
    if (StatsRankingRoot) _rankingRootHeight = StatsRankingRoot->Size().y;
    // The samples are hidden but still needed: their height gives the distance between rows in
    // FillStats and FillSeasons. The rows themselves are created from templates.
    for (Node* sample : {StatsTotalSample, StatsThisMonthSample, StatsRankingSample})
        if (sample) sample->SetActive(false);
    BindButtons();
    BindSettings();
}

void PlayerScene::BindButtons() {
    // Connects a button to a method without arguments. Optional buttons may be null and are then
    // skipped.
    auto bind = [this](Button* b, void (PlayerScene::*op)()) {
        if (b) b->onClick.Add(WhileAlive(this, [op](PlayerScene& s) { (s.*op)(); }));
    };
    if (auto* back = Optional<Button>("Button_Back"))
        back->onClick.Add(WhileAlive(this, [](PlayerScene& s) { s.ChangeScene("HomeScene"); }));
    bind(Optional<Button>("IconButton"), &PlayerScene::OnButtonPointerDown);
    // The icon button merely shows a hint. The new picture itself comes in here, as the url of a
    // dropped file.
    _fileDrops.Listen(WhileAlive(this, [](PlayerScene& s, const std::string& url) { s.FileSelected(url); }));
    bind(Optional<Button>("Button_Rename"), &PlayerScene::ChangeDisplayName);
    bind(Optional<Button>("Button_Lang"), &PlayerScene::ChangeLang);
    bind(MailRegisterButton, &PlayerScene::RegisterMail);
    bind(MailChangeButton, &PlayerScene::ChangeMail);
    bind(PasswordChangeButton, &PlayerScene::ChangePassword);
    bind(TwitterRegisterButton, &PlayerScene::RegisterTwitter);
    bind(TwitterChangeButton, &PlayerScene::ChangeTwitter);
    bind(SMSRegisterButton, &PlayerScene::RegisterSMS);
    bind(Btn60FPS, &PlayerScene::SetFPS60);
    bind(Btn30FPS, &PlayerScene::SetFPS30);
}

void PlayerScene::BindSettings() {
    if (ColourBlindToggle)
        ColourBlindToggle->onValueChanged.Add(
            WhileAlive(this, [](PlayerScene& s, bool on) { s.SetColourBlind(on); }));
    if (ReducedFlashesToggle)
        ReducedFlashesToggle->onValueChanged.Add(
            WhileAlive(this, [](PlayerScene& s, bool on) { s.SetReducedFlashes(on); }));
    for (size_t i = 0; i < TextSizeButtons.size(); ++i)
        if (TextSizeButtons[i])
            TextSizeButtons[i]->onClick.Add(
                WhileAlive(this, [percent = cTextSizes[i]](PlayerScene& s) { s.SetTextSize(percent); }));
    // The member pointer is copied into the handler, so one loop connects sliders that do
    // different things. A slider the layout does not have is skipped, here and in Start.
    for (const SliderSetting& setting : SliderSettings()) {
        auto* slider = Optional<Slider>(setting.slider);
        if (!slider) continue;
        slider->onValueChanged.Add(
            WhileAlive(this, [apply = setting.apply](PlayerScene& s, float v) { (s.*apply)(v); }));
    }
}

void PlayerScene::Start() {
    // This loading display stays up over two requests, the user and then the profile. OnProfile or
    // LoadFailed takes it down, so a new way out of the chain must hide it too.
    if (Loading) Loading->Show(1.f);
    ProfileRequest::GetUserSelf(
        WhileAlive(this, [](PlayerScene& s, const UserData& u) { s.OnUserSelf(u); }),
        WhileAlive(this, [](PlayerScene& s, const ResponseData& e) { s.LoadFailed(e); }));
    // The stored user data fills the top of the screen at once, without waiting for the answers.
    // The icon is left alone while no picture is held.
    const UserData& me = GM().MyUserData;
    if (IconImage && me.Icon.picture) IconImage->SetSprite(me.Icon);
    if (PlayerNameText) PlayerNameText->SetText(me.UserName);
    if (PlyaerIdText) PlyaerIdText->SetText("ID: " + me.UserId);
    // Sets the rate already in use again, which is what paints the two frame rate buttons to
    // match.
    SetFPS(static_cast<int>(GM().CurrentFPS));
    auto& prefs = App::Current().Preferences();
    // Set without notifying, because the handlers would write the preference again and could start
    // the music just by opening the screen. With nothing stored, a slider stands at 1, full
    // volume.
    for (const SliderSetting& setting : SliderSettings())
        if (auto* slider = Optional<Slider>(setting.slider))
            slider->SetValueWithoutNotify(prefs.GetFloat(setting.preference, 1));
    if (ColourBlindToggle) ColourBlindToggle->SetIsOnWithoutNotify(ColourBlindField());
    if (ReducedFlashesToggle) ReducedFlashesToggle->SetIsOnWithoutNotify(ReducedFlashes());
    // Stores the current size again; the call is made for the marking of the size buttons that
    // comes with it.
    SetTextSize(TextSizePercent());
    FadeManager::FadeIn();
}

void PlayerScene::OnUserSelf(const UserData& user) {
    if (ARKFreeText) ARKFreeText->SetText(HomeDisplay::ArkText(user.FreeArk));
    if (ARKPaidText) ARKPaidText->SetText(HomeDisplay::ArkText(user.PaidArk));
    // The expiry date is part of the profile answer, so the line stays blank until OnProfile fills
    // it.
    if (ARKExpireText) ARKExpireText->SetText("");
    ProfileRequest::GetProfile(
        WhileAlive(this, [](PlayerScene& s, const ProfileRequest::ProfileResponse& p) { s.OnProfile(p); }),
        WhileAlive(this, [](PlayerScene& s, const ResponseData& e) { s.LoadFailed(e); }));
}

void PlayerScene::OnProfile(const ProfileRequest::ProfileResponse& profile) {
    // Ends the loading that Start opened. RefreshAccountData, the last call below, opens its own
    // for the third request.
    HideLoading();
    // The phone number comes with the profile, while the mail and Twitter states come from the
    // registration list. Without a number the button to register one stays as it is.
    if (!profile.phone_number.empty()) ShowPhoneRegistered(profile.phone_number);
    FillStats(StatsTotal, StatsTotalSample, profile.stats_total);
    FillStats(StatsThisMonth, StatsThisMonthSample, profile.stats_this_month);
    FillSeasons(profile.season_history);
    // An empty date means that no expiry was found, and the label then shows "---".
    std::string nearest = profile.expiration_history.GetNearestExpiredDate();
    SetLabelIf(ARKExpireText, W("player_ark_expire_nearest").Format(nearest.empty() ? "---" : nearest));
    RefreshAccountData();
}

// Handles a failure of either the user or the profile request. The server's text is shown, and
// confirming leads back to the home screen, so the player is not left on a half-filled page.
void PlayerScene::LoadFailed(const ResponseData& error) {
    HideLoading();
    Message(W("scene_player"), LocalText::Label("common.error_occurred") + "\n" + error.Response,
            WhileAlive(this, [](PlayerScene& s) { s.ChangeScene("HomeScene"); }));
}

// Builds one row for the totals and then one per character, in the order of the answer. Rows are
// added without removing earlier ones, so a container should be filled once per screen. With a row
// height of 56 and three characters, the rows sit at 0, -56, -112 and -168, and the container
// becomes 224 high.
void PlayerScene::FillStats(Node* container, Node* sample, const ProfileRequest::Stats& stats) {
    if (!container) return;
    float pitch = sample ? sample->Size().y : 56;
    int index = 0;
    auto add = [&](const LocalText& name, CARD_ATTRIBUTE attribute, const ProfileRequest::SingleStats& s) {
        Node* row = Templates::Create(cStatsRowTemplate, container);
        if (!row) return;
        row->SetName("Row_" + std::to_string(index));
        // The index goes up here, after the row was created and named. A row whose template fails
        // therefore leaves no gap, and the final height counts the rows that exist.
        row->SetAnchoredPosition(Vec2{0, -pitch * static_cast<float>(index++)});
        row->SetActive(true);
        if (auto* badgeNode = row->FindDeep("AttributeType")) {
            // The totals row belongs to no character and passes NONE, which hides the badge. The
            // type is set just for rows that show one.
            bool shown = attribute != CARD_ATTRIBUTE::NONE;
            badgeNode->SetActive(shown);
            if (auto* badge = badgeNode->GetBehaviour<CardAttributeTypeBadge>(); badge && shown)
                badge->SetCardType(attribute);
        }
        SetLabelIf(row->FindDeep<Text>("Text_Name"), name);
        SetLabelIf(row->FindDeep<Text>("Text_Total"), BattlesText(s.total));
        SetLabelIf(row->FindDeep<Text>("Text_Win"), WinsText(s.win));
        SetLabelIf(row->FindDeep<Text>("Text_Lose"), LossesText(s.loss));
    };
    add(W("stats_total"), CARD_ATTRIBUTE::NONE, stats.total);
    const DataManager& data = DataManager::Ensure();
    for (const ProfileRequest::SingleStats& s : stats.character_stats) {
        CharacterDetail chara = data.GetCharacterData(s.character_id);
        add(LocalText(chara.CharaName), chara.Attribute, s);
    }
    container->SetHeight(pitch * static_cast<float>(index));
}

void PlayerScene::FillSeasons(const std::vector<ProfileRequest::SingleSeasonHistory>& seasons) {
    if (!StatsRankingRoot) return;
    // Without past seasons the whole frame disappears, not just its rows.
    StatsRankingRoot->SetActive(!seasons.empty());
    if (seasons.empty() || !StatsRanking) return;
    float pitch = StatsRankingSample ? StatsRankingSample->Size().y : 56;
    int index = 0;
    for (const ProfileRequest::SingleSeasonHistory& season : seasons) {
        Node* row = Templates::Create(cSeasonRowTemplate, StatsRanking);
        // Ends the loop instead of the method, so the heights below are still set for the rows
        // made so far.
        if (!row) break;
        row->SetName("Season_" + std::to_string(index));
        row->SetAnchoredPosition(Vec2{0, -pitch * static_cast<float>(index++)});
        row->SetActive(true);
        SetLabelIf(row->FindDeep<Text>("Text_Ranking"),
                   LocalText(HomeDisplay::GroupedInt(season.ranking)) + W("home_ranking_i"));
        if (auto* t = row->FindDeep<Text>("Text_Point"))
            t->SetText(HomeDisplay::GroupedInt(season.rank_points) + " P");
        if (auto* t = row->FindDeep<Text>("Text_Season"))
            t->SetText(TimeUtil::Format(season.begin_date, "yyyy/MM/dd") + " - " +
                       TimeUtil::Format(season.end_date, "yyyy/MM/dd"));
    }
    StatsRanking->SetHeight(pitch * static_cast<float>(index));
    // The frame grows by one row's height per season.
    StatsRankingRoot->SetHeight(_rankingRootHeight + pitch * static_cast<float>(index));
    // The layout works from the preferred height, so it has to follow the new size, or the frame
    // would overlap what comes after it. With a frame of 120, rows of 56 and three seasons, both
    // become 288.
    if (auto* element = StatsRankingRoot->GetBehaviour<LayoutElement>())
        element->preferredHeight = StatsRankingRoot->Size().y;
}

// ---- linked sign-in methods ----

void PlayerScene::RefreshAccountData() {
    // Runs at the end of the loading chain and again after a mail address has been linked, so the
    // handler must cope with labels and buttons left by an earlier run.
    ShowLoading();
    ProfileRequest::GetRegistrationList(
        WhileAlive(this,
                   [](PlayerScene& s, const std::vector<ProfileRequest::RegistrationResponse>& list) {
                       s.HideLoading();
                       s.RegistrationList = list;
                       // Everything is first put back to "unregistered", with the register buttons
                       // shown and the change buttons hidden. The loop then switches over what the
                       // list contains, so a method missing from the list ends up in the right
                       // state.
                       SetLabelIf(s.MailRegisterText, W("account_unregistered"));
                       SetLabelIf(s.TwitterRegisterText, W("account_unregistered"));
                       for (Button* b : {s.MailRegisterButton, s.TwitterRegisterButton})
                           if (b) b->SetActive(true);
                       for (Button* b : {s.MailChangeButton, s.PasswordChangeButton, s.TwitterChangeButton})
                           if (b) b->SetActive(false);
                       for (const auto& entry : list) {
                           // The "password" entry is the mail sign-in: its username is shown as
                           // the address, and it brings the buttons for both mail and password.
                           // Entries with other names than the two handled here change nothing on
                           // the screen.
                           if (entry.social_name == "password") {
                               SetLabelIf(s.MailRegisterText, W("account_registered") + " " + entry.username);
                               if (s.MailRegisterButton) s.MailRegisterButton->SetActive(false);
                               if (s.MailChangeButton) s.MailChangeButton->SetActive(true);
                               if (s.PasswordChangeButton) s.PasswordChangeButton->SetActive(true);
                           } else if (entry.social_name == "twitter") {
                               SetLabelIf(s.TwitterRegisterText, W("account_registered"));
                               if (s.TwitterRegisterButton) s.TwitterRegisterButton->SetActive(false);
                               if (s.TwitterChangeButton) s.TwitterChangeButton->SetActive(true);
                           }
                       }
                   }),
        WhileAlive(this, [](PlayerScene& s, const ResponseData&) {
            // Unlike LoadFailed, this leads back to the initial scene and not to the home screen,
            // and it shows a general message in place of the server's text.
            s.HideLoading();
            Message(W("common_err"), W("common_errormsg"),
                    [] { FadeManager::FadeOut(GameManager::cInitialScene); });
        }));
}

void PlayerScene::RegisterMail() {
    // Once linked, the list shows the new address.
    if (auto* popup = PopupRegisterMail::Create())
        popup->Show(MailRegisterMode::CONNECT,
                    WhileAlive(this, [](PlayerScene& s) { s.RefreshAccountData(); }));
}

// The handlers use nothing of this screen, so the result is reported even if the player has left
// it. Success just shows a message; the address on the screen stays until the list is loaded
// again.
void PlayerScene::ChangeMail() {
    auto* input = PopupInput::Create();
    if (!input) return;
    input->Show(W("account_mail_change_title"), W("account_mail_change_desc"), "", W("account_mail_new"),
                kMailLimit, [](const std::string& mail) {
                    ProfileRequest::ChangeMail(
                        mail,
                        [](const std::string&) {
                            Message(W("account_mail_change_title"), W("account_mail_change_sent"));
                        },
                        [](const ResponseData& e) {
                            Message(W("account_mail_change_title"),
                                    W("account_mail_change_error") + "\n" + e.Response);
                        });
                });
}

void PlayerScene::ChangePassword() {
    // Both handlers are empty because nothing shown here depends on the password.
    if (auto* popup = PopupChangePassword::Create()) popup->Show([] {}, [] {});
}

void PlayerScene::RegisterTwitter() {
    // No request is made: the player is told that this works on the web only. The same goes for
    // ChangeTwitter.
    Message(W("account_twitter"), W("warning_webonly"));
}

void PlayerScene::ChangeTwitter() {
    Message(W("account_twitter"), W("warning_webonly"));
}

// Two popups in a row: the first asks for the phone number, the second for the code. The number is
// copied from handler to handler, because it is sent along with the code and shown again on
// success.
void PlayerScene::RegisterSMS() {
    auto* phone = PopupPhoneNumber::Create();
    if (!phone) return;
    phone->Show(
        std::function<void(const std::string&)>(WhileAlive(this, [](PlayerScene&, const std::string& number) {
            auto* input = PopupInput::Create();
            if (!input) return;
            input->Show(W("account_sms"), W("account_sms_code"), "", W("password_reset_code"), kCodeLimit,
                        [number](const std::string& code) {
                            // Opened once the code has been entered, so the popups themselves are
                            // not covered. Both handlers are wrapped by this one handle, which
                            // ties the loading to success and failure alike.
                            LoadingHandle loading = LoadingHandle::Open();
                            ProfileRequest::SendSMSCode(number, code, loading.Then([number] {
                                Message(W("account_sms"), W("account_sms_success"));
                                // The screen is looked up again by name, since it may have been
                                // left or rebuilt while the request ran. The success message
                                // appears either way; the label changes if a player screen is
                                // there.
                                if (auto* scene = Scenes::Get(cSceneName))
                                    if (auto* s = scene->GetBehaviour<PlayerScene>())
                                        s->ShowPhoneRegistered(number);
                            }),
                                                        loading.Then([](const ResponseData& e) {
                                                            Message(W("common_err"), e.Response);
                                                        }));
                        });
        })));
}

// Used for a number that came with the profile and for one just confirmed by code. A registered
// phone has no change button, so hiding the register button leaves the label alone.
void PlayerScene::ShowPhoneRegistered(const std::string& number) {
    SetLabelIf(SMSRegisterText, W("account_registered") + " " + number);
    if (SMSRegisterButton) SMSRegisterButton->SetActive(false);
}

// ---- name, icon, language ----

void PlayerScene::ChangeDisplayName() {
    auto* input = PopupInput::Create();
    if (!input) return;
    input->Show(W("player_rename_popup"), W("player_rename_desc"), GM().MyUserData.UserName,
                W("player_rename_default"), kRenameLimit,
                WhileAlive(this, [](PlayerScene& s, const std::string& name) {
                    LoadingHandle loading = LoadingHandle::Open(kEditLoadingAlpha);
                    // The label update is kept apart from the account update. If the screen is
                    // gone when the answer arrives, the stored name must still change, while the
                    // label must not be touched.
                    auto renamed = WhileAlive(&s, [name](PlayerScene& scene) {
                        if (scene.PlayerNameText) scene.PlayerNameText->SetText(name);
                    });
                    // The name changes in the stored user data and on the screen after the server
                    // has accepted it, so a refused name leaves both as they were.
                    ProfileRequest::PutUserSelf(name, loading.Then([name, renamed] {
                        GM().MyUserData.UserName = name;
                        renamed();
                    }),
                                                loading.Then([](const ResponseData& e) {
                                                    Message(W("player_rename_popup"),
                                                            W("common_errormsg") + "\n" + e.Response);
                                                }));
                }));
}

void PlayerScene::OnButtonPointerDown() {
    PlayerIconChange::ShowDropHint();
}

void PlayerScene::FileSelected(const std::string& url) {
    // PlayerIconChange handles the file; this handler receives the finished icon and puts it on
    // the screen.
    PlayerIconChange::FileSelected(url, WhileAlive(this, [](PlayerScene& s, const Sprite& icon) {
                                       if (s.IconImage) s.IconImage->SetSprite(icon);
                                   }));
}

void PlayerScene::ChangeLang() {
    // Changing to this same scene builds the screen again, so its texts and rows are made anew in
    // the chosen language.
    if (auto* popup = PopupSelectLang::Create())
        popup->Show(WhileAlive(this, [](PlayerScene& s) { s.ChangeScene(cSceneName); }));
}

void PlayerScene::ChangeScene(const std::string& name) {
    ChangeHomeScene(name);
}

// ---- device settings ----

void PlayerScene::SetColourBlind(bool on) {
    SetColourBlindField(on);
}

void PlayerScene::SetReducedFlashes(bool on) {
    // The qualification is needed: a plain SetReducedFlashes(on) would find this method first and
    // call itself without end.
    Tallowmere::SetReducedFlashes(on);
}

void PlayerScene::SetTextSize(int percent) {
    // The size is stored and then read back, so the marked button follows what the setting holds
    // and not what was asked for. The chosen button is coloured and takes no press; if the stored
    // size matches none of the buttons, all of them stay white and can be pressed.
    SetTextSizePercent(percent);
    const int chosen = TextSizePercent();
    for (size_t i = 0; i < TextSizeButtons.size(); ++i)
        PaintButton(TextSizeButtons[i], cTextSizes[i] == chosen ? cChosenFPS : Color::White(),
                    cTextSizes[i] != chosen);
}

void PlayerScene::SetFPS(int fps) {
    auto& gm = GM();
    // Other rates are refused before anything is changed, so the stored preference can't receive
    // one from here. The enum's number is used directly as the target frame rate and as the saved
    // value.
    if (fps != static_cast<int>(FPS_TYPE::FPS_60) && fps != static_cast<int>(FPS_TYPE::FPS_30)) return;
    gm.CurrentFPS = static_cast<FPS_TYPE>(fps);
    App::Current().Time().targetFrameRate = fps;
    App::Current().Preferences().SetInt("FPS", fps);
    // The two buttons work as a pair: at 30 the first is coloured and locked while the second is
    // white and can be pressed, and at 60 it is the other way round.
    bool thirty = fps == static_cast<int>(FPS_TYPE::FPS_30);
    PaintButton(Btn30FPS, thirty ? cChosenFPS : Color::White(), !thirty);
    PaintButton(Btn60FPS, thirty ? Color::White() : cChosenFPS, thirty);
}

void PlayerScene::ChangeBGMVolume(float v) {
    App::Current().Preferences().SetFloat("VolumeBGM", v);
    auto& sound = SoundManager::Ensure();
    // Set before PlayBgm below, so that music started from silence already has the new volume. A
    // value of 0 does not stop music that is playing; it just sets the volume to zero.
    sound.MasterBGMVolume = v;
    // Music turned up from silence starts; the root screen starts it only when it is audible.
    if (v > 0 && !sound.IsBgmPlaying()) sound.PlayBgm(sound.BGM_OUTGAME);
}

void PlayerScene::ChangeSEVolume(float v) {
    App::Current().Preferences().SetFloat("VolumeSE", v);
    SoundManager::Ensure().MasterSEVolume = v;
}

// Needs no screen object, which lets handlers that outlive the screen call it. If the popup can't
// be created, onOK does not run, so whatever it would have done, such as the change of scene in
// LoadFailed, does not happen either.
void PlayerScene::Message(const LocalText& title, const LocalText& text, std::function<void()> onOK) {
    if (auto* popup = PopupCommon::Create()) popup->Show(title, text, W("common_ok"), std::move(onOK));
}

} // namespace Tallowmere
