// The card and character screens end to end: the real client, headless, opened with --start on a
// content screen (through the start screen's sign-in with a stored token and the root screen), runs
// automation scripts against the real sandbox server started with a fresh data folder. The scripts are
// written from what the server holds for the player: the card list with its counts and "new" marks
// (opening a new card clears the mark and tells the server), a bronze card's send button that cannot be
// pressed, a silver card's serial list, and the character screen with its level bar.
#include "CollectionFlowFixture.h"

#include <fmt/format.h>

using namespace Tallowmere;
using namespace Tallowmere::Testing;
using nlohmann::json;

namespace {

class CardScreensFlowTest : public CollectionFlowTest {
protected:
    int64_t UserId() const { return me.id; }
    static std::string Tile(size_t index) {
        return fmt::format("CardScene/Row_{}/Card_{}", index / 6, index % 6);
    }
};

TEST_F(CardScreensFlowTest, TheCardListShowsCountsAndNewMarksAndOpeningANewCardTellsTheServer) {
    json cards = Get("/cards");
    ASSERT_TRUE(cards.is_array());
    ASSERT_GE(cards.size(), 6u);
    // Among the first three rows (in view): a bronze card and a card that can be sent, marked new.
    size_t bronze = cards.size(), silver = cards.size();
    for (size_t i = 0; i < std::min<size_t>(cards.size(), 18); ++i) {
        int rarity = Rarity(cards[i]["card_id"].get<int>());
        if (rarity == 1 && bronze == cards.size()) bronze = i;
        if (rarity >= 2 && silver == cards.size()) silver = i;
    }
    ASSERT_LT(bronze, cards.size()) << "the starter collection has a bronze card in view";
    ASSERT_LT(silver, cards.size()) << "the starter collection has a silver or better card in view";
    int silverId = cards[silver]["card_id"].get<int>();
    int64_t userId = UserId();
    Sql([&](Server::SqlSession& s) {
        s.Execute("UPDATE card_marks SET item_new = 0 WHERE user_id = ?", {userId});
        s.Execute("UPDATE card_marks SET item_new = 1 WHERE user_id = ? AND card_id = ?",
                  {userId, int64_t{silverId}});
    });
    json serials = Get("/cards/send");
    std::vector<std::string> silverSerials;
    for (const json& s : serials)
        if (s["card_id"] == silverId)
            silverSerials.push_back(fmt::format("{:05d}", s["serial_number"].get<int64_t>()));
    ASSERT_FALSE(silverSerials.empty());

    json script = json::array({
        {{"comment", "the card menu leads to the card list"},
         {"wait_for", "CardHomeScene/Button_Cards"},
         {"timeout", 30}},
        {{"click", "CardHomeScene/Button_Cards"}},
        {{"wait_for", Tile(0)}, {"timeout", 30}},
        {{"wait", 1.0}},
    });
    for (size_t i : {size_t{0}, bronze, silver})
        script.push_back({{"expect_text", Tile(i) + "/Text_Quantity"},
                          {"equals", fmt::format("x{}", cards[i]["quantity"].get<int>())}});
    script.push_back({{"expect_active", Tile(silver) + "/Text_New"}, {"is", true}});
    script.push_back({{"expect_active", Tile(bronze) + "/Text_New"}, {"is", false}});
    for (json step : json::array({
             {{"comment", "opening the new card clears its mark"}, {"click", Tile(silver)}},
             {{"wait_for", "PopupCardDetailCommon/SendIngameButton"}},
             {{"expect_active", Tile(silver) + "/Text_New"}, {"is", false}},
             {{"wait", 0.5}},
             {{"comment", "its send button opens the serial list"},
              {"click", "PopupCardDetailCommon/SendIngameButton"}},
             {{"wait_for", "PopupCardSerialList/Text_Serial"}},
             {{"expect_text", "PopupCardSerialList/Text_Serial"}, {"equals", silverSerials[0]}},
             {{"expect_active", "PopupCardSerialList/Button_Send"}, {"is", true}},
             {{"wait", 0.5}},
             {{"comment", "closing the list loads the card list again"},
              {"click", "PopupCardSerialList/OKButton"}},
             {{"wait", 1.5}},
             {{"wait_for", Tile(0)}},
             {{"expect_active", Tile(silver) + "/Text_New"}, {"is", false}},
             {{"comment", "a bronze card's send button shows but cannot be pressed"},
              {"click", Tile(bronze)}},
             {{"wait_for", "PopupCardDetailCommon/SendIngameButton"}},
             {{"wait", 0.5}},
             {{"dump", "bronze_detail.json"}},
             {{"click", "PopupCardDetailCommon/CloseButton"}},
             {{"wait", 0.5}},
             {{"expect_active", "PopupCardDetailCommon"}, {"is", false}},
         }))
        script.push_back(step);

    ClientRun r = Run("CardHomeScene", script);
    ASSERT_EQ(r.exitCode, 0) << Explain(r);
    ExpectCleanLog(r);

    // The server was told: the card is no longer new.
    for (const json& c : Get("/cards")) {
        if (c["card_id"] == silverId) {
            EXPECT_FALSE(c["item_new"].get<bool>());
        }
    }
    json dump = ReadJsonFile(dir / "bronze_detail.json");
    const json* send = FindInDump(dump, "SendIngameButton");
    ASSERT_NE(send, nullptr) << dump.dump().substr(0, 2000);
    EXPECT_TRUE(send->value("active", false));
    EXPECT_FALSE(send->value("interactable", true));
}

// Places the first character a quarter of the way through a level and derives the expected texts
// and bar from the master data, then switches to a second character whose experience was left
// alone.
TEST_F(CardScreensFlowTest, TheCharacterScreenShowsLevelExperienceAndItsBar) {
    json characters = ReadJsonFile(SampleMaster() / "Character");
    // The file may hold the array itself or an object around it. The assignment takes its operand
    // by value, so the inner array is copied before the object containing it is replaced.
    if (characters.is_object()) characters = characters["Characters"];
    ASSERT_TRUE(characters.is_array() && characters.size() >= 2) << characters.dump().substr(0, 200);
    const json& first = characters[0];
    const json& params = first["Params"];
    // Entries 1 and 2 are read below as levels 2 and 3, and the last entry supplies the maximum
    // level.
    ASSERT_GE(params.size(), 3u);
    int lv2 = params[1]["Exp"].get<int>(), lv3 = params[2]["Exp"].get<int>();
    // With 100 for level 2 and 300 for level 3 this is 150, leaving 150 to go and a bar at 0.25.
    // The division rounds down: a gap of 250 adds 62, which is 0.248 of the way and within the
    // tolerance used for the bar.
    int exp = lv2 + (lv3 - lv2) / 4; // a quarter of the way from level 2 to level 3
    int maxLv = params.back()["Lv"].get<int>();
    int64_t userId = UserId();
    Sql([&](Server::SqlSession& s) {
        // An UPDATE adds no row, so the player must already own this character for the value to
        // take effect.
        s.Execute("UPDATE characters SET experience = ? WHERE user_id = ? AND character_id = ?",
                  {int64_t{exp}, userId, int64_t{first["CharaId"].get<int>()}});
    });
    auto grouped = [](int64_t v) {
        std::string d = std::to_string(v), out;
        for (size_t i = 0; i < d.size(); ++i) {
            out += d[i];
            size_t left = d.size() - 1 - i;
            // A comma follows a digit when the number of digits left is a multiple of three: in
            // 12345 that is after the 2, giving "12,345". The test for more than zero avoids a
            // trailing comma. Values must not be negative, as the sign would count as a digit.
            if (left > 0 && left % 3 == 0) out += ',';
        }
        return out;
    };
    // The dump comes before the click on Row_1, so the bar read from it belongs to the first
    // character. The second character's "0" shows that the detail really switched, and the check
    // marks must change places with it.
    json script = json::array({
        {{"wait_for", "CharacterScene/TextLv"}, {"timeout", 30}},
        {{"wait", 1.0}},
        {{"expect_text", "CharacterScene/TextName"}, {"equals", first["CharaName"]}},
        {{"expect_text", "CharacterScene/TextLv"},
         {"equals", fmt::format("{}<size=52>/{}</size>", params[1]["Lv"].get<int>(), maxLv)}},
        {{"expect_text", "CharacterScene/TextExp"}, {"equals", grouped(exp)}},
        {{"expect_text", "CharacterScene/TextExpNext"}, {"equals", grouped(lv3 - exp)}},
        {{"expect_text", "CharacterScene/TextHP"}, {"equals", std::to_string(params[1]["Hp"].get<int>())}},
        {{"expect_active", "CharacterScene/Row_0/Check"}, {"is", true}},
        {{"expect_active", "CharacterScene/Row_1/Check"}, {"is", false}},
        {{"dump", "character_1.json"}},
        {{"comment", "another character's row switches the detail"}, {"click", "CharacterScene/Row_1/Cell"}},
        {{"wait", 0.8}},
        {{"expect_text", "CharacterScene/TextName"}, {"equals", characters[1]["CharaName"]}},
        {{"expect_text", "CharacterScene/TextExp"}, {"equals", "0"}},
        {{"expect_active", "CharacterScene/Row_1/Check"}, {"is", true}},
        {{"expect_active", "CharacterScene/Row_0/Check"}, {"is", false}},
    });
    ClientRun r = Run("CharacterScene", script);
    ASSERT_EQ(r.exitCode, 0) << Explain(r);
    ExpectCleanLog(r);

    json dump = ReadJsonFile(dir / "character_1.json");
    const json* bar = FindInDump(dump, "ProgressExpNext");
    ASSERT_NE(bar, nullptr) << dump.dump().substr(0, 2000);
    // A node without "fill" gives -1, far outside the tolerance, so a missing bar value fails.
    EXPECT_NEAR(bar->value("fill", -1.0), 0.25, 0.01);
    // One row per character of the master data, whatever the player owns.
    for (size_t i = 0; i < characters.size(); ++i)
        EXPECT_NE(FindInDump(dump, fmt::format("Row_{}", i)), nullptr) << i;
    // Rows are numbered from 0, so the name after the last one must be absent. Names are compared
    // whole, so Row_1 is not mistaken for Row_10.
    EXPECT_EQ(FindInDump(dump, fmt::format("Row_{}", characters.size())), nullptr);
}

} // namespace
