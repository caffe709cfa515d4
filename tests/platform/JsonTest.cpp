// Typed JSON records: zero values for absent keys, enumerations as integers, readable errors, the
// numeric-text leniency, and compact writing in declaration order.
#include "net/Json.h"

#include <gtest/gtest.h>

using namespace Tallowmere::Platform;

namespace {
// Sample records pass through Json::Decode and Json::Encode, and Json::Parse is tried on its own
// for documents without a record type. TM_FIELDS lists a record's members, and Encode writes them
// in that order. Decode gives either a record or an error text, so the tests check the result
// before they read fields from it. The enumeration travels as its integer, so 9 in a document
// becomes None.
enum class Colour { Red = 1, Blue = 2, None = 9 };

struct st_Inner {
    int64_t big = 0;
    std::string text;
    TM_FIELDS(st_Inner, big, text)
};

// st_Inner is held both directly and in a list, so errors can be checked for paths such as
// inner.text and list[0].big.
struct st_Record {
    int count = 0;
    float rate = 0;
    bool flag = false;
    Colour colour = Colour::Red;
    std::string name;
    std::vector<int> ids;
    st_Inner inner;
    std::vector<st_Inner> list;
    std::map<std::string, int> counts;
    TM_FIELDS(st_Record, count, rate, flag, colour, name, ids, inner, list, counts)
};
} // namespace

TEST(Json, AbsentKeysLeaveZeroValuesAndUnknownKeysAreIgnored) {
    // A null counts as an absent key: count keeps its 0 and decoding does not fail on the type.
    auto r = Json::Decode<st_Record>(R"({"name": "x", "extra": [1, 2], "colour": 9, "count": null})");
    ASSERT_TRUE(r) << r.Error();
    EXPECT_EQ(r->count, 0);
    EXPECT_EQ(r->name, "x");
    EXPECT_EQ(r->colour, Colour::None);
    EXPECT_TRUE(r->ids.empty());
    EXPECT_EQ(r->inner.big, 0);
}

TEST(Json, NestedRecordsListsMapsAnd64BitIntegers) {
    auto r = Json::Decode<st_Record>(
        R"({"inner": {"big": 9007199254740993, "text": "あ"}, "list": [{"text": "a"}, {"big": -1}],
            "counts": {"a": 1, "b": 2}, "ids": [3, 4], "rate": 0.5, "flag": true})");
    ASSERT_TRUE(r) << r.Error();
    // This is 2^53 + 1, which a double cannot hold. A detour through floating point would give
    // 9007199254740992.
    EXPECT_EQ(r->inner.big, 9007199254740993LL);
    EXPECT_EQ(r->inner.text, "あ");
    ASSERT_EQ(r->list.size(), 2u);
    EXPECT_EQ(r->list[1].big, -1);
    EXPECT_EQ(r->counts.at("b"), 2);
    EXPECT_EQ(r->ids, (std::vector<int>{3, 4}));
    EXPECT_FLOAT_EQ(r->rate, 0.5f);
    EXPECT_TRUE(r->flag);
}

TEST(Json, DecodingFailuresNameTheProblem) {
    struct Case {
        const char* text;
        const char* message;
    } cases[] = {
        {"{not json", "not JSON"},
        {"[1, 2]", "document: expected an object"},
        {R"({"count": "many"})", "count: expected a number, got a text"},
        {R"({"count": 1.5})", "count: expected an integer"},
        {R"({"flag": 1})", "flag: expected true or false"},
        {R"({"inner": {"text": 3}})", "inner.text: expected a text"},
        {R"({"list": [{"big": "x"}]})", "list[0].big: expected a number"},
        {R"({"ids": {"a": 1}})", "ids: expected a list"},
    };
    for (auto& c : cases) {
        auto r = Json::Decode<st_Record>(c.text);
        EXPECT_FALSE(r) << c.text;
        // The expected message is only searched for inside the error, so a row may leave out the
        // end, such as what was found instead.
        EXPECT_NE(r.Error().find(c.message), std::string::npos) << c.text << " -> " << r.Error();
    }
}

TEST(Json, NumericTextIsAcceptedOnlyWhenAllowed) {
    const char* text = R"({"count": "12", "rate": "0.25", "inner": {"big": "-7"}})";
    // Without the option the same document is refused. With it the leniency also reaches nested
    // records, as "-7" in inner shows.
    EXPECT_FALSE(Json::Decode<st_Record>(text));
    auto r = Json::Decode<st_Record>(text, {.numericText = true});
    ASSERT_TRUE(r) << r.Error();
    EXPECT_EQ(r->count, 12);
    EXPECT_FLOAT_EQ(r->rate, 0.25f);
    EXPECT_EQ(r->inner.big, -7);
    // The whole text has to be a number: "12x" is refused and not read as 12.
    EXPECT_FALSE(Json::Decode<st_Record>(R"({"count": "12x"})", {.numericText = true}));
}

TEST(Json, EncodeIsCompactInDeclarationOrder) {
    st_Record rec;
    rec.count = 3;
    rec.colour = Colour::Blue;
    rec.name = "\"q\"";
    rec.ids = {1};
    rec.counts = {{"z", 1}};
    // Comparing the whole string also pins the details: untouched fields and empty lists are
    // written out, a float zero is 0.0, the enumeration is 2 and quotes in a name are escaped.
    EXPECT_EQ(Json::Encode(rec), R"({"count":3,"rate":0.0,"flag":false,"colour":2,"name":"\"q\"","ids":[1],)"
                                 R"("inner":{"big":0,"text":""},"list":[],"counts":{"z":1}})");
}

TEST(Json, GenericParseKeepsIntegersAndDoublesApart) {
    auto j = Json::Parse(R"({"a": 5000000000, "b": 1.5, "c": [1, "x"]})");
    ASSERT_TRUE(j);
    // 5000000000 is above the 32-bit limit of 2147483647, so it must be kept as a 64-bit integer.
    EXPECT_TRUE((*j)["a"].is_number_integer());
    EXPECT_EQ((*j)["a"].get<int64_t>(), 5000000000LL);
    EXPECT_TRUE((*j)["b"].is_number_float());
    EXPECT_FALSE(Json::Parse("{\"a\": }"));
}
