// The shop family against the real sandbox server (inventory, item use, shops and goods, buying, the
// bronze conversion, ARK packs) and against a small HTTP server for answers the sandbox never gives:
// every shape the decoders refuse reaches the error handler, and nothing reaches the success handler.
#include "api/ShopRequest.h"

#include "ShopFixture.h"

#include <mutex>
#include <set>

using namespace Tallowmere;
using namespace Tallowmere::Testing;

namespace {

using Shop = ShopRequest;

// Adds two helpers that ask the server anew on each call, so a test sees the effect of its latest
// purchase or use and not an older copy.
class ShopRequestTest : public SandboxClientTest {
protected:
    // Uses EXPECT because the ASSERT macros return without a value and cannot stand in a function
    // that returns one. After a failure the caller gets an empty list, and the test is already
    // marked as failed.
    Shop::ItemList Items() {
        Outcome<Shop::ItemList> got;
        Shop::GetItemList(got.OnSuccess(), got.OnError());
        Await(got);
        EXPECT_TRUE(got.errors.empty());
        return got.value.value_or(Shop::ItemList{});
    }
    std::vector<Shop::GetSingleItemResponse> Goods(int shopId) {
        Outcome<std::vector<Shop::GetSingleItemResponse>> got;
        Shop::GetItemShopDetail(shopId, got.OnSuccess(), got.OnError());
        Await(got);
        EXPECT_TRUE(got.errors.empty());
        return got.value.value_or(std::vector<Shop::GetSingleItemResponse>{});
    }
};

// The pointer leads into the vector passed in, so the caller has to keep that vector alive and
// unchanged; a temporary must not be passed. An unknown id gives nullptr.
const Shop::GetSingleItemResponse* Article(const std::vector<Shop::GetSingleItemResponse>& goods, int id) {
    for (auto& g : goods)
        if (g.shop_item_id == id) return &g;
    return nullptr;
}

// The steps build on each other: five potions are bought, one use is refused, one succeeds, and
// the final count covers both uses.
TEST_F(ShopRequestTest, APlayerBuysPotionsAndUsesOneOnlyWhenBattlePointsAreMissing) {
    std::string token = SignUp("potions@example.com");
    EXPECT_FALSE(Items().Contain(Shop::BattlePointRecoveryItemId));

    Outcome<std::vector<Shop::GetSingleShopResponse>> shops;
    Shop::GetItemShopList(shops.OnSuccess(), shops.OnError());
    Await(shops);
    ASSERT_TRUE(shops.value);
    ASSERT_GE(shops.value->size(), 2u);
    EXPECT_EQ((*shops.value)[0].shop_id, 1);
    EXPECT_FALSE((*shops.value)[0].hasDisplayDate);
    EXPECT_TRUE((*shops.value)[1].hasDisplayDate); // the limited shop ends
    EXPECT_GT((*shops.value)[1].DisplayDate, TimeUtil::GetDateTime(kTestStart));
    EXPECT_FALSE((*shops.value)[0].name.empty());

    // Kept in a local because five and limited point into it.
    auto goods = Goods(1);
    // Two different ids are in play: the article's id within the shop is 2, while the item it
    // delivers is 1. Buying goes by the first, the inventory and UseItem by the second.
    const auto* five = Article(goods, 2);
    const auto* limited = Article(goods, 3);
    ASSERT_TRUE(five && limited);
    EXPECT_EQ(five->item_id, 1);
    EXPECT_EQ(five->price, 200);
    EXPECT_FALSE(five->hasPurchaseLimit);
    // Only the end of the address is fixed; the part before it depends on the server's address, so
    // the test searches for the path alone.
    EXPECT_NE(five->icon_uri.find("/items/icons/1.png"), std::string::npos);
    EXPECT_TRUE(limited->hasPurchaseLimit);
    EXPECT_EQ(limited->purchase_limit, 3);
    EXPECT_EQ(limited->purchased, 0);

    Done bought;
    Shop::BuyItem(*five, bought.OnSuccess(), bought.OnError());
    Await(bought);
    EXPECT_EQ(bought.successes, 1);
    // Fetched again after the purchase. One purchase of this article delivers five pieces, so the
    // quantity is 5 and not 1.
    Shop::ItemList items = Items();
    ASSERT_TRUE(items.Contain(1));
    EXPECT_EQ(items.GetItem(1).quantity, 5);
    EXPECT_FALSE(items.GetItem(1).name.empty());
    EXPECT_FALSE(items.GetItem(1).description.empty());

    // Full battle points: the server refuses and says why.
    Done refused;
    Shop::UseItem(1, refused.OnSuccess(), refused.OnError());
    Await(refused);
    ASSERT_EQ(refused.errors.size(), 1u);
    EXPECT_EQ(refused.successes, 0);
    EXPECT_EQ(refused.errors[0].ResponseCode, 409);
    EXPECT_EQ(refused.errors[0].Response, "バトルポイントはすでに満タンです。");
    ExpectError("409");

    // Two points spent: the potion brings one back.
    server.Sql([](Server::SqlSession& s) {
        s.Execute("UPDATE users SET battle_points = 3, bp_next_at = ?", {kTestStart + 1200});
    });
    // Confirms the starting point as the server reports it, so that the 4 seen after the potion
    // can be put down to the potion.
    ASSERT_EQ(server.Me(token)["play_points"]["battle_points"], 3);
    Done used;
    Shop::UseItem(1, used.OnSuccess(), used.OnError());
    Await(used);
    EXPECT_EQ(used.successes, 1);
    EXPECT_EQ(server.Me(token)["play_points"]["battle_points"], 4);
    // Five bought and one used leaves 4, which also shows that the refused attempt before did not
    // consume a potion.
    EXPECT_EQ(Items().GetItem(1).quantity, 4);
}

TEST_F(ShopRequestTest, BronzeConversionAndArkPacksReachTheirHandlers) {
    SignUp("ark@example.com");
    Outcome<Shop::GetSaleBronzeResponse> confirm;
    Shop::SaleBronzeConfirm(confirm.OnSuccess(), confirm.OnError());
    Await(confirm);
    ASSERT_TRUE(confirm.value);
    // Half an ark per card, so 3 cards would give 1.5; the amount is therefore fractional and must
    // not be read as a whole number.
    EXPECT_DOUBLE_EQ(confirm.value->total_ark, confirm.value->total_cards * 0.5);

    Done convert;
    Shop::SaleBronze(convert.OnSuccess(), convert.OnError());
    Await(convert);
    // The test does not assume what a new player owns: the count from the confirmation, asked
    // before converting, decides whether a refusal or a success is expected.
    if (confirm.value->total_cards == 0) { // nothing to convert is refused with a message
        ExpectError("409");
        ASSERT_EQ(convert.errors.size(), 1u);
        EXPECT_FALSE(convert.errors[0].Response.empty());
    } else {
        EXPECT_EQ(convert.successes, 1);
    }

    Outcome<std::vector<Shop::GetARKShopResponse>> packs;
    Shop::GetARKShopList(packs.OnSuccess(), packs.OnError());
    Await(packs);
    ASSERT_TRUE(packs.value);
    ASSERT_GE(packs.value->size(), 2u);
    const auto& pack = (*packs.value)[1];
    EXPECT_EQ(pack.ark_shop_id, 2);
    EXPECT_GT(pack.quantity, 0);
    EXPECT_GT(pack.price, 0);
    EXPECT_TRUE(pack.name.empty()); // worded by the screen

    Outcome<Shop::BuyARKResponse> opened;
    Shop::BuyARK(pack.ark_shop_id, opened.OnSuccess(), opened.OnError());
    Await(opened);
    ASSERT_TRUE(opened.value);
    // A successful call yields a payment key, not ark, so the test ends here and checks no
    // balance.
    EXPECT_FALSE(opened.value->payment_key.empty());
}

TEST_F(ShopRequestTest, RefusedRequestsAndAnUnknownShopReachOnlyTheErrorHandler) {
    SignUp("refused@example.com");
    ExpectError("404");
    Outcome<std::vector<Shop::GetSingleItemResponse>> missing;
    Shop::GetItemShopDetail(77, missing.OnSuccess(), missing.OnError());
    Await(missing);
    EXPECT_EQ(missing.successes, 0);
    ASSERT_EQ(missing.errors.size(), 1u);
    EXPECT_EQ(missing.errors[0].ResponseCode, 404);
    EXPECT_EQ(missing.errors[0].Response, "ショップが見つかりません。");

    // Filled by hand with just the two ids that BuyItem puts into the path. The 404 is the
    // server's answer, so the client sends the request without checking the article against a list
    // first.
    Shop::GetSingleItemResponse unknown;
    unknown.shop_id = 1;
    unknown.shop_item_id = 999;
    Done bought;
    Shop::BuyItem(unknown, bought.OnSuccess(), bought.OnError());
    Await(bought);
    EXPECT_EQ(bought.successes, 0);
    ASSERT_EQ(bought.errors.size(), 1u);
    EXPECT_EQ(bought.errors[0].ResponseCode, 404);
}

// Entries with the same id are neither merged nor replaced: after adding 3 and then 9 pieces of
// item 2, the lookup gives 3, not 12 or 9.
TEST(ShopRecordsTest, InventoryLookups) {
    Shop::ItemList list;
    list.AddItem({1, 0, "", "薬", ""});
    list.AddItem({2, 3, "", "全回復薬", ""});
    list.AddItem({2, 9, "", "second", ""});
    EXPECT_FALSE(list.Contain(1)); // owned once, none left
    EXPECT_TRUE(list.Contain(2));
    EXPECT_FALSE(list.Contain(3));
    EXPECT_EQ(list.GetItem(2).quantity, 3); // the first one
    // An unknown id gives a placeholder with id -1 and quantity 0 instead of failing, so a caller
    // has to look at the id or ask Contain to tell it from a real item.
    EXPECT_EQ(list.GetItem(5).item_id, -1);
    EXPECT_EQ(list.GetItem(5).quantity, 0);
    list.ClearAll();
    EXPECT_FALSE(list.Contain(2));
}

// The first article carries a count of 4 but no limit, and the count is ignored and stays 0. The
// second has a limit of 3, so its count of 2 is read.
TEST(ShopRecordsTest, ArticlesReadTheirCountOfPurchasesOnlyWithALimit) {
    auto goods = Shop::DecodeShopItems(R"({"shop_id":1,"shop_items":[
        {"shop_item_id":1,"shop_id":1,"item_id":1,"item_type":2,"price":50,"purchased":4},
        {"shop_item_id":2,"shop_id":1,"item_id":1,"item_type":2,"price":50,"purchase_limit":3,"purchased":2,
         "end_date":"2026-04-08T03:00:00Z"}]})");
    ASSERT_TRUE(goods) << goods.Error();
    ASSERT_EQ(goods->size(), 2u);
    EXPECT_FALSE((*goods)[0].hasPurchaseLimit);
    EXPECT_EQ((*goods)[0].purchased, 0);
    EXPECT_FALSE((*goods)[0].hasDisplayDate);
    EXPECT_TRUE((*goods)[1].hasPurchaseLimit);
    EXPECT_EQ((*goods)[1].purchase_limit, 3);
    EXPECT_EQ((*goods)[1].purchased, 2);
    EXPECT_TRUE((*goods)[1].hasDisplayDate);
    // The end date in the text lies seven days, or 604800 seconds, after kTestStart; if that
    // constant moves, the text has to move with it.
    EXPECT_EQ((*goods)[1].DisplayDate, TimeUtil::GetDateTime(kTestStart + 7 * 24 * 3600));
}

// Answers of the wrong shape, served over real HTTP: each reaches the error handler as an unreadable
// answer (status 200, a readable message), and the success handler never runs.
class ShopDecodingTest : public CannedAnswerTest {};

TEST_F(ShopDecodingTest, WrongShapesAreReportedAsErrors) {
    struct Case {
        const char* what;
        // The operations hand different types to their success handlers, so each row wraps a plain
        // callback in a lambda that drops the value. The loop can then treat all rows alike.
        std::function<void(std::function<void()>, ResponseCallback)> call;
        std::string body;
    };
    // The shop decoders take no numbers written as texts: an id of "1" or an ark total of "1" is
    // refused. An article with a purchase_limit must also carry its purchased count, whereas one
    // without a limit may leave it out.
    const Case cases[] = {
        {"inventory not a list", [&](auto ok, auto err) { Shop::GetItemList([ok](auto&) { ok(); }, err); },
         R"({"item_id":1})"},
        {"inventory without quantity",
         [&](auto ok, auto err) { Shop::GetItemList([ok](auto&) { ok(); }, err); }, R"([{"item_id":1}])"},
        {"inventory id as text", [&](auto ok, auto err) { Shop::GetItemList([ok](auto&) { ok(); }, err); },
         R"([{"item_id":"1","quantity":2}])"},
        {"shops not a list", [&](auto ok, auto err) { Shop::GetItemShopList([ok](auto&) { ok(); }, err); },
         R"({"shop_id":1})"},
        {"shop end date unreadable",
         [&](auto ok, auto err) { Shop::GetItemShopList([ok](auto&) { ok(); }, err); },
         R"([{"shop_id":1,"end_date":"someday"}])"},
        {"shop detail without its goods",
         [&](auto ok, auto err) {
             Shop::GetItemShopDetail(
                 1, [ok](auto&) { ok(); }, err);
         },
         R"({"shop_id":1})"},
        {"article without price",
         [&](auto ok, auto err) {
             Shop::GetItemShopDetail(
                 1, [ok](auto&) { ok(); }, err);
         },
         R"({"shop_items":[{"shop_item_id":1,"shop_id":1,"item_id":1,"item_type":2}]})"},
        {"limit without purchases",
         [&](auto ok, auto err) {
             Shop::GetItemShopDetail(
                 1, [ok](auto&) { ok(); }, err);
         },
         R"({"shop_items":[{"shop_item_id":1,"shop_id":1,"item_id":1,"item_type":2,"price":5,"purchase_limit":1}]})"},
        {"conversion ark as text",
         [&](auto ok, auto err) { Shop::SaleBronzeConfirm([ok](auto&) { ok(); }, err); },
         R"({"total_cards":2,"total_ark":"1"})"},
        {"packs not a list", [&](auto ok, auto err) { Shop::GetARKShopList([ok](auto&) { ok(); }, err); },
         R"("packs")"},
        {"payment key a number",
         [&](auto ok, auto err) {
             Shop::BuyARK(
                 1, [ok](auto&) { ok(); }, err);
         },
         R"({"payment_key":5})"},
        {"not JSON", [&](auto ok, auto err) { Shop::GetItemList([ok](auto&) { ok(); }, err); }, "<html>"},
    };
    ExpectError("応答を読み取れません (HTTP 200)");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Set before the call, because the server reads the body when the request arrives. Each
        // row is finished before the next begins, so one shared body is enough.
        Serve(c.body);
        int successes = 0;
        std::vector<ResponseData> errors;
        c.call([&] { ++successes; }, [&](const ResponseData& r) { errors.push_back(r); });
        ASSERT_TRUE(RunUntil([&] { return successes + errors.size() > 0; }));
        // The wait ends at the first handler; these extra frames give a wrongly started second one
        // the chance to run, so the counts below would catch it.
        Frames(2);
        EXPECT_EQ(successes, 0);
        ASSERT_EQ(errors.size(), 1u);
        EXPECT_TRUE(errors[0].Error);
        // The request itself went through, so the code is 200; only the Error flag and the message
        // tell that the answer was unusable.
        EXPECT_EQ(errors[0].ResponseCode, 200);
        EXPECT_NE(errors[0].Response.find("応答を読み取れませんでした。"), std::string::npos);
    }
}

TEST_F(ShopDecodingTest, RequestsSendNoBodyAndPutTheIdsInThePath) {
    // An empty object satisfies all four calls, BuyARK included: a missing payment_key is
    // accepted, although one given as a number is refused in the test above.
    Serve("{}");
    Shop::GetSingleItemResponse article;
    article.shop_id = 2;
    article.shop_item_id = 7;
    int done = 0;
    auto count = [&] { ++done; };
    // The four calls are sent without waiting for each other, so their order of arrival is open.
    // That is why the calls are collected in a set and not compared one by one.
    Shop::BuyItem(article, count, {});
    Shop::UseItem(1, count, {});
    Shop::BuyARK(3, [&](auto&) { ++done; }, {});
    Shop::SaleBronze(count, {});
    ASSERT_TRUE(RunUntil([&] { return done == 4; }));
    auto requests = Requests();
    ASSERT_EQ(requests.size(), 4u);
    std::set<std::string> calls;
    for (auto& r : requests) {
        calls.insert(r.call);
        EXPECT_TRUE(r.body.empty()) << r.call;
        EXPECT_EQ(r.authorization, "Bearer token");
    }
    // Together with the size check of 4, four distinct entries mean that each call was sent
    // exactly once.
    EXPECT_EQ(calls, (std::set<std::string>{"POST /shops/2/7", "PUT /items/1", "POST /shops/ark/3",
                                            "DELETE /shops/convert"}));
}

} // namespace
