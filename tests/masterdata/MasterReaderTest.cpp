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
