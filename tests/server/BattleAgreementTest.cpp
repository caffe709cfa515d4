// Ranked results taken on both clients' word, over real HTTP: agreeing reports settle both players once,
// disagreeing ones void the battle for both (recorded as disputed), a lone report counts only after the
// grace time and only for a battle the opponent began in the same room, and a late report is held
// against the lone settlement. Free battles are settled on their own report, as before.
#include "ServerFixture.h"

namespace Tallowmere::Testing {
namespace {

constexpr int kWin = 0, kLoss = 1, kDraw = 2;

json Report(int result, bool valid = true) {
    return {{"valid", valid ? 1 : 0},
            {"disconnected", 0},
            {"victory", result == kWin ? 1 : 0},
            {"result", result},
            {"delay_time", 0.05},
            {"fps_log", {{"max", 60.0}, {"min", 58.5}, {"average", 59.8}}},
            {"logs", json::array()}};
}

std::string Settlement(const Answer& a) {
    json j = a.Json();
    return j.is_object() && j.contains("settlement") && j["settlement"].is_string()
               ? j["settlement"].get<std::string>()
               : std::string();
}

class BattleAgreementTest : public ::testing::Test {
protected:
    struct Side {
        std::string token, id;
    };
    Side NewPlayer(const std::string& mail) {
        Side p;
        p.token = server.SignUp(mail);
        p.id = server.Me(p.token)["user_id"];
        return p;
    }
    // Ranked matching and the battle-begin report of `who` against `opponent` in `room`.
    void Begin(const Side& who, const Side& opponent, const std::string& room) {
        ASSERT_EQ(server.Post("/battles/matching/ranked", nullptr, who.token).status, 200);
        ASSERT_EQ(server.Post("/battles/begin", {{"opponent_id", opponent.id}, {"room_id", room}}, who.token)
                      .status,
                  200);
    }
    Answer Complete(const Side& who, int result) {
        return server.Post("/battles/complete", Report(result), who.token);
    }
    int Points(const Side& who) { return server.Me(who.token)["matchmaking_points"]["rank_points"]; }
    void SetPoints(const Side& who, int points) {
        server.Sql([&](Server::SqlSession& s) {
            s.Execute("UPDATE users SET rank_points = ? WHERE id = ?", {int64_t{points}, std::stoll(who.id)});
        });
    }
    int64_t Grace() { return server.Api().Rules().reportGraceSeconds; }
    std::vector<std::string> Rows(const Side& who) {
        std::vector<std::string> out;
        server.Sql([&](Server::SqlSession& s) {
            for (const auto& row :
                 s.Query("SELECT state, result, settlement, valid FROM battles WHERE user_id = ? "
                         "AND mode = 'ranked' ORDER BY id DESC LIMIT 1",
                         {std::stoll(who.id)}))
                out = {row.Text(0), row.Text(1), row.Text(2), row.Text(3)};
        });
        return out;
    }

    TestServer server;
};

// Each pair of results, the rival reporting first: its report waits; the second one settles both as one
// story, or voids the battle for both. The rival's client asks again and gets its settlement once.
TEST_F(BattleAgreementTest, TwoReportsSettleTheBattleOnceWhenTheyAgreeAndVoidItWhenTheyDisagree) {
    const struct Case {
        const char* what;
        int mine, rivals;
        const char* settlement;
        int myPoints, rivalPoints; // from 50 each
    } cases[] = {
        {"a win and a loss", kWin, kLoss, "agreed", 70, 45},
        {"a loss and a win", kLoss, kWin, "agreed", 45, 70},
        {"two draws", kDraw, kDraw, "agreed", 45, 45},
        {"two wins", kWin, kWin, "disputed", 50, 50},
        {"two losses", kLoss, kLoss, "disputed", 50, 50},
        {"a win and a draw", kWin, kDraw, "disputed", 50, 50},
    };
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ++n;
        Side me = NewPlayer("me" + std::to_string(n) + "@example.com");
        Side rival = NewPlayer("rival" + std::to_string(n) + "@example.com");
        SetPoints(me, 50);
        SetPoints(rival, 50);
        const std::string room = std::to_string(-1000 - n);
        Begin(me, rival, room);
        Begin(rival, me, room);

        Answer waiting = Complete(rival, c.rivals);
        ASSERT_EQ(waiting.status, 200) << waiting.body;
        EXPECT_EQ(Settlement(waiting), "pending");
        EXPECT_EQ(waiting.Json()["ranked_results"]["results"],
                  waiting.Json()["ranked_results"]["before_match"]);
        EXPECT_EQ(waiting.Json()["character"]["change"], 0);
        EXPECT_EQ(Points(rival), 50) << "nothing changes while the report waits";

        Answer settled = Complete(me, c.mine);
        ASSERT_EQ(settled.status, 200) << settled.body;
        EXPECT_EQ(Settlement(settled), c.settlement);
        EXPECT_EQ(settled.Json()["ranked_results"]["results"]["rank_points"], c.myPoints);
        const bool agreed = std::string(c.settlement) == "agreed";
        EXPECT_EQ(settled.Json()["character"]["change"].get<int>() > 0, agreed)
            << "experience only when it counts";

        // The rival's client sends its report again and learns the settlement; once.
        Answer rivalsTurn = Complete(rival, c.rivals);
        ASSERT_EQ(rivalsTurn.status, 200) << rivalsTurn.body;
        EXPECT_EQ(Settlement(rivalsTurn), c.settlement);
        EXPECT_EQ(rivalsTurn.Json()["ranked_results"]["results"]["rank_points"], c.rivalPoints);
        EXPECT_EQ(Complete(rival, c.rivals).status, 409);
        EXPECT_EQ(Complete(me, c.mine).status, 409);

        EXPECT_EQ(Points(me), c.myPoints);
        EXPECT_EQ(Points(rival), c.rivalPoints);
        EXPECT_EQ(Rows(me)[2], c.settlement);
        if (!agreed) {
            EXPECT_EQ(Rows(me), (std::vector<std::string>{"complete", "disputed", "disputed", "0"}));
            EXPECT_EQ(Rows(rival), (std::vector<std::string>{"complete", "disputed", "disputed", "0"}));
            json stats = server.Get("/users/me/profile", me.token).Json();
            EXPECT_EQ(stats["stats_total"]["total"]["total"], 0) << "a disputed battle is not counted";
        }
    }
}

// Wins reported against a player who never began the battle: each waits, then changes nothing (and its
// battle point comes back), however many there are.
TEST_F(BattleAgreementTest, LoneReportsAgainstAnOpponentWhoNeverBeganChangeNoRankPoints) {
    Side me = NewPlayer("claimer@example.com");
    Side rival = NewPlayer("absent@example.com");
    for (int i = 0; i < 3; ++i) {
        SCOPED_TRACE(i);
        Begin(me, rival, std::to_string(77 + i));
        EXPECT_EQ(Settlement(Complete(me, kWin)), "pending");
        server.Clock().Advance(Grace());
        Answer settled = Complete(me, kWin);
        ASSERT_EQ(settled.status, 200) << settled.body;
        EXPECT_EQ(Settlement(settled), "unconfirmed");
        EXPECT_EQ(settled.Json()["character"]["change"], 0);
        EXPECT_EQ(settled.Json()["gacha"]["change"], 0);
    }
    EXPECT_EQ(Points(me), 0);
    EXPECT_EQ(Points(rival), 0);
    EXPECT_EQ(server.Me(me.token)["play_points"]["battle_points"], 5);
    EXPECT_EQ(server.Me(me.token)["matchmaking_points"]["ranking"], 0);
}

// The opponent began the battle in the same room and left without reporting: the lone report is settled
// after the grace time, not before. A report that comes later still is held against it.
TEST_F(BattleAgreementTest, ALoneReportAfterTheOpponentLeftSettlesAfterTheGraceTime) {
    Side me = NewPlayer("stayer@example.com");
    Side rival = NewPlayer("leaver@example.com");
    Begin(me, rival, "5150");
    Begin(rival, me, "5150");
    EXPECT_EQ(Settlement(Complete(me, kWin)), "pending");
    server.Clock().Advance(Grace() - 1);
    EXPECT_EQ(Settlement(Complete(me, kWin)), "pending") << "still within the grace time";
    server.Clock().Advance(1);
    Answer settled = Complete(me, kWin);
    ASSERT_EQ(settled.status, 200) << settled.body;
    EXPECT_EQ(Settlement(settled), "alone");
    EXPECT_EQ(Points(me), 20);
    EXPECT_EQ(Complete(me, kWin).status, 409);

    // The rival's late report: a loss agrees with the settled win; a second win would be disputed and
    // leave the first player's win standing.
    Answer late = Complete(rival, kLoss);
    ASSERT_EQ(late.status, 200) << late.body;
    EXPECT_EQ(Settlement(late), "agreed");
    EXPECT_EQ(Points(rival), 0);

    Side other = NewPlayer("contrary@example.com");
    Begin(me, other, "6160");
    Begin(other, me, "6160");
    EXPECT_EQ(Settlement(Complete(me, kWin)), "pending");
    server.Clock().Advance(Grace());
    EXPECT_EQ(Settlement(Complete(me, kWin)), "alone");
    EXPECT_EQ(Settlement(Complete(other, kWin)), "disputed");
    EXPECT_EQ(Points(me), 40);
    EXPECT_EQ(Points(other), 0);
}

// A waiting report is settled by any later report once its grace time has passed, and its client then
// gets the settlement when it asks again.
TEST_F(BattleAgreementTest, WaitingReportsAreSettledWhenTheirTimeComesWhoeverReportsNext) {
    Side me = NewPlayer("patient@example.com");
    Side rival = NewPlayer("vanished@example.com");
    Begin(me, rival, "42");
    Begin(rival, me, "42");
    EXPECT_EQ(Settlement(Complete(me, kWin)), "pending");
    server.Clock().Advance(Grace());
    Side a = NewPlayer("free-a@example.com");
    ASSERT_EQ(server.Post("/battles/matching/free", nullptr, a.token).status, 200);
    Answer free = server.Post("/battles/complete", Report(kWin), a.token);
    ASSERT_EQ(free.status, 200) << free.body;
    EXPECT_EQ(Settlement(free), "") << "a free battle is settled on its own report";
    EXPECT_EQ(Points(me), 20) << "settled by the other player's request";
    Answer mine = Complete(me, kWin);
    EXPECT_EQ(Settlement(mine), "alone");
    EXPECT_EQ(mine.Json()["ranked_results"]["results"]["rank_points"], 20);
}

TEST_F(BattleAgreementTest, AResultOutsideTheFourIsRefused) {
    Side me = NewPlayer("typo@example.com");
    Side rival = NewPlayer("typo-rival@example.com");
    Begin(me, rival, "1");
    EXPECT_EQ(server.Post("/battles/complete", Report(7), me.token).status, 400);
    EXPECT_EQ(server.Post("/battles/complete", Report(-1), me.token).status, 400);
    EXPECT_EQ(Settlement(Complete(me, kWin)), "pending") << "the battle is still there to report";
}

} // namespace
} // namespace Tallowmere::Testing
