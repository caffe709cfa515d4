// The home screen against the real sandbox server: what it shows after sign-in, the ranked battle with
// no battle points (the potion used and the point back, or the item shop hint with the countdown), the
// countdown's refresh when the next point is due, news read marks, the limits warning across a change
// of date and year, the clock warning and logout to the start screen; the battle buttons with the
// training flow's choice of opponent.
#include "HomeSceneFixture.h"
#include "screens/home/PopupNews.h"
#include "screens/home/PopupSelectDeck.h"
#include "screens/home/PopupTrainingLevel.h"
#include "screens/home/RankingWindow.h"
#include "screens/widgets/RecommendList.h"
#include "shell/Navigation.h"
#include "shell/core/PopupCommon.h"

#include <algorithm>

using namespace Tallowmere;
using namespace Tallowmere::Platform;
using namespace Tallowmere::Testing;

namespace {

// Expected values come from the server's own record of the player or from the master data where
// possible, so the test follows changes in the sample. Parts that may arrive after the player's
// name are waited for instead of read at once.
TEST_F(HomeSceneTest, AfterSignInTheScreenShowsThePlayerTheirPointsRankDeckAndNews) {
    ASSERT_TRUE(OpenHome("home@example.com"));
    nlohmann::json me = Me();
    EXPECT_EQ(TextOf("UserName"), me["display_name"].get<std::string>());
    EXPECT_EQ(TextOf("Text_ARK"), "1,000");
    // The maximum is part of the same text, wrapped in a size tag, so the comparison has to
    // include the markup.
    EXPECT_EQ(TextOf("BattlePointText"), "5<size=36>/5</size>");
    EXPECT_FALSE(Screen()->FindDeep("BattlePointTimeBox")->ActiveSelf()) << "full points: no countdown";
    // With full points nothing is counting down, and the time text rests at zero.
    EXPECT_EQ(home->RecoverTime, "0:00");

    RankDetail rank = DataManager::Ensure().GetRankDetail(me["matchmaking_points"]["rank_id"].get<int>());
    EXPECT_EQ(TextOf("CurrentRankNameText"), rank.Name);
    EXPECT_EQ(home->RankIcon->GetSprite().key, "Images/RankIcons/Rank_" + std::to_string(rank.RankId));
    // The screen shows the distance to promotion, not the points held: the rank's promotion points
    // minus the player's rank points.
    EXPECT_EQ(TextOf("NextRankPointText"),
              std::to_string(rank.PromotionPoint - me["matchmaking_points"]["rank_points"].get<int>()) +
                  " P");
    EXPECT_EQ(home->Ranking->CurrentRankId, rank.RankId);

    ASSERT_TRUE(RunUntil([&] { return home->SeasonEndObj->ActiveSelf(); }));
    EXPECT_NE(TextOf("SeasonEndDateText"), "");
    EXPECT_GT(home->SeasonEndObj->GetColor().r, 0.5f) << "a running season has the red plate";

    ASSERT_TRUE(RunUntil([&] { return !TextOf("DeckName").empty(); })) << "the starter deck";
    // Only the start of the picture key is checked, so the test does not depend on which character
    // is shown.
    EXPECT_NE(home->BackCharacter->GetSprite().key.find("Images/Characters/Home_Chara_"), std::string::npos);
    EXPECT_TRUE(home->NewsBadge->ActiveSelf());
    EXPECT_TRUE(home->RecommendWindow->GetNode().ActiveSelf());
    // The window must hold one card for each recommendation in the common parameters.
    EXPECT_EQ(home->RecommendWindow->CardList.size(), DataManager::Ensure().CommonParams.Recommends.size());
    EXPECT_TRUE(home->HomeBanner->ActiveSelf());
    // The sample's banner address is relative: it is taken on this test server's own port.
    EXPECT_EQ(DataManager::Ensure().CommonParams.HomeBannerImgUrl, "/pages/banner.png");
    ASSERT_TRUE(RunUntil([&] { return home->HomeBanner->GetSprite().picture != nullptr; }))
        << "the banner picture arrived";
    EXPECT_EQ(GM().MyUserData.UserId, me["user_id"].get<std::string>());
}

TEST_F(HomeSceneTest, ARankedBattleWithNoBattlePointsUsesThePotionAndBringsThePointBack) {
    ASSERT_TRUE(OpenHome("potion@example.com"));
    // The potions are bought through the server directly, which keeps the shop screen out of this
    // test.
    ASSERT_EQ(server.Post("/shops/1/2", nullptr, token).status, 200); // five potions
    // The next point is due 1200 seconds after the test's start time, so the countdown must read
    // 20:00.
    SetBattlePoints(0, kTestStart + 1200);
    // The screen opened earlier with 5 points. Opening it again makes it fetch the changed record.
    ASSERT_TRUE(Reopen());
    EXPECT_EQ(TextOf("BattlePointText"), "0<size=36>/5</size>");
    EXPECT_EQ(TextOf("BattlePointTimeText"), "20:00");

    ASSERT_TRUE(Press(Screen(), "Button_RankBattle"));
    Node* offer = WaitFor("PopupUseItem");
    ASSERT_NE(offer, nullptr);
    EXPECT_EQ(offer->FindDeep<Text>("TextQuantity")->GetText(), "所持数: 5");
    ASSERT_TRUE(Press(offer, "OKButton"));

    Node* done = WaitFor("PopupCommon");
    ASSERT_NE(done, nullptr);
    EXPECT_EQ(done->FindDeep<Text>("TextDescription")->GetText(),
              DataManager::Ensure().GetWordData("home_recover_bp_done"));
    // The server is asked for the point first: the potion has to work there, not just in the
    // client's copy.
    EXPECT_EQ(Me()["play_points"]["battle_points"], 1);
    ASSERT_TRUE(Press(done, "OKButton"));
    // Both conditions are needed: the client's record has the new point, and the flag that holds
    // the countdown back is down again, so that the next tick can draw it.
    ASSERT_TRUE(RunUntil([&] { return GM().MyUserData.BattlePoint == 1 && !home->StopUpdateRechargeTime; }));
    Frames(70); // the next countdown tick shows it
    EXPECT_EQ(TextOf("BattlePointText"), "1<size=36>/5</size>");
    for (const auto& item : server.Get("/items/list", token).Json())
        if (item["item_id"] == 1) {
            // Five were bought and one was used, which leaves four.
            EXPECT_EQ(item["quantity"], 4);
        }
    EXPECT_EQ(Find("PopupSelectDeck"), nullptr) << "no battle starts: the player presses again";
}

TEST_F(HomeSceneTest, ARankedBattleWithNoPointsAndNoPotionTellsTheCountdownAndOffersTheShop) {
    ASSERT_TRUE(OpenHome("nopotion@example.com"));
    // 61 seconds become 1:01: the minutes have no leading zero, the seconds have two digits.
    SetBattlePoints(0, kTestStart + 61);
    ASSERT_TRUE(Reopen());
    EXPECT_EQ(home->RecoverTime, "1:01");
    ASSERT_TRUE(Press(Screen(), "Button_RankBattle"));
    Node* hint = WaitFor("PopupCommon");
    ASSERT_NE(hint, nullptr);
    std::string text = hint->FindDeep<Text>("TextDescription")->GetText();
    // The hint must quote the same time as the screen, so the text is searched for the screen's
    // own value.
    EXPECT_NE(text.find(home->RecoverTime), std::string::npos) << text;
    EXPECT_EQ(hint->FindDeep<Text>("Text_OK")->GetText(),
              DataManager::Ensure().GetWordData("scene_shop_item"));
    EXPECT_TRUE(hint->FindDeep("NGButton")->ActiveSelf());
    // The button's destination is read from the navigation's list of targets, so the shop need not
    // be opened. The entry is recorded under the ranked battle button that led to the hint.
    auto targets = Navigation::Targets();
    EXPECT_TRUE(std::any_of(targets.begin(), targets.end(), [](const Navigation::Target& t) {
        return t.from == "HomeScene/Button_RankBattle" && t.screen == "ItemShopScene";
    })) << "its first button opens the item shop";
}

TEST_F(HomeSceneTest, TheCountdownShowsZeroWhenThePointIsDueAndRefreshesTheProfileOnce) {
    ASSERT_TRUE(OpenHome("countdown@example.com"));
    UserData& me = GM().MyUserData;
    // This changes the client's copy alone; the server still has 5 points. The difference is what
    // later shows that the record was really fetched.
    me.BattlePoint = 3;
    // 59.5 seconds left must show as 0:59, so the rest of a second is cut off and not rounded up.
    // Calling the update directly avoids waiting for a tick.
    me.BattlePointRechargeFrom = TimeUtil::Now() + std::chrono::milliseconds(59500);
    home->UpdateRechargeTime();
    EXPECT_EQ(TextOf("BattlePointTimeText"), "0:59");
    EXPECT_FALSE(home->StopUpdateRechargeTime);

    // The point was due half a second ago. The display stops at 0:00 instead of going negative,
    // and this call starts the profile refresh.
    me.BattlePointRechargeFrom = TimeUtil::Now() - std::chrono::milliseconds(500);
    home->UpdateRechargeTime();
    EXPECT_EQ(TextOf("BattlePointTimeText"), "0:00");
    // The flag goes up with the request and comes down when it has ended. While it is up, further
    // ticks must not send another request.
    EXPECT_TRUE(home->StopUpdateRechargeTime) << "one refresh in flight";
    home->UpdateRechargeTime(); // a tick while it is in flight does nothing
    EXPECT_TRUE(home->StopUpdateRechargeTime);
    // The server's record replaces the local one; the next tick shows it.
    ASSERT_TRUE(RunUntil([&] { return !home->StopUpdateRechargeTime; }));
    // The local 3 has been replaced by the server's 5.
    EXPECT_EQ(GM().MyUserData.BattlePoint, 5);
    Frames(70);
    EXPECT_EQ(TextOf("BattlePointText"), "5<size=36>/5</size>");
}

TEST_F(HomeSceneTest, NewsReadMarksStayAndTheBadgeGoesWhenAllAreRead) {
    ASSERT_TRUE(OpenHome("news@example.com"));
    std::vector<NewsDetail> news = DataManager::Ensure().GetNewsDetails();
    // At least two items are needed: one to open, and another that stays unread and keeps the
    // badge alight.
    ASSERT_GE(news.size(), 2u);
    ASSERT_TRUE(home->NewsBadge->ActiveSelf());
    ASSERT_TRUE(Press(Screen(), "Button_News"));
    Node* popup = WaitFor("PopupNews");
    ASSERT_NE(popup, nullptr);
    auto* list = popup->GetBehaviour<PopupNews>();
    // Rows follow the order of the news list, so row 0 can be compared with news 0.
    ASSERT_EQ(list->Rows().size(), news.size());
    Node* first = list->Rows()[0];
    EXPECT_EQ(first->FindDeep<Text>("Text_Title")->GetText(), news[0].Title);
    EXPECT_TRUE(first->FindDeep("New")->ActiveSelf());

    // Opening the first marks it; the link goes to the system browser.
    ASSERT_TRUE(Press(first, "Button"));
    EXPECT_FALSE(first->FindDeep("New")->ActiveSelf());
    // Each item has its own mark in the device's preferences, with the news id at the end of the
    // key.
    EXPECT_EQ(App().Preferences().GetInt("Flag_News_Read_" + std::to_string(news[0].NewsId)), 1);
    EXPECT_TRUE(list->Rows()[1]->FindDeep("New")->ActiveSelf());
    // The badge is looked at after the popup has closed, when the home screen is in view again.
    ASSERT_TRUE(Press(popup, "OKButton"));
    Frames(30);
    EXPECT_TRUE(home->NewsBadge->ActiveSelf()) << "others are unread";

    // Read all: every mark set, the badge gone, and so it stays on the next visit.
    ASSERT_TRUE(Press(Screen(), "Button_News"));
    popup = WaitFor("PopupNews");
    ASSERT_NE(popup, nullptr);
    // A popup opened anew has to take its marks from the preferences, so the first item must not
    // be shown as new again.
    EXPECT_FALSE(popup->GetBehaviour<PopupNews>()->Rows()[0]->FindDeep("New")->ActiveSelf());
    ASSERT_TRUE(Press(popup, "Button_ReadAll"));
    ASSERT_TRUE(Press(popup, "OKButton"));
    Frames(30);
    EXPECT_FALSE(home->NewsBadge->ActiveSelf());
    for (const NewsDetail& n : news)
        EXPECT_EQ(App().Preferences().GetInt("Flag_News_Read_" + std::to_string(n.NewsId)), 1);
    // Loading the screen again proves that the badge follows the stored marks and not something
    // the old screen remembered.
    ASSERT_TRUE(Reopen());
    EXPECT_FALSE(home->NewsBadge->ActiveSelf());
}

TEST_F(HomeSceneTest, TheLimitsWarningDismissedForTodayComesBackTheNextDateAlsoAcrossAYear) {
    ASSERT_TRUE(OpenHome("limits@example.com"));
    // 23:30 on New Year's Eve, local time.
    Clock::SetFixed(Clock::FromLocal(DateTime{2026, 12, 31, 23, 30, 0}));
    GM().MyUserData.ExpLimit = true;
    int ran = 0;
    // CheckLimit takes the action the player wanted. It runs at once if there is nothing to warn
    // about today, or after OK, and the counter shows how often that happened.
    home->CheckLimit([&] { ++ran; });
    Node* warning = WaitFor("PopupCommonCheckBox");
    ASSERT_NE(warning, nullptr);
    EXPECT_EQ(warning->FindDeep<Text>("TextDescription")->GetText(),
              DataManager::Ensure().GetWordData("limit_home_exp"));
    ASSERT_TRUE(Press(warning, "CheckBox"));
    ASSERT_TRUE(Press(warning, "OKButton"));
    EXPECT_EQ(ran, 1);
    // The tick stores the local date as one number, year * 10000 + month * 100 + day: 2026, 12 and
    // 31 give 20261231.
    EXPECT_EQ(App().Preferences().GetInt("LimitWarning"), 20261231);
    Frames(30);

    home->CheckLimit([&] { ++ran; }); // the same date: straight on
    // The action has already run when CheckLimit returns, without a popup and without a frame in
    // between.
    EXPECT_EQ(ran, 2);
    EXPECT_EQ(Find("PopupCommonCheckBox"), nullptr);

    // One hour takes the local date to 20270101, which differs from the stored number, so the
    // warning is due again although far less than a day has passed.
    Clock::Advance(std::chrono::hours(1)); // 00:30 on 1 January
    // The experience limit is still set from before, so two limits now apply and the text must be
    // the one for both.
    GM().MyUserData.GachaLimit = true;
    home->CheckLimit([&] { ++ran; });
    warning = WaitFor("PopupCommonCheckBox");
    ASSERT_NE(warning, nullptr) << "a new date, a new year";
    EXPECT_EQ(warning->FindDeep<Text>("TextDescription")->GetText(),
              DataManager::Ensure().GetWordData("limit_home_both"));
    ASSERT_TRUE(Press(warning, "NGButton")); // cancelled without the tick: asked again next time
    // Cancelling drops the action, and without the tick the stored date stays that of the day
    // before.
    EXPECT_EQ(ran, 2);
    EXPECT_EQ(App().Preferences().GetInt("LimitWarning"), 20261231);
}

TEST_F(HomeSceneTest, ADeviceClockFarFromTheServersIsPointedOut) {
    // The steps of OpenHome are done by hand here, because the clock has to be wrong before the
    // home screen first loads.
    token = server.SignUp("clock@example.com");
    App().Credentials().Set(GameManager::tokenName, token);
    // The device runs 120 seconds ahead of the test's start time. The clock takes milliseconds,
    // hence the factor of 1000, and the warning must name the difference of 120.
    Clock::SetFixedUnixMillis((kTestStart + 120) * 1000);
    ASSERT_TRUE(Reopen());
    Node* warning = WaitFor("PopupCommon");
    ASSERT_NE(warning, nullptr);
    EXPECT_EQ(warning->FindDeep<Text>("Text_Title")->GetText(),
              DataManager::Ensure().GetWordData("warning_time_title"));
    EXPECT_NE(warning->FindDeep<Text>("TextDescription")->GetText().find("120"), std::string::npos);
}

TEST_F(HomeSceneTest, LogoutEndsTheTokenAndReturnsToTheStartScreen) {
    ASSERT_TRUE(OpenHome("logout@example.com"));
    ASSERT_TRUE(Press(Screen(), "Button_Menu"));
    Node* menu = WaitFor("PopupMenu");
    ASSERT_NE(menu, nullptr);
    EXPECT_FALSE(menu->FindDeep("Button_RankUp")->ActiveSelf()) << "secret buttons are hidden";
    ASSERT_TRUE(Press(menu, "Button_Logout"));
    // The start screen here is the simple template registered by the fixture, so its being loaded
    // is all that can be checked.
    ASSERT_TRUE(RunUntil([&] { return Scenes::IsLoaded(GameManager::cInitialScene); }));
    EXPECT_FALSE(Scenes::IsLoaded(HomeScene::cSceneName));
    EXPECT_EQ(App().Credentials().Get(GameManager::tokenName), "");
    // The fixture still holds the old token after the client has erased its own copy. Using it
    // once more proves that logout reached the server.
    EXPECT_EQ(server.Get("/users/me", token).status, 401) << "the server has ended the token";
}

} // namespace

namespace {

// The three battle buttons: the deck choice (a tile pressed, OK saves it as the player's deck), the
// mode flags the battle screen reads, the matchmaking on the server, and the fade to the battle screen.
TEST_F(HomeSceneTest, TheBattleButtonsChooseTheDeckSetTheModeAndLeaveForTheBattleScreen) {
    ASSERT_TRUE(OpenHome("battles@example.com"));
    // The deck is read from the server beforehand. Pressing the first tile must leave this same
    // deck selected in every case.
    int deckId = Me()["default_deck"];
    // The rows build on each other and must keep their order. The first ticks "never ask again",
    // so the second press of the same button goes straight to the deck choice and then asks for
    // the opponent. The points stay at 5 until the ranked battle, the last row, takes one and
    // leaves 4.
    struct Case {
        const char* button;
        bool tutorialQuestion, training, ranked;
        int pointsAfter;
        const char* level; // the opponent row chosen after the deck; nullptr: no such choice
    } cases[] = {
        {"Button_Training", true, true, false, 5, nullptr}, // the tutorial plays the passive opponent
        {"Button_Training", false, true, false, 5, "Level_fighter"}, // "never ask again" was ticked
        {"Button_FreeBattle", false, false, false, 5, nullptr},
        {"Button_RankBattle", false, false, true, 4, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.button);
        // The previous case ended with the screen faded out. The fade is cleared first because
        // Reopen waits until no fade is running.
        FadeManager::Reset();
        ASSERT_TRUE(Reopen());
        ASSERT_TRUE(Press(Screen(), c.button));
        if (c.tutorialQuestion) {
            Node* question = WaitFor("PopupCommonCheckBox");
            ASSERT_NE(question, nullptr);
            ASSERT_TRUE(Press(question, "CheckBox"));
            ASSERT_TRUE(Press(question, "OKButton")); // yes
        }
        Node* choice = WaitFor("PopupSelectDeck");
        ASSERT_NE(choice, nullptr);
        auto* popup = choice->GetBehaviour<PopupSelectDeck>();
        // The popup can be open before its decks have arrived, so the test waits until it is idle
        // and has tiles to press.
        ASSERT_TRUE(RunUntil([&] { return !popup->Busy() && !popup->Tiles().empty(); }));
        EXPECT_TRUE(popup->Tiles()[0]->Check->ActiveSelf()) << "the player's deck is marked";
        ASSERT_TRUE(Press(&popup->Tiles()[0]->GetNode(), "Bg_Default"));
        ASSERT_TRUE(Press(choice, "Button_OK"));
        if (c.level) {
            Node* levels = WaitFor("PopupTrainingLevel");
            ASSERT_NE(levels, nullptr);
            ASSERT_TRUE(Press(levels, c.level));
            ASSERT_TRUE(Press(levels, "OKButton"));
        }
        // The fade-out is the last step watched here. By then the mode flags below must be set,
        // because the battle screen reads them.
        ASSERT_TRUE(RunUntil([&] { return FadeManager::IsFadeOut(); }, 20));
        EXPECT_EQ(GM().IsTraining, c.training);
        if (c.training) {
            // Without a level choice the tutorial must have set the passive opponent itself;
            // otherwise the pressed fighter row counts.
            EXPECT_EQ(GM().TrainingLevel, c.level ? OpponentLevel::Fighter : OpponentLevel::Passive);
        }
        EXPECT_EQ(GM().IsRankBattle, c.ranked);
        if (c.training) {
            EXPECT_EQ(GM().IsTutorial, c.tutorialQuestion);
        }
        EXPECT_EQ(GM().MyUserData.SelectedDeckId, deckId);
        // Only the ranked battle costs a point: 5 - 1 = 4 on the server.
        EXPECT_EQ(Me()["play_points"]["battle_points"], c.pointsAfter);
        // The default of 1 stands for a question that is still asked. A result of 0 therefore
        // proves that the tick was stored, and that later cases left it alone.
        EXPECT_EQ(App().Preferences().GetInt("ShowTutorialConfirm", 1), 0);
        // Free and ranked battles have registered the player for matchmaking. The entry is
        // withdrawn so that the next case does not start with one still open; training makes no
        // such entry.
        if (!c.training) {
            ASSERT_EQ(server.Delete("/battles/matching", token).status, 200);
        }
        FadeManager::Reset();
    }
}

} // namespace

namespace {

// The opponent's level is the training flow's last choice: the kept one is marked when the popup opens,
// "Back" returns to the deck choice and changes nothing, "Start" keeps the new choice.
TEST_F(HomeSceneTest, TheTrainingOpponentChoiceIsKeptAndBackReturnsToTheDeckChoice) {
    ASSERT_TRUE(OpenHome("levels@example.com"));
    // With the tutorial question switched off beforehand, the training button leads straight to
    // the deck choice.
    App().Preferences().SetInt("ShowTutorialConfirm", 0);
    // The stored level is neither of the two pressed later, so the test can tell a kept value from
    // a newly chosen one.
    StoreTrainingLevel(OpponentLevel::Mover);
    // Goes from the deck choice to the opponent choice and is used twice: after the training
    // button and after going back. Any step that fails gives nullptr, which the caller's assertion
    // reports.
    auto deckThenLevels = [&]() -> PopupTrainingLevel* {
        Node* choice = WaitFor("PopupSelectDeck");
        if (!choice) return nullptr;
        auto* decks = choice->GetBehaviour<PopupSelectDeck>();
        if (!RunUntil([&] { return !decks->Busy() && !decks->Tiles().empty(); })) return nullptr;
        if (!Press(&decks->Tiles()[0]->GetNode(), "Bg_Default") || !Press(choice, "Button_OK"))
            return nullptr;
        Node* levels = WaitFor("PopupTrainingLevel");
        return levels ? levels->GetBehaviour<PopupTrainingLevel>() : nullptr;
    };
    ASSERT_TRUE(Press(Screen(), "Button_Training"));
    PopupTrainingLevel* levels = deckThenLevels();
    ASSERT_NE(levels, nullptr);
    EXPECT_EQ(levels->Chosen(), OpponentLevel::Mover);
    // Checks all rows, so a second marked row would fail just as a missing mark would.
    for (const auto& [level, row] : levels->Rows())
        EXPECT_EQ(row->IsOn(), level == OpponentLevel::Mover) << OpponentLevelName(level);
    // Fighter is marked in the popup and then abandoned with the back button. The stored level
    // must still be Mover, so pressing a row alone must not save it.
    ASSERT_TRUE(Press(&levels->GetNode(), "Level_fighter"));
    ASSERT_TRUE(Press(&levels->GetNode(), "NGButton"));
    // The training button is not pressed again: the deck choice has to come back by itself.
    levels = deckThenLevels();
    ASSERT_NE(levels, nullptr) << "back leads to the deck choice, and on to the levels again";
    EXPECT_EQ(StoredTrainingLevel(), OpponentLevel::Mover) << "back keeps nothing";
    ASSERT_TRUE(Press(&levels->GetNode(), "Level_passive"));
    ASSERT_TRUE(Press(&levels->GetNode(), "OKButton"));
    ASSERT_TRUE(RunUntil([&] { return FadeManager::IsFadeOut(); }, 20));
    EXPECT_EQ(StoredTrainingLevel(), OpponentLevel::Passive);
    // The preference holds the level's name as text, so changing that name would lose the choice
    // players have already stored.
    EXPECT_EQ(App().Preferences().GetString(cTrainingLevelPref), "passive");
    // The stored choice and the level for the coming battle are separate values, and starting has
    // to set both.
    EXPECT_EQ(GM().TrainingLevel, OpponentLevel::Passive);
}

} // namespace
