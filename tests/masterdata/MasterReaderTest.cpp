// The master-document reader: the zero-value rule, enumerations as integers, nested lists, and errors that
// name the field.
#include "masterdata/MasterReader.h"

#include "masterdata/BattleRecords.h"

#include <cstring>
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

namespace {
// Lists that hold lists of true and false are read from their text; the same values in a record without
// such a list go through the parser. Both must read every number alike.
struct st_Step {
    std::vector<st_Row> Rows;
    float Speed = 0;
    double Exact = 0;
    int32_t Count = 0;
    int64_t Big = 0;
    TM_FIELDS(st_Step, Rows, Speed, Exact, Count, Big)
};
struct st_PlainStep {
    float Speed = 0;
    double Exact = 0;
    int32_t Count = 0;
    int64_t Big = 0;
    TM_FIELDS(st_PlainStep, Speed, Exact, Count, Big)
};
struct st_Track {
    std::string Name;
    std::vector<st_Step> Steps;
    std::vector<st_PlainStep> Plain;
    TM_FIELDS(st_Track, Name, Steps, Plain)
};
} // namespace

TEST(MasterReader, NumbersReadAlikeFromTextAndThroughTheParser) {
    const char* numbers[][2] = {
        {"0.035", "7"},
        {"-0", "-0"},
        {"0.1", "2147483647"},
        {"1e2", "-2147483648"},
        {"1.5E-3", "0"},
        {"-12.75", "12"},
        {"3.4028234e38", "5.0"},
        {"0.30000000000000004", "-7"},
        {"123456789012345678", "123456789012345678"},
        {"1e30", "9007199254740993"},
        {"2.2250738585072014e-308", "1e3"},
        {"0.000001", "-9223372036854775807"},
        {"0.3", "3"},
        {"0.7", "-3"},
        {"2.675", "1"},
        {"1.15", "1"},
        // more than 19 digits after a 0: simdjson 3.0's own conversion misreads these
        {"0.95000000000000000000", "1"},
        {"0.6756666666666666666666666666666669254", "2"},
        {"-0.000000000000000000012345678901234567890", "3"},
        {"0e94999999999999999999", "4"}, // simdjson refuses the exponent; it is 0
    };
    for (auto& n : numbers) {
        std::string values = std::string(R"("Speed": )") + n[0] + R"(, "Exact": )" + n[0] + R"(, "Count": )" +
                             (std::string(n[1]).size() > 11 ? "0" : n[1]) + R"(, "Big": )" + n[1];
        std::string doc = R"([{"Name": "t", "Steps": [{"Rows": [{"x": [true]}], )" + values +
                          R"(}], "Plain": [{)" + values + "}]}]";
        // through the parser, which hands the steps (they hold rows) to the text reading
        auto r = MasterReader::detail::ReadListThroughParser<st_Track>(doc);
        ASSERT_TRUE(r) << doc << " -> " << r.Error();
        const st_Step& text = (*r)[0].Steps.at(0);
        const st_PlainStep& parsed = (*r)[0].Plain.at(0);
        EXPECT_EQ(std::memcmp(&text.Speed, &parsed.Speed, sizeof(float)), 0) << n[0];
        EXPECT_EQ(std::memcmp(&text.Exact, &parsed.Exact, sizeof(double)), 0) << n[0];
        EXPECT_EQ(text.Count, parsed.Count) << n[1];
        EXPECT_EQ(text.Big, parsed.Big) << n[1];
        EXPECT_EQ(text.Rows.at(0).x, std::vector<bool>{true});
    }
}

TEST(MasterReader, ErrorsDeepInsideTextReadListsNameThePlace) {
    struct Bad {
        const char* steps;
        const char* error;
    } bad[] = {
        {R"([{"Rows": [{"x": [true]}]}, {"Rows": [{"x": [false, true, 2]}]}])",
         "Items[0].Steps[1].Rows[0].x[2]: expected true or false"},
        {R"([{"Speed": "fast"}])", "Items[0].Steps[0].Speed: expected a number"},
        {R"([{"Count": 1.5, "Rows": []}])", "Items[0].Steps[0].Count: expected an integer"},
        {R"([{"Count": 01}])", "Items[0].Steps[0].Count: expected an integer"},
        {R"([{"Rows": [{"x": [true]}], "Speed": 1}, 7])", "Items[0].Steps[1]: expected an object"},
    };
    for (const Bad& b : bad) {
        auto r = MasterReader::ReadList<st_Track>(std::string(R"([{"Steps": )") + b.steps + "}]");
        ASSERT_FALSE(r) << b.steps;
        EXPECT_NE(r.Error().find(b.error), std::string::npos) << b.steps << " -> " << r.Error();
    }
    // what only the general reading takes still reads: an integer written as 5.0, a key with an escape,
    // a key without a field, a null row
    auto r = MasterReader::ReadList<st_Track>(
        R"([{"Steps": [{"Count": 5.0, "Sp\u0065ed": 0.5, "Note": [1, {"a": "b"}], "Rows": [null, {"x": [true]}]}]}])");
    ASSERT_TRUE(r) << r.Error();
    const st_Step& s = (*r)[0].Steps.at(0);
    EXPECT_EQ(s.Count, 5);
    EXPECT_FLOAT_EQ(s.Speed, 0.5f);
    ASSERT_EQ(s.Rows.size(), 2u);
    EXPECT_TRUE(s.Rows[0].x.empty());
}

// Documents of plain records are read from their text in one pass; whatever that reading takes must read
// exactly as the parser reads it, and whatever it refuses must still be read, or refused, by the parser.
TEST(MasterReader, DocumentsReadFromTheirTextReadAsThroughTheParser) {
    const std::string spaces(40, ' ');
    struct Case {
        std::string doc;
        bool taken; // read from the text, not handed on
    };
    const Case cases[] = {
        {R"([{"Id": 1, "Name": "plain", "Speed": 0.035, "Flag": true, "Type": 7, "Ids": [1, -2, 30]}])",
         true},
        {R"([{"Name": "日本語のカード名、十六バイトを越える長さ"}, {"Name": ""}, {"Name": null}])", true},
        // escapes, also where a sixteen-byte block ends
        {R"([{"Name": "a\nb\tc\\d\/e\"f\bg\fh\ri"}, {"Name": "0123456789abcde\"0123456789abcdef\n"}])", true},
        {R"([{"Name": "\u00e9\u3042\uD83D\uDE00 \u0041"}])", true},
        // keys without a field, with values of every kind inside
        {R"([{"Note": {"deep": [1, 2.5e3, {"x": "a\"b"}], "t": true, "f": false, "n": null, "e": []}, "Id": 3}])",
         true},
        {R"([{"Id": 1, "Id": 2, "Ids": [1], "Ids": [5, 6]}])", true}, // a key twice: the later value
        {"[\r\n\t{" + spaces + "\"Id\"" + spaces + ":" + spaces + "4" + spaces + "}" + spaces + "]" + spaces,
         true},
        {R"([{"Big": 9223372036854775807, "Id": -2147483648, "Speed": -0}])", true},
        {R"([{"Rows": [{"x": [true, false, null]}, null], "Id": 5}])", true},
        {R"([])", true},
        {R"([null, {"Id": 1}])", true},
        // what the text reading refuses: the parser reads it or names the problem
        {R"([{"Id": 5.0}])", false},
        {R"([{"Id": 12345678901234567890}])", false},
        {R"([{"N\u0061me": "escaped key"}])", false},
        {R"([{"Name": "lone \ud800 half"}])", false},
        {"[{\"Name\": \"raw \x01 control\"}]", false},
        {"[{\"\n\": 0}]", false}, // a raw control character in a key
        // numbers of a key without a field beyond what a 64-bit integer or a double holds
        {R"([{"Note": 7777777777777777777730}])", false},
        {R"([{"Note": [1e400]}])", false},
        {R"([{"Note": 1.5e-400, "Id": 18446744073709551615}])", false},
        {"[{\"Name\": \"bad \xff byte\"}]", false},
        {R"([{"Id": 1}] x)", false},
        {R"([{"Id": 1}]])", false},
        {R"([{"Id": 01}])", false},
        {R"([{"Id": "one"}])", false},
        {R"([{"Id": 1,}])", false},
        {R"({"Id": 1})", false},
        {R"([{"Id": 1})", false},
        {R"([{"Note": [1, , 2], "Id": 1}])", false},
    };
    for (const auto& [doc, taken] : cases) {
        std::vector<st_Thing> ignored;
        EXPECT_EQ(MasterReader::detail::ReadWholeText(doc, '[', ignored), taken) << doc;
        auto fast = MasterReader::ReadList<st_Thing>(doc);
        auto parsed = MasterReader::detail::ReadListThroughParser<st_Thing>(doc);
        ASSERT_EQ(fast.Ok(), parsed.Ok()) << doc << " -> " << (fast ? parsed.Error() : fast.Error());
        if (fast)
            EXPECT_EQ(Platform::Json::ToJson(*fast).dump(), Platform::Json::ToJson(*parsed).dump()) << doc;
        else
            EXPECT_EQ(fast.Error(), parsed.Error()) << doc;
    }
    auto one = MasterReader::ReadObject<st_Thing>(R"({"Name": "\u3042", "Rows": [{"x": [true]}], "Id": 9})");
    ASSERT_TRUE(one) << one.Error();
    EXPECT_EQ(one->Name, "あ");
    EXPECT_EQ(one->Id, 9);
    EXPECT_EQ(one->Rows.at(0).x, std::vector<bool>{true});
}

// A document is one JSON value and nothing after it but blanks, on both readings; comments are not JSON.
// The general reading stops at the end of the value it reads, and skips the value of a key without a
// field without looking at it: those are where a cut or joined document, or a comment, got through.
TEST(MasterReader, OnlyAWholeDocumentIsRead) {
    struct Case {
        const char* doc;
        const char* error;
    } refused[] = {
        {"[][]", "Items: not JSON: more text after the end of the document, at byte 2"},
        {"[]]", "Items: not JSON: more text after the end of the document, at byte 2"},
        {R"([{"DebuffId": 1}] [])", "Items: not JSON: more text after the end of the document, at byte 18"},
        // the parser refuses a list that does not end with its bracket before reading it
        {R"([{"DebuffId": 1}] x)", "Items: not JSON"},
        {R"([{"DebuffId": 1}]{})", "Items: not JSON"},
        {"[{\"DebuffId\": 1}]\n/* the end */", "Items: not JSON"},
        {R"([{"DebuffId": /* one */ 1}])", "Items[0].DebuffId: expected an integer"},
        {R"([{"Note": /* a note */ "b", "DebuffId": 1}])", "Items[0].Note: not JSON"},
        {R"([{"Note": [1, {"deep": /**/ 2}], "DebuffId": 1}])", "Items[0].Note[1].deep: not JSON"},
        {R"([{"Note": [1 2], "DebuffId": 1}])", "Items[0].Note"},
        {R"([{"Note": tru, "DebuffId": 1}])", "Items[0].Note: not JSON"},
        {R"([{"Note": "bad \q escape", "DebuffId": 1}])", "Items[0].Note: not JSON"},
        {R"([{"Note": {"k\q": 1}, "DebuffId": 1}])", "Items[0].Note: unreadable key"},
        {R"([{"N\u006fte": 1x, "DebuffId": 1}])", "Items[0].Note: not JSON"},
    };
    for (const Case& c : refused) {
        for (bool throughParser : {false, true}) {
            auto r = throughParser ? MasterReader::detail::ReadListThroughParser<DebuffDetail>(c.doc)
                                   : MasterReader::ReadList<DebuffDetail>(c.doc);
            ASSERT_FALSE(r) << c.doc << (throughParser ? " (through the parser)" : "");
            EXPECT_NE(r.Error().find(c.error), std::string::npos)
                << c.doc << (throughParser ? " (through the parser)" : "") << " -> " << r.Error();
        }
    }
    auto object = MasterReader::ReadObject<COMMON_PARAMS>(R"({"MoveSpeed": 0.5} {})");
    ASSERT_FALSE(object);
    EXPECT_EQ(object.Error(), "document: not JSON: more text after the end of the document, at byte 19");

    // the same documents without the extra text, and with blanks after them, still read
    const char* whole[] = {
        "[]",
        "[]\n",
        "[{\"DebuffId\": 1}] \r\n\t",
        R"([{"DebuffId": 1, "Note": [1, {"deep": 2}, "s", true, false, null, -1.5e3]}])",
        R"([{"N\u006fte": {"k": 1}, "DebuffId": 1}])",
    };
    for (const char* doc : whole) {
        for (bool throughParser : {false, true}) {
            auto r = throughParser ? MasterReader::detail::ReadListThroughParser<DebuffDetail>(doc)
                                   : MasterReader::ReadList<DebuffDetail>(doc);
            ASSERT_TRUE(r) << doc << " -> " << r.Error();
            if (!r->empty()) {
                EXPECT_EQ((*r)[0].DebuffId, 1) << doc;
            }
        }
    }
}

// A number its field cannot hold is refused on both readings, never converted with an undefined result.
TEST(MasterReader, NumbersBeyondTheirFieldAreRefused) {
    struct Case {
        const char* doc;
        const char* error; // empty: read
    } cases[] = {
        {R"([{"Id": 1e300}])", "Items[0].Id: expected an integer"},
        {R"([{"Big": 9.3e18}])", "Items[0].Big: expected an integer"},
        {R"([{"Big": -9.3e18}])", "Items[0].Big: expected an integer"},
        {R"([{"Speed": 1e300}])", "Items[0].Speed: a number beyond the range of the field"},
        {R"([{"Speed": -3.5e38}])", "Items[0].Speed: a number beyond the range of the field"},
        {R"([{"Big": -9.2e18, "Speed": 3.4e38}])", ""},
    };
    for (const Case& c : cases) {
        for (bool throughParser : {false, true}) {
            auto r = throughParser ? MasterReader::detail::ReadListThroughParser<st_Thing>(c.doc)
                                   : MasterReader::ReadList<st_Thing>(c.doc);
            if (*c.error) {
                ASSERT_FALSE(r) << c.doc;
                EXPECT_EQ(r.Error(), c.error) << c.doc << (throughParser ? " (through the parser)" : "");
            } else {
                ASSERT_TRUE(r) << c.doc << " -> " << r.Error();
                EXPECT_EQ((*r)[0].Big, -9200000000000000000LL);
                EXPECT_FLOAT_EQ((*r)[0].Speed, 3.4e38f);
            }
        }
    }
}
