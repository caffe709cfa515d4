// Card sending end to end against the sandbox server: from the card list a player opens a silver card's
// serial list, tries an id nobody has (the server's message, nothing sent, back to the list), then sends
// a spare copy to a second player, who then owns that serial and sees it in the received history; the
// sender's ARK falls by the fee and the sent history lists it.
#include "CollectionFlowFixture.h"

#include <fmt/format.h>

using namespace Tallowmere;
using namespace Tallowmere::Testing;
using nlohmann::json;

namespace {

double Ark(const json& feeAnswer) {
    return feeAnswer["card_data"]["paid_ark"].get<double>() +
           feeAnswer["card_data"]["free_ark"].get<double>();
}

TEST_F(CollectionFlowTest, ASilverCopySentReachesTheReceiverForItsFee) {
    TempDir receiverClient;
    Player receiver = SignUp("receiver@example.com", receiverClient.Path());
    json cards = Get("/cards");
    ASSERT_TRUE(cards.is_array());
    // A silver card in the first rows of the card list, with a spare copy no deck needs.
    size_t index = cards.size();
    for (size_t i = 0; i < std::min<size_t>(cards.size(), 12); ++i)
        if (Rarity(cards[i]["card_id"].get<int>()) == 2) {
            index = i;
            break;
        }
    ASSERT_LT(index, cards.size());
    const int cardId = cards[index]["card_id"].get<int>();
    constexpr int64_t kSerial = 777;
    Sql([&](Server::SqlSession& s) {
        s.Execute(
            "INSERT INTO card_copies (user_id, card_id, serial_number, acquired_at) VALUES (?, ?, ?, 0)",
            {me.id, int64_t{cardId}, kSerial});
    });
    int64_t uniqueId = 0;
    for (const json& s : Get("/cards/send"))
        if (s["serial_number"] == kSerial) uniqueId = s["unique_id"].get<int64_t>();
    ASSERT_NE(uniqueId, 0);
    const json before = Get(fmt::format("/cards/send/{}", uniqueId));
    const double fee = before["card_data"]["send_fee"].get<double>();
    ASSERT_GT(fee, 0);

    const std::string tile = fmt::format("CardScene/Row_{}/Card_{}", index / 6, index % 6);
    const std::string row = fmt::format("PopupCardSerialList/Serial_{}", kSerial);
    json script = json::array({
        {{"wait_for", tile}, {"timeout", 30}},
        {{"wait", 1.0}},
        {{"click", tile}},
        {{"wait_for", "PopupCardDetailCommon/SendIngameButton"}},
        {{"wait", 0.5}},
        {{"click", "PopupCardDetailCommon/SendIngameButton"}},
        {{"wait_for", row + "/Button_Send"}},
        {{"wait", 0.5}},
        {{"comment", "an id nobody has: the server's message, and back to the serial list"},
         {"click", row + "/Button_Send"}},
        {{"wait_for", "PopupSendCard/Input"}},
        {{"wait", 1.0}},
        {{"expect_active", "PopupSendCard/OKButton"}, {"is", true}},
        {{"type", "PopupSendCard/Input"}, {"text", "999999"}},
        {{"click", "PopupSendCard/OKButton"}},
        {{"wait_for", "PopupCommon/OKButton"}, {"timeout", 20}},
        {{"wait", 0.4}},
        {{"expect_text", "PopupCommon/TextDescription"}, {"equals", "ユーザーが見つかりませんでした。"}},
        {{"click", "PopupCommon/OKButton"}},
        {{"wait", 0.6}},
        {{"expect_active", "PopupSendCardConfirm"}, {"is", false}},
        {{"comment", "the receiver: typed with blanks, looked up and shown before anything is sent"},
         {"click", row + "/Button_Send"}},
        {{"wait_for", "PopupSendCard/Input"}},
        {{"wait", 1.0}},
        {{"expect_text", "PopupSendCard/TextFee"}, {"equals", fmt::format("{}<size=36> ARK</size>", fee)}},
        {{"type", "PopupSendCard/Input"}, {"text", fmt::format(" {} ", receiver.id)}},
        {{"expect_text", "PopupSendCard/Input"}, {"equals", std::to_string(receiver.id)}},
        {{"click", "PopupSendCard/OKButton"}},
        {{"wait_for", "PopupSendCardConfirm/TextUserName"}},
        {{"wait", 1.0}},
        {{"expect_text", "PopupSendCardConfirm/TextUserId"}, {"equals", fmt::format("ID: {}", receiver.id)}},
        {{"expect_text", "PopupSendCardConfirm/TextUserName"},
         {"equals", Get("/users/me", receiver)["display_name"]}},
        {{"click", "PopupSendCardConfirm/OKButton"}},
        {{"wait_for", "PopupCommon/OKButton"}, {"timeout", 20}},
        {{"wait", 0.4}},
        {{"click", "PopupCommon/OKButton"}},
        {{"comment", "the serial list closes and the card list loads again"}, {"wait", 1.5}},
        {{"expect_active", "PopupCardSerialList"}, {"is", false}},
        {{"wait_for", tile}},
    });
    ClientRun r = Run("CardScene", script);
    ASSERT_EQ(r.exitCode, 0) << Explain(r);
    // The unknown id is the one refusal the client logs.
    ExpectCleanLog(r, {"404"});

    // The receiver owns the serial; the sender paid the fee.
    bool owned = false;
    for (const json& s : Get("/cards/send", receiver))
        owned = owned || (s["unique_id"] == uniqueId && s["serial_number"] == kSerial);
    EXPECT_TRUE(owned);
    json sent = Get("/cards/history/send");
    ASSERT_EQ(sent.size(), 1u) << "the refused id sent nothing";
    // Any other copy of the sender's tells the balance now.
    int64_t other = 0;
    for (const json& s : Get("/cards/send"))
        other = s["unique_id"].get<int64_t>();
    ASSERT_NE(other, 0);
    EXPECT_DOUBLE_EQ(Ark(Get(fmt::format("/cards/send/{}", other))), Ark(before) - fee);

    // The receiver sees it in the received history.
    const std::string cardName = MasterCard(cardId)["Name"].is_string()
                                     ? MasterCard(cardId)["Name"].get<std::string>()
                                     : std::string();
    json history = json::array({
        {{"wait_for", "SendHistoryScene/ButtonGet"}, {"timeout", 30}},
        {{"wait", 1.0}},
        {{"expect_active", "SendHistoryScene/Text_Empty"}, {"is", true}},
        {{"click", "SendHistoryScene/ButtonGet"}},
        {{"wait_for", "SendHistoryScene/Row_0/Text_Name"}, {"timeout", 20}},
        {{"wait", 0.5}},
        {{"expect_text", "SendHistoryScene/TargetLabel"}, {"equals", "受け取り"}},
        {{"expect_text", "SendHistoryScene/Row_0/Text_Name"}, {"equals", Get("/users/me")["display_name"]}},
        {{"expect_active", "SendHistoryScene/Row_1"}, {"is", false}},
        {{"dump", "history.json"}},
    });
    r = Run("SendHistoryScene", history, receiverClient.Path());
    ASSERT_EQ(r.exitCode, 0) << Explain(r);
    ExpectCleanLog(r);
    json dump = ReadJsonFile(dir / "history.json");
    const json* text = FindInDump(dump, "Text_Card");
    ASSERT_NE(text, nullptr);
    if (!cardName.empty()) {
        EXPECT_EQ(text->value("text", ""), cardName);
    }
    EXPECT_FALSE(text->value("text", "").empty());
}

} // namespace
