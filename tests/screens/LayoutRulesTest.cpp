// The layout rules the window tests hold screenshots to: each fault the home screens once had, as a
// small dump (and picture), must be found, and its mended form must pass.
#include "LayoutRules.h"

#include <algorithm>
#include <gtest/gtest.h>

using namespace Tallowmere;
using namespace Tallowmere::Testing;
using nlohmann::json;

namespace {

constexpr LayoutSize kScreen{200, 100};

// A popup layer holding the given parts (the screen under it is not held to the rules).
json Dump(const json& parts) {
    return json::array(
        {{{"name", "Screen"},
          {"active", true},
          {"rect", {0, 0, 200, 100}},
          {"children",
           {{{"name", "Under"},
             {"active", true},
             {"rect", {-50, 0, 10, 10}},
             {"text", "x"},
             {"text_size", {90, 9}}}}}},
         {{"name", "Popup"}, {"active", true}, {"rect", {0, 0, 200, 100}}, {"children", parts}}});
}

json Text(const std::string& name, json rect, json need, const std::string& colour = "#FFFFFFFF") {
    return {{"name", name},  {"active", true},    {"rect", rect},
            {"text", "20P"}, {"text_size", need}, {"color", colour}};
}

json Button(const std::string& name, json rect, json children = json::array()) {
    return {{"name", name}, {"active", true}, {"rect", rect}, {"interactable", true}, {"children", children}};
}

struct RuleCase {
    const char* what;
    json parts;
    const char* fault; // a piece of a fault expected, or "" for none
};

TEST(LayoutRulesTest, EachRuleFindsItsFaultAndPassesItsMendedForm) {
    const RuleCase cases[] = {
        {"a text in its box", json::array({Text("T", {10, 10, 50, 20}, {40, 18})}), ""},
        {"a text wider than its box", json::array({Text("T", {10, 10, 30, 20}, {40, 18})}), "needs [40, 18]"},
        {"a text off the right edge", json::array({Text("T", {180, 10, 50, 20}, {40, 18})}),
         "runs off the screen"},
        {"a label below its button",
         json::array(
             {Button("B", {10, 50, 60, 30}, json::array({Text("Label", {10, 20, 60, 22}, {40, 18})}))}),
         "Popup/B/Label: its box [10, 20, 60, 22] lies outside its parent's [10, 50, 60, 30]"},
        {"two buttons side by side",
         json::array({Button("OK", {10, 10, 60, 30}), Button("Cancel", {80, 10, 60, 30})}), ""},
        {"a button over another control",
         json::array({Button("OK", {10, 10, 60, 30}), Button("Band", {40, 20, 60, 30})}),
         "Popup/OK [10, 10, 60, 30] overlaps Popup/Band"},
        {"an inactive button under another",
         json::array({Button("OK", {10, 10, 60, 30}), json{{"name", "Hidden"},
                                                           {"active", false},
                                                           {"rect", {10, 10, 60, 30}},
                                                           {"interactable", true}}}),
         ""},
        {"rows that a list's viewport cuts",
         json::array({{{"name", "Viewport"},
                       {"active", true},
                       {"rect", {0, 50, 200, 50}},
                       {"children", {Button("Row_0", {0, 50, 200, 40}), Button("Row_1", {0, 10, 200, 40})}}},
                      Button("OK", {50, 5, 100, 30})}),
         ""},
    };
    for (const RuleCase& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<std::string> faults = LayoutFaults(Dump(c.parts), kScreen);
        if (std::string(c.fault).empty()) {
            EXPECT_TRUE(faults.empty()) << faults.front();
        } else {
            std::string all;
            for (const std::string& f : faults)
                all += "\n  " + f;
            EXPECT_TRUE(
                std::any_of(faults.begin(), faults.end(),
                            [&](const std::string& f) { return f.find(c.fault) != std::string::npos; }))
                << "found:" << all;
        }
    }
}

// A picture of one colour, with the text's box on it.
std::vector<std::string> ContrastOn(uint32_t background, const std::string& colour, float lineHeight) {
    std::vector<uint8_t> rgba(200 * 100 * 4, 255);
    for (size_t i = 0; i < rgba.size(); i += 4) {
        rgba[i] = static_cast<uint8_t>(background >> 16);
        rgba[i + 1] = static_cast<uint8_t>(background >> 8);
        rgba[i + 2] = static_cast<uint8_t>(background);
    }
    auto shot = Platform::Picture::Create(200, 100, std::move(rgba));
    return ContrastFaults(Dump(json::array({Text("T", {10, 10, 80, 30}, {40, lineHeight}, colour)})), kScreen,
                          *shot);
}

TEST(LayoutRulesTest, BodyTextNeedsFourAndAHalfToOneAndLargeTextThree) {
    EXPECT_NEAR(ContrastRatio(0xFFFFFF, 0x000000), 21.0, 0.01);
    EXPECT_NEAR(ContrastRatio(0x777777, 0xFFFFFF), 4.48, 0.01);
    // The rank panel's marker as it was: dark grey on dark.
    EXPECT_EQ(ContrastOn(0x1B2238, "#5A5A5AFF", 17).size(), 1u);
    EXPECT_TRUE(ContrastOn(0x1B2238, "#FFFFFFFF", 17).empty());
    // White on the mid orange of a button: too little for body text, enough for large type.
    EXPECT_EQ(ContrastOn(0xDA7125, "#FFFFFFFF", 17).size(), 1u);
    EXPECT_TRUE(ContrastOn(0xDA7125, "#FFFFFFFF", 30).empty());
    // A text half transparent is drawn blended with what is behind it.
    EXPECT_EQ(ContrastOn(0x000000, "#FFFFFF40", 17).size(), 1u);
}

} // namespace
