// The master-document reader: the zero-value rule, enumerations as integers, nested lists, and errors that
// name the field.
#include "masterdata/MasterReader.h"

#include <gtest/gtest.h>

using namespace Tallowmere;

namespace {
enum class Kind { A = 0, B = 7 };
struct st_Row {
    std::vector<bool> x;
    TM_FIELDS(st_Row, x)
};
struct st_Thing {
    int Id = 0;
    float Speed = 0;
    bool Flag = false;
    Kind Type = Kind::A;
    std::string Name;
    std::vector<st_Row> Rows;
    std::vector<int> Ids;
    int64_t Big = 0;
    TM_FIELDS(st_Thing, Id, Speed, Flag, Type, Name, Rows, Ids, Big)
};
} // namespace

TEST(MasterReader, ReadsListsWithTheZeroValueRule) {
    auto r = MasterReader::ReadList<st_Thing>(R"([
        {"Id": 1, "Speed": 0.25, "Flag": true, "Type": 7, "Name": "火", "Rows": [{"x": [true, false]}],
         "Unknown": {"deep": [1, 2, {"x": 1}]}, "Ids": [3, 4], "Big": 9007199254740993},
        {"Id": 2, "Name": null, "Speed": 2}
    ])");
    ASSERT_TRUE(r) << r.Error();
    ASSERT_EQ(r->size(), 2u);
    auto& a = (*r)[0];
    EXPECT_EQ(a.Id, 1);
    EXPECT_FLOAT_EQ(a.Speed, 0.25f);
    EXPECT_TRUE(a.Flag);
    EXPECT_EQ(a.Type, Kind::B);
    EXPECT_EQ(a.Name, "火");
    ASSERT_EQ(a.Rows.size(), 1u);
    EXPECT_EQ(a.Rows[0].x, (std::vector<bool>{true, false}));
    EXPECT_EQ(a.Ids, (std::vector<int>{3, 4}));
    EXPECT_EQ(a.Big, 9007199254740993LL);
    auto& b = (*r)[1];
    EXPECT_EQ(b.Name, "");
    EXPECT_FLOAT_EQ(b.Speed, 2);
    EXPECT_FALSE(b.Flag);
}

TEST(MasterReader, ReadsASingleObject) {
    auto r = MasterReader::ReadObject<st_Thing>(R"({"Id": 5, "Ids": []})");
    ASSERT_TRUE(r) << r.Error();
    EXPECT_EQ(r->Id, 5);
}

TEST(MasterReader, ErrorsNameTheField) {
    struct Case {
        const char* text;
        const char* message;
    } cases[] = {
        {R"([{"Id": "one"}])", "Items[0].Id: expected an integer"},
        {R"([{"Id": 1}, {"Speed": "fast"}])", "Items[1].Speed: expected a number"},
        {R"([{"Rows": [{"x": [1]}]}])", "Items[0].Rows[0].x[0]: expected true or false"},
        {R"([{"Id": 1.5}])", "Items[0].Id: expected an integer"},
        {R"({"Id": 1})", "Items: expected a list"},
        {R"([{"Id": 1)", "not JSON"}, // cut short
    };
    for (auto& c : cases) {
        auto r = MasterReader::ReadList<st_Thing>(c.text);
        EXPECT_FALSE(r) << c.text;
        EXPECT_NE(r.Error().find(c.message), std::string::npos) << c.text << " -> " << r.Error();
    }
}

// Lists of true and false, and rows of them, are read from their text: every way of writing them reads
// as the general rules say, and errors still name the place.
TEST(MasterReader, GridRowsReadTheSameHoweverTheyAreWritten) {
    using Rows = std::vector<std::vector<bool>>;
    struct Case {
        const char* rows;
        Rows expected;
    } cases[] = {
        {R"([{"x": [true, false]}, {"x": [false, true]}])", {{true, false}, {false, true}}},
        {"[ {\n\t\"x\" :[ true ,false ] } ,{\"x\":[]} ]", {{true, false}, {}}},
        {R"([])", {}},
        {R"([{}])", {{}}},
        {R"([{"x": [null, true]}])", {{false, true}}},                 // a null element keeps false
        {R"([{"x": null}])", {{}}},                                    // a null list keeps its zero value
        {R"([{"y": 1, "x": [true]}])", {{true}}},                      // another key first
        {R"([{"x": [true], "note": {"deep": [1, 2]}}])", {{true}}},    // another key after
        {R"([{"x": [true], "x": [false, false]}])", {{false, false}}}, // the later value of a key twice
        {R"([{"\u0078": [true, true]}])", {{true, true}}},             // the key written with an escape
        {R"([null, {"x": [true]}])", {{}, {true}}},                    // a null row
    };
    for (const Case& c : cases) {
        std::string doc = std::string(R"([{"Rows": )") + c.rows + R"(, "Id": 4}])";
        auto r = MasterReader::ReadList<st_Thing>(doc);
        ASSERT_TRUE(r) << c.rows << " -> " << r.Error();
        Rows got;
        for (auto& row : (*r)[0].Rows)
            got.push_back(row.x);
        EXPECT_EQ(got, c.expected) << c.rows;
        EXPECT_EQ((*r)[0].Id, 4) << c.rows << ": reading goes on after the rows";
    }
    struct Bad {
        const char* rows;
        const char* error;
    } bad[] = {
        {R"([{"x": [true, 1]}])", "Items[0].Rows[0].x[1]: expected true or false"},
        {R"([{"x": [true]}, {"x": [false, "true"]}])", "Items[0].Rows[1].x[1]: expected true or false"},
        {R"([{"x": [tru]}])", "Items[0].Rows[0].x[0]: expected true or false"},
        {R"([{"x": {"a": true}}])", "Items[0].Rows[0].x: expected a list"},
        {R"([{"x": [true]}, 3])", "Items[0].Rows[1]: expected an object"},
    };
    for (const Bad& b : bad) {
        auto r = MasterReader::ReadList<st_Thing>(std::string(R"([{"Rows": )") + b.rows + "}]");
        ASSERT_FALSE(r) << b.rows;
        EXPECT_EQ(r.Error(), b.error) << b.rows;
    }
}

TEST(MasterReader, KeysMatchExactlyInAnyOrder) {
    auto r = MasterReader::ReadList<st_Thing>(
        R"([{"Name": "n", "Id": 3, "id": 9, "Ids": [1], "Id2": 8, "Nam": "x", "Type": 7, "Speed": 0.5,
             "N\u0061me": "escaped"}])");
    ASSERT_TRUE(r) << r.Error();
    const st_Thing& t = (*r)[0];
    EXPECT_EQ(t.Id, 3) << "keys are case-sensitive and whole";
    EXPECT_EQ(t.Name, "escaped") << "a key written with escapes is the same key";
    EXPECT_EQ(t.Ids, std::vector<int>{1});
    EXPECT_EQ(t.Type, Kind::B);
    EXPECT_FLOAT_EQ(t.Speed, 0.5f);
}
