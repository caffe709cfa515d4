// RankingRequest against the real sandbox server (in this process, on a free port of 127.0.0.1, with a
// fresh data folder): the season calendar, the rewards by band, the current and the previous rankings;
// and the decoding rules of the answers, including the ones the server never sends.
#include "api/RankingRequest.h"

#include "ServerFixture.h"
#include "shell/core/GameManager.h"
#include "support/TestSupport.h"

#include <optional>

namespace Tallowmere::Testing {
namespace {

// Collects what one request reports. Pass OnSuccess() and OnError() to the call, then give the
// object to Await. Errors go into a list so that a repeated error can be counted.
template <class T>
struct Outcome {
    std::optional<T> value;
    std::vector<ResponseData> errors;
    // True as soon as either side has reported, so a wait ends on an error too and does not run
    // into its time limit.
    bool Done() const { return value || !errors.empty(); }
    // Both handlers capture this, so the object must stay where it is and outlive the request. The
    // answer is copied into value.
    auto OnSuccess() {
        return [this](const T& v) { value = v; };
    }
    auto OnError() {
        return [this](const ResponseData& r) { errors.push_back(r); };
    }
};

class RankingRequestTest : public HeadlessTest {
protected:
    RankingRequestTest()
        : server([](Server::ServerConfig& c, Server::GameRules& r) {
              r.maxBattlePoints = 20;
              // That is 31,536,000 seconds. A test moves the server clock past the end of the
              // season and goes on with tokens issued at the start, so they must not expire in
              // between. The LL suffix makes the product a 64-bit one.
              c.tokenLifetime = 365LL * 24 * 3600; // the season end is weeks ahead
          }) {}
    void SetUp() override {
        // Starts from default settings, then points the client at this test's server, whose port
        // differs from run to run.
        GameManager::Settings() = ClientSettings{};
        GameManager::Settings().baseURI = server.Url();
        GameManager::Ensure();
    }
    void TearDown() override {
        // The settings outlive the test, so the address of this server is removed again.
        GameManager::Settings() = ClientSettings{};
        HeadlessTest::TearDown();
    }
    // Signs this client in as that token's player.
    void UseToken(const std::string& token) { App().Credentials().Set(GameManager::tokenName, token); }

    // A player who wins `wins` ranked battles against rival.
    std::string Player(const std::string& mail, int wins, const std::string& rivalId) {
        // Returns the token, which serves both for UseToken and for direct calls on the server.
        std::string token = server.SignUp(mail);
        server.WinRankedBattles(token, wins, rivalId);
        return token;
    }
    // Asks the server for the id, so the tests need no assumption about how ids are given out.
    std::string UserId(const std::string& token) { return server.Me(token)["user_id"]; }

    template <class O>
    void Await(O& outcome) {
        // A failed ASSERT leaves only this function, not the test that called it. Callers
        // therefore assert on value themselves before they read it.
        ASSERT_TRUE(RunUntil([&] { return outcome.Done(); })) << "no handler ran";
        // Lets two more frames pass after the first report, so that a second handler arriving
        // slightly late is still noticed.
        Frames(2);
        EXPECT_LE(outcome.errors.size() + (outcome.value ? 1 : 0), 1u) << "more than one handler ran";
    }

    TestServer server;
};

TEST_F(RankingRequestTest, TheSeasonCalendarAndItsRewardsComeFromTheServer) {
    UseToken(server.SignUp("calendar@example.com"));
    Outcome<RankingRequest::SeasonResponse> season;
    RankingRequest::GetSeason(season.OnSuccess(), season.OnError());
    Await(season);
    // The error text is read only if the assertion fails, which is when the error list has an
    // entry to show.
    ASSERT_TRUE(season.value) << season.errors[0].Response;
    const auto& s = *season.value;
    for (const auto* one : {&s.previous_season, &s.current_season, &s.next_season})
        EXPECT_TRUE(one->isValid);
    // The server lives on its own test clock, so "running" is judged at that start time and not at
    // the real time of day.
    TimePoint serverNow = TimeUtil::GetDateTime(static_cast<double>(kTestStart));
    EXPECT_TRUE(s.current_season.IsRunning(serverNow));
    EXPECT_FALSE(s.previous_season.IsRunning(serverNow));
    // The seasons join without a gap: one ends at the very moment the next begins.
    EXPECT_EQ(s.previous_season.end_date, s.current_season.begin_date);
    EXPECT_EQ(s.next_season.begin_date, s.current_season.end_date);
    EXPECT_FALSE(s.current_season.season_name.empty());

    Outcome<RankingRequest::RewardResponse> rewards;
    RankingRequest::GetSeasonReward(rewards.OnSuccess(), rewards.OnError());
    Await(rewards);
    ASSERT_TRUE(rewards.value) << rewards.errors[0].Response;
    const auto& bands = rewards.value->current_season;
    // Ensures that the first band exists before it is read, and that the loop below has several
    // neighbours to compare.
    ASSERT_GE(bands.size(), 4u);
    EXPECT_EQ(bands[0].rank_from, 1);
    EXPECT_EQ(bands[0].rank_to, 1);
    EXPECT_EQ(bands[0].season_id, s.current_season.season_id);
    EXPECT_FALSE(bands[0].GetRewards().empty());
    // The bands must follow each other without gap or overlap. The first covers rank 1 alone, so
    // the second has to begin at 2.
    for (size_t i = 1; i < bands.size(); ++i)
        EXPECT_EQ(bands[i].rank_from, bands[i - 1].rank_to + 1) << "band " << i;
}

TEST_F(RankingRequestTest, TheCurrentAndThePreviousRankingsListThePlayers) {
    // The rival comes first because its id is needed for the battles of the other two.
    std::string rival = server.SignUp("rival@example.com");
    std::string rivalId = UserId(rival);
    std::string low = Player("low@example.com", 1, rivalId);
    // The better player signs up last, so the ranking cannot match the order of sign-up by
    // accident.
    std::string high = Player("high@example.com", 2, rivalId);

    UseToken(low);
    Outcome<std::vector<RankingRequest::rankingListParams>> all, around;
    RankingRequest::GetAllRanking(all.OnSuccess(), all.OnError());
    Await(all);
    ASSERT_TRUE(all.value);
    // Only the two winners are listed; the rival has an account but no row.
    ASSERT_EQ(all.value->size(), 2u);
    EXPECT_EQ((*all.value)[0].ranking, 1);
    EXPECT_EQ((*all.value)[0].user_id, UserId(high));
    // Two wins give 40 points, so one win is worth 20 here. That matches the 20 points of the
    // other player further down.
    EXPECT_EQ((*all.value)[0].rank_points, 40);
    EXPECT_EQ((*all.value)[1].user_id, UserId(low));
    EXPECT_FALSE((*all.value)[1].display_name.empty());
    EXPECT_FALSE((*all.value)[1].icon_uri.empty());
    RankingRequest::GetMeRanking(around.OnSuccess(), around.OnError());
    Await(around);
    // The list around a player includes the player's own row: there are only two rows in all, and
    // both are returned.
    ASSERT_TRUE(around.value);
    EXPECT_EQ(around.value->size(), 2u);

    // Someone who has not played ranked has no rows around them.
    UseToken(rival);
    Outcome<std::vector<RankingRequest::rankingListParams>> none;
    RankingRequest::GetMeRanking(none.OnSuccess(), none.OnError());
    Await(none);
    // Having no rows is a success with an empty list, not an error.
    ASSERT_TRUE(none.value);
    EXPECT_TRUE(none.value->empty());

    // The season ends: the previous lists carry the final positions and the player's own.
    auto seasons = server.Get("/battles/season", low).Json();
    int64_t end = 0;
    // The end of the season is read from the server's calendar, so the test does not depend on how
    // long a season lasts.
    ASSERT_TRUE(Server::ParseIsoTime(seasons["current_season"]["end_date"].get<std::string>(), end));
    // One minute past the end is enough to make the season just played the previous one.
    server.Clock().Set(end + 60);
    // The rival's token was in use until now. own_rank and own_points belong to whoever is signed
    // in, so the switch back is needed to get position 2 with 20 points.
    UseToken(low);
    Outcome<RankingRequest::PreviousRankingResponse> previous, close;
    RankingRequest::GetPreviousAllRanking(previous.OnSuccess(), previous.OnError());
    Await(previous);
    ASSERT_TRUE(previous.value) << previous.errors[0].Response;
    EXPECT_EQ(previous.value->ranking.size(), 2u);
    EXPECT_EQ(previous.value->own_rank, 2);
    EXPECT_EQ(previous.value->own_points, 20);
    UseToken(rival);
    RankingRequest::GetPreviousCloseRanking(close.OnSuccess(), close.OnError());
    Await(close);
    ASSERT_TRUE(close.value);
    // A rank of 0 stands for a player without a position in that season. The request still
    // succeeds, with an empty list.
    EXPECT_EQ(close.value->own_rank, 0);
    EXPECT_TRUE(close.value->ranking.empty());
}

TEST_F(RankingRequestTest, AnErrorAnswerReachesTheErrorHandlerUnchanged) {
    UseToken(server.SignUp("maintenance@example.com"));
    server.Api().SetMaintenance("点検中です");
    ExpectError("403");
    ExpectWarning("点検中です");
    Outcome<RankingRequest::SeasonResponse> season;
    RankingRequest::GetSeason(season.OnSuccess(), season.OnError());
    Await(season);
    // The request must end in exactly one error, with the status and the server's own message
    // passed on as they were.
    ASSERT_EQ(season.errors.size(), 1u);
    EXPECT_EQ(season.errors[0].ResponseCode, 403);
    EXPECT_EQ(season.errors[0].Response, "点検中です");
}

// Needs no server, as the decoder is given the text directly. A null season is accepted, while a
// missing key is a failure, as AnswersThatCannotBeReadAreFailures shows.
TEST(RankingDecodingTest, SeasonsLeftOutAreEmptyAndInvalid) {
    auto r = RankingRequest::DecodeSeason(R"({
        "current_season": {"season_id": 4, "season_name": "第4期", "display_date": "2026-03-25T00:00:00Z",
                           "begin_date": "2026-03-25T00:00:00Z", "end_date": "2026-04-22T00:00:00Z"},
        "previous_season": null, "next_season": null})");
    ASSERT_TRUE(r) << r.Error();
    EXPECT_TRUE(r->current_season.isValid);
    EXPECT_EQ(r->current_season.season_id, 4);
    EXPECT_EQ(r->current_season.season_name, "第4期");
    EXPECT_EQ(r->current_season.end_date, *TimeUtil::Parse("2026-04-22T00:00:00Z"));
    for (const auto* s : {&r->previous_season, &r->next_season}) {
        EXPECT_FALSE(s->isValid);
        EXPECT_EQ(s->begin_date, TimeUtil::MinValue());
        EXPECT_EQ(s->end_date, TimeUtil::MinValue());
        // The chosen day lies inside the current season (25 March to 22 April), so the result is
        // false because the season is empty and not because of the date.
        EXPECT_FALSE(s->IsRunning(*TimeUtil::Parse("2026-04-01T00:00:00Z")));
    }
}

// Null is accepted at both levels, for a whole list of bands and for the rewards of one band, and
// callers get an empty list they can loop over without a check.
TEST(RankingDecodingTest, NullListsOfBandsAndOfRewardsAreEmpty) {
    auto r = RankingRequest::DecodeSeasonReward(R"({"previous_season": null, "current_season": [
        {"reward_id": 1, "season_id": 4, "rank_from": 1, "rank_to": 1, "created_at": "2026-03-25 00:00:00",
         "rewards": [{"name": "ジェム", "item_type": 3, "item_id": 0, "quantity": 500, "icon_uri": "x"}]},
        {"reward_id": 2, "season_id": 4, "rank_from": 4, "rank_to": 10, "created_at": "2026-03-25 00:00:00",
         "rewards": null}]})");
    ASSERT_TRUE(r) << r.Error();
    EXPECT_TRUE(r->previous_season.empty());
    ASSERT_EQ(r->current_season.size(), 2u);
    ASSERT_EQ(r->current_season[0].GetRewards().size(), 1u);
    EXPECT_EQ(r->current_season[0].GetRewards()[0].name, "ジェム");
    EXPECT_EQ(r->current_season[0].GetRewards()[0].quantity, 500);
    // The bands jump from rank 1 to rank 4 and still decode. The decoder does not demand that they
    // join up; that rule is tested on the real server's answer.
    EXPECT_EQ(r->current_season[1].rank_to, 10);
    EXPECT_TRUE(r->current_season[1].GetRewards().empty());
}

TEST(RankingDecodingTest, AnswersThatCannotBeReadAreFailures) {
    // A complete season shared by the first case, so that the absent next_season is what sets that
    // answer apart.
    const std::string season =
        R"({"season_id": 1, "season_name": "s", "display_date": "2026-01-01", "begin_date": "2026-01-01",
            "end_date": "2026-02-01"})";
    struct Case {
        const char* what;
        // Returns only whether decoding succeeded. The decoders have different result types, and
        // reducing them to a bool lets one table hold them all.
        std::function<bool()> decodes;
    } cases[] = {
        {"a season answer without next_season",
         [&] {
             return RankingRequest::DecodeSeason(R"({"current_season": )" + season +
                                                 R"(, "previous_season": null})")
                 .Ok();
         }},
        {"a season id that is a text",
         [] {
             // A number written as a text is not converted here, unlike the user ids in a
             // registration list, which may be either.
             return RankingRequest::DecodeSeason(
                        R"({"current_season": {"season_id": "1", "season_name": "s", "display_date": "2026-01-01",
                            "begin_date": "2026-01-01", "end_date": "2026-02-01"},
                            "previous_season": null, "next_season": null})")
                 .Ok();
         }},
        {"a date that is no date",
         [] {
             return RankingRequest::DecodeSeason(
                        R"({"current_season": {"season_id": 1, "season_name": "s", "display_date": "soon",
                            "begin_date": "2026-01-01", "end_date": "2026-02-01"},
                            "previous_season": null, "next_season": null})")
                 .Ok();
         }},
        {"a band without rank_to",
         [] {
             // Without its upper end a band has no range, so the whole answer is refused and the
             // band is not skipped.
             return RankingRequest::DecodeSeasonReward(
                        R"({"previous_season": null, "current_season": [{"reward_id": 1, "season_id": 1,
                            "rank_from": 1, "created_at": "2026-01-01", "rewards": []}]})")
                 .Ok();
         }},
        {"a reward whose quantity is a decimal",
         [] {
             // The amount is a whole number: 2.5 must be refused and not cut down to 2.
             return RankingRequest::DecodeSeasonReward(
                        R"({"previous_season": [{"reward_id": 1, "season_id": 1, "rank_from": 1, "rank_to": 1,
                            "created_at": "2026-01-01", "rewards": [{"item_type": 3, "item_id": 0,
                            "quantity": 2.5}]}], "current_season": null})")
                 .Ok();
         }},
        {"a ranking answer without its list",
         [] { return RankingRequest::DecodeRanking(R"({"rows": []})").Ok(); }},
        {"a ranking row whose points are a text",
         [] {
             return RankingRequest::DecodeRanking(R"({"ranking": [{"ranking": 1, "rank_points": "9"}]})")
                 .Ok();
         }},
        {"a previous ranking without own_rank",
         [] { return RankingRequest::DecodePreviousRanking(R"({"ranking": [], "own_points": 0})").Ok(); }},
        {"a body that is no JSON", [] { return RankingRequest::DecodeRanking("<html>").Ok(); }},
    };
    // Each decoder runs here, inside the loop, and what names the case that decoded by mistake.
    // The remaining cases still run after a failure because EXPECT does not stop the test.
    for (const Case& c : cases)
        EXPECT_FALSE(c.decodes()) << c.what;
}

} // namespace
} // namespace Tallowmere::Testing
