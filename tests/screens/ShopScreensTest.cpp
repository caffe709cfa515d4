// The item shop, the ARK shop with the payment hand-off to the sandbox server's gateway, and the ARK lots,
// on their real layouts against the real sandbox server: what the rows show, a purchase and its refresh,
// a purchase over the limit refused with the server's message and nothing charged, the ARK bought through
// the gateway arriving in the balance, a cancelled and a refused payment, and the lots oldest first.
#include "EconomyFixture.h"
#include "screens/economy/PaymentGateway.h"
#include "screens/economy/ShopPopups.h"
#include "screens/economy/ShopScenes.h"
#include "screens/widgets/BaseListView.h"
#include "screens/widgets/Formats.h"
#include "shell/core/BaseButton.h"

#include <fmt/format.h>

namespace Tallowmere::Testing {
namespace {

using Platform::Node;
using Verdict = PopupItemShopConfirm::Verdict;

// The tests compare two sides: the texts and popups found by node path on the open screen, and
// what the server itself answers for the account's token. A purchase counts as right only when
// both agree.
class ShopScreensTest : public EconomyScreenTest {
protected:
    // Returns null only when the screen did not open, so callers assert on that. A screen that
    // opens but does not finish loading is still returned, with the failure recorded.
    template <class S>
    S* OpenShop(const std::string& name) {
        S* screen = Open<S>(name);
        if (!screen) return nullptr;
        // EXPECT rather than ASSERT, because ASSERT can only be used in functions returning void.
        EXPECT_TRUE(RunUntil([&] { return screen->Loaded(); })) << name << " did not load";
        EXPECT_TRUE(Idle(screen));
        return screen;
    }
    // Free and paid ARK together, asked from the server and so independent of what the screen
    // shows.
    double Ark() {
        json b = server.Balance(token);
        return b["free_ark"].get<double>() + b["paid_ark"].get<double>();
    }
    // The cell of article index (two to a row).
    std::string Cell(const std::string& screen, int index) {
        // Index 5, for instance, gives Row_2/Item_1.
        return fmt::format("{}/Row_{}/Item_{}", screen, index / 2, index % 2);
    }
    // The gateway's page has asked what the payment is and offers to pay.
    bool GatewayReady() {
        // The button can exist before it may be pressed, so there are two waits: one for the node,
        // one for it to become interactable. A missing button just keeps the second wait going.
        return WaitFor("PopupPaymentGateway/PayButton") && RunUntil([&] {
                   auto* pay = dynamic_cast<Platform::Button*>(At("PopupPaymentGateway/PayButton"));
                   return pay && pay->Interactable();
               });
    }
    // An item that is not in the player's list counts as 0.
    int Owned(int item) {
        for (const auto& i : server.Get("/items/list", token).Json())
            if (i["item_id"] == item) return i["quantity"];
        return 0;
    }
};

// Checks the decision alone, without a server or screen. The price is 100, so 99.5 is too little
// and 100 is just enough. With a balance of 50 and 3 bought of 2, both reasons apply and the limit
// is the one reported.
TEST(ShopVerdictTest, TheLimitComesBeforeTheBalanceAndAnExactBalanceBuys) {
    ShopRequest::GetSingleItemResponse item;
    item.price = 100;
    struct Case {
        double balance;
        bool limited;
        int purchased, limit;
        Verdict verdict;
    } cases[] = {
        {100, false, 0, 0, Verdict::CAN_BUY},      {99.5, false, 0, 0, Verdict::NOT_ENOUGH_ARK},
        {500, true, 2, 2, Verdict::LIMIT_REACHED}, {50, true, 3, 2, Verdict::LIMIT_REACHED},
        {500, true, 1, 2, Verdict::CAN_BUY},
    };
    for (const Case& c : cases) {
        // The one item is reused, so each case sets all its limit fields again; only the price
        // carries over.
        item.hasPurchaseLimit = c.limited;
        item.purchased = c.purchased;
        item.purchase_limit = c.limit;
        EXPECT_EQ(PopupItemShopConfirm::Decide(c.balance, item), c.verdict)
            << c.balance << " " << c.purchased;
    }
}

TEST_F(ShopScreensTest, TheItemShopListsTheFirstShopsArticlesWithTheirPeriodsLimitsAndIcons) {
    auto* shop = OpenShop<ItemShopScene>("ItemShopScene");
    ASSERT_NE(shop, nullptr);
    EXPECT_EQ(TextAt("ItemShopScene/TextARK"), "1,000");
    // The expected values come from the server's own answer, so the test follows the master data
    // instead of fixed names and prices.
    json goods = server.Get("/shops/1", token).Json()["shop_items"];
    ASSERT_EQ(shop->Items.size(), goods.size());
    // Rounds up for an odd count: 5 articles need 3 rows.
    EXPECT_EQ(shop->ListContainer->Rows().size(), (goods.size() + 1) / 2);
    for (size_t i = 0; i < goods.size(); ++i) {
        SCOPED_TRACE(i);
        const json& g = goods[i];
        std::string cell = Cell("ItemShopScene", static_cast<int>(i));
        EXPECT_EQ(TextAt(cell + "/Title/Text_Name"), g["name"].get<std::string>());
        EXPECT_EQ(TextAt(cell + "/Title/Text_Price"), Formats::N0(g["price"].get<int>()));
        // The player owns none of the articles yet, so each quantity reads as 0.
        EXPECT_EQ(TextAt(cell + "/Title/Text_Quantity"),
                  DataManager::Ensure().GetWordDataWithValue("item_quantity", 0));
        // The period and limit parts are optional: they show exactly when the server sends the
        // matching key.
        EXPECT_EQ(Shown(cell + "/DateLimit"), g.contains("end_date"));
        EXPECT_EQ(Shown(cell + "/PurchaseLimit"), g.contains("purchase_limit"));
        if (g.contains("purchase_limit")) {
            // Nothing has been bought, so a limit of 3 reads "0/3".
            EXPECT_EQ(TextAt(cell + "/PurchaseLimit/Text"),
                      fmt::format("0/{}", g["purchase_limit"].get<int>()));
        }
        if (g.contains("end_date")) {
            EXPECT_EQ(TextAt(cell + "/DateLimit/Text"),
                      Formats::DateTime(*TimeUtil::Parse(g["end_date"].get<std::string>())));
        }
    }
    // The icons arrive one after another, each on its own row.
    ASSERT_TRUE(RunUntil([&] { return shop->LoadedThumbCount == static_cast<int>(goods.size()); }));
    for (auto& icon : shop->IconThumbs)
        EXPECT_NE(icon.Get()->GetSprite().picture, nullptr);
}

TEST_F(ShopScreensTest, APurchaseIsConfirmedBoughtAndTheShopShowsTheServersBalanceAndCount) {
    auto* shop = OpenShop<ItemShopScene>("ItemShopScene");
    ASSERT_NE(shop, nullptr);
    ASSERT_TRUE(Press(Cell("ItemShopScene", 0))); // the potion, 50 ARK
    ASSERT_TRUE(WaitFor("PopupItemShopConfirm/OKButton"));
    EXPECT_EQ(TextAt("PopupItemShopConfirm/TextBottom"), Word("shop_confirm"));
    EXPECT_EQ(TextAt("PopupItemShopConfirm/TextCurrentARK"), "1,000");
    // The green channel tells the two states of the balance text apart: 1 while the purchase can
    // go ahead, 0 when it is refused, as the limit test checks.
    EXPECT_EQ(At("PopupItemShopConfirm/TextCurrentARK")->GetColor().g, 1.f);
    EXPECT_TRUE(dynamic_cast<Platform::Button*>(At("PopupItemShopConfirm/OKButton"))->Interactable());
    // This article has neither a period nor a limit, so both parts of the popup stay hidden.
    EXPECT_FALSE(Shown("PopupItemShopConfirm/DateObj"));
    EXPECT_FALSE(Shown("PopupItemShopConfirm/LimitObj"));
    ASSERT_TRUE(Press("PopupItemShopConfirm/OKButton"));
    ASSERT_TRUE(WaitFor("PopupCommon/OKButton"));
    EXPECT_EQ(TextAt("PopupCommon/TextDescription"), Word("shop_bought"));
    ASSERT_TRUE(Press("PopupCommon/OKButton"));
    // 1,000 less 50. Waiting for the text as well as for Loaded makes sure the new balance has
    // reached the screen.
    ASSERT_TRUE(RunUntil([&] { return shop->Loaded() && TextAt("ItemShopScene/TextARK") == "950"; }));
    EXPECT_EQ(TextAt(Cell("ItemShopScene", 0) + "/Title/Text_Quantity"),
              DataManager::Ensure().GetWordDataWithValue("item_quantity", 1));
    // The server's own figures show that the potion was charged once and handed over once.
    EXPECT_EQ(Ark(), 950);
    EXPECT_EQ(Owned(1), 1);
}

TEST_F(ShopScreensTest, APurchaseOverTheLimitIsRefusedWithTheServersMessageAndNothingIsCharged) {
    // Article 3 (the full recovery, 150 ARK) allows 3 a player; bought elsewhere after the shop loaded.
    auto* shop = OpenShop<ItemShopScene>("ItemShopScene");
    ASSERT_NE(shop, nullptr);
    // These purchases go straight to the server, so the open screen knows nothing of them. They
    // cost 3 times 150, which leaves 550 of the 1,000 ARK.
    for (int i = 0; i < 3; ++i)
        ASSERT_EQ(server.Post("/shops/1/3", nullptr, token).status, 200);
    // Index 2 is the third article, in Row_1/Item_0.
    ASSERT_TRUE(Press(Cell("ItemShopScene", 2)));
    ASSERT_TRUE(WaitFor("PopupItemShopConfirm/OKButton"));
    EXPECT_EQ(TextAt("PopupItemShopConfirm/TextLimit"), "0/3"); // what the shop knew
    // The refusal arrives as HTTP status 409, and the fixture is told to expect it before the
    // press that causes it.
    ExpectError("409");
    ASSERT_TRUE(Press("PopupItemShopConfirm/OKButton"));
    ASSERT_TRUE(WaitFor("PopupCommon/OKButton"));
    std::string message = TextAt("PopupCommon/TextDescription");
    // Finding the text at position 0 means the message starts with the general error line; the
    // server's own text follows it.
    EXPECT_EQ(message.rfind(Word("common_errormsg") + "\n", 0), 0u);
    EXPECT_NE(message.find("購入上限"), std::string::npos) << message;
    // Still 550 and three items, as after the direct purchases: the refused fourth one changed
    // neither.
    EXPECT_EQ(Ark(), 550);
    EXPECT_EQ(Owned(2), 3);
    // The balance shown is the server's again.
    EXPECT_TRUE(RunUntil([&] { return TextAt("ItemShopScene/TextARK") == "550"; }));
    // Closing the message must also close the confirmation behind it, or the next press would meet
    // a popup still open.
    ASSERT_TRUE(Press("PopupCommon/OKButton"));
    EXPECT_TRUE(RunUntil([&] { return !Shown("PopupItemShopConfirm"); }));

    // Reloaded, the shop knows: the confirmation says so and sends nothing.
    shop->refresh();
    ASSERT_TRUE(RunUntil([&] { return shop->Loaded(); }));
    ASSERT_TRUE(Idle(shop));
    ASSERT_TRUE(Press(Cell("ItemShopScene", 2)));
    ASSERT_TRUE(WaitFor("PopupItemShopConfirm/OKButton"));
    EXPECT_EQ(TextAt("PopupItemShopConfirm/TextBottom"), Word("shop_failed_limit"));
    EXPECT_EQ(At("PopupItemShopConfirm/TextCurrentARK")->GetColor().g, 0.f);
    // Calls OK on the popup itself rather than pressing the button, so the check covers the
    // handler whatever state the button is in.
    At("PopupItemShopConfirm")->GetBehaviour<PopupItemShopConfirm>()->OK();
    // There is no event to wait for when nothing should happen, so a fixed number of frames gives
    // a wrongly sent request time to show its popup.
    Frames(30);
    EXPECT_FALSE(Shown("PopupCommon"));
    EXPECT_EQ(Ark(), 550);
}

TEST_F(ShopScreensTest, ArkBoughtThroughTheGatewayArrivesInTheBalance) {
    auto* shop = OpenShop<ARKShopScene>("ARKShopScene");
    ASSERT_NE(shop, nullptr);
    json packs = server.Get("/shops/ark", token).Json();
    ASSERT_EQ(shop->_list.size(), packs.size());
    // The pack is looked up by its quantity, so its place in the shop may change. If there is
    // none, index stays -1 and the assertion below ends the test.
    int index = -1;
    for (size_t i = 0; i < packs.size(); ++i)
        if (packs[i]["quantity"] == 1000) index = static_cast<int>(i);
    ASSERT_GE(index, 0);
    std::string cell = Cell("ARKShopScene", index);
    EXPECT_EQ(TextAt(cell + "/Title/Text_Name"), "1000ARK");
    EXPECT_EQ(TextAt(cell + "/Text_Description"),
              DataManager::Ensure().GetWordDataWithValue("ark_description", "1,000"));
    EXPECT_EQ(TextAt(cell + "/Title/Text_Price"),
              Formats::N0(packs[static_cast<size_t>(index)]["price"].get<int>()));

    ASSERT_TRUE(Press(cell));
    ASSERT_TRUE(WaitFor("PopupARKShopConfirm/OKButton"));
    EXPECT_EQ(TextAt("PopupARKShopConfirm/TextName"), "1000ARK");
    ASSERT_TRUE(Press("PopupARKShopConfirm/OKButton"));
    // The pay button only works once the page has its payment details, so pressing it earlier
    // would do nothing useful.
    ASSERT_TRUE(GatewayReady());
    EXPECT_EQ(TextAt("PopupPaymentGateway/TextAmount"), "1,000 ARK");
    ASSERT_TRUE(Press("PopupPaymentGateway/PayButton"));
    ASSERT_TRUE(WaitFor("PopupCommon/OKButton"));
    EXPECT_EQ(TextAt("PopupCommon/TextDescription"), Word("shop_bought"));
    ASSERT_TRUE(Press("PopupCommon/OKButton"));
    // The starting 1,000 plus the 1,000 bought.
    EXPECT_TRUE(RunUntil([&] { return TextAt("ARKShopScene/TextARK") == "2,000"; }));
    // Bought ARK is kept apart from the free ARK, so the paid part alone must equal the pack.
    EXPECT_EQ(server.Balance(token)["paid_ark"], 1000.0);
    EXPECT_EQ(server.Get("/shops/history/ark", token).Json().size(), 1u);
}

// Two ways for a payment to fail: the player cancels on the gateway's page, or the server refuses
// to open the payment, so that page never appears.
TEST_F(ShopScreensTest, ACancelledPaymentAndARefusedOneAreShownAndChangeNothing) {
    auto* shop = OpenShop<ARKShopScene>("ARKShopScene");
    ASSERT_NE(shop, nullptr);
    ASSERT_TRUE(Press(Cell("ARKShopScene", 0)));
    ASSERT_TRUE(WaitFor("PopupARKShopConfirm/OKButton"));
    ASSERT_TRUE(Press("PopupARKShopConfirm/OKButton"));
    ASSERT_TRUE(GatewayReady());
    ASSERT_TRUE(Press("PopupPaymentGateway/CancelButton"));
    ASSERT_TRUE(WaitFor("PopupCommon/OKButton"));
    // A cancelled payment uses the same general error line as a server error, followed by its own
    // text.
    EXPECT_EQ(TextAt("PopupCommon/TextDescription"),
              Word("common_errormsg") + "\n" + PopupARKShopConfirm::PaymentCancelledText().Resolve());
    EXPECT_EQ(server.Balance(token)["paid_ark"], 0.0);
    ASSERT_TRUE(Press("PopupCommon/OKButton"));
    // The second attempt starts from the same cell, so the first confirmation has to be gone
    // before it is pressed.
    ASSERT_TRUE(RunUntil([&] { return !Shown("PopupARKShopConfirm"); }));

    // Ten payments left open elsewhere: the server opens no more, and says why.
    for (int i = 0; i < 10; ++i)
        ASSERT_EQ(server.Post("/shops/ark/1", nullptr, token).status, 200);
    ASSERT_TRUE(Press(Cell("ARKShopScene", 0)));
    ASSERT_TRUE(WaitFor("PopupARKShopConfirm/OKButton"));
    ASSERT_TRUE(Press("PopupARKShopConfirm/OKButton"));
    ASSERT_TRUE(WaitFor("PopupCommon/OKButton"));
    std::string message = TextAt("PopupCommon/TextDescription");
    // Only the error code is looked for, which leaves the rest of the message free to change.
    EXPECT_NE(message.find("(E101)"), std::string::npos) << message;
    // The refusal comes before there is a payment to show, so the gateway's page must not open.
    EXPECT_FALSE(Shown("PopupPaymentGateway"));
    EXPECT_EQ(server.Balance(token)["paid_ark"], 0.0);
}

TEST_F(ShopScreensTest, TheArkLotsAreListedOldestFirstWithTheirKindTimesAndAmount) {
    // A paid lot bought an hour after the starter's free one.
    server.Clock().Advance(3600);
    Answer open = server.Post("/shops/ark/1", nullptr, token);
    ASSERT_EQ(open.status, 200);
    // Opening a payment only returns its key; the capture with that key completes it and creates
    // the paid lot. No token is sent, as the key identifies the payment.
    ASSERT_EQ(server.Post("/payments/capture", {{"payment_key", open.Json()["payment_key"]}}).status, 200);
    auto* screen = Open<ARKDetailScene>("ARKDetailScene");
    ASSERT_NE(screen, nullptr);
    // One row for the starter's free lot and one for the bought lot.
    ASSERT_TRUE(RunUntil([&] { return screen->Rows().size() == 2; }));
    auto rows = screen->Rows();
    // Looks for the text by name inside one row, since the same names occur in every row.
    auto text = [](Node* row, const char* name) { return row->FindDeep<Platform::Text>(name)->GetText(); };
    EXPECT_EQ(text(rows[0], "Text_Type"), Word("player_ark_free"));
    EXPECT_EQ(text(rows[0], "Text_Quantity"), "1,000 ARK");
    // The free lot carries the test's start time and the paid one the time an hour later, which
    // proves the order is oldest first.
    EXPECT_EQ(text(rows[0], "Text_Create"), Formats::DateTime(TimeUtil::GetDateTime(kTestStart)));
    EXPECT_EQ(text(rows[1], "Text_Type"), Word("player_ark_paid"));
    EXPECT_EQ(text(rows[1], "Text_Create"), Formats::DateTime(TimeUtil::GetDateTime(kTestStart + 3600)));
    // The sample row must stay hidden, or it would appear as an extra lot.
    EXPECT_FALSE(Shown("ARKDetailScene/ListSample"));
    // A fraction is kept in the text, while the whole amount above is shown without decimals.
    EXPECT_EQ(ARKDetailScene::QuantityText(12.5), "12.5 ARK");
}

} // namespace
} // namespace Tallowmere::Testing
