// The profile screen against the real sandbox server: statistics in total and per character with their
// attribute badges, this month apart from all time, the results of a finished season with the frame grown
// to fit; the linked sign-in methods; the rename with its limit; the volume sliders and the frame-rate
// buttons kept in the preferences and applied at once.
#include "screens/home/PlayerScene.h"

#include "HomeSceneFixture.h"
#include "platform/Animator.h"
#include "platform/Scenes.h"
#include "screens/widgets/CardBadges.h"
#include "shell/PopupInput.h"
#include "shell/PopupPhoneNumber.h"
#include "shell/core/DisplaySettings.h"
#include "shell/core/PopupLoading.h"
#include "shell/core/SoundManager.h"

using namespace Tallowmere;
using namespace Tallowmere::Platform;
using namespace Tallowmere::Testing;

namespace {

// Drives the profile screen as a player would and compares what it shows with rows the tests put
// straight into the server's database. SignUp has to run first, because Battles and FinishedSeason
// store their rows under the userId it fills in. Rows meant for the screen go in before Open,
// which returns once the loaded data is on the widgets, and Row then reads single texts by name.
// The settings test also restarts the app, and the phone test takes its code from the server's
// mailbox.
class PlayerSceneTest : public HomeSceneTest {
protected:
    // A player past the first-time setup.
    void SignUp(const std::string& mail) { userId = SignUpPastSetup(mail); }
    // Completed battles of one character: wins then losses, completedAt in server seconds.
    void Battles(int character, int wins, int losses, int64_t completedAt) {
        server.Sql([&](Server::SqlSession& s) {
            // The index alone decides the result: with 4 wins and 2 losses, rows 0 to 3 are stored
            // as "win" and rows 4 and 5 as "loss". All of them share one time, so a call falls
            // into a single month.
            for (int i = 0; i < wins + losses; ++i)
                s.Execute("INSERT INTO battles (user_id, mode, state, deck_id, character_id, created_at, "
                          "last_seen_at, completed_at, valid, result) VALUES (?, 'free', 'complete', 0, ?, "
                          "?, ?, ?, 1, ?)",
                          {userId, int64_t{character}, completedAt, completedAt, completedAt,
                           std::string(i < wins ? "win" : "loss")});
        });
    }
    // Stores a season already marked as calculated, with the player's entry in it. The entry's
    // values follow the column order, points before ranking, which is the reverse of the
    // parameters.
    void FinishedSeason(int64_t begin, int64_t end, int ranking, int points) {
        server.Sql([&](Server::SqlSession& s) {
            s.Execute("INSERT INTO seasons (display_at, begin_at, end_at, calculated) VALUES (?, ?, ?, 1)",
                      {begin, begin, end});
            // The entry needs the id of the season inserted just above. Taking the maximum relies
            // on a new row getting the highest id.
            int64_t season = s.QueryInt("SELECT MAX(id) FROM seasons");
            s.Execute("INSERT INTO season_entries (season_id, user_id, rank_id, rank_points, final_ranking, "
                      "created_at, updated_at) VALUES (?, ?, 1, ?, ?, ?, ?)",
                      {season, userId, int64_t{points}, int64_t{ranking}, begin, end});
        });
    }
    PlayerScene* Open() {
        // The account rows come last.
        return OpenScreen<PlayerScene>([](PlayerScene& scene) {
            // The mail text can serve as the signal because every player here signs up by mail, so
            // it ends up filled. The SMS text could not: it stays empty for a player without a
            // phone.
            return !scene.MailRegisterText->GetText().empty() && !scene.Loading->IsShow();
        });
    }
    // Reads one text of a list row. A null container, a missing row or a missing part gives a
    // marker such as "<no Row_1/Text_Win>", so a failed comparison names what was absent instead
    // of following a null pointer.
    static std::string Row(Node* container, const std::string& row, const char* part) {
        Node* r = container ? container->Find(row) : nullptr;
        auto* t = r ? r->FindDeep<Text>(part) : nullptr;
        return t ? t->GetText() : "<no " + row + "/" + part + ">";
    }
    // The database id of the signed-up player, 0 until SignUp has run; the SQL of the helpers and
    // of the phone test refers to it.
    int64_t userId = 0;
};

} // namespace

TEST_F(PlayerSceneTest, StatisticsInTotalAndPerCharacterWithBadgesAndTheSeasonRow) {
    SignUp("stats@example.com");
    Battles(1, 4, 2, kTestStart - 600);        // this month
    Battles(2, 2, 1, kTestStart - 600);        // this month
    Battles(1, 1, 0, kTestStart - 20 * 86400); // last month
    Battles(2, 0, 2, kTestStart - 20 * 86400);
    FinishedSeason(kTestStart - 40 * 86400, kTestStart - 10 * 86400, 3, 1234);
    PlayerScene* scene = Open();
    ASSERT_NE(scene, nullptr);

    // The sums of the four Battles calls: character 1 has 4 + 1 wins and 2 losses, 7 battles;
    // character 2 has 2 wins and 1 + 2 losses, 5 battles. Row_0 adds both up to 12 battles, 7 wins
    // and 5 losses.
    struct Case {
        const char* row;
        const char *name, *total, *win, *lose;
        int attribute; // 0: no badge
    } total[] = {
        {"Row_0", "合計", "12戦", "7勝", "5負", 0},
        {"Row_1", "Rio", "7戦", "5勝", "2負", 1},
        {"Row_2", "Minato", "5戦", "2勝", "3負", 2},
    };
    for (const Case& c : total) {
        SCOPED_TRACE(c.row);
        EXPECT_EQ(Row(scene->StatsTotal, c.row, "Text_Name"), c.name);
        EXPECT_EQ(Row(scene->StatsTotal, c.row, "Text_Total"), c.total);
        EXPECT_EQ(Row(scene->StatsTotal, c.row, "Text_Win"), c.win);
        EXPECT_EQ(Row(scene->StatsTotal, c.row, "Text_Lose"), c.lose);
        Node* badge = scene->StatsTotal->Find(c.row)->FindDeep("AttributeType");
        // The total row has the badge node as well, but switched off, since it belongs to no
        // single character. So the node's active state is compared, not its existence.
        EXPECT_EQ(badge->ActiveSelf(), c.attribute != 0);
        if (c.attribute) {
            EXPECT_EQ(static_cast<int>(badge->GetBehaviour<CardAttributeTypeBadge>()->CardAttribute),
                      c.attribute);
        }
    }
    // Two characters have battles, so the list ends after the total and two rows.
    EXPECT_EQ(scene->StatsTotal->Find("Row_3"), nullptr);
    // Only the battles of ten minutes ago count here: 4 + 2 of character 1 and 2 + 1 of character
    // 2 make 9. The three from twenty days ago are left out.
    EXPECT_EQ(Row(scene->StatsThisMonth, "Row_0", "Text_Total"), "9戦");
    EXPECT_EQ(Row(scene->StatsThisMonth, "Row_1", "Text_Win"), "4勝");
    EXPECT_EQ(Row(scene->StatsThisMonth, "Row_2", "Text_Lose"), "1負");

    ASSERT_TRUE(scene->StatsRankingRoot->ActiveSelf());
    EXPECT_EQ(Row(scene->StatsRanking, "Season_0", "Text_Ranking"), "3位");
    EXPECT_EQ(Row(scene->StatsRanking, "Season_0", "Text_Point"), "1,234 P");
    // The expected dates go through TimeUtil too, so the test does not depend on the day the
    // server time falls on.
    EXPECT_EQ(Row(scene->StatsRanking, "Season_0", "Text_Season"),
              TimeUtil::Format(TimeUtil::GetDateTime(kTestStart - 40 * 86400), "yyyy/MM/dd") + " - " +
                  TimeUtil::Format(TimeUtil::GetDateTime(kTestStart - 10 * 86400), "yyyy/MM/dd"));
    // The frame's height is a fixed 56 plus one sample height for the single finished season.
    EXPECT_FLOAT_EQ(scene->StatsRankingRoot->Size().y, 56 + scene->StatsRankingSample->Size().y)
        << "the frame grew by one row";
    EXPECT_EQ(scene->PlyaerIdText->GetText(), "ID: " + GM().MyUserData.UserId);
    EXPECT_NE(scene->ARKExpireText->GetText().find("直近の有効期限: "), std::string::npos);
}

TEST_F(PlayerSceneTest, WithoutSeasonsOrLotsTheFrameIsHiddenAndTheExpiryShowsDashes) {
    // An expiry of 1 lies far before the test's clock, so no lot is left whose date the screen
    // could show.
    SignUp("empty@example.com");
    // Every lot run out (the lots stay: other records refer to them).
    server.Sql([&](Server::SqlSession& s) { s.Execute("UPDATE ark_lots SET expired_at = 1", {}); });
    PlayerScene* scene = Open();
    ASSERT_NE(scene, nullptr);
    EXPECT_FALSE(scene->StatsRankingRoot->ActiveSelf());
    EXPECT_EQ(scene->ARKExpireText->GetText(), "直近の有効期限: ---");
    // The total row is built even without a battle and shows zero.
    EXPECT_EQ(Row(scene->StatsTotal, "Row_0", "Text_Total"), "0戦");
}

TEST_F(PlayerSceneTest, TheSignInMethodsAndARegisteredPhoneStayAsTheProfileSetThem) {
    SignUp("methods@example.com");
    server.Sql([&](Server::SqlSession& s) {
        // The number is written directly, which skips the SMS exchange; it must be there before
        // Open for the screen to show it as registered.
        s.Execute("UPDATE users SET phone_number = '+819012345678' WHERE id = ?", {userId});
    });
    PlayerScene* scene = Open();
    ASSERT_NE(scene, nullptr);
    EXPECT_EQ(scene->MailRegisterText->GetText(), "登録済み methods@example.com");
    // A registered mail swaps the register button for the change buttons. Twitter, which is not
    // linked, shows the opposite pair below.
    EXPECT_FALSE(scene->MailRegisterButton->ActiveSelf());
    EXPECT_TRUE(scene->MailChangeButton->ActiveSelf());
    EXPECT_TRUE(scene->PasswordChangeButton->ActiveSelf());
    EXPECT_EQ(scene->TwitterRegisterText->GetText(), "未登録");
    EXPECT_TRUE(scene->TwitterRegisterButton->ActiveSelf());
    EXPECT_FALSE(scene->TwitterChangeButton->ActiveSelf());
    EXPECT_EQ(scene->SMSRegisterText->GetText(), "登録済み +819012345678");
    EXPECT_FALSE(scene->SMSRegisterButton->ActiveSelf());
    ASSERT_EQ(scene->RegistrationList.size(), 1u);
}

TEST_F(PlayerSceneTest, ARenameOfElevenFullWidthCharactersIsRefusedAndOneOfTenIsKept) {
    SignUp("rename@example.com");
    PlayerScene* scene = Open();
    ASSERT_NE(scene, nullptr);
    scene->ChangeDisplayName();
    PopupInput* input = nullptr;
    ASSERT_TRUE(RunUntil([&] {
        // The popup opens under the profile scene's node and is usable only once shown and done
        // with its animation. The lambda stores it in input by reference, so after the assertion
        // the pointer is known to be set.
        input = Scenes::Get(PlayerScene::cSceneName)->GetBehaviourInChildren<PopupInput>();
        return input && input->IsShow() && !input->AnimationIsPlaying;
    }));
    EXPECT_EQ(input->Input->GetText(), GM().MyUserData.UserName);
    input->Input->SetText("ろうそくろうそくろうそ");
    // The limit acts before anything is sent: the eleventh character alone makes CanConfirm false
    // and brings up the warning, without a press of OK.
    EXPECT_FALSE(input->CanConfirm());
    EXPECT_EQ(input->Warning->GetText(), DataManager::Ensure().GetWordData("player_text_max"));
    input->Input->SetText("ろうそくろうそくろう");
    ASSERT_TRUE(input->CanConfirm());
    input->OK();
    // The new name reaches the screen some frames after OK. Once it is there, the server's record
    // and the local user data must agree with it.
    ASSERT_TRUE(RunUntil([&] { return scene->PlayerNameText->GetText() == "ろうそくろうそくろう"; }));
    EXPECT_EQ(server.Me(token)["display_name"], "ろうそくろうそくろう");
    EXPECT_EQ(GM().MyUserData.UserName, "ろうそくろうそくろう");
}

TEST_F(PlayerSceneTest, SlidersTheFrameRateAndTheDisplaySettingsApplyAtOnceAndSurviveARestart) {
    SignUp("settings@example.com");
    PlayerScene* scene = Open();
    ASSERT_NE(scene, nullptr);
    EXPECT_EQ(scene->Btn60FPS->GetColor(), PlayerScene::cChosenFPS) << "60 at first";
    EXPECT_FALSE(scene->Btn60FPS->InteractableSelf());

    // The two sliders get different values, so a mix-up of music and effects would show.
    scene->BGMSlider->SetValue(0.25f);
    scene->SESlider->SetValue(0.5f);
    EXPECT_FLOAT_EQ(SoundManager::Ensure().MasterBGMVolume, 0.25f);
    EXPECT_FLOAT_EQ(SoundManager::Ensure().MasterSEVolume, 0.5f);

    scene->Btn30FPS->Click();
    EXPECT_EQ(GM().CurrentFPS, FPS_TYPE::FPS_30);
    EXPECT_EQ(App().Time().targetFrameRate, 30);
    EXPECT_EQ(scene->Btn30FPS->GetColor(), PlayerScene::cChosenFPS);
    // The chosen colour goes to the button's caption as well as to the button itself.
    EXPECT_EQ(scene->Btn30FPS->FindDeep<Text>("Text")->GetColor(), PlayerScene::cChosenFPS);
    EXPECT_FALSE(scene->Btn30FPS->InteractableSelf());
    EXPECT_EQ(scene->Btn60FPS->GetColor(), Color::White());
    // Choosing one rate must release the other; otherwise the player could not switch back.
    EXPECT_TRUE(scene->Btn60FPS->InteractableSelf());

    ASSERT_NE(scene->ColourBlindToggle, nullptr);
    EXPECT_FALSE(scene->ColourBlindToggle->IsOn()) << "off at first";
    // Taken before the toggle, because only a change of the number matters, not its value.
    const uint64_t revision = DisplaySettingsRevision();
    scene->ColourBlindToggle->SetIsOn(true);
    EXPECT_TRUE(ColourBlindField());
    EXPECT_NE(DisplaySettingsRevision(), revision) << "a field on screen applies it at its next frame";
    ASSERT_NE(scene->ReducedFlashesToggle, nullptr);
    scene->ReducedFlashesToggle->SetIsOn(true);
    EXPECT_FLOAT_EQ(Animator::FlashStrength(), cReducedFlashStrength);

    // Text size: a body text on screen grows by the chosen factor at once; the title keeps its size.
    ASSERT_NE(scene->TextSizeButtons[2], nullptr);
    EXPECT_EQ(scene->TextSizeButtons[0]->GetColor(), PlayerScene::cChosenFPS) << "100 % at first";
    Node* screen = Scenes::Get(PlayerScene::cSceneName);
    auto* label = screen->FindDeep<Text>("Setting_TextSizeLabel");
    auto* title = screen->FindDeep<Text>("Text_Title");
    ASSERT_TRUE(label && title);
    // Both widths are measured before the click, as the base for the factor. At 150 % a label of
    // width 100 must ask for 150, while the title still asks for its old width.
    const float labelWidth = label->PreferredWidth(), titleWidth = title->PreferredWidth();
    scene->TextSizeButtons[2]->Click();
    EXPECT_EQ(TextSizePercent(), 150);
    EXPECT_FLOAT_EQ(label->PreferredWidth(), labelWidth * 1.5f);
    // The preferred width only says what the text asks for; the laid-out run shows the size it is
    // really drawn at.
    EXPECT_FLOAT_EQ(label->Layout().lines[0].runs[0].fontSize, label->FontSize() * 1.5f) << "it has the room";
    EXPECT_FLOAT_EQ(title->PreferredWidth(), titleWidth);
    EXPECT_EQ(scene->TextSizeButtons[2]->GetColor(), PlayerScene::cChosenFPS);
    EXPECT_FALSE(scene->TextSizeButtons[2]->InteractableSelf());
    EXPECT_TRUE(scene->TextSizeButtons[0]->InteractableSelf());

    Frames(1); // preferences are written at the end of the frame
    EXPECT_EQ(App().Preferences().GetInt("FPS", 0), 30);
    // These two values outlive the app object. Left as the toggles set them, the checks after the
    // restart could pass without the stored preferences being read.
    Animator::SetFlashStrength(1); // as a new process starts
    SetBodyTextScale(1);
    // Pointers into the old app, such as scene and label, are not used past this point.
    RestartApp();
    RegisterShellBehaviours();
    RegisterHomeBehaviours();
    EXPECT_FLOAT_EQ(SoundManager::Ensure().MasterBGMVolume, 0.25f);
    EXPECT_FLOAT_EQ(SoundManager::Ensure().MasterSEVolume, 0.5f);
    EXPECT_EQ(GameManager::Ensure().CurrentFPS, FPS_TYPE::FPS_30);
    EXPECT_EQ(App().Time().targetFrameRate, 30);
    EXPECT_TRUE(ColourBlindField());
    EXPECT_FLOAT_EQ(Animator::FlashStrength(), cReducedFlashStrength) << "applied at start-up";
    EXPECT_EQ(TextSizePercent(), 150);
    EXPECT_FLOAT_EQ(BodyTextScale(), 1.5f) << "applied at start-up";
    // Switching the setting off restores full strength at once, which also keeps the reduced value
    // from reaching a later test in the same process.
    SetReducedFlashes(false);
    EXPECT_FLOAT_EQ(Animator::FlashStrength(), 1.f);
}

TEST_F(PlayerSceneTest, ThePhoneNumberThenTheSmsCodeRegisterThePhone) {
    SignUp("sms@example.com");
    PlayerScene* scene = Open();
    ASSERT_NE(scene, nullptr);
    // Without a phone the text is empty, unlike the Twitter row, which says that nothing is
    // registered.
    EXPECT_EQ(scene->SMSRegisterText->GetText(), "");
    scene->RegisterSMS();
    Node* screen = Scenes::Get(PlayerScene::cSceneName);
    PopupPhoneNumber* phone = nullptr;
    ASSERT_TRUE(RunUntil([&] {
        phone = screen->GetBehaviourInChildren<PopupPhoneNumber>();
        return phone && phone->IsShow() && !phone->AnimationIsPlaying;
    }));
    // Typed as a local number with spaces. It becomes international form: the spaces and the
    // leading 0 go and +81 comes in front, giving +818098765432.
    phone->Input->SetText("080 9876 5432");
    phone->OK();
    PopupInput* input = nullptr;
    ASSERT_TRUE(RunUntil([&] {
        input = screen->GetBehaviourInChildren<PopupInput>();
        return input && input->IsShow() && !input->AnimationIsPlaying;
    }));
    EXPECT_EQ(input->Text_Title->GetText(), DataManager::Ensure().GetWordData("account_sms"));
    // The code as the player reads it in the SMS.
    std::string sms = server.Mailbox("+818098765432");
    // The search runs from the end, so the last code in the mailbox is taken. The label is 10
    // characters long, hence the offset, and the code is the 6 characters after it.
    size_t at = sms.rfind("SMS code: ");
    ASSERT_NE(at, std::string::npos) << sms;
    input->Input->SetText(sms.substr(at + 10, 6));
    input->OK();
    // The register button disappearing is the sign that the code was accepted; only then are the
    // text and the server's profile compared.
    ASSERT_TRUE(RunUntil([&] { return !scene->SMSRegisterButton->ActiveSelf(); }));
    EXPECT_EQ(scene->SMSRegisterText->GetText(), "登録済み +818098765432");
    json profile = server.Get("/users/me/profile", token).Json();
    EXPECT_EQ(profile["phone_number"], "+818098765432");
}
