// The catalogue records: the card join, list documents, and rank records from decoded answer objects.
#include "masterdata/CatalogueRecords.h"

#include <gtest/gtest.h>

using namespace Tallowmere;

namespace {
// Checks how cards are combined with their texts, how list documents are read, and how a rank is
// built from an already parsed object. Cards() and Texts() build the two inputs of JoinCards in
// memory, and Ids() reduces the answer to card ids, so that order and repetition are compared in
// one list. The cards carry a name and description of their own that no expected result contains,
// so a join that used them would fail.
std::vector<CardDto> Cards(std::initializer_list<int> ids) {
    std::vector<CardDto> cards;
    for (int id : ids) {
        CardDto c;
        c.CardId = id;
        c.Cost = id * 10;
        c.Name = "unused name";
        c.Description = "unused description";
        cards.push_back(c);
    }
    return cards;
}
// The names are a list of pairs and not a map, so that a test can give the same language twice.
// The description is derived from the name, so one argument fixes both.
CardWordDto Texts(int id, std::vector<std::pair<std::string, std::string>> names) {
    CardWordDto w;
    w.Id = id;
    for (auto& [lang, name] : names) {
        SingleWord s;
        s.Lang = lang;
        s.Name = name;
        s.Description = name + "の説明";
        w.Data.push_back(s);
    }
    return w;
}
std::vector<int> Ids(const std::vector<CardDetail>& cards) {
    std::vector<int> ids;
    for (auto& c : cards)
        ids.push_back(c.CardId);
    return ids;
}
} // namespace

// The join goes through the cards and, for each one, takes the text entries with its id. Cards 4,
// 1 with texts 1, 1, 4 give 4, 1, 1: the card order leads, and the text order counts only within
// one card.
TEST(CatalogueRecords, TheCardJoinKeepsTheOrderOfTheCards) {
    struct Case {
        const char* what;
        std::vector<CardDto> cards;
        std::vector<CardWordDto> words;
        std::vector<int> joined;
    } cases[] = {
        {"cards without texts are left out",
         Cards({1, 2, 3}),
         {Texts(3, {{"ja", "三"}}), Texts(1, {{"ja", "一"}})},
         {1, 3}},
        {"texts without a card are ignored",
         Cards({1}),
         {Texts(5, {{"ja", "五"}}), Texts(1, {{"ja", "一"}})},
         {1}},
        {"texts twice give the card twice",
         Cards({4, 1}),
         {Texts(1, {{"ja", "a"}}), Texts(1, {{"ja", "b"}}), Texts(4, {{"ja", "c"}})},
         {4, 1, 1}},
        {"a card twice is joined twice", Cards({2, 2}), {Texts(2, {{"ja", "二"}})}, {2, 2}},
        {"nothing", {}, {}, {}},
    };
    for (auto& c : cases) {
        auto joined = JoinCards(c.cards, c.words);
        ASSERT_TRUE(joined) << c.what << ": " << joined.Error();
        EXPECT_EQ(Ids(*joined), c.joined) << c.what;
    }

    // The texts come from the entries in their order, the rest from the card; the card's own Name and
    // Description have no effect.
    auto joined = JoinCards(Cards({4, 1}), {Texts(1, {{"ja", "a"}, {"en", "A"}}), Texts(1, {{"ja", "b"}}),
                                            Texts(4, {{"en", "Four"}})});
    ASSERT_TRUE(joined);
    const auto& four = (*joined)[0];
    EXPECT_EQ(four.Cost, 40);
    EXPECT_EQ(four.Name("en"), "Four");
    EXPECT_EQ(four.Description("en"), "Fourの説明");
    EXPECT_EQ(four.Name("ja"), "") << "no Japanese text, and no fallback to another language";
    EXPECT_EQ((*joined)[1].NameDic, (LanguageTexts{{"en", "A"}, {"ja", "a"}}));
    // Each matching text entry makes a record of its own: this one has just the Japanese "b", and
    // the English "A" of card 1's first entry is not merged in.
    EXPECT_EQ((*joined)[2].Name("ja"), "b");
    EXPECT_EQ((*joined)[2].Name("en"), "");
    // The same texts used by two cards are there for both.
    auto shared = JoinCards(Cards({2, 2}), {Texts(2, {{"ja", "二"}})});
    ASSERT_TRUE(shared);
    EXPECT_EQ((*shared)[0].Name("ja"), "二");
    // If the join moved the texts into the first card, the second would be left without any.
    EXPECT_EQ((*shared)[1].Name("ja"), "二");
    EXPECT_EQ((*shared)[1].Description("ja"), "二の説明");
}

TEST(CatalogueRecords, ALanguageTwiceInOneCardsTextsRejectsTheJoin) {
    auto joined = JoinCards(Cards({1, 2}),
                            {Texts(1, {{"ja", "a"}}), Texts(2, {{"en", "b"}, {"ja", "c"}, {"en", "d"}})});
    ASSERT_FALSE(joined);
    // The indexes count from 0 and point at the repeat, not at the first use: entry 1, text 2. One
    // such entry rejects the whole join, although the texts of card 1 are fine.
    EXPECT_EQ(joined.Error(), "Items[1].Data[2].Lang: the texts of card 2 hold \"en\" twice");
    // An entry that no card uses is never put into maps.
    EXPECT_TRUE(JoinCards(Cards({1}), {Texts(1, {{"ja", "a"}}), Texts(9, {{"ja", "b"}, {"ja", "c"}})}));
}

TEST(CatalogueRecords, ListDocuments) {
    auto empty = JsonHelper::FromJson<CardDto>("[]");
    ASSERT_TRUE(empty);
    EXPECT_TRUE(empty->empty());

    auto news = JsonHelper::FromJson<NewsDetail>(
        R"([{"NewsId": 3, "Priority": 5, "Date": "2025/06/15", "Lang": "ja", "Title": "t", "Url": "u", "Extra": [1]}])");
    ASSERT_TRUE(news) << news.Error();
    ASSERT_EQ(news->size(), 1u);
    EXPECT_EQ((*news)[0].NewsId, 3);
    EXPECT_EQ((*news)[0].Date, "2025/06/15");
    EXPECT_EQ((*news)[0].Url, "u");

    auto words =
        JsonHelper::FromJson<Word>(R"([{"Name": "k", "Data": [{"Lang": "en", "Text": "{0} left"}]}])");
    ASSERT_TRUE(words);
    EXPECT_EQ((*words)[0].Data[0].Text, "{0} left");

    // Items is the name that errors give to the bare array, not a key that is unwrapped: an object
    // holding an Items list is refused.
    struct Bad {
        const char* text;
        const char* error;
    } bad[] = {
        {R"({"Items": []})", "Items: expected a list"},
        {R"([{"Order": "first"}])", "Items[0].Order: expected an integer"},
        {"[{", "not JSON"},
    };
    for (auto& b : bad) {
        auto r = JsonHelper::FromJson<HelpDetail>(b.text);
        ASSERT_FALSE(r) << b.text;
        EXPECT_NE(r.Error().find(b.error), std::string::npos) << b.text << " -> " << r.Error();
    }
}

TEST(CatalogueRecords, RanksFromDecodedObjects) {
    RankDetail fresh;
    EXPECT_EQ(fresh.RankId, -1);
    EXPECT_EQ(fresh.PromotionPoint, 0);
    EXPECT_TRUE(fresh.Name.empty());

    auto full = nlohmann::json::parse(R"({"rank_id": 3, "rank_name": "シルバー", "rank_up_points": 300,
        "derank_points": 120, "lower_max": 2, "lower_min": 1, "upper_max": 5, "upper_min": 4, "icon": "x"})");
    std::string why;
    // A constructor cannot return a failure, so problems are reported through the optional string,
    // which stays empty when the object is readable.
    RankDetail rank(full, &why);
    EXPECT_TRUE(why.empty()) << why;
    EXPECT_EQ(rank.RankId, 3);
    EXPECT_EQ(rank.Name, "シルバー");
    EXPECT_EQ(rank.PromotionPoint, 300);
    EXPECT_EQ(rank.PelegationPoint, 120);
    // In the keys, lower and upper choose the first or second pair of limits, and max and min
    // choose its upper or lower end: lower_max goes to MatchingUpperRank1.
    EXPECT_EQ(rank.MatchingUpperRank1, 2);
    EXPECT_EQ(rank.MatchingLowerRank1, 1);
    EXPECT_EQ(rank.MatchingUpperRank2, 5);
    EXPECT_EQ(rank.MatchingLowerRank2, 4);

    // A bad key costs its own field, which stays 0 or empty, while the others are still read, as
    // RankId 3 shows. A number too large for 32 bits is no error and keeps its low 32 bits:
    // 4294967297 is 2^32 + 1 and becomes 1.
    struct Case {
        const char* what;
        std::function<void(nlohmann::json&)> change;
        std::function<bool(const RankDetail&)> holds;
        const char* error; // empty: readable
    } cases[] = {
        {"a name that is a number is taken in its text form", [](auto& j) { j["rank_name"] = 7; },
         [](auto& r) { return r.Name == "7"; }, ""},
        {"an integral decimal is an integer", [](auto& j) { j["rank_id"] = 4.0; },
         [](auto& r) { return r.RankId == 4; }, ""},
        {"64-bit values are narrowed", [](auto& j) { j["rank_up_points"] = 4294967297LL; },
         [](auto& r) { return r.PromotionPoint == 1; }, ""},
        {"a missing key", [](auto& j) { j.erase("upper_min"); },
         [](auto& r) { return r.MatchingLowerRank2 == 0; }, "upper_min: missing"},
        {"a text where an integer belongs", [](auto& j) { j["derank_points"] = "120"; },
         [](auto& r) { return r.PelegationPoint == 0 && r.RankId == 3; },
         "derank_points: expected an integer"},
        {"a fraction", [](auto& j) { j["lower_min"] = 1.5; }, [](auto&) { return true; },
         "lower_min: expected an integer"},
        {"a missing name", [](auto& j) { j.erase("rank_name"); }, [](auto& r) { return r.Name.empty(); },
         "rank_name: missing"},
    };
    for (auto& c : cases) {
        nlohmann::json j = full;
        c.change(j);
        std::string error;
        RankDetail r(j, &error);
        EXPECT_EQ(error, c.error) << c.what;
        EXPECT_TRUE(c.holds(r)) << c.what;
    }
    std::string notObject;
    RankDetail none(nlohmann::json::array(), &notObject);
    EXPECT_EQ(notObject, "a rank is not an object");
    EXPECT_EQ(none.RankId, -1);
    // The answer's order is kept by reading it as an ordered object.
    RankDetail ordered(nlohmann::ordered_json::parse(full.dump()));
    // ordered_json is a different type from json, so the constructor has to accept both; the error
    // string is left out here.
    EXPECT_EQ(ordered.RankId, 3);
}
