// The money-conservation race, short: many clients at once buy, pay for ARK packs, draw, bid and raise,
// send cards and convert bronze copies, several for the same player at the same moment. Afterwards every
// balance is what the answers said, to the unit, and the books (lots, moves, history) agree.
#include "MoneyRace.h"

#include "ServerFixture.h"

namespace Tallowmere::Testing {
namespace {

TEST_F(ServerTest, EveryBalanceIsWhatTheAnswersSaidAfterARaceOfPurchasesDrawsBidsSendingsAndConversions) {
    std::vector<Load::RacePlayer> players;
    for (int i = 0; i < 4; ++i) {
        std::string token = server.SignUp("racer" + std::to_string(i) + "@example.com");
        players.push_back({token, server.Me(token)["user_id"].get<std::string>()});
    }
    Load::RaceOutcome race = Load::RunMoneyRace({server.Port()}, players, 16, 30, 11);
    for (const std::string& problem : race.problems)
        ADD_FAILURE() << problem;
    EXPECT_EQ(race.failed, 0);
    EXPECT_GT(race.answered, 100);
    server.ExpectBooksBalance();
}

} // namespace
} // namespace Tallowmere::Testing
