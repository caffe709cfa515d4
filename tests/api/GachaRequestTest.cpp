// The gacha family against the real sandbox server: the open gachas, a line-up with its supply, draws
// of 1 and 10 with the first copies marked new and the points spent; the draw path; and the answer
// forms the decoder accepts (numbers written as texts) and refuses.
#include "api/GachaRequest.h"

#include "ShopFixture.h"

#include <set>

using namespace Tallowmere;
using namespace Tallowmere::Testing;

namespace {

using Gacha = GachaRequest;

// Adds nothing of its own: the sandbox server, SignUp and Await all come from SandboxClientTest.
class GachaRequestTest : public SandboxClientTest {};

// Runs as one story, because later steps rest on earlier ones: the listed gacha's id drives the
// other calls, the size of its contents is the expected size of the odds, and the card from the
// single draw must already count as owned when ten are drawn.
TEST_F(GachaRequestTest, APlayerSeesTheGachasTheirContentsAndDraws) {
    std::string token = SignUp("gacha@example.com");
    Outcome<std::vector<Gacha::gachaListParams>> list;
    Gacha::GetGachaList(list.OnSuccess(), list.OnError());
    Await(list);
    ASSERT_TRUE(list.value);
    ASSERT_GE(list.value->size(), 1u);
    // Refers into the list held by the outcome, which stays alive and unchanged to the end of the
    // test. The size check before it is what makes back() valid.
    const auto& standard = list.value->back();
    EXPECT_GT(standard.gacha_cost, 0);
    EXPECT_FALSE(standard.gacha_name.empty());
    EXPECT_FALSE(standard.event_start.empty());

    Outcome<std::vector<Gacha::gachaDetailParams>> contents;
    Gacha::GetGachaDetail(standard.gacha_id, contents.OnSuccess(), contents.OnError());
    Await(contents);
    ASSERT_TRUE(contents.value);
    ASSERT_FALSE(contents.value->empty());
    EXPECT_EQ(contents.value->front().item_type, "1");
    EXPECT_GT(contents.value->front().item_id, 0);

    // The published chances cover the whole line-up and add up to 100 %.
    Outcome<Gacha::gachaOdds> odds;
    Gacha::GetGachaOdds(standard.gacha_id, odds.OnSuccess(), odds.OnError());
    Await(odds);
    ASSERT_TRUE(odds.value);
    EXPECT_EQ(odds.value->gacha_id, standard.gacha_id);
    ASSERT_EQ(odds.value->items.size(), contents.value->size());
    double cards = 0, rarities = 0;
    for (const auto& item : odds.value->items)
        cards += item.chance;
    for (const auto& rarity : odds.value->rarities)
        rarities += rarity.chance;
    // The chances are summed as doubles, so rounding may leave the total a hair off 100; an exact
    // comparison could fail on correct odds.
    EXPECT_NEAR(cards, 100, 1e-9);
    EXPECT_NEAR(rarities, 100, 1e-9);
    EXPECT_TRUE(odds.value->ChanceOfItem(contents.value->front().item_id).has_value());

    // Read before the draw, since the price is checked as a difference between two balances and
    // not against a fixed starting amount.
    int points = server.Balance(token)["gacha_points"];
    Outcome<std::vector<Gacha::gachaDetailParams>> one;
    Gacha::PostDrawGacha(standard.gacha_id, Gacha::DrawType::DRAW_SINGLE, one.OnSuccess(), one.OnError());
    Await(one);
    ASSERT_TRUE(one.value);
    ASSERT_EQ(one.value->size(), 1u);
    EXPECT_EQ(server.Balance(token)["gacha_points"].get<int>(), points - standard.gacha_cost);

    // Only the first copy the player owns is new.
    server.Sql([](Server::SqlSession& s) { s.Execute("UPDATE users SET gacha_points = 10000"); });
    // Filled after the single draw, so it holds the cards owned before plus the one just drawn;
    // the assertion below the loop confirms that the server already lists that card.
    std::set<int> seen;
    for (const auto& owned : server.Get("/cards", token).Json())
        seen.insert(owned["card_id"].get<int>());
    ASSERT_TRUE(seen.count(one.value->front().item_id));
    Outcome<std::vector<Gacha::gachaDetailParams>> ten;
    Gacha::PostDrawGacha(standard.gacha_id, Gacha::DrawType::DRAW_10, ten.OnSuccess(), ten.OnError());
    Await(ten);
    ASSERT_TRUE(ten.value);
    ASSERT_EQ(ten.value->size(), 10u);
    // Checks the cards in the order they were drawn and adds each one only after its check, so a
    // repeat within the same ten counts as owned. With card 9 owned, a draw of 4, 9, 4 must be
    // marked new, not new, not new.
    for (const auto& card : *ten.value) {
        EXPECT_EQ(card.item_new, !seen.count(card.item_id)) << card.item_id;
        seen.insert(card.item_id);
    }

    // Without points the draw is refused with the server's message.
    server.Sql([](Server::SqlSession& s) { s.Execute("UPDATE users SET gacha_points = 0"); });
    ExpectError("409");
    Outcome<std::vector<Gacha::gachaDetailParams>> refused;
    // The price was checked to be above 0, so a balance of 0 cannot pay even for a single draw.
    Gacha::PostDrawGacha(standard.gacha_id, Gacha::DrawType::DRAW_SINGLE, refused.OnSuccess(),
                         refused.OnError());
    Await(refused);
    EXPECT_EQ(refused.successes, 0);
    ASSERT_EQ(refused.errors.size(), 1u);
    EXPECT_EQ(refused.errors[0].ResponseCode, 409);
    EXPECT_FALSE(refused.errors[0].Response.empty());
}

// Needs neither server nor fixture: DrawPath and the decoders are called directly with plain
// values and texts.
TEST(GachaRecordsTest, DrawPathsAndAnswerForms) {
    EXPECT_EQ(Gacha::DrawPath(7, Gacha::DrawType::DRAW_10), "/gacha/7/10");
    EXPECT_EQ(Gacha::DrawPath(7, Gacha::DrawType::DRAW_SINGLE), "/gacha/7/1");

    auto list =
        Gacha::DecodeGachaList(R"([{"gacha_id":"3","gacha_cost":"50","gacha_name":"限定","event_end":""}])");
    ASSERT_TRUE(list) << list.Error();
    EXPECT_EQ((*list)[0].gacha_id, 3);
    EXPECT_EQ((*list)[0].gacha_cost, 50);
    EXPECT_EQ((*list)[0].gacha_name, "限定");

    // Conversion goes both ways: the number 1 becomes the item type "1", and the text "12" becomes
    // the id 12. Missing supply keys read as 0 and a missing item_new as false.
    auto contents = Gacha::DecodeGachaDetail(
        R"([{"item_type":1,"item_id":"12","supply_limit":5,"supply_remaining":2},{"item_type":"1","item_id":4,"item_new":true}])");
    ASSERT_TRUE(contents) << contents.Error();
    EXPECT_EQ((*contents)[0].item_type, "1");
    EXPECT_EQ((*contents)[0].item_id, 12);
    EXPECT_EQ((*contents)[0].supply_limit, 5);
    EXPECT_EQ((*contents)[0].supply_remaining, 2);
    EXPECT_FALSE((*contents)[0].item_new);
    EXPECT_EQ((*contents)[1].supply_limit, 0);
    EXPECT_TRUE((*contents)[1].item_new);

    // The two adjacent literals form one JSON text. Its chances total 62.5, so decoding does not
    // demand a sum of 100; only the server test above checks that.
    auto odds = Gacha::DecodeGachaOdds(
        R"({"gacha_id":7,"rarities":[{"rarity":1,"chance":62.5},{"rarity":3,"chance":0}],)"
        R"("items":[{"item_type":1,"item_id":"4","rarity":1,"chance":62.5},{"item_type":"1","item_id":40,"rarity":3,"chance":0}]})");
    ASSERT_TRUE(odds) << odds.Error();
    EXPECT_EQ(odds->rarities.size(), 2u);
    EXPECT_DOUBLE_EQ(odds->rarities[0].chance, 62.5);
    EXPECT_EQ(odds->items[0].item_id, 4);
    // A listed card with chance 0 differs from an unlisted one: 40 gives an optional holding 0.0,
    // 41 gives an empty optional.
    EXPECT_EQ(odds->ChanceOfItem(40), 0.0);
    EXPECT_FALSE(odds->ChanceOfItem(41).has_value());
    // In turn: items missing, items an object, a chance written as text, and an array at the top.
    // Ids may be texts, but chances may not.
    for (const char* bad : {R"({"gacha_id":7,"rarities":[]})", R"({"gacha_id":7,"rarities":[],"items":{}})",
                            R"({"gacha_id":7,"rarities":[{"rarity":1,"chance":"5"}],"items":[]})", "[]"}) {
        SCOPED_TRACE(bad);
        EXPECT_FALSE(Gacha::DecodeGachaOdds(bad).Ok());
    }

    struct Refused {
        const char* what;
        std::string body;
        bool list; // decoded as the gacha list, else as contents
    } refused[] = {
        {"list not an array", R"({"gacha_id":1})", true},
        {"list without id", R"([{"gacha_cost":1}])", true},
        {"id not numeric", R"([{"gacha_id":"x","gacha_cost":1}])", true},
        {"contents not an array", R"({"item_id":1})", false},
        {"new not a boolean", R"([{"item_type":1,"item_id":2,"item_new":1}])", false},
        {"entry without id", R"([{"item_type":1}])", false},
        {"entry not an object", R"([3])", false},
    };
    // The flag picks the decoder, so each body is refused by the one it was written for.
    for (const Refused& r : refused) {
        SCOPED_TRACE(r.what);
        EXPECT_FALSE(r.list ? Gacha::DecodeGachaList(r.body).Ok() : Gacha::DecodeGachaDetail(r.body).Ok());
    }
}

} // namespace
