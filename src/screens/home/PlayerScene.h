#pragma once
// The player's profile: icon, name and id; free and paid ARK with the nearest expiry; battle statistics
// (all time and this month, in total and per character); the results of past seasons; the linked sign-in
// methods with the account actions (the account popups); and the device settings.
//
// The settings block is a list in the layout ("SettingsList"): each row holds a label and its control.
// A slider setting is one entry of SliderSettings() (its node, its preference and what applies it); a new
// kind of setting adds its row to the layout and its binding to BindSettings().
#include "api/ProfileRequest.h"
#include "platform/FileDrop.h"
#include "platform/Text.h"
#include "platform/Widgets.h"
#include "shell/SceneUtils.h"
#include "shell/core/UserData.h"

#include <array>
#include <functional>
#include <string>
#include <vector>

namespace Tallowmere {

class PlayerScene : public SceneUtils {
public:
    static constexpr const char* cSceneName = "PlayerScene";
    static constexpr const char* cStatsRowTemplate = "PlayerStatsRow";
    static constexpr const char* cSeasonRowTemplate = "PlayerSeasonRow";
    static constexpr Platform::Color cChosenFPS{1, 96.f / 255, 0, 1};

    // ---- parts ----
    Platform::Image* IconImage = nullptr;
    Platform::Text* PlayerNameText = nullptr;
    Platform::Text* PlyaerIdText = nullptr;
    Platform::Text* MailRegisterText = nullptr;
    Platform::Text* TwitterRegisterText = nullptr;
    Platform::Text* SMSRegisterText = nullptr;
    Platform::Text* ARKFreeText = nullptr;
    Platform::Text* ARKPaidText = nullptr;
    Platform::Text* ARKExpireText = nullptr;
    Platform::Button* MailRegisterButton = nullptr;
    Platform::Button* MailChangeButton = nullptr;
    Platform::Button* PasswordChangeButton = nullptr;
    Platform::Button* TwitterRegisterButton = nullptr;
    Platform::Button* TwitterChangeButton = nullptr;
    Platform::Button* SMSRegisterButton = nullptr;
    Platform::Slider* BGMSlider = nullptr;
    Platform::Slider* SESlider = nullptr;
    Platform::Button* Btn60FPS = nullptr;
    Platform::Button* Btn30FPS = nullptr;
    Platform::Toggle* ColourBlindToggle = nullptr;
    Platform::Toggle* ReducedFlashesToggle = nullptr;
    // The body-text sizes, in the order of cTextSizes (BtnTextSize100, ...125, ...150).
    std::array<Platform::Button*, 3> TextSizeButtons{};
    Platform::Node* StatsTotal = nullptr;
    Platform::Node* StatsThisMonth = nullptr;
    Platform::Node* StatsRanking = nullptr;
    Platform::Node* StatsTotalSample = nullptr;
    Platform::Node* StatsThisMonthSample = nullptr;
    Platform::Node* StatsRankingSample = nullptr;
    Platform::Node* StatsRankingRoot = nullptr;

    // ---- state ----
    std::vector<ProfileRequest::RegistrationResponse> RegistrationList;

    void Awake() override;
    void Start() override;

    // ---- operations bound to the controls ----
    void SetFPS60() { SetFPS(static_cast<int>(FPS_TYPE::FPS_60)); }
    void SetFPS30() { SetFPS(static_cast<int>(FPS_TYPE::FPS_30)); }
    void SetFPS(int fps);
    void ChangeBGMVolume(float v);
    void ChangeSEVolume(float v);
    // The colour-blind field (DisplaySettings.h), kept and applied at once.
    void SetColourBlind(bool on);
    // Reduced flashes (DisplaySettings.h), kept and applied at once.
    void SetReducedFlashes(bool on);
    // The body-text size in percent (DisplaySettings.h), kept and applied at once; the chosen button lit.
    void SetTextSize(int percent);
    void RefreshAccountData();
    void RegisterMail();
    void ChangeMail();
    void ChangePassword();
    void RegisterTwitter();
    void ChangeTwitter();
    void ChangeDisplayName();
    // The icon button: says that a picture file dropped onto the window becomes the icon.
    void OnButtonPointerDown();
    // A picture file was chosen (dropped onto the window while the screen is open): crop, then upload.
    void FileSelected(const std::string& url);
    void ChangeLang();
    void ChangeScene(const std::string& name);
    void RegisterSMS();

    // A statistics row's texts ("12戦", "7勝", "5負" in Japanese).
    static Platform::LocalText BattlesText(int32_t n);
    static Platform::LocalText WinsText(int32_t n);
    static Platform::LocalText LossesText(int32_t n);

    // The slider settings: the slider's name, its preference (default 1), and what applies a value.
    struct SliderSetting {
        const char* slider;
        const char* preference;
        void (PlayerScene::*apply)(float);
    };
    static const std::vector<SliderSetting>& SliderSettings();

private:
    void BindButtons();
    void BindSettings();
    void OnUserSelf(const UserData& user);
    void OnProfile(const ProfileRequest::ProfileResponse& profile);
    void FillStats(Platform::Node* container, Platform::Node* sample, const ProfileRequest::Stats& stats);
    void FillSeasons(const std::vector<ProfileRequest::SingleSeasonHistory>& seasons);
    void LoadFailed(const ResponseData& error);
    void ShowPhoneRegistered(const std::string& number);
    static void Message(const Platform::LocalText& title, const Platform::LocalText& text,
                        std::function<void()> onOK = {});

    Platform::FileDropListener _fileDrops;
    float _rankingRootHeight = -1; // StatsRankingRoot's height in the layout, before any season row
};

} // namespace Tallowmere
