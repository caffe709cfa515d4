// The battle result popup on its real layout, stepped with a fixed frame time: the HP count-down, rank
// points across a promotion and a relegation, the stone reward at promotion, the ranking outside the
// season, experience with and without a level-up, the buttons at the end; and the number rules.
#include "battleflow/PopupResult.h"

#include "battleflow/PopupLevelUp.h"
#include "battleflow/PopupRankUp.h"
#include "battleflow/PopupResultRules.h"
#include "masterdata/DataManager.h"
#include "platform/Scenes.h"
#include "platform/Templates.h"
#include "platform/Text.h"
#include "shell/core/PopupBehaviours.h"
#include "shell/core/PopupCommon.h"
#include "support/TestSupport.h"

#include <filesystem>
#include <fstream>

using namespace Tallowmere;
using namespace Tallowmere::Platform;
using Tallowmere::Testing::HeadlessTest;

namespace {

// Builds a rank from its name and its two thresholds only; the other fields keep their defaults.
// The points at which the count stops in the tests below all come from these thresholds.
RankDetail Rank(int32_t id, const std::string& name, int32_t promotion, int32_t relegation) {
    RankDetail r;
    r.RankId = id;
    r.Name = name;
    r.PromotionPoint = promotion;
    r.PelegationPoint = relegation;
    return r;
}

// Gives each test its own screen, master data and popup, so the expected figures can be read from
// the tables in SetUp. A test starts a display with ShowFree or ShowRank, may stop at a moment of
// interest with RunUntil, and then lets RunToEnd finish it.
class PopupResultTest : public HeadlessTest {
protected:
    void SetUp() override {
        RegisterPopupBehaviours();
        RegisterMasterDataBehaviours();
        RegisterResultBehaviours();
        // A bare stretched image is enough of a screen, as it only has to be the parent of the
        // popup under test.
        Templates::Add("ResultTestScreen",
                       nlohmann::json::parse(R"({"kind": "Image", "anchor": "stretch"})"));
        screen = Scenes::Load("ResultTestScreen", LoadMode::Single);
        DataManager& data = DataManager::Ensure();
        std::ifstream words(std::filesystem::path(TM_MASTER_DIR) / "Word");
        std::string wordJson((std::istreambuf_iterator<char>(words)), std::istreambuf_iterator<char>());
        ASSERT_TRUE(data.SetWordMasterFromJson(wordJson));
        // Neighbouring ranks overlap: Candle II is lost at 70 but gained at 100, and Candle III is
        // lost at 170 but gained at 200. A player promoted at exactly 100 points is therefore not
        // at a relegation point at once. Keep that gap when changing the numbers.
        data.SetRanks(
            {Rank(1, "Candle I", 100, 0), Rank(2, "Candle II", 200, 70), Rank(3, "Candle III", 300, 170)});
        CharacterDetail chara;
        chara.CharaId = 7;
        chara.CharaName = "Wick";
        chara.Attribute = CARD_ATTRIBUTE::RED;
        chara.ResourceId = 1;
        // Each row starts with the level, the experience it needs, HP, attack and charged attack.
        // Level 2 begins at 200 and level 3 at 500, so 260 experience is level 2 with 240 to go.
        // The charged attack stays at 20 from level 1 to 2 on purpose: the level-up test needs one
        // value that does not rise.
        chara.Params = {{1, 0, 100, 10, 20, 1, 1}, {2, 200, 110, 12, 20, 1, 1}, {3, 500, 125, 15, 24, 1, 1}};
        data.SetCharacters({chara});
        popup = PopupResult::Create(screen);
        ASSERT_NE(popup, nullptr);
        me.Data.UserName = "Alice";
        me.CharaId = 7;
        me.Params.Hp = 100;
        rival.Data.UserName = "Bob";
        rival.Params.Hp = 120;
    }

    // A missing text node yields a marker with its name instead of a null access, so the failed
    // comparison says which node was not found.
    std::string TextOf(const char* name) const {
        auto* t = popup->GetNode().FindDeep<Text>(name);
        return t ? t->GetText() : "<missing " + std::string(name) + ">";
    }
    // Asks for the state in the hierarchy, so a node under a hidden parent counts as not shown. A
    // missing node also gives false, which means that a negative check does not prove the node
    // exists.
    bool Shown(const char* name) const {
        Node* n = popup->GetNode().FindDeep(name);
        return n && n->ActiveInHierarchy();
    }
    // Searched from the screen rather than from the result popup, and anew on each call, because
    // it is null as long as no such popup is there.
    PopupCommon* RewardPopup() const { return screen->GetBehaviourInChildren<PopupCommon>(); }
    // Runs the display to its end, closing the reward popup when it opens; the reward popup's stone text
    // at the moment it opened is kept.
    void RunToEnd() {
        // The condition doubles as the player's hand: it is evaluated again and again while the
        // display runs, and presses OK the first time the reward popup is open. The texts are
        // copied before OK, since the display goes on afterwards and the stone text could change.
        // The rewardsSeen flag keeps the press and the copies to one time per test.
        bool ok = RunUntil(
            [&] {
                if (PopupCommon* rewards = RewardPopup(); rewards && rewards->IsShow() && !rewardsSeen) {
                    rewardsSeen = true;
                    stonesAtReward = TextOf("Text_Stone");
                    rewardText = rewards->TextDescription->GetText();
                    rewards->OK();
                }
                return popup->DisplayComplete();
            },
            120);
        // A fatal assertion leaves only this helper, so after a timeout the calling test still
        // runs its remaining checks.
        ASSERT_TRUE(ok) << "the display did not finish";
    }

    // The triples are rank, points and ranking, with the ranking going from 12 to 9. Stones are
    // equal before and after and experience is left at its default, so only the rank part has
    // something to count unless a test changes the report.
    static PopupResult::Report Ranked(int32_t pointsBefore, int32_t pointsAfter, int32_t rankBefore,
                                      int32_t rankAfter) {
        PopupResult::Report r;
        r.before_match = {rankBefore, pointsBefore, 12};
        r.results = {rankAfter, pointsAfter, 9};
        r.character_id = 7;
        r.gacha_before = r.gacha_after = 100;
        return r;
    }

    Node* screen = nullptr;
    // The lookups above read through this pointer. A test that creates another popup must assign
    // it here, or they would go on reading the old one.
    PopupResult* popup = nullptr;
    BattleUserData me, rival;
    // Filled by RunToEnd; they stay false and empty when no reward popup opens.
    bool rewardsSeen = false;
    std::string stonesAtReward, rewardText;
};

// Both counts run together but need different numbers of steps: from 120 to 0 takes 30 steps of
// four, while from 100 to 37 takes 16, the last one cut short because 40 - 4 would fall below 37.
// Waiting for the rival's zero therefore guarantees that the own count has finished too.
TEST_F(PopupResultTest, HpCountsDownFromTheMaximumToTheFinalValuesInStepsOfFour) {
    PopupResult::Report r;
    r.gacha_before = r.gacha_after = 5;
    // A counter rather than a flag, so that a callback run twice fails as well as one never run.
    int afterShow = 0;
    popup->ShowFree(EResult::WIN, me, 37, rival, 0, r, [&] { ++afterShow; });
    EXPECT_TRUE(Shown("Win"));
    EXPECT_FALSE(Shown("Lose"));
    EXPECT_FALSE(Shown("Draw"));
    EXPECT_EQ(TextOf("Player1Name"), "Alice");
    EXPECT_EQ(TextOf("Player1HPText"), "100");
    EXPECT_EQ(TextOf("Player2HPText"), "120");
    // The show clip, then one second before the first step.
    ASSERT_TRUE(RunUntil([&] { return TextOf("Player1HPText") != "100"; }, 5));
    EXPECT_EQ(TextOf("Player1HPText"), "96");
    EXPECT_EQ(TextOf("Player2HPText"), "116");
    ASSERT_TRUE(RunUntil([&] { return TextOf("Player2HPText") == "0"; }, 5));
    EXPECT_EQ(TextOf("Player1HPText"), "37") << "the own count stops at its final value";
    // The bar shows the share of the maximum HP, here 37 of 100.
    EXPECT_FLOAT_EQ(popup->GetNode().FindDeep<Image>("Player1HPBar")->FillAmount(), 0.37f);
    RunToEnd();
    EXPECT_EQ(afterShow, 1);
    for (const char* button : {"RetryButton", "RankingButton", "HomeButton"})
        EXPECT_TRUE(Shown(button)) << button;
}

// The way from 95 to 103 crosses Candle I's promotion point, so the count has two legs: 95 to 100
// under the old name, then the rank-up and the reward, then 100 to 103 under the new one. The
// added points are always measured from the start: +5 at the stop and +8 at the end.
TEST_F(PopupResultTest, RankPointsCountAcrossAPromotionAndTheStoneRewardArrivesWithIt) {
    PopupResult::Report r = Ranked(95, 103, 1, 2);
    // The first two numbers are type and amount. The second entry has type 0 and an amount large
    // enough to notice: counted in, it would make the total 229 instead of 130.
    r.rewards = {{3, 30, 0, "ジェム", ""}, {0, 99, 0, "ignored", ""}};
    r.gacha_before = 100;
    r.gacha_after = 130;
    popup->ShowRank(EResult::WIN, me, 50, rival, 0, r, {});
    EXPECT_TRUE(Shown("RankingWindow"));
    EXPECT_EQ(TextOf("CurrentPointText"), "95P");
    EXPECT_EQ(TextOf("Text_AddRankPoint"), "0");
    EXPECT_EQ(TextOf("Text_Ranking"), "12");
    EXPECT_EQ(popup->_RewardStone, 130u) << "only rewards of a type above 0 count";

    PopupRankUp* rankUp = popup->GetPopupRankUp();
    ASSERT_NE(rankUp, nullptr);
    // Stops at the moment the rank-up opens. The checks that follow hold only there, because the
    // rank name and the points still belong to the first leg.
    ASSERT_TRUE(RunUntil([&] { return rankUp->ShowCount > 0; }, 30));
    EXPECT_EQ(rankUp->ShownBefore, 1);
    EXPECT_EQ(rankUp->ShownAfter, 2);
    EXPECT_EQ(TextOf("CurrentPointText"), "100P") << "the count stops at the promotion point";
    EXPECT_EQ(TextOf("RankNameText"), "Candle I");
    EXPECT_EQ(TextOf("Text_AddRankPoint"), "+5");
    EXPECT_EQ(TextOf("BeforeRankName"), "Candle I");
    EXPECT_EQ(TextOf("AfterRankName"), "Candle II");

    RunToEnd();
    EXPECT_TRUE(rewardsSeen);
    EXPECT_EQ(stonesAtReward, "130") << "the stones jump to the rewarded count at promotion";
    EXPECT_NE(rewardText.find("ジェム x30"), std::string::npos) << rewardText;
    EXPECT_EQ(rankUp->ShowCount, 1);
    EXPECT_EQ(TextOf("RankNameText"), "Candle II");
    EXPECT_EQ(TextOf("CurrentPointText"), "103P");
    EXPECT_EQ(TextOf("Text_AddRankPoint"), "+8");
    EXPECT_EQ(TextOf("Text_Ranking"), "9");
    EXPECT_EQ(TextOf("Text_Stone"), "130");
    EXPECT_EQ(TextOf("Text_AddStone"), "0") << "nothing is left to count after the reward";
}

// The fall from 75 to 65 passes Candle II's relegation point, and reaching 70 is already enough to
// stop and show the lower rank. The report carries no rewards, so the reward popup must stay away.
TEST_F(PopupResultTest, RankPointsFallingToTheRelegationPointShowTheRankBelow) {
    popup->ShowRank(EResult::LOSE, me, 0, rival, 80, Ranked(75, 65, 2, 1), {});
    PopupRankUp* rankUp = popup->GetPopupRankUp();
    ASSERT_TRUE(RunUntil([&] { return rankUp->ShowCount > 0; }, 30));
    EXPECT_EQ(rankUp->ShownBefore, 2);
    EXPECT_EQ(rankUp->ShownAfter, 1);
    EXPECT_EQ(TextOf("CurrentPointText"), "70P");
    RunToEnd();
    EXPECT_EQ(rankUp->ShowCount, 1);
    EXPECT_EQ(TextOf("RankNameText"), "Candle I");
    EXPECT_EQ(TextOf("Text_AddRankPoint"), "-10");
    EXPECT_FALSE(rewardsSeen);
}

TEST_F(PopupResultTest, AFreeBattleSkipsTheRankPartAndCountsStonesAndExperience) {
    // The points would cross the promotion at 100, so a rank part run by mistake would raise the
    // rank-up count checked below.
    PopupResult::Report r = Ranked(95, 103, 1, 2); // a free answer never moves ranks; ignored anyway
    r.gacha_before = 100;
    r.gacha_after = 110;
    // Both values lie below the 200 that level 2 needs, so the experience counts up without a
    // change of level.
    r.experience_before = 10;
    r.experience_after = 50;
    // Only one of the two limit flags is set, which shows that each notice follows its own flag.
    r.gacha_limit = true;
    popup->ShowFree(EResult::DRAW, me, 10, rival, 10, r, {});
    EXPECT_TRUE(Shown("Draw"));
    EXPECT_FALSE(Shown("RankingWindow"));
    EXPECT_TRUE(Shown("GachaLimit"));
    EXPECT_FALSE(Shown("ExpLimit"));
    RunToEnd();
    EXPECT_EQ(popup->GetPopupRankUp()->ShowCount, 0);
    EXPECT_EQ(TextOf("Text_Stone"), "110");
    EXPECT_EQ(TextOf("Text_AddStone"), "+10");
    EXPECT_EQ(TextOf("Text_Exp"), "50");
    EXPECT_EQ(TextOf("Text_AddExp"), "+40");
    EXPECT_EQ(popup->GetPopupLevelUp()->ShowCount, 0) << "level 1 never shows the level-up";
}

TEST_F(PopupResultTest, TheLevelUpShowsOnlyWhenTheLevelRises) {
    // With levels starting at 200 and 500, the first two cases stay within level 1 and within
    // level 2. The other two cross a threshold: 150 to 260 reaches level 2, and 450 to 520 reaches
    // level 3.
    struct Case {
        uint32_t before, after;
        int32_t shownLv; // 0: no level-up
    } cases[] = {{0, 150, 0}, {210, 290, 0}, {150, 260, 2}, {450, 520, 3}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.before) + " -> " + std::to_string(c.after));
        // A new popup per case lets ShowCount start from zero, so the check is about this case
        // alone.
        popup = PopupResult::Create(screen);
        PopupResult::Report r;
        r.character_id = 7;
        r.experience_before = c.before;
        r.experience_after = c.after;
        popup->ShowFree(EResult::WIN, me, 1, rival, 0, r, {});
        RunToEnd();
        PopupLevelUp* levelUp = popup->GetPopupLevelUp();
        EXPECT_EQ(levelUp->ShowCount, c.shownLv ? 1 : 0);
        if (c.shownLv) {
            EXPECT_EQ(levelUp->ShownLv, c.shownLv);
            EXPECT_EQ(TextOf("TextLv"), std::to_string(c.shownLv) + "<size=52>/3</size>");
        }
    }
    // Level 2 of 3 at 260: 240 to go, HP up by 10, attack by 2, charged attack unchanged (hidden).
    EXPECT_EQ(TextOf("TextName"), "Wick");
    EXPECT_EQ(TextOf("TextAttribute"), "紅");
    // The popup is still that of the last case, 520 experience, so the HP comes from the level 3
    // row.
    EXPECT_EQ(TextOf("TextHp"), "125");
    EXPECT_EQ(TextOf("TextExpNext"), "0") << "the highest level has nothing left to gain";
    EXPECT_FLOAT_EQ(popup->GetNode().FindDeep<Image>("ProgressBar")->FillAmount(), 1.f);
}

// Calls the level-up popup directly, without a result display around it, to check its figures and
// the two ways its action is run.
TEST_F(PopupResultTest, TheLevelUpPopupFillsItsPartsForTheLevelReached) {
    PopupLevelUp* levelUp = popup->GetPopupLevelUp();
    popup->GetNode().SetActive(true); // its parts wake with the result popup
    Frames(1);
    bool hidden = false;
    levelUp->Show(7, 260, [&] { hidden = true; });
    EXPECT_EQ(TextOf("TextLv"), "2<size=52>/3</size>");
    EXPECT_EQ(TextOf("TextExp"), "260");
    EXPECT_EQ(TextOf("TextExpNext"), "240");
    EXPECT_EQ(TextOf("TextHpUp"), "+10");
    EXPECT_EQ(TextOf("TextAtcUp"), "+2");
    EXPECT_FALSE(Shown("TextAtcChargeUp")) << "no rise, no text";
    // Progress is measured within the level: 260 is 60 past the start at 200, out of the 300
    // between 200 and 500.
    EXPECT_FLOAT_EQ(popup->GetNode().FindDeep<Image>("ProgressBar")->FillAmount(), 60.f / 300.f);
    ASSERT_TRUE(RunUntil([&] { return hidden; }, 10));

    bool atOnce = false;
    // Below level 2 there is nothing to show, so the action runs before Show returns. No frame is
    // stepped before the check, and the count stays at the 1 from the call above.
    levelUp->Show(7, 150, [&] { atOnce = true; });
    EXPECT_TRUE(atOnce) << "level 1 only runs the action";
    EXPECT_EQ(levelUp->ShowCount, 1);
}

// A season includes its begin and excludes its end, so at the instant one season ends and the next
// begins only the new one is running. A ranking is cleared to 0, which RankingText turns into
// dashes.
TEST(PopupResultRulesTest, RankingsOutsideTheRunningSeasonAreCleared) {
    // The current time is passed in, so the cases do not depend on the clock of the machine.
    TimePoint now = *TimeUtil::Parse("2026-04-01T12:00:00Z");
    auto season = [](const char* begin, const char* end) {
        RankingRequest::SeasonResponse s;
        s.current_season.isValid = true;
        s.current_season.begin_date = *TimeUtil::Parse(begin);
        s.current_season.end_date = *TimeUtil::Parse(end);
        return s;
    };
    struct Case {
        const char* what;
        RankingRequest::SeasonResponse season;
        bool kept;
    } cases[] = {
        {"running", season("2026-03-25T00:00:00Z", "2026-04-22T00:00:00Z"), true},
        {"begins exactly now", season("2026-04-01T12:00:00Z", "2026-04-22T00:00:00Z"), true},
        {"ended exactly now", season("2026-03-04T00:00:00Z", "2026-04-01T12:00:00Z"), false},
        {"ended", season("2026-02-04T00:00:00Z", "2026-03-04T00:00:00Z"), false},
        {"not begun", season("2026-04-02T00:00:00Z", "2026-04-30T00:00:00Z"), false},
        {"no season", RankingRequest::SeasonResponse{}, false},
    };
    for (const Case& c : cases) {
        PopupResult::Report r;
        r.before_match.ranking = 12;
        r.results.ranking = 9;
        PopupResult::ClearRankingsOutsideSeason(r, c.season, now);
        EXPECT_EQ(r.before_match.ranking, c.kept ? 12 : 0) << c.what;
        EXPECT_EQ(r.results.ranking, c.kept ? 9 : 0) << c.what;
    }
}

// Groups of three are counted from the right with the minus sign outside them. A difference of
// zero gives an empty text, and a ranking of zero or below means there is none.
TEST(PopupResultRulesTest, NumberTexts) {
    using R = PopupResultRules;
    struct Case {
        std::string got, want;
    } cases[] = {
        {R::Grouped(0), "0"},
        {R::Grouped(999), "999"},
        {R::Grouped(1000), "1,000"},
        {R::Grouped(1234567), "1,234,567"},
        {R::Grouped(-1200), "-1,200"},
        {R::Signed(8), "+8"},
        {R::Signed(-10), "-10"},
        {R::Signed(0), ""},
        {R::RankingText(0), "---"},
        {R::RankingText(-3), "---"},
        {R::RankingText(12345), "12,345"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.got, c.want);
}

// Minutes are not padded but seconds are: 245 seconds are 4 times 60 plus 5, hence 4:05. A time
// already past is held at zero instead of turning negative.
TEST(PopupResultRulesTest, TheRechargeTimeIsMinutesAndTwoDigitSeconds) {
    TimePoint now = *TimeUtil::Parse("2026-04-01T12:00:00Z");
    using std::chrono::seconds;
    EXPECT_EQ(PopupResultRules::RechargeText(now + seconds(245), now), "4:05");
    EXPECT_EQ(PopupResultRules::RechargeText(now + seconds(1200), now), "20:00");
    EXPECT_EQ(PopupResultRules::RechargeText(now - seconds(30), now), "0:00");
}

TEST(PopupResultRulesTest, TheRankStepAtACountedPoint) {
    using R = PopupResultRules;
    // The same thresholds as in the fixture, built again because this test runs without it.
    RankDetail first = Rank(1, "a", 100, 0), second = Rank(2, "b", 200, 70), top = Rank(3, "c", 300, 170);
    struct Case {
        RankDetail rank;
        int32_t points;
        R::RankChange want;
    } cases[] = {
        {first, 99, R::RankChange::NONE},      {first, 100, R::RankChange::PROMOTION},
        {first, 0, R::RankChange::NONE},       {second, 71, R::RankChange::NONE},
        {second, 70, R::RankChange::DEMOTION}, {second, 200, R::RankChange::PROMOTION},
        {top, 900, R::RankChange::NONE},       {RankDetail{}, 500, R::RankChange::NONE},
    };
    // Both thresholds count as reached on equality, as 100 and 70 show. The ends of the ladder are
    // exempt: rank 1 does not fall at 0 although its relegation point is 0, and with 3 passed as
    // the last argument rank 3 does not rise at 900. An empty rank never steps.
    for (const Case& c : cases)
        EXPECT_EQ(R::RankStep(c.rank, c.points, 3), c.want) << c.rank.RankId << " at " << c.points;
}

} // namespace
