// DataManager's lookups from documents given as text: cards with their not-found record and first-match
// rule, words with placeholders and missing languages, news order and language, help by language, the
// level tables, and LocalizeText on layouts.
#include "masterdata/DataManager.h"
#include "masterdata/LocalizeText.h"
#include "platform/Templates.h"
#include "platform/Text.h"
#include "support/TestSupport.h"

using namespace Tallowmere;
using namespace Tallowmere::Platform;
using Tallowmere::Testing::HeadlessTest;

namespace {

// Fixture for the lookup tests: a test fills the manager from JSON text, picks a language and
// compares what the lookups return. The tests count on starting with no documents stored and with
// "ja" as the language, since several check Japanese texts before any call to Language.
class DataManagerLookupsTest : public HeadlessTest {
protected:
    DataManager& Store() { return DataManager::Ensure(); }
    // A failed ASSERT_TRUE returns from this helper and not from the test that called it, so the
    // test goes on with whatever table is stored. The macro also needs the helper to return void.
    void Words(const char* json) { ASSERT_TRUE(Store().SetWordMasterFromJson(json)); }
    void Language(const char* lang) { Store().SetLanguage(lang); }
};

// The entries are built around the search rules. "split" stands twice: in "ja" both entries match
// and the first wins, in "en" the first has no text and the search goes on to the second. "twice"
// repeats a language inside one entry, and "cost" uses {0} at two places so that a fill of just
// the first one would show.
const char* const kWords = R"([
    {"Name": "greeting", "Data": [{"Lang": "ja", "Text": "こんにちは"}, {"Lang": "en", "Text": "Hello"}]},
    {"Name": "only_ja", "Data": [{"Lang": "ja", "Text": "日本語だけ"}]},
    {"Name": "split", "Data": [{"Lang": "ja", "Text": "前の項目"}]},
    {"Name": "split", "Data": [{"Lang": "en", "Text": "the later entry"}, {"Lang": "ja", "Text": "後の項目"}]},
    {"Name": "cost", "Data": [{"Lang": "ja", "Text": "{0}が{1}枚、{0}!"}, {"Lang": "en", "Text": "{0} x {1}, {0}!"}]},
    {"Name": "twice", "Data": [{"Lang": "en", "Text": "first"}, {"Lang": "en", "Text": "second"}]}
])";

} // namespace

TEST_F(DataManagerLookupsTest, WordsInThePlayersLanguage) {
    Words(kWords);
    struct Case {
        const char* lang;
        const char* key;
        const char* text;
        // True where no text is found: the lookup then returns an empty string and logs an error.
        bool logged;
    } cases[] = {
        {"ja", "greeting", "こんにちは", false},
        {"en", "greeting", "Hello", false},
        {"en", "only_ja", "", true}, // no fallback to another language
        {"ja", "split", "前の項目", false},
        {"en", "split", "the later entry", false}, // an entry without the language does not end the search
        {"en", "twice", "first", false},
        {"ja", "missing", "", true},
        {"fr", "greeting", "", true},
    };
    for (const Case& c : cases) {
        // Made anew for each case, so that errors logged by earlier cases do not count in this
        // one.
        Log::Capture log;
        Language(c.lang);
        EXPECT_EQ(Store().GetWordData(c.key), c.text) << c.lang << " " << c.key;
        // The form with an explicit language must agree with the one that uses the language set
        // before.
        EXPECT_EQ(Store().GetWordData(c.lang, c.key), c.text) << c.lang << " " << c.key;
        if (c.logged) {
            ExpectError("WordDataが見つかりません！");
            // The whole message is compared, because the language and the key in it are what lead
            // to the missing entry, as in "Lang:fr Name:greeting".
            EXPECT_TRUE(log.Contains(Log::Level::Error, std::string("WordDataが見つかりません！ Lang:") +
                                                            c.lang + " Name:" + c.key));
        } else {
            EXPECT_EQ(log.Count(Log::Level::Error), 0u) << c.key;
        }
    }
}

TEST_F(DataManagerLookupsTest, WordsWithValues) {
    Words(kWords);
    ExpectError("WordDataが見つかりません！");
    auto& dm = Store();
    // With one value both {0} are filled and {1} stays in the text as it is.
    EXPECT_EQ(dm.GetWordDataWithValue("cost", "炎"), "炎が{1}枚、炎!");
    EXPECT_EQ(dm.GetWordDataWithValue("cost", "炎", 3), "炎が3枚、炎!");
    // Values of different types can be mixed; 2.5 is written without trailing zeros.
    EXPECT_EQ(dm.GetWordDataWithValue("cost", 2.5, std::string("x")), "2.5がx枚、2.5!");
    // "{1}" in the first value is filled by the second one: the second pass runs over the result.
    EXPECT_EQ(dm.GetWordDataWithValue("cost", "{1}", "!"), "!が!枚、!!");
    // A "{0}" that the value brings in is not filled again.
    EXPECT_EQ(dm.GetWordDataWithValue("cost", "{0}"), "{0}が{1}枚、{0}!");
    Language("en");
    EXPECT_EQ(dm.GetWordDataWithValue("cost", "Fire", 2), "Fire x 2, Fire!");
    // A missing word gives an empty string here too, whatever values are passed.
    EXPECT_EQ(dm.GetWordDataWithValue("missing", "Fire", 2), "");
    EXPECT_EQ(dm.GetWordDataWithValue("greeting", "unused"), "Hello");
}

TEST_F(DataManagerLookupsTest, AWordTableReplacesTheOneBefore) {
    Words(kWords);
    Words(R"([{"Name": "greeting", "Data": [{"Lang": "ja", "Text": "やあ"}]}])");
    ExpectError("WordDataが見つかりません！");
    EXPECT_EQ(Store().GetWordData("greeting"), "やあ");
    // "cost" was in the first table alone, so finding it would mean that the tables had been
    // merged.
    EXPECT_EQ(Store().GetWordData("cost"), "");
    EXPECT_EQ(Store().Words().size(), 1u);
}

TEST_F(DataManagerLookupsTest, CardsAndTheirNotFoundRecord) {
    // The two documents are joined by CardId and Id, with one record for each text entry: the Ids
    // 7, 8, 7 give three records from two cards.
    auto r = Store().SetCardsMasterFromJson(
        R"([{"CardId": 7, "AttackId": 70, "Cost": 2, "CardType": 11, "Thumb": "card_7", "ThumbLarge": "card_7_l",
             "Rarity": 5, "Attribute": 9, "Limited": true},
            {"CardId": 8, "Cost": 1}])",
        R"([{"Id": 7, "Data": [{"Lang": "ja", "Name": "一枚目", "Description": "説明"}]},
            {"Id": 8, "Data": [{"Lang": "ja", "Name": "八"}]},
            {"Id": 7, "Data": [{"Lang": "ja", "Name": "二枚目"}]}])");
    ASSERT_TRUE(r) << r.Error();
    EXPECT_EQ(*r, 3u) << "card 7 has texts twice, so it is in the catalogue twice";
    auto& dm = Store();
    CardDetail seven = dm.GetCardDetailData(7);
    EXPECT_EQ(seven.Name(), "一枚目") << "the first of an id wins";
    EXPECT_EQ(seven.Description(), "説明");
    EXPECT_EQ(seven.AttackId, 70);
    // Enumerations are written as integers in the document: 11 reads as ATTACK_SPECIAL, Rarity 5
    // as LEGEND and Attribute 9 as NONE.
    EXPECT_EQ(seven.CardType, CARD_TYPE::ATTACK_SPECIAL);
    EXPECT_EQ(seven.Rarity, CARD_RARITY::LEGEND);
    EXPECT_EQ(seven.Attribute, CARD_ATTRIBUTE::NONE);
    EXPECT_TRUE(seven.Limited);
    EXPECT_EQ(seven.ThumbLarge, "card_7_l");
    Language("en");
    EXPECT_EQ(dm.GetCardDetailData(7).Name(), "") << "no English text";
    // Card 8 has a Japanese entry without a Description, which reads as an empty string.
    EXPECT_EQ(dm.GetCardDetailData(8).Description("ja"), "");

    Log::Capture log;
    ExpectError("CardDetailが見つかりません！ 9");
    CardDetail missing = dm.GetCardDetailData(9);
    // A CardId of -1 marks the not-found record; its other fields checked here are zero or empty,
    // so callers can tell a miss by the id.
    EXPECT_EQ(missing.CardId, -1);
    EXPECT_EQ(missing.AttackId, 0);
    EXPECT_TRUE(missing.NameDic.empty());
    EXPECT_EQ(missing.Name(), "");
    // One error for the lookup itself; asking the not-found record for its name adds no second
    // one.
    EXPECT_EQ(log.Count(Log::Level::Error), 1u);

    // Lookups hand out copies.
    seven.NameDic["ja"] = "changed";
    // The language is named because it has been "en" since the check of the missing English text,
    // and card 7 has no text in that language.
    EXPECT_EQ(dm.GetCardDetailData(7).Name("ja"), "一枚目");
}

TEST_F(DataManagerLookupsTest, CardDocumentsThatCannotBeReadKeepTheCatalogue) {
    // Card 1 is stored first so that there is something to lose. An empty Data list is enough to
    // put it in the catalogue.
    ASSERT_TRUE(Store().SetCardsMasterFromJson(R"([{"CardId": 1}])", R"([{"Id": 1, "Data": []}])"));
    struct Case {
        const char* cards;
        const char* words;
        // The prefix tells which of the two documents was refused. A language given twice for one
        // card is an error here, while the word table accepts it and takes the first text.
        const char* error;
    } cases[] = {
        {"{}", "[]", "Cards: Items: expected a list"},
        {R"([{"CardId": 1}])", R"([{"Id": "1"}])", "CardWord: Items[0].Id: expected an integer"},
        {R"([{"CardId": 1}])", R"([{"Id": 1, "Data": [{"Lang": "en"}, {"Lang": "en"}]}])",
         "CardWord: Items[0].Data[1].Lang: the texts of card 1 hold \"en\" twice"},
    };
    for (const Case& c : cases) {
        auto r = Store().SetCardsMasterFromJson(c.cards, c.words);
        ASSERT_FALSE(r) << c.error;
        EXPECT_EQ(r.Error(), c.error);
        // A lost catalogue would answer with the not-found record, whose CardId is -1.
        EXPECT_EQ(Store().GetCardDetailData(1).CardId, 1) << c.error;
    }
}

TEST_F(DataManagerLookupsTest, NewsInThePlayersLanguageHighestPriorityFirst) {
    ASSERT_TRUE(Store().SetNewsMasterFromJson(R"([
        {"NewsId": 1, "Priority": 10, "Lang": "ja", "Title": "a"},
        {"NewsId": 2, "Priority": 50, "Lang": "en", "Title": "b"},
        {"NewsId": 3, "Priority": 50, "Lang": "ja", "Title": "c"},
        {"NewsId": 4, "Priority": 99, "Lang": "ja", "Title": "d"},
        {"NewsId": 5, "Priority": 10, "Lang": "ja", "Title": "e"}])"));
    auto ids = [](const std::vector<NewsDetail>& news) {
        std::vector<int> v;
        for (auto& n : news)
            v.push_back(n.NewsId);
        return v;
    };
    // Equal priorities keep the order of the document: 1 stays before 5 at priority 10, and in the
    // stored list below 2 stays before 3 at priority 50.
    EXPECT_EQ(ids(Store().GetNewsDetails()), (std::vector<int>{4, 3, 1, 5}));
    EXPECT_EQ(ids(Store().News()), (std::vector<int>{4, 2, 3, 1, 5})) << "the stored list is sorted in place";
    Language("en");
    EXPECT_EQ(ids(Store().GetNewsDetails()), (std::vector<int>{2}));
    Language("fr");
    EXPECT_TRUE(Store().GetNewsDetails().empty());
}

TEST_F(DataManagerLookupsTest, HelpByLanguage) {
    auto& dm = Store();
    // Null means that the language has no help list. A stored list without entries is a different
    // answer: a valid pointer to an empty list, as checked further down for "en".
    EXPECT_EQ(dm.GetHelpData(), nullptr) << "no help document yet";
    ASSERT_TRUE(
        dm.SetHelpMasterFromJson(R"([{"Id": 1, "Summary": "操作", "Images": "Images/Help/a"}])", "ja"));
    ASSERT_TRUE(dm.SetHelpMasterFromJson(R"([{"Id": 1, "Summary": "Controls"}, {"Id": 2}])", "en"));
    ASSERT_NE(dm.GetHelpData(), nullptr);
    EXPECT_EQ(dm.GetHelpData()->at(0).Summary, "操作");
    EXPECT_EQ(dm.GetHelpData()->at(0).Images, "Images/Help/a");
    Language("en");
    EXPECT_EQ(dm.GetHelpData()->size(), 2u);
    // A document replaces the list of its own language only.
    ASSERT_TRUE(dm.SetHelpMasterFromJson("[]", "en"));
    EXPECT_TRUE(dm.GetHelpData()->empty());
    Language("ja");
    // The Japanese list still has its one entry after two documents for "en".
    EXPECT_EQ(dm.GetHelpData()->size(), 1u);
    Language("fr");
    EXPECT_EQ(dm.GetHelpData(), nullptr);
}

TEST_F(DataManagerLookupsTest, LevelTables) {
    ASSERT_TRUE(Store().SetCharacterMasterFromJson(R"({"Characters": [
        {"CharaId": 1, "Params": [{"Lv": 1, "Exp": 0, "Hp": 100}, {"Lv": 2, "Exp": 100, "Hp": 110},
                                  {"Lv": 3, "Exp": 300, "Hp": 125}]},
        {"CharaId": 2, "Params": [{"Lv": 1, "Exp": 50}, {"Lv": 2, "Exp": 80}]},
        {"CharaId": 3, "Params": []}]})"));
    auto& dm = Store();
    // The level is that of the highest entry whose Exp has been reached: for character 1, 299 is
    // still level 2 and 300 is level 3. Anything beyond the last entry stays at the top level.
    struct Level {
        int chara, exp, level;
    } levels[] = {
        {1, 99, 1}, {1, 100, 2}, {1, 299, 2}, {1, 300, 3}, {1, 1000, 3}, {1, -5, 1},
        {1, 0, 1},  {2, 0, 1},   {2, 79, 1},  {2, 80, 2}}; // below the first entry's Exp is still level 1
    for (const Level& l : levels)
        EXPECT_EQ(dm.GetCharacterLevel(l.chara, l.exp), l.level) << l.chara << " " << l.exp;
    EXPECT_EQ(dm.GetCharacterMaxLevel(1), 3);
    EXPECT_EQ(dm.GetCharacterMaxLevel(2), 2);
    // Levels outside the table are clamped to its ends: 0 gives the first entry with Hp 100, 9
    // gives the last with Hp 125.
    EXPECT_EQ(dm.GetCharacterParams(1, 0).Hp, 100);
    EXPECT_EQ(dm.GetCharacterParams(1, 9).Hp, 125);

    struct Missing {
        const char* what;
        // Held as a function so that the lookup runs inside the loop, after the log capture has
        // been made; a value computed in the table would log too early.
        std::function<int()> answer;
        const char* logged;
    } missing[] = {
        {"level of a missing character", [&] { return dm.GetCharacterLevel(9, 10); },
         "キャラクターのLv参照失敗"},
        {"level without entries", [&] { return dm.GetCharacterLevel(3, 10); }, "キャラクターのLv参照失敗"},
        {"top level of a missing character", [&] { return dm.GetCharacterMaxLevel(9); },
         "キャラクター参照失敗"},
        {"top level without entries", [&] { return dm.GetCharacterMaxLevel(3); }, "キャラクター参照失敗"},
    };
    for (const Missing& m : missing) {
        Log::Capture log;
        ExpectError(m.logged);
        // 0 lies below the first level, so it cannot be mistaken for a real one. Character 3
        // exists but has no entries, and is answered like a missing character.
        EXPECT_EQ(m.answer(), 0) << m.what;
        EXPECT_EQ(log.Count(Log::Level::Error), 1u) << m.what;
        EXPECT_TRUE(log.Contains(Log::Level::Error, m.logged)) << m.what;
    }
}

TEST_F(DataManagerLookupsTest, CardCategories) {
    using T = CARD_TYPE;
    using C = CARD_CATEGORY;
    // Type 11 breaks the run of ranges: it counts as ATTACK although 9 and 10 before it are
    // SPECIAL.
    std::pair<int, C> table[] = {{1, C::ATTACK},  {2, C::ATTACK},   {3, C::ATTACK},  {4, C::ATTACK},
                                 {5, C::ATTACK},  {6, C::SUPPORT},  {7, C::SUPPORT}, {8, C::SUPPORT},
                                 {9, C::SPECIAL}, {10, C::SPECIAL}, {11, C::ATTACK}};
    Log::Capture log;
    for (auto [type, category] : table)
        EXPECT_EQ(DataManager::GetCardCategory(static_cast<T>(type)), category) << type;
    EXPECT_EQ(log.Count(Log::Level::Error), 0u);
    ExpectError("missig CARD_TYPE");
    // 0 and 12 are the neighbours of the known range 1 to 11. The answer SPECIAL is also a regular
    // category, so the logged error is what tells an unknown type apart.
    for (int outside : {0, 12, -1}) {
        Log::Capture one;
        EXPECT_EQ(DataManager::GetCardCategory(static_cast<T>(outside)), C::SPECIAL) << outside;
        EXPECT_TRUE(one.Contains(Log::Level::Error, "missig CARD_TYPE")) << outside;
    }
}

TEST_F(DataManagerLookupsTest, LocalizeTextShowsTheWordOnceTheWordTableIsStored) {
    RegisterMasterDataBehaviours();
    // Called for its effect alone: the manager is there, but without a word table, when the first
    // title is made.
    Store();
    Templates::Add("Title", nlohmann::json::parse(R"({"kind": "Text", "text": "as laid out",
        "behaviours": [{"type": "LocalizeText", "Name": "greeting"}]})"));
    Templates::Add("NotAText", nlohmann::json::parse(R"({"kind": "Node",
        "behaviours": [{"type": "LocalizeText", "Name": "greeting"}]})"));

    auto* before = dynamic_cast<Text*>(Templates::Create("Title", &App().Root()));
    ASSERT_NE(before, nullptr);
    // Without a word table the behaviour leaves the text from the layout in place and does not
    // blank it.
    EXPECT_EQ(before->GetText(), "as laid out") << "the word table is not stored yet";

    Words(kWords);
    auto* title = dynamic_cast<Text*>(Templates::Create("Title", &App().Root()));
    ASSERT_NE(title, nullptr);
    EXPECT_EQ(title->GetText(), "こんにちは");
    Language("en");
    EXPECT_EQ(title->GetText(), "こんにちは") << "set when the element is made";
    // Existing elements do not follow a change of language by themselves; SetText looks the word
    // up again.
    title->GetBehaviour<LocalizeText>()->SetText();
    EXPECT_EQ(title->GetText(), "Hello");
    // The element made before the table was stored catches up in the same way.
    before->GetBehaviour<LocalizeText>()->SetText();
    EXPECT_EQ(before->GetText(), "Hello");

    // On a node that is not a Text the behaviour has nothing to write to, yet the node must still
    // be made and the behaviour keep the Name from the layout.
    Node* plain = Templates::Create("NotAText", &App().Root());
    ASSERT_NE(plain, nullptr);
    EXPECT_NE(plain->GetBehaviour<LocalizeText>(), nullptr);
    EXPECT_EQ(plain->GetBehaviour<LocalizeText>()->Name, "greeting");
}
