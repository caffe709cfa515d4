// The gacha and the shops end to end: the real client, headless, runs the automation scripts of scripts/
// against the real sandbox server (its own process, free ports, a fresh data folder): one draw and a
// ten-draw from the home screen's gacha button with the cards then in the collection, the recovery item
// bought in the item shop and used from the home screen's battle-point popup, a purchase over the limit
// refused with the server's message and nothing charged, and ARK bought through the payment gateway.
#include "EconomyFlowFixture.h"

using namespace Tallowmere;
using namespace Tallowmere::Testing;

namespace {

TEST_F(EconomyFlowTest, OneDrawAndATenDrawAreRevealedAndTheCardsAreInTheCollection) {
    Sql("UPDATE users SET gacha_points = 600");
    std::map<int, int> before;
    for (const json& c : Get("/cards"))
        before[c["card_id"]] = c["quantity"];

    ClientRun r = Run("gacha_draws.json");
    ASSERT_EQ(r.exitCode, 0) << Explain(r);

    // What the reveals showed is what the collection gained.
    std::map<std::string, int> shown;
    json one = Dump("gacha_single.json"), ten = Dump("gacha_ten.json");
    const json* single = NodeIn(one, "SingleCardThumb");
    ASSERT_NE(single, nullptr);
    ++shown[TextIn(*single, "TextName")];
    for (int i = 0; i < 10; ++i) {
        const json* slot = NodeIn(ten, "Slot_" + std::to_string(i));
        ASSERT_NE(slot, nullptr) << i;
        ++shown[TextIn(*slot, "Text_Name")];
    }
    std::map<int, std::string> names = CardNames();
    std::map<std::string, int> gained;
    std::set<std::string> marked;
    for (const json& c : Get("/cards")) {
        int id = c["card_id"], n = c["quantity"].get<int>() - before[id];
        if (n > 0) gained[names[id]] += n;
        if (c.value("item_new", false)) marked.insert(names[id]);
    }
    EXPECT_EQ(gained, shown);
    EXPECT_EQ(Get("/users/me")["draw_points"]["gacha_points"], 50);

    // The card list marks exactly the cards new to the player.
    std::vector<std::pair<std::string, bool>> tiles;
    Tiles(Dump("collection.json"), tiles);
    ASSERT_FALSE(tiles.empty());
    for (const auto& [name, isNew] : tiles)
        EXPECT_EQ(isNew, marked.count(name) > 0) << name;
}

TEST_F(EconomyFlowTest, TheRecoveryItemIsBoughtInTheItemShopAndUsedFromTheHomeScreen) {
    // No battle points left, the next one in twenty minutes.
    Sql("UPDATE users SET battle_points = 0, bp_next_at = CAST(strftime('%s','now') AS INTEGER) + 1200");
    ClientRun r = Run("shop_potion_use.json");
    ASSERT_EQ(r.exitCode, 0) << Explain(r);
    EXPECT_DOUBLE_EQ(Ark(), 950);
    for (const json& item : Get("/items/list"))
        EXPECT_NE(item["item_id"], 1) << "the potion was used";
    EXPECT_EQ(Get("/shops/history/item").size(), 1u);
}

TEST_F(EconomyFlowTest, APurchaseOverTheLimitIsRefusedWithTheServersMessageAndNothingIsCharged) {
    ClientProcess client(*server, dir / "client", ScriptFile("shop_over_limit.json"), dir.Path());
    // While the confirmation is open, the three allowed are bought elsewhere.
    ASSERT_TRUE(WaitForFile(dir / "confirm_open.json"));
    for (int i = 0; i < 3; ++i)
        ASSERT_EQ(Send("POST", "/shops/1/3").first, 200);
    ClientRun r = client.Wait();
    ASSERT_EQ(r.exitCode, 0) << Explain(r);
    EXPECT_DOUBLE_EQ(Ark(), 550);
    EXPECT_EQ(Get("/shops/history/item").size(), 3u);
}

TEST_F(EconomyFlowTest, ArkBoughtOnThePaymentGatewaysPageArrivesInTheBalance) {
    ClientRun r = Run("ark_purchase.json", {"--start", "ARKShopScene"});
    ASSERT_EQ(r.exitCode, 0) << Explain(r);
    EXPECT_EQ(Get("/users/me")["draw_points"]["paid_ark"], 1000.0);
    json history = Get("/shops/history/ark");
    ASSERT_EQ(history.size(), 1u);
    EXPECT_EQ(history[0]["quantity"], 1000);
}

} // namespace
