// The generated pictures: every key that a layout or a skeleton names exists, the keys the screens
// build from master records exist, and no picture is blank.
#include "Catalogue.h"
#include "platform/Picture.h"
#include "support/TestSupport.h"

#include <fstream>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>
#include <set>
#include <sstream>

using namespace Tallowmere;
using namespace Tallowmere::AssetGen;
namespace fs = std::filesystem;

namespace {
// Parses with exceptions turned off, so malformed text comes back as a discarded value. A file
// that cannot be opened leaves the text empty, which is discarded too; callers have to test the
// result before they use it.
nlohmann::json ReadJsonFile(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return nlohmann::json::parse(ss.str(), nullptr, false);
}

// Every "picture" value of a layout, at any depth.
void LayoutPictures(const nlohmann::json& j, std::set<std::string>& out) {
    // The set merges a key that is named several times. A "picture" whose value is itself an
    // object or array is not taken as a key, but the search still goes down into it.
    if (j.is_object()) {
        for (auto& [k, v] : j.items()) {
            if (k == "picture" && v.is_string() && !v.get<std::string>().empty())
                out.insert(v.get<std::string>());
            LayoutPictures(v, out);
        }
    } else if (j.is_array()) {
        for (auto& v : j)
            LayoutPictures(v, out);
    }
}

// The store is built on the first call and shared by the tests of this program. Both roots are
// needed, since a key may belong to a source asset or to a generated one.
Platform::PictureStore& Store() {
    static Platform::PictureStore store = [] {
        Platform::PictureStore s;
        s.AddRoot(TM_SOURCE_ASSETS);
        s.AddRoot(TM_GENERATED_ASSETS);
        return s;
    }();
    return store;
}
} // namespace

TEST(GeneratedPictures, EveryPictureThatALayoutOrASkeletonNamesExists) {
    std::map<std::string, std::string> named; // key -> the file that names it
    std::error_code ec;
    fs::path ui = fs::path(TM_SOURCE_ASSETS) / "ui";
    // The error-code overloads do not throw: a folder that cannot be opened gives the end
    // iterator, and a failed step ends the loop.
    for (auto it = fs::recursive_directory_iterator(ui, ec); !ec && it != fs::recursive_directory_iterator();
         it.increment(ec)) {
        if (!it->is_regular_file() || it->path().extension() != ".json") continue;
        auto doc = ReadJsonFile(it->path());
        ASSERT_FALSE(doc.is_discarded()) << it->path() << " is not valid JSON";
        std::set<std::string> keys;
        LayoutPictures(doc, keys);
        // emplace keeps the first file seen for a key, so the failure message below names one file
        // even when several use the picture.
        for (auto& k : keys)
            named.emplace(k, it->path().string());
    }
    fs::path skeletons = fs::path(TM_SOURCE_ASSETS) / "skeletons";
    for (auto it = fs::directory_iterator(skeletons, ec); !ec && it != fs::directory_iterator();
         it.increment(ec)) {
        if (it->path().extension() != ".json") continue;
        auto doc = ReadJsonFile(it->path());
        ASSERT_FALSE(doc.is_discarded()) << it->path() << " is not valid JSON";
        for (auto& k : PictureKeysIn(doc))
            named.emplace(k, it->path().string());
    }
    for (auto& [key, file] : named)
        EXPECT_TRUE(Store().Exists(key)) << "\"" << key << "\" (named in " << file
                                         << ") is not drawn: add it to tools/assetgen/manifest.json";
}

TEST(GeneratedPictures, TheKeysBuiltFromMasterRecordsAndFixedNamesExist) {
    Catalogue cat = LoadCatalogue(TM_MASTER_DIR, fs::path(TM_SOURCE_ASSETS) / "skeletons");
    // The message is evaluated when the assertion fails, so front() is not called on an empty
    // list.
    ASSERT_TRUE(cat.errors.empty()) << cat.errors.front();
    ASSERT_FALSE(cat.cards.empty());
    ASSERT_FALSE(cat.characters.empty());
    std::vector<std::string> keys = {"Images/Cards/card_empty", "Images/Common/empty_white",
                                     "Images/Items/item_stone", "Images/Items/item_ark"};
    for (int i = 1; i <= 20; ++i)
        keys.push_back("Images/RankIcons/Rank_" + std::to_string(i));
    for (int i = 1; i <= 10; ++i)
        keys.push_back("Images/Items/item_" + std::to_string(i));
    for (int i = 0; i <= 4; ++i)
        keys.push_back("Images/Tutorial/tutorial_" + std::to_string(i) + "_sp");
    // An empty name means that the card has no such picture. Without these checks the bare folder
    // "Images/Cards/" would be looked up as a key.
    for (auto& card : cat.cards) {
        if (!card.Thumb.empty()) keys.push_back("Images/Cards/" + card.Thumb);
        if (!card.ThumbLarge.empty()) keys.push_back("Images/Cards/" + card.ThumbLarge);
    }
    // Character pictures are numbered by ResourceId, not by the character's own id: a ResourceId
    // of 11 asks for Chara_11, Deck_Chara_11 and three more.
    for (auto& chara : cat.characters)
        for (const char* prefix : {"Chara_", "Deck_Chara_", "Home_Chara_", "Ingame_Chara_", "Chara_Square_"})
            keys.push_back("Images/Characters/" + std::string(prefix) + std::to_string(chara.ResourceId));
    // The hit effects of every attribute and their ground forms.
    for (const char* name : {"Fire", "Water", "Leaf", "Light", "Dark", "Common"}) {
        keys.push_back(std::string("Images/Effects/hit_") + name);
        keys.push_back(std::string("Images/Effects/hit_") + name + "_ground");
    }
    for (auto& key : keys)
        EXPECT_TRUE(Store().Exists(key)) << key;
}

TEST(GeneratedPictures, EveryGeneratedPictureHasItsSizeAndIsNotBlank) {
    auto index = ReadJsonFile(fs::path(TM_GENERATED_ASSETS) / "pictures.json");
    ASSERT_TRUE(index.is_object() && index.contains("pictures")) << "pictures.json is missing or malformed";
    // A short or empty index would let the loop below pass with hardly a picture checked.
    ASSERT_GT(index["pictures"].size(), 300u);
    for (auto& entry : index["pictures"]) {
        std::string key = entry["key"];
        auto file = Store().FileOf(key);
        ASSERT_TRUE(file) << key;
        auto pic = Platform::Picture::Load(*file);
        ASSERT_TRUE(pic) << key;
        EXPECT_EQ(pic->width, entry["width"].get<int>()) << key;
        EXPECT_EQ(pic->height, entry["height"].get<int>()) << key;
        size_t visible = 0;
        std::set<uint32_t> colours;
        // Four bytes make one pixel, with alpha last. Fully transparent pixels are skipped, so
        // colour values hidden under zero alpha count neither as drawn nor as a colour.
        for (size_t i = 0; i + 3 < pic->rgba.size(); i += 4) {
            if (pic->rgba[i + 3] == 0) continue;
            ++visible;
            // Three colours are enough for the check below, so the set stops growing at eight
            // instead of collecting the shades of a whole picture.
            if (colours.size() < 8)
                colours.insert(uint32_t(pic->rgba[i]) << 24 | uint32_t(pic->rgba[i + 1]) << 16 |
                               uint32_t(pic->rgba[i + 2]) << 8 | pic->rgba[i + 3]);
        }
        // Multiplying by 50 keeps the 2% test in whole numbers: a 100 x 140 picture has 14000
        // pixels and needs 280 visible ones.
        size_t total = pic->rgba.size() / 4;
        // At least 2% of the picture is drawn; a picture that is not plain by design shows several colours.
        EXPECT_GE(visible * 50, total) << key << " is (nearly) empty";
        if (!entry["plain"].get<bool>()) {
            EXPECT_GE(colours.size(), 3u) << key << " is a flat colour";
        }
    }
}
