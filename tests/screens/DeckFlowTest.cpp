// The deck flow end to end against the sandbox server: a player builds a new deck for the second
// character from the collection (cards moved by presses, and by drags both ways), names and saves it,
// selects it on the home screen and starts a training battle with it. The deck list shows the decks, the
// new-deck tile and the empty tiles; the server ends up holding exactly the copies the script moved.
#include "CollectionFlowFixture.h"
#include "masterdata/CatalogueRecords.h"

#include <algorithm>
#include <fmt/format.h>
#include <map>

using namespace Tallowmere;
using namespace Tallowmere::Testing;
using nlohmann::json;

namespace {

// Finds the word whose Name is the key in the sample master and returns its "ja" text. The table
// is read once, on the first call, and kept for the process. A key or language that is not found
// gives the key itself, so the failing step shows which word was absent.
std::string WordJa(const std::string& key) {
    static const json words = ReadJsonFile(SampleMaster() / "Word");
    for (const json& w : words)
        if (w["Name"] == key)
            for (const json& d : w["Data"])
                if (d["Lang"] == "ja") return d["Text"].get<std::string>();
    return key;
}

class DeckFlowTest : public CollectionFlowTest {
protected:
    // Two tiles make a row, both counted from 0: index 2 is Row_1/Deck_0 and index 3 is
    // Row_1/Deck_1. Passing the number of decks therefore names the tile just after the last deck.
    static std::string DeckTile(size_t index) {
        return fmt::format("DeckScene/Row_{}/Deck_{}", index / 2, index % 2);
    }
    // One card of the plan. The category is also the index into the filter names of AddPlan, and
    // copies is at least 1 because MakePlan skips the rest.
    struct Take {
        int category, id, copies;
    };
    // The plan of a full deck for the second character: under each category's filter, the cards of the
    // first two rows (in view without scrolling), as many copies as the rules and the collection allow.
    bool MakePlan() {
        json characters = ReadJsonFile(SampleMaster() / "Character");
        // The character file may be the array itself or an object that holds it under
        // "Characters"; both end up as the array here.
        if (characters.is_object()) characters = characters["Characters"];
        if (characters.size() < 2) return false;
        const json& chara = characters[1];
        charaId = chara["CharaId"].get<int>();
        const int attribute = chara["Attribute"].get<int>();
        const json common = ReadJsonFile(SampleMaster() / "Common");
        deckMax = common["DeckCardMax"].get<int>();
        // Copies allowed of one card, by its rarity. The lookup below uses at(), so a rarity
        // outside 1 to 5, such as the 0 Rarity gives for an unknown card, throws instead of
        // passing as a limit of 0.
        const std::map<int, int> rarityLimit = {{1, common["DeckRareMaxBronze"].get<int>()},
                                                {2, common["DeckRareMaxSilver"].get<int>()},
                                                {3, common["DeckRareMaxGold"].get<int>()},
                                                {4, common["DeckRareMaxPlatinum"].get<int>()},
                                                {5, common["DeckRareMaxLegend"].get<int>()}};

        // The plan: under each category's filter, the cards of the first two rows (in view without
        // scrolling), as many copies as the rules and the collection allow, until the deck is full.
        json cards = Get("/cards");
        if (!cards.is_array()) return false;
        std::map<int, std::vector<int>> byCategory;
        for (const json& c : cards) {
            const int id = c["card_id"].get<int>();
            const json& card = MasterCard(id);
            const int a = card.value("Attribute", 0);
            // Cards of attribute 9 pass for whichever character is chosen; the others must match
            // the character's own attribute.
            if (a != 9 && a != attribute) continue;
            // The ids keep the order of the server's answer. Taking the first six as the first two
            // rows holds only while the editor shows them in that same order.
            byCategory[static_cast<int>(CardCategoryOf(static_cast<CARD_TYPE>(card.value("CardType", 0))))]
                .push_back(id);
        }
        std::map<int, int> quantity;
        for (const json& c : cards)
            quantity[c["card_id"].get<int>()] = c["quantity"].get<int>();
        plan.clear();
        int total = 0, legends = 0;
        // A category without cards gets an empty list from the map's operator[], so the inner loop
        // simply does nothing for it.
        for (int category = 0; category < 3 && total < deckMax; ++category) {
            const auto& ids = byCategory[category];
            // Six cards are the two rows in view, three to a row. A card further down would need
            // scrolling, which the script never does.
            for (size_t i = 0; i < ids.size() && i < 6 && total < deckMax; ++i) {
                const int id = ids[i], rarity = Rarity(id);
                // The smallest of three bounds wins: 3 copies owned, a limit of 2 and 5 free
                // places give 2; with 1 free place left it is 1.
                int n = std::min({quantity[id], rarityLimit.at(rarity), deckMax - total});
                // Legends have a second limit, shared by the whole deck. If it is 3 and 2 are
                // already planned, the next legend card gets at most 1 copy.
                if (rarity == 5) n = std::min(n, common["DeckLegendMax"].get<int>() - legends);
                // Reached when no copy is owned or the legend limit is used up. Skipping here
                // keeps empty entries out of the plan, so plan[0] is a card that really gets
                // moved.
                if (n <= 0) continue;
                plan.push_back({category, id, n});
                total += n;
                if (rarity == 5) legends += n;
            }
        }
        // An EXPECT, since an ASSERT cannot be used in a function that returns a value. The
        // message is recorded here, and the false result lets the test's own ASSERT_TRUE stop it.
        EXPECT_EQ(total, deckMax) << "the starter collection fills a deck from the first rows of each filter";
        return total == deckMax;
    }
    // The script steps that open the new deck's editor and put the plan's copies in by presses.
    json FillSteps(size_t existing) const {
        // Needs a successful MakePlan, as it reads plan[0] and charaId. `existing` is the number
        // of decks, which is also the index of the new-deck tile. The wait for the first planned
        // card shows that the editor has its collection before any press.
        json steps = json::array({
            {{"wait_for", DeckTile(existing) + "/CreateNew"}, {"timeout", 30}},
            {{"wait", 0.5}},
            {{"click", DeckTile(existing)}},
            {{"wait_for", fmt::format("DeckCharaScene/Chara_{}", charaId)}},
            {{"wait", 0.5}},
            {{"click", fmt::format("DeckCharaScene/Chara_{}", charaId)}},
            {{"wait_for", fmt::format("DeckCreateScene/CardListContainer/Card_{}", plan[0].id)},
             {"timeout", 20}},
            {{"wait", 1.0}},
        });
        AddPlan(steps);
        return steps;
    }
    // Appends the presses to a script that has already opened the editor. The plan is grouped by
    // category, so each filter is pressed at most once, just before its first card.
    void AddPlan(json& script) const {
        // The order must match the category numbers 0, 1 and 2 used in MakePlan, because
        // Take::category indexes this array.
        const char* filters[] = {"Filter_Attack", "Filter_Support", "Filter_Special"};
        // No category is -1, so the first card always gets its filter pressed.
        int shownFilter = -1;
        for (const Take& t : plan) {
            if (t.category != shownFilter) {
                script.push_back({{"click", std::string("DeckCreateScene/") + filters[t.category]}});
                script.push_back({{"wait", 0.3}});
                shownFilter = t.category;
            }
            // One press moves one copy, so a card with 3 copies takes three presses, each followed
            // by a short wait.
            for (int i = 0; i < t.copies; ++i) {
                script.push_back({{"click", fmt::format("DeckCreateScene/CardListContainer/Card_{}", t.id)}});
                script.push_back({{"wait", 0.05}});
            }
        }
    }

    // Filled by MakePlan together with charaId and deckMax. The script builders read them
    // unchecked, so MakePlan has to succeed first.
    std::vector<Take> plan;
    int charaId = 0, deckMax = 0;
};

// Works in two client runs with server reads between and after them. The first run builds and
// saves the deck; the second can only be written afterwards, since its paths contain the id the
// server gave that deck.
TEST_F(DeckFlowTest, ANewDeckForTheSecondCharacterIsSavedSelectedOnHomeAndTakenIntoTraining) {
    ASSERT_TRUE(MakePlan());
    // Two starter decks are kept, so that the deck choice of the home screen shows every deck without
    // scrolling.
    Sql([&](Server::SqlSession& s) {
        s.Execute("UPDATE users SET first_login = 0 WHERE id = ?", {me.id});
        // The cards go before the decks, because they are found through the rows of decks. With
        // the decks deleted first, the subquery would find nothing and the cards would stay
        // behind.
        s.Execute(
            "DELETE FROM deck_cards WHERE deck_id IN (SELECT id FROM decks WHERE user_id = ? AND id NOT IN "
            "(SELECT id FROM decks WHERE user_id = ? ORDER BY id LIMIT 2))",
            {me.id, me.id});
        s.Execute("DELETE FROM decks WHERE user_id = ? AND id NOT IN (SELECT id FROM decks WHERE user_id = ? "
                  "ORDER BY id LIMIT 2)",
                  {me.id, me.id});
    });
    // The answer is an object keyed by deck id, so its size is the number of decks.
    json decks = Get("/decks");
    ASSERT_TRUE(decks.is_object());
    const size_t existing = decks.size();
    // The tile paths below rest on this: with 2 decks, the new-deck tile is Row_1/Deck_0 and the
    // first empty tile is Row_1/Deck_1.
    ASSERT_EQ(existing, 2u);

    // The same card on both sides of the editor: card0 is its entry in the collection, deck0 its
    // entry in the deck.
    const std::string card0 = fmt::format("DeckCreateScene/CardListContainer/Card_{}", plan[0].id);
    const std::string deck0 = fmt::format("DeckCreateScene/DeckCardListContainer/Deck_{}", plan[0].id);
    // The drag in and the drag back out must leave the count at 0 again, as the presses added next
    // put in exactly deckMax copies. A copy left over would spoil the final count.
    json script = json::array({
        {{"comment", "the deck list: the decks, the new-deck tile after them, empty tiles after that"},
         {"wait_for", DeckTile(existing) + "/CreateNew"},
         {"timeout", 30}},
        {{"wait", 0.5}},
        {{"expect_active", DeckTile(0) + "/Check"}, {"is", true}},
        {{"expect_active", DeckTile(existing + 1) + "/Bg_None"}, {"is", true}},
        {{"expect_text", "DeckScene/Text_DeckCount"},
         {"equals", fmt::format("{}<size=24>/20</size>", existing)}},
        {{"click", DeckTile(existing)}},
        {{"comment", "the second character"}, {"wait_for", fmt::format("DeckCharaScene/Chara_{}", charaId)}},
        {{"wait", 0.5}},
        {{"click", fmt::format("DeckCharaScene/Chara_{}", charaId)}},
        {{"wait_for", card0}, {"timeout", 20}},
        {{"wait", 1.0}},
        {{"expect_text", "DeckCreateScene/DeckName"}, {"equals", WordJa("deck_new_default")}},
        {{"expect_text", "DeckCreateScene/TextDeckCount"}, {"equals", fmt::format("0/{}", deckMax)}},
        {{"expect_active", "DeckCreateScene/Button_Delete"}, {"is", false}},
        {{"comment", "a card dragged into the deck, and dragged back out"},
         {"drag", card0},
         {"to", "DeckCreateScene/DeckPanel"}},
        {{"wait", 0.3}},
        {{"expect_text", deck0 + "/Text_Quantity"}, {"equals", "x1"}},
        {{"expect_text", "DeckCreateScene/TextDeckCount"}, {"equals", fmt::format("1/{}", deckMax)}},
        {{"drag", deck0}, {"to", "DeckCreateScene/CardPanel"}},
        {{"wait", 0.3}},
        {{"expect_active", deck0}, {"is", false}},
        {{"expect_text", "DeckCreateScene/TextDeckCount"}, {"equals", fmt::format("0/{}", deckMax)}},
    });
    // Only the presses are added, not FillSteps, since the steps above have already opened the
    // editor.
    AddPlan(script);
    // The steps are appended one at a time, because pushing the whole array would nest it as a
    // single step. After the save the new deck takes the tile at `existing`, and the new-deck tile
    // moves on to `existing + 1`.
    for (json step : json::array({
             {{"expect_text", "DeckCreateScene/TextDeckCount"}, {"equals", fmt::format("{0}/{0}", deckMax)}},
             {{"comment", "named, then saved"}, {"click", "DeckCreateScene/Button_Rename"}},
             {{"wait_for", "PopupInput/Input"}},
             {{"wait", 0.4}},
             {{"type", "PopupInput/Input"}, {"text", "BlueDeck"}},
             {{"click", "PopupInput/OKButton"}},
             {{"wait", 0.5}},
             {{"expect_text", "DeckCreateScene/DeckName"}, {"equals", "BlueDeck"}},
             {{"click", "DeckCreateScene/Button_Save"}},
             {{"wait_for", "PopupCommon/OKButton"}, {"timeout", 20}},
             {{"wait", 0.4}},
             {{"expect_text", "PopupCommon/TextDescription"}, {"equals", WordJa("deck_created")}},
             {{"click", "PopupCommon/OKButton"}},
             {{"comment", "back on the deck list, which shows the new deck"},
              {"wait_for", DeckTile(existing + 1) + "/CreateNew"},
              {"timeout", 20}},
             {{"wait", 0.5}},
             {{"expect_text", DeckTile(existing) + "/Text_DeckName"}, {"equals", "BlueDeck"}},
             {{"click", "DeckScene/Button_Back"}},
             {{"comment", "the deck list leads back where the player came from"},
              {"wait_for", "HomeScene/Button_SelectDeck"},
              {"timeout", 20}},
         }))
        script.push_back(step);

    ClientRun r = Run("DeckScene", script);
    ASSERT_EQ(r.exitCode, 0) << Explain(r);
    // Log lines that contain this text, "banner image", are let through; other warnings and errors
    // still fail the test.
    ExpectCleanLog(r, {"バナー画像"});
    // 0 stands for "not found" until the loop meets the deck by its name.
    int64_t newId = 0;
    const json savedDecks = Get("/decks");
    // The id is accepted as a string or as a number, whichever the answer holds.
    for (auto& [key, d] : savedDecks.items())
        if (d["deck_name"] == "BlueDeck")
            newId = d["deck_id"].is_string() ? std::stoll(d["deck_id"].get<std::string>())
                                             : d["deck_id"].get<int64_t>();
    ASSERT_NE(newId, 0) << "the deck was saved";

    // The home screen: the new deck chosen, then a training battle with it.
    json home = json::array({
        {{"wait_for", "HomeScene/Button_SelectDeck"}, {"timeout", 20}},
        {{"wait", 1.0}},
        {{"click", "HomeScene/Button_SelectDeck"}},
        {{"wait_for", fmt::format("PopupSelectDeck/Deck_{}", newId)}, {"timeout", 20}},
        {{"wait", 0.5}},
        {{"click", fmt::format("PopupSelectDeck/Deck_{}", newId)}},
        {{"click", "PopupSelectDeck/Button_OK"}},
        {{"wait", 1.0}},
        {{"expect_text", "HomeScene/DeckName"}, {"equals", "BlueDeck"}},
        {{"click", "HomeScene/Button_Training"}},
        {{"wait_for", "PopupCommonCheckBox/NGButton"}},
        {{"wait", 0.4}},
        {{"click", "PopupCommonCheckBox/NGButton"}},
        {{"wait_for", "PopupSelectDeck/Button_OK"}, {"timeout", 20}},
        {{"wait", 1.0}},
        {{"expect_active", fmt::format("PopupSelectDeck/Deck_{}/Check", newId)}, {"is", true}},
        {{"click", "PopupSelectDeck/Button_OK"}},
        {{"comment", "the opponent's level: the kept one"},
         {"wait_for", "PopupTrainingLevel/OKButton"},
         {"timeout", 20}},
        {{"wait", 0.5}},
        {{"click", "PopupTrainingLevel/OKButton"}},
        {{"wait_for", "GameScene"}, {"timeout", 30}},
        {{"wait", 1.0}},
    });
    // Starts on the home screen with the deck already on the server, so this run also shows that
    // the save outlived the first client.
    r = Run("HomeScene", home);
    ASSERT_EQ(r.exitCode, 0) << Explain(r);
    ExpectCleanLog(r, {"バナー画像"});

    // The server holds the deck as it was built, and battles with it.
    EXPECT_EQ(Get("/users/me")["default_deck"].get<int64_t>(), newId);
    // The answer has one record per copy, not one per card with a count.
    json saved = Get(fmt::format("/decks/{}", newId));
    std::vector<int> expected, got;
    // Spreads the plan out the same way: an entry of 3 copies adds its id three times.
    for (const Take& t : plan)
        for (int i = 0; i < t.copies; ++i)
            expected.push_back(t.id);
    for (const json& c : saved)
        got.push_back(c["card_id"].get<int>());
    // Both lists are sorted, so the order of the cards does not matter while the number of copies
    // of each still does.
    std::sort(expected.begin(), expected.end());
    std::sort(got.begin(), got.end());
    EXPECT_EQ(got, expected);
    // The object's keys are strings, so the id is converted before the lookup.
    json after = Get("/decks")[std::to_string(newId)];
    EXPECT_EQ(after["deck_name"], "BlueDeck");
    EXPECT_EQ(after["character_id"], charaId);
}

// The deck itself is full and within the limits, so the refusal comes from the server and not from
// the editor's own checks. The plan is made first because the deletion needs charaId.
TEST_F(DeckFlowTest, ASaveTheServerRefusesShowsItsMessageAndTheEditorKeepsTheDeck) {
    ASSERT_TRUE(MakePlan());
    // The server takes decks only for characters the player has; the editor offers every character.
    Sql([&](Server::SqlSession& s) {
        s.Execute("DELETE FROM characters WHERE user_id = ? AND character_id = ?", {me.id, int64_t{charaId}});
    });
    // Read before the run for two uses: its size gives the new-deck tile, and it is the number of
    // decks expected afterwards. The starter decks are not cut down here.
    const json decks = Get("/decks");
    json script = FillSteps(decks.size());
    // The count is checked before the save and again after the popup closes; the same full count
    // both times shows that the refusal took no card away. The popup joins the general error word
    // and the server's message with a line break.
    for (json step : json::array({
             {{"expect_text", "DeckCreateScene/TextDeckCount"}, {"equals", fmt::format("{0}/{0}", deckMax)}},
             {{"click", "DeckCreateScene/Button_Save"}},
             {{"wait_for", "PopupCommon/OKButton"}, {"timeout", 20}},
             {{"wait", 0.4}},
             {{"expect_text", "PopupCommon/TextDescription"},
              {"equals", WordJa("common_errormsg") + "\nそのキャラクターは使えません。"}},
             {{"click", "PopupCommon/OKButton"}},
             {{"wait", 0.6}},
             {{"comment", "the editor stays with the deck as it was"},
              {"expect_active", "DeckCreateScene"},
              {"is", true}},
             {{"expect_text", "DeckCreateScene/TextDeckCount"}, {"equals", fmt::format("{0}/{0}", deckMax)}},
         }))
        script.push_back(step);
    ClientRun r = Run("DeckScene", script);
    ASSERT_EQ(r.exitCode, 0) << Explain(r);
    // The refused save leaves its status in the client's log, so lines holding 400 are allowed.
    ExpectCleanLog(r, {"400"});
    EXPECT_EQ(Get("/decks").size(), decks.size()) << "nothing was saved";
}

} // namespace
