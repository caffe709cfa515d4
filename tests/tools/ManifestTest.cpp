// The picture generator's manifest, catalogue reading and output, on small fixtures.
#include "Manifest.h"

#include "Catalogue.h"
#include "Generator.h"
#include "platform/Picture.h"
#include "support/TestSupport.h"

#include <fstream>
#include <gtest/gtest.h>

using namespace Tallowmere::AssetGen;
using Tallowmere::Testing::TempDir;
namespace fs = std::filesystem;

namespace {
// The rows are filled by position: a card is id, type, rarity, attribute and its two picture
// names, a character is id, attribute and resource id. The numbers within a row differ, so a
// mixed-up field shows in the tests. The skeleton part shares resource id 11 with the first
// character, which lets its attribute be looked up.
Catalogue SmallCatalogue() {
    Catalogue cat;
    cat.cards = {{7, 1, 3, 1, "card_a", "card_a_l"}, {8, 6, 5, 2, "card_b", ""}};
    cat.characters = {{1, 3, 11}, {2, 5, 12}};
    cat.skeletonParts = {{"Images/Skel/chara_11_head", 11, "chara_11.json"}};
    return cat;
}

// Takes one manifest entry or several separated by commas. This parse throws on malformed text, so
// a typing error in a test's own entry is not mistaken for an error that the expansion reports.
Expansion Expand(const std::string& entries) {
    return ExpandManifest(nlohmann::json::parse("{\"pictures\": [" + entries + "]}"), SmallCatalogue());
}

// Keeps the order of the jobs, which the tests compare as well as the keys.
std::vector<std::string> KeysOf(const Expansion& e) {
    std::vector<std::string> keys;
    for (auto& j : e.jobs)
        keys.push_back(j.key);
    return keys;
}

// The unnamed stream is destroyed at the end of the statement, which flushes and closes the file
// before the code under test opens it.
void WriteFile(const fs::path& file, const std::string& text) {
    fs::create_directories(file.parent_path());
    std::ofstream(file, std::ios::binary) << text;
}

// The share of pixels in which two pictures of the same size differ clearly.
double Difference(const Job& a, const Job& b) {
    // Each job gets its own canvas, so passing the same job twice really draws it twice. Both
    // pictures must have the same size, because the second is indexed by the length of the first.
    Canvas ca(a.width, a.height), cb(b.width, b.height);
    Draw(a, ca);
    Draw(b, cb);
    auto pa = ca.Rgba(), pb = cb.Rgba();
    size_t differ = 0;
    for (size_t i = 0; i + 3 < pa.size(); i += 4) {
        int d = 0;
        for (int k = 0; k < 4; ++k)
            d += std::abs(int(pa[i + k]) - int(pb[i + k]));
        // The distance is summed over the four channels. A change of 20 in red, green and blue
        // gives 60 and is not counted; 21 in each gives 63 and is.
        if (d > 60) ++differ;
    }
    return double(differ) / double(pa.size() / 4);
}

// The card id and the "key" parameter stay fixed, so two jobs made here differ in nothing but the
// three arguments.
Job CardJob(int attribute, int type, int rarity) {
    Job j;
    j.key = "Images/Cards/x", j.recipe = "card", j.width = 100, j.height = 140;
    j.params = {
        {"Attribute", attribute}, {"CardType", type}, {"Rarity", rarity}, {"CardId", 1}, {"key", "k"}};
    return j;
}
} // namespace

TEST(Manifest, PatternsExpandToOnePicturePerValueOrRecord) {
    auto e = Expand(R"({"key": "Images/R/Rank_{i}", "recipe": "rank_icon", "size": [8, 8], "range": [1, 3]},
                       {"key": "Images/B/b_{name}", "recipe": "button", "size": [8, 8],
                        "params": {"color": "{hue}", "label": "go {name}"},
                        "each": [{"name": "red", "hue": "#ff0000"}]},
                       {"key": "Images/Cards/{Thumb}", "recipe": "card", "size": [8, 8], "from": "cards"},
                       {"key": "Images/Cards/{ThumbLarge}", "recipe": "card", "size": [8, 8], "from": "cards"},
                       {"key": "Images/C/Chara_{id}", "recipe": "chara_full", "size": [8, 8], "from": "characters"},
                       {"key": "{part_key}", "recipe": "chara_part", "size": [8, 8], "from": "skeleton_parts"})");
    ASSERT_TRUE(e.errors.empty()) << e.errors.front();
    // Jobs follow the order of the entries, and within an entry the order of its range or records.
    // The checks below rely on these positions: 0 to 2 are the ranks, 3 the button, 4 and 5 the
    // small card pictures, 6 the large one, 7 and 8 the characters and 9 the skeleton part.
    std::vector<std::string> expected = {
        "Images/R/Rank_1",     "Images/R/Rank_2",          "Images/R/Rank_3",       "Images/B/b_red",
        "Images/Cards/card_a", "Images/Cards/card_b",      "Images/Cards/card_a_l", "Images/C/Chara_11",
        "Images/C/Chara_12",   "Images/Skel/chara_11_head"};
    EXPECT_EQ(KeysOf(e), expected); // card_b has no large picture: skipped, not an error
    // Variables become parameters; a parameter that is exactly one variable keeps its type.
    EXPECT_EQ(e.jobs[1].params["i"], 2);
    EXPECT_EQ(e.jobs[3].params["color"], "#ff0000");
    EXPECT_EQ(e.jobs[3].params["label"], "go red");
    // Job 5 is card_b, whose row {8, 6, 5, 2} holds rarity 5 before attribute 2; job 8 is the
    // character {2, 5, 12}.
    EXPECT_EQ(e.jobs[5].params["Attribute"], 2);
    EXPECT_EQ(e.jobs[5].params["Rarity"], 5);
    EXPECT_EQ(e.jobs[8].params["Attribute"], 5);
    EXPECT_EQ(e.jobs[9].params["id"], 11);
    EXPECT_EQ(e.jobs[9].params["Attribute"], 3); // from the character with that resource id
    // The parameter holds the finished key, after {i} has been replaced.
    EXPECT_EQ(e.jobs[0].params["key"], "Images/R/Rank_1");
}

TEST(Manifest, BadEntriesAreReportedWithTheirKey) {
    struct Case {
        const char* entry;
        const char* error;
    };
    // The last case looks harmless as a pattern and turns into a path with ".." once {v} is filled
    // in, so the key has to be checked after the variables are replaced and not just as it is
    // written in the manifest.
    const Case cases[] = {
        {R"({"recipe": "card", "size": [8, 8]})", "needs a \"key\""},
        {R"({"key": "Images/a", "recipe": "nope", "size": [8, 8]})", "unknown recipe \"nope\""},
        {R"({"key": "Images/a", "recipe": "card"})", "\"size\" must be"},
        {R"({"key": "Images/a", "recipe": "card", "size": [0, 8]})", "\"size\" must be"},
        {R"({"key": "Images/a", "recipe": "card", "size": [8, 9000]})", "\"size\" must be"},
        {R"({"key": "Images/a_{i}", "recipe": "card", "size": [8, 8], "range": [3, 1]})", "ascending"},
        {R"({"key": "Images/a_{i}", "recipe": "card", "size": [8, 8], "range": [1, 2], "from": "cards"})",
         "at most one"},
        {R"({"key": "Images/a", "recipe": "card", "size": [8, 8], "each": [1]})", "list of objects"},
        {R"({"key": "Images/a", "recipe": "card", "size": [8, 8], "from": "decks"})", "\"from\" must be"},
        {R"({"key": "Images/a", "recipe": "card", "size": [8, 8], "params": 3})", "\"params\" must be"},
        {R"({"key": "../outside", "recipe": "card", "size": [8, 8]})", "not a valid picture key"},
        {R"({"key": "Images/{v}", "recipe": "card", "size": [8, 8], "each": [{"v": "a/../../b"}]})",
         "not a valid picture key"},
    };
    for (auto& c : cases) {
        auto e = Expand(c.entry);
        // One mistake gives exactly one error and no job, so a bad entry neither sets off
        // follow-up errors nor leaves a half-built picture behind.
        ASSERT_EQ(e.errors.size(), 1u) << c.entry;
        EXPECT_NE(e.errors[0].find(c.error), std::string::npos) << e.errors[0];
        EXPECT_TRUE(e.jobs.empty()) << c.entry;
    }
    // A manifest whose top level is an array is reported through the same error list instead of by
    // an exception.
    EXPECT_FALSE(ExpandManifest(nlohmann::json::array(), {}).errors.empty());
}

TEST(Manifest, PictureKeysMustBePlainRelativePaths) {
    struct Case {
        const char* key;
        bool safe;
    };
    // Dots are allowed inside a name, as in "card-1.v2", but a path part that is just "." or ".."
    // is refused. So are the empty parts that a leading, doubled or trailing slash makes, and
    // backslashes and spaces.
    const Case cases[] = {{"Images/Cards/card_1", true},
                          {"Images/Cards/card-1.v2", true},
                          {"", false},
                          {"/etc/passwd", false},
                          {"Images/../x", false},
                          {"Images//x", false},
                          {"Images/x/", false},
                          {"Images/./x", false},
                          {"Images\\x", false},
                          {"Images/x y", false}};
    for (auto& c : cases)
        EXPECT_EQ(IsSafeKey(c.key), c.safe) << c.key;
}

TEST(Manifest, AKeyDrawnTwiceKeepsTheFirstEntry) {
    auto e = Expand(R"({"key": "Images/a", "recipe": "flat", "size": [4, 4], "params": {"color": "#ff0000"}},
                       {"key": "Images/a", "recipe": "card", "size": [8, 8]})");
    // The second entry is valid by itself, so it ends up as a note and not as an error. The recipe
    // shows which of the two was kept.
    ASSERT_EQ(e.jobs.size(), 1u);
    EXPECT_EQ(e.jobs[0].recipe, "flat");
    EXPECT_EQ(e.notes.size(), 1u);
}

TEST(Catalogue, ReadsCardsCharactersAndSkeletonKeys) {
    TempDir dir;
    // The two documents differ in shape: Cards is a bare array, while Character is an object that
    // holds its list under "Characters".
    WriteFile(
        dir / "master/Cards",
        R"([{"CardId": 5, "CardType": 8, "Rarity": 4, "Attribute": 4, "Thumb": "t5", "ThumbLarge": "t5l",
                   "Name": "ignored"}, {"CardId": 6}])");
    WriteFile(dir / "master/Character",
              R"({"Characters": [{"CharaId": 1, "Attribute": 2, "ResourceId": 40}]})");
    // Keys may sit at any depth: directly in a slot, in a list inside a skin, or at the top level.
    // Strings that are not picture keys are passed over. x_head appears twice and is met before
    // x_arm whichever member is visited first, so the order checked below is fixed.
    WriteFile(dir / "skeletons/chara_40.json",
              R"({"slots": [{"name": "head", "attachment": "Images/Characters/Parts/x_head"},
                            {"name": "arm", "skins": {"default": ["Images/Characters/Parts/x_arm", "not a key"]}}],
                  "again": "Images/Characters/Parts/x_head"})");
    Catalogue cat = LoadCatalogue(dir / "master", dir / "skeletons");
    ASSERT_TRUE(cat.errors.empty()) << cat.errors.front();
    ASSERT_EQ(cat.cards.size(), 2u);
    EXPECT_EQ(cat.cards[0].CardId, 5);
    EXPECT_EQ(cat.cards[0].CardType, 8);
    EXPECT_EQ(cat.cards[0].Rarity, 4);
    EXPECT_EQ(cat.cards[0].Attribute, 4);
    EXPECT_EQ(cat.cards[0].ThumbLarge, "t5l");
    EXPECT_EQ(cat.cards[1].Thumb, ""); // absent keys stay empty
    ASSERT_EQ(cat.characters.size(), 1u);
    EXPECT_EQ(cat.characters[0].ResourceId, 40);
    ASSERT_EQ(cat.skeletonParts.size(), 2u); // each key once
    EXPECT_EQ(cat.skeletonParts[0].key, "Images/Characters/Parts/x_head");
    EXPECT_EQ(cat.skeletonParts[1].key, "Images/Characters/Parts/x_arm");
    // Nothing inside the skeleton mentions 40; it stands in the file name, chara_40.json.
    EXPECT_EQ(cat.skeletonParts[0].resourceId, 40);
    EXPECT_EQ(cat.AttributeOfResource(40), 2);
    // No character has resource id 41, so the lookup falls back to 9, the attribute that the card
    // art test below calls "none".
    EXPECT_EQ(cat.AttributeOfResource(41), 9);
}

TEST(Catalogue, MissingDocumentsUseTheSamplesAndBrokenOnesAreErrors) {
    TempDir dir;
    // Neither folder exists. That is reported as notes, so the generator can run without master
    // data, and the sample records take the place of the real ones.
    Catalogue samples = LoadCatalogue(dir / "none", dir / "none");
    EXPECT_TRUE(samples.errors.empty());
    EXPECT_EQ(samples.cards.size(), SampleCards().size());
    EXPECT_EQ(samples.characters.size(), 3u);
    EXPECT_EQ(samples.notes.size(), 2u);
    // The samples cover every card type, attribute and rarity.
    std::set<int> types, attributes, rarities;
    for (auto& c : samples.cards)
        types.insert(c.CardType), attributes.insert(c.Attribute), rarities.insert(c.Rarity);
    EXPECT_EQ(types.size(), 11u);
    // The attributes are compared by value because they are not consecutive: 9 follows 5. For
    // types and rarities the number of different values is enough.
    EXPECT_EQ(attributes, (std::set<int>{1, 2, 3, 4, 5, 9}));
    EXPECT_EQ(rarities.size(), 5u);

    struct Case {
        const char* file;
        const char* text;
    };
    // These are two texts that are not JSON and two that are valid but have the wrong shape: an
    // object where Cards needs an array, and an array where Character needs an object.
    const Case cases[] = {{"master/Cards", "[{\"CardId\": 1,"},
                          {"master/Cards", "{\"CardId\": 1}"},
                          {"master/Character", "[]"},
                          {"skeletons/chara_1.json", "{nope"}};
    for (auto& c : cases) {
        TempDir broken;
        WriteFile(broken / c.file, c.text);
        Catalogue cat = LoadCatalogue(broken / "master", broken / "skeletons");
        // Each case writes a single file and leaves the others out, so a count of one also shows
        // that missing documents add no errors of their own. The message has to contain the file's
        // name.
        ASSERT_EQ(cat.errors.size(), 1u) << c.file << ": " << c.text;
        EXPECT_NE(cat.errors[0].find(fs::path(c.file).filename().string()), std::string::npos)
            << cat.errors[0];
    }
}

TEST(Generator, WritesEveryPictureAndTheIndexAndRemovesStaleOnes) {
    TempDir out;
    WriteFile(out / "Images/Old/gone.png", "stale");
    WriteFile(out / "Audio/SE/keep.wav", "not a picture");
    // The range gives five discs and the second entry one plain picture, six in all. The discs are
    // wider than they are high, so swapped sides would show when one is loaded.
    auto e = Expand(R"({"key": "Images/T/dot_{i}", "recipe": "disc", "size": [16, 12], "range": [1, 5]},
                       {"key": "Images/T/white", "recipe": "flat", "size": [4, 4], "plain": true})");
    ASSERT_TRUE(e.errors.empty());
    RunResult r = Generate(e.jobs, out.Path(), 3);
    EXPECT_TRUE(r.errors.empty());
    EXPECT_EQ(r.written, 6);
    // The old picture matches no job and is deleted; it is the one file counted here.
    EXPECT_EQ(r.removed, 1);
    EXPECT_FALSE(fs::exists(out / "Images/Old/gone.png"));
    EXPECT_TRUE(fs::exists(out / "Audio/SE/keep.wav")); // only pictures are the generator's
    auto pic = Tallowmere::Platform::Picture::Load(out / "Images/T/dot_3.png");
    ASSERT_TRUE(pic);
    EXPECT_EQ(pic->width, 16);
    EXPECT_EQ(pic->height, 12);
    std::ifstream in(out / "pictures.json");
    // A missing or broken index is discarded by this parse, and contains() is false for it, so the
    // test stops at the assertion instead of throwing.
    auto index = nlohmann::json::parse(in, nullptr, false);
    ASSERT_TRUE(index.contains("pictures"));
    ASSERT_EQ(index["pictures"].size(), 6u);
    // The index keeps the order of the jobs: entries 0 to 4 are the discs and 5 is the white
    // picture. Its "plain" flag is carried over from the manifest, and the test of the generated
    // pictures reads it to excuse a picture from the colour count.
    EXPECT_EQ(index["pictures"][5]["key"], "Images/T/white");
    EXPECT_EQ(index["pictures"][5]["plain"], true);
}

TEST(Generator, DrawingIsDeterministic) {
    for (const char* recipe : {"card", "chara_full", "hit_spark", "battle_panel", "background"}) {
        // Each recipe gets the same card parameters and "state", so one job serves for all five of
        // them.
        Job j = CardJob(3, 4, 2);
        j.recipe = recipe;
        j.params["state"] = "crack";
        // Passing one job twice compares two separate drawings of it, so a recipe that depended on
        // anything but its parameters could show up as a difference.
        EXPECT_EQ(Difference(j, j), 0.0) << recipe;
    }
}

TEST(Generator, CardArtDiffersByAttributeTypeAndRarity) {
    // Each pair differs in one property; its pictures must differ visibly.
    struct Case {
        Job a, b;
        const char* what;
    };
    // The arguments are attribute, type and rarity, in that order.
    const Case cases[] = {
        {CardJob(1, 1, 1), CardJob(2, 1, 1), "fire and water"},
        {CardJob(3, 1, 1), CardJob(5, 1, 1), "wind and dark"},
        {CardJob(4, 1, 1), CardJob(9, 1, 1), "light and none"},
        {CardJob(1, 1, 1), CardJob(1, 8, 1), "straight shot and defence"},
        {CardJob(2, 6, 1), CardJob(2, 11, 1), "recover and special attack"},
        {CardJob(5, 2, 1), CardJob(5, 2, 5), "bronze and legend"},
        {CardJob(5, 2, 2), CardJob(5, 2, 3), "silver and gold"},
    };
    // A card here has 100 x 140 = 14000 pixels, so more than 420 of them must differ clearly.
    for (auto& c : cases)
        EXPECT_GT(Difference(c.a, c.b), 0.03) << c.what;
}
