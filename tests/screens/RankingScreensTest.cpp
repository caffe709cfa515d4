// The ranking screens and the rewards popup on their real layouts against the real sandbox server (in
// this process, on a free port of 127.0.0.1, with a fresh data folder) with two ranked players; and the
// display rules of seasons, rows and reward bands.
#include "ServerFixture.h"
#include "masterdata/DataManager.h"
#include "platform/Scenes.h"
#include "platform/Templates.h"
#include "platform/Text.h"
#include "screens/ranking/PopupRankingReward.h"
#include "screens/ranking/RankingRules.h"
#include "screens/ranking/RankingScene.h"
#include "screens/widgets/BaseListView.h"
#include "screens/widgets/SharedWidgets.h"
#include "shell/core/GameManager.h"
#include "shell/core/PopupBehaviours.h"
#include "support/TestSupport.h"

#include <filesystem>
#include <fstream>

namespace Tallowmere::Testing {
namespace {

using Platform::Color;
using Platform::Node;
using Platform::Text;

// Opens the ranking screens as different players and compares their rows, colours and buttons with
// the results set up on the server. SetUp prepares the settings, behaviours and master data, then
// signs up a rival without a ranking and two ranked players, low with one win and high with two.
// Open stores a player's token, loads a scene and waits for its list, after which a test reads the
// rows through TextIn. The RankingRulesTest cases call the display rules directly and need neither
// server nor scene.
bool SameColor(Color a, Color b) {
    // One step of a colour channel is 1/255, about 0.0039. A tolerance of 0.002 absorbs float
    // rounding and still tells 77 from 78.
    auto near = [](float x, float y) { return std::abs(x - y) < 0.002f; };
    return near(a.r, b.r) && near(a.g, b.g) && near(a.b, b.b) && near(a.a, b.a);
}
// Takes channels from 0 to 255 and returns an opaque colour. The float divisor matters: in whole
// numbers each value below 255 would become 0.
Color Rgb(int r, int g, int b) {
    return Color{r / 255.f, g / 255.f, b / 255.f, 1};
}

class RankingScreensTest : public HeadlessTest {
protected:
    RankingScreensTest()
        : server([](Server::ServerConfig& c, Server::GameRules& r) {
              // Fixes the points the tests expect: one win shows as 20 P and two wins as 40 P.
              r.maxBattlePoints = 20;
              // A year, so that a token issued in SetUp is still valid when the previous-season
              // test moves the server's clock past the end of the season.
              c.tokenLifetime = 365LL * 24 * 3600;
          }) {}
    // The order matters: the server's address is set before the GameManager is created, the
    // behaviours are registered before a scene is loaded, and the rival exists before Player needs
    // rivalId as the opponent. A failed assertion in here keeps the test body from running.
    void SetUp() override {
        GameManager::Settings() = ClientSettings{};
        GameManager::Settings().baseURI = server.Url();
        GameManager::Ensure();
        Platform::RegisterBehaviour<Platform::Behaviour>("Nothing");
        RegisterPopupBehaviours();
        RegisterMasterDataBehaviours();
        RegisterSharedWidgetBehaviours();
        RegisterRankingBehaviours();
        std::ifstream words(std::filesystem::path(TM_MASTER_DIR) / "Word");
        // The extra parentheses around the first iterator keep the line from being parsed as a
        // function declaration.
        std::string text((std::istreambuf_iterator<char>(words)), std::istreambuf_iterator<char>());
        ASSERT_TRUE(DataManager::Ensure().SetWordMasterFromJson(text));
        ASSERT_TRUE(DataManager::Ensure().SetCardsMasterFromJson(Master("Cards"), Master("CardWord")));
        rival = server.SignUp("rival@example.com");
        rivalId = server.Me(rival)["user_id"];
        low = Player("low@example.com", 1);
        high = Player("high@example.com", 2);
    }
    // Returns a master file as one string; a file that cannot be opened gives an empty one.
    static std::string Master(const char* name) {
        std::ifstream in(std::filesystem::path(TM_MASTER_DIR) / name);
        return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    }
    // The settings are shared by the whole process. Without the reset, the next test could start
    // with the address of a server that is gone.
    void TearDown() override {
        GameManager::Settings() = ClientSettings{};
        HeadlessTest::TearDown();
    }
    // Returns the sign-in token, not the user id; the tests pass it on to Open, Name and the
    // server.
    std::string Player(const std::string& mail, int wins) {
        std::string token = server.SignUp(mail);
        server.WinRankedBattles(token, wins, rivalId);
        return token;
    }
    // Opens a screen as that player and waits for its first list.
    template <class S>
    S* Open(const std::string& name, const std::string& token) {
        // The token has to be stored before the scene loads, since it decides whose ranking the
        // screen asks for.
        App().Credentials().Set(GameManager::tokenName, token);
        Node* node = Platform::Scenes::Load(name, Platform::LoadMode::Single);
        EXPECT_NE(node, nullptr);
        S* screen = node ? node->GetBehaviour<S>() : nullptr;
        EXPECT_NE(screen, nullptr);
        // A fatal assertion cannot be used in a function that returns a value, so the failure is
        // recorded above and the null pointer goes back to the caller, which asserts on it.
        if (!screen) return nullptr;
        // One frame passes before IsLoading is asked, so that a screen which starts its request in
        // its first frame is not taken for finished.
        Frames(1);
        EXPECT_TRUE(RunUntil([&] { return !screen->IsLoading(); })) << "the list did not load";
        return screen;
    }
    static std::string TextIn(Node* n, const char* name) {
        auto* t = n ? n->FindDeep<Text>(name) : nullptr;
        return t ? t->GetText() : "<missing>";
    }
    std::string Name(const std::string& token) { return server.Me(token)["display_name"]; }

    TestServer server;
    // Sign-in tokens, except rivalId, which is the user id the battles are recorded against.
    std::string rival, rivalId, low, high;
};

TEST_F(RankingScreensTest, TheTopListShowsBothPlayersWithTheOwnRowMarked) {
    auto* screen = Open<RankingScene>("RankingScene", low);
    ASSERT_NE(screen, nullptr);
    auto rows = screen->RankingListView->Rows();
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(TextIn(rows[0], "Text_Rank"), "1");
    EXPECT_EQ(TextIn(rows[0], "Text_Name"), Name(high));
    EXPECT_EQ(TextIn(rows[0], "Text_Point"), "40 P");
    // The player with one win comes second, so the screen opened as low must mark the second row
    // and not the first.
    EXPECT_EQ(TextIn(rows[1], "Text_Name"), Name(low));
    EXPECT_TRUE(SameColor(rows[0]->FindDeep("Bg")->GetColor(), Rgb(77, 77, 77)));
    EXPECT_TRUE(SameColor(rows[1]->FindDeep("Bg")->GetColor(), Rgb(63, 63, 63)));
    EXPECT_FALSE(rows[0]->FindDeep("Check")->ActiveSelf());
    EXPECT_TRUE(rows[1]->FindDeep("Check")->ActiveSelf());
    // OwnRow gives the "Item" node inside the list row, not the row itself.
    EXPECT_EQ(screen->OwnRow(), rows[1]->Find("Item"));
    EXPECT_EQ(screen->CurrentRank->GetText(), "2");
    EXPECT_EQ(screen->CurrentPoint->GetText(), "20 P");

    // The season runs: a red badge.
    EXPECT_TRUE(SameColor(screen->Icon->GetColor(), Rgb(255, 0, 0)));
    EXPECT_EQ(screen->IconText->GetText(), DataManager::Ensure().GetWordData("ranking_started"));
    EXPECT_EQ(screen->Label_Current->GetText(), DataManager::Ensure().GetWordData("home_ranking_now"));
    // Finding the text at position 0 means that it starts with it. The dates that follow depend on
    // the season and are left open.
    EXPECT_EQ(screen->SeasonText->GetText().rfind(
                  DataManager::Ensure().GetWordData("home_ranking_season") + "    ", 0),
              0u);
    EXPECT_TRUE(screen->PrevRankingButton->InteractableSelf());

    // The chosen tab is coloured and cannot be pressed; the other can.
    EXPECT_TRUE(SameColor(screen->ButtonTop->GetColor(), Rgb(255, 96, 0)));
    EXPECT_FALSE(screen->ButtonTop->InteractableSelf());
    EXPECT_TRUE(screen->ButtonAround->InteractableSelf());
    // The icons arrive separately from the list, so the end of IsLoading does not cover them; one
    // is expected for each of the two rows.
    EXPECT_TRUE(RunUntil([&] { return screen->LoadedThumbCount == 2; })) << "the icon loader stopped";

    screen->ButtonAround->onClick.Invoke();
    ASSERT_TRUE(RunUntil([&] { return !screen->IsLoading(); }));
    EXPECT_EQ(screen->CurrentCategory, RankingCategory::AROUND_RANKING);
    EXPECT_TRUE(SameColor(screen->ButtonAround->GetColor(), Rgb(255, 96, 0)));
    EXPECT_TRUE(SameColor(screen->ButtonTop->GetColor(), Rgb(255, 255, 255)));
    // With only two ranked players, the list around the own position holds the same two.
    EXPECT_EQ(screen->RankingListView->Rows().size(), 2u);
    EXPECT_NE(screen->OwnRow(), nullptr);
}

TEST_F(RankingScreensTest, APlayerWithoutARankingCannotOpenTheAroundList) {
    auto* screen = Open<RankingScene>("RankingScene", rival);
    ASSERT_NE(screen, nullptr);
    // The rival was only the opponent and has no position: dashes stand in for the rank, no row is
    // marked, and there is nothing to centre the around list on.
    EXPECT_EQ(screen->CurrentRank->GetText(), "---");
    EXPECT_EQ(screen->RankingListView->Rows().size(), 2u);
    EXPECT_EQ(screen->OwnRow(), nullptr);
    EXPECT_FALSE(screen->ButtonAround->InteractableSelf());
    // The button is not only locked but also dimmed to 0.3.
    EXPECT_FLOAT_EQ(screen->ButtonAround->GroupAlpha(), 0.3f);
}

TEST_F(RankingScreensTest, TheRewardPopupListsTheBandsOfTheSeason) {
    auto* screen = Open<RankingScene>("RankingScene", low);
    ASSERT_NE(screen, nullptr);
    screen->ShowRewardPopup();
    PopupRankingReward* popup = nullptr;
    ASSERT_TRUE(RunUntil([&] {
        // The popup can exist before its bands have arrived, so the wait covers both.
        popup = screen->GetNode().GetBehaviourInChildren<PopupRankingReward>();
        return popup && !popup->Rows().empty();
    }));
    const auto& rows = popup->Rows();
    // Fatal, because rows up to index 4 are read below; a season may have more bands.
    ASSERT_GE(rows.size(), 5u);
    std::vector<std::string> samples, texts;
    for (Node* row : rows) {
        // A row keeps the name of the sample it was made from, which tells gold, silver, bronze
        // and other apart.
        samples.push_back(row->Name());
        texts.push_back(TextIn(row, "Text"));
    }
    EXPECT_EQ(samples[0], "ContentGold");
    EXPECT_EQ(samples[1], "ContentSilver");
    EXPECT_EQ(samples[2], "ContentBronze");
    EXPECT_EQ(samples[3], "ContentOther");
    EXPECT_EQ(samples[4], "ContentOther");
    EXPECT_EQ(texts[0], "1位");
    EXPECT_EQ(texts[3], "4〜10位");
    EXPECT_GT(rows[0]->FindDeep("Rewards")->ChildCount(), 0u);
    popup->OK();
    EXPECT_TRUE(RunUntil([&] { return !screen->GetNode().GetBehaviourInChildren<PopupRankingReward>(); }));
}

TEST_F(RankingScreensTest, ThePreviousSeasonShowsItsFinalPositions) {
    auto seasons = server.Get("/battles/season", low).Json();
    int64_t end = 0;
    // The end must be parsed before it is used; a minute later the running season has become the
    // previous one. The clock is moved before Open, so the screen already asks with the new time.
    ASSERT_TRUE(Server::ParseIsoTime(seasons["current_season"]["end_date"].get<std::string>(), end));
    server.Clock().Set(end + 60);
    auto* screen = Open<RankingPreviousScene>("RankingPreviousScene", low);
    ASSERT_NE(screen, nullptr);
    ASSERT_EQ(screen->RankingListView->Rows().size(), 2u);
    EXPECT_EQ(screen->CurrentRank->GetText(), "2");
    EXPECT_EQ(screen->CurrentPoint->GetText(), "20 P");
    EXPECT_EQ(screen->displaySeasonType, PopupRankingReward::SeasonType::PREVIOUS);
    screen->SetAroundCategory();
    ASSERT_TRUE(RunUntil([&] { return !screen->IsLoading(); }));
    EXPECT_EQ(screen->RankingListView->Rows().size(), 2u);
}

// Equal ends give a single position, different ends a range, and thousands are grouped in both
// languages: 1000 to 5000 becomes 1,000〜5,000位 or No. 1,000–5,000.
TEST(RankingRulesTest, BandTexts) {
    struct Case {
        int32_t from, to;
        const char *ja, *en;
    } cases[] = {{1, 1, "1位", "No. 1"},
                 {4, 10, "4〜10位", "No. 4–10"},
                 {1000, 5000, "1,000〜5,000位", "No. 1,000–5,000"},
                 {12345, 12345, "12,345位", "No. 12,345"}};
    for (const Case& c : cases) {
        EXPECT_EQ(RankingRules::BandText(c.from, c.to).Resolve("ja"), c.ja);
        EXPECT_EQ(RankingRules::BandText(c.from, c.to).Resolve("en"), c.en);
    }
    // The sample depends on the band's place in the list, not on the positions it covers: index 0
    // is gold, 1 silver, 2 bronze, and 3 and 4 share ContentOther.
    const char* samples[] = {"ContentGold", "ContentSilver", "ContentBronze", "ContentOther", "ContentOther"};
    for (size_t i = 0; i < 5; ++i)
        EXPECT_STREQ(RankingRules::BandSample(i), samples[i]) << i;
}

// Even indexes get grey 77 and odd ones 63, matching the first two rows of the list test.
TEST(RankingRulesTest, RowsAlternateStartingWithTheLighterGrey) {
    for (int i = 0; i < 4; ++i)
        EXPECT_TRUE(SameColor(RankingRules::RowColor(i), i % 2 == 0 ? Rgb(77, 77, 77) : Rgb(63, 63, 63)))
            << i;
}

TEST(RankingRulesTest, TheSeasonBadgeByTheCurrentSeasonsDates) {
    TimePoint now = *TimeUtil::Parse("2026-04-01T12:00:00Z");
    // Builds a season by hand, so isValid has to be set here as well as the dates.
    auto season = [](const char* begin, const char* end) {
        RankingRequest::SingleSeason s;
        s.isValid = true;
        s.begin_date = *TimeUtil::Parse(begin);
        s.end_date = *TimeUtil::Parse(end);
        return s;
    };
    // The begin belongs to the season and the end does not: at 12:00:00 a season beginning at that
    // second runs, and one ending at it is over.
    struct Case {
        const char* what;
        RankingRequest::SingleSeason season;
        bool running;
    } cases[] = {
        {"running", season("2026-03-25T00:00:00Z", "2026-04-22T00:00:00Z"), true},
        {"begins now", season("2026-04-01T12:00:00Z", "2026-04-22T00:00:00Z"), true},
        {"ends now", season("2026-03-04T00:00:00Z", "2026-04-01T12:00:00Z"), false},
        {"not begun", season("2026-04-02T00:00:00Z", "2026-04-30T00:00:00Z"), false},
    };
    for (const Case& c : cases) {
        auto state = RankingRules::StateOf(c.season, now);
        EXPECT_EQ(state.running, c.running) << c.what;
        // A season that has not begun gets the same grey badge and the same words as one that has
        // ended; only running tells the two looks apart.
        EXPECT_TRUE(SameColor(state.color, c.running ? Rgb(255, 0, 0) : Rgb(154, 152, 138))) << c.what;
        EXPECT_STREQ(state.iconWord, c.running ? "ranking_started" : "ranking_ended") << c.what;
        EXPECT_STREQ(state.labelWord, c.running ? "home_ranking_now" : "ranking_result") << c.what;
    }
}

} // namespace
} // namespace Tallowmere::Testing
