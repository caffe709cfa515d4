/*
 * Gathers the records to draw into one catalogue: cards, characters and the picture keys named by
 * skeleton documents. Input problems are collected as text instead of stopping the load, so one
 * bad file does not hide the next. A missing card or character file is replaced by built-in
 * samples and a note, while one that is present but malformed adds an error and leaves its list
 * empty. Skeleton parts carry only a resource id, which is matched to a character's attribute
 * later by lookup.
 */
#include "Catalogue.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <fstream>
#include <set>
#include <sstream>

namespace Tallowmere::AssetGen {

namespace fs = std::filesystem;

namespace {
// Parsing runs with exceptions off, so bad or empty text comes back as a discarded value, which
// must be tested before use. On false, error is set and out must not be read.
bool ReadJson(const fs::path& file, nlohmann::json& out, std::string& error) {
    std::ifstream in(file, std::ios::binary);
    if (!in) {
        error = file.string() + ": cannot be opened";
        return false;
    }
    std::stringstream ss;
    ss << in.rdbuf();
    out = nlohmann::json::parse(ss.str(), nullptr, false);
    if (out.is_discarded()) {
        error = file.string() + ": not valid JSON";
        return false;
    }
    return true;
}

// Fractions are cut toward zero, so 2.7 gives 2. A number written as a string counts as absent and
// yields the fallback.
int IntField(const nlohmann::json& o, const char* name, int fallback) {
    auto it = o.find(name);
    return it != o.end() && it->is_number() ? static_cast<int>(it->get<double>()) : fallback;
}

std::string TextField(const nlohmann::json& o, const char* name) {
    auto it = o.find(name);
    return it != o.end() && it->is_string() ? it->get<std::string>() : std::string();
}

// Walks values depth first; object member names are not tested. The seen set keeps only the first
// occurrence of a key, so out holds no duplicates.
void CollectKeys(const nlohmann::json& j, std::vector<std::string>& out, std::set<std::string>& seen) {
    if (j.is_string()) {
        const auto& s = j.get_ref<const std::string&>();
        if (s.rfind("Images/", 0) == 0 && seen.insert(s).second) out.push_back(s);
    } else if (j.is_array() || j.is_object()) {
        for (auto& v : j)
            CollectKeys(v, out, seen);
    }
}
} // namespace

// The first character with the id wins if several share it.
int Catalogue::AttributeOfResource(int resourceId) const {
    for (auto& c : characters)
        if (c.ResourceId == resourceId) return c.Attribute;
    return 9;
}

std::vector<std::string> PictureKeysIn(const nlohmann::json& doc) {
    std::vector<std::string> out;
    std::set<std::string> seen;
    CollectKeys(doc, out, seen);
    return out;
}

std::vector<CardEntry> SampleCards() {
    // One card per type, the attributes and rarities spread across them.
    std::vector<CardEntry> cards;
    const int attributes[] = {1, 2, 3, 4, 5, 9};
    for (int type = 1; type <= 11; ++type) {
        for (int k = 0; k < 2; ++k) {
            CardEntry c;
            c.CardId = 1000 + type * 10 + k;
            c.CardType = type;
            // The step of 3 in a table of 6 gives a type's two cards different attributes: type 1
            // takes indexes 1 and 4, so attributes 2 and 5.
            c.Attribute = attributes[(type + k * 3) % 6];
            c.Rarity = 1 + (type + k) % 5;
            c.Thumb = "card_" + std::to_string(c.CardId);
            c.ThumbLarge = "card_" + std::to_string(c.CardId) + "_large";
            cards.push_back(c);
        }
    }
    return cards;
}

std::vector<CharacterEntry> SampleCharacters() {
    return {{1, 1, 1}, {2, 2, 2}, {3, 3, 3}};
}

Catalogue LoadCatalogue(const fs::path& masterDir, const fs::path& skeletonDir) {
    Catalogue cat;
    std::error_code ec;

    fs::path cardsFile = masterDir / "Cards";
    if (fs::exists(cardsFile, ec)) {
        nlohmann::json doc;
        std::string error;
        if (!ReadJson(cardsFile, doc, error)) {
            cat.errors.push_back(error);
        } else if (!doc.is_array()) {
            cat.errors.push_back(cardsFile.string() + ": expected a JSON array of cards");
        } else {
            for (auto& o : doc) {
                if (!o.is_object()) continue;
                CardEntry c;
                c.CardId = IntField(o, "CardId", 0);
                c.CardType = IntField(o, "CardType", 0);
                c.Rarity = IntField(o, "Rarity", 1);
                c.Attribute = IntField(o, "Attribute", 9);
                c.Thumb = TextField(o, "Thumb");
                c.ThumbLarge = TextField(o, "ThumbLarge");
                cat.cards.push_back(c);
            }
        }
    } else {
        cat.cards = SampleCards();
        cat.notes.push_back(cardsFile.string() + " is missing: drawing the built-in sample cards");
    }

    fs::path charaFile = masterDir / "Character";
    if (fs::exists(charaFile, ec)) {
        nlohmann::json doc;
        std::string error;
        if (!ReadJson(charaFile, doc, error)) {
            cat.errors.push_back(error);
        } else if (!doc.is_object() || !doc.contains("Characters") || !doc["Characters"].is_array()) {
            cat.errors.push_back(charaFile.string() + ": expected {\"Characters\": [...]}");
        } else {
            for (auto& o : doc["Characters"]) {
                if (!o.is_object()) continue;
                CharacterEntry c;
                c.CharaId = IntField(o, "CharaId", 0);
                c.Attribute = IntField(o, "Attribute", 9);
                // Falls back to CharaId, which therefore has to be read first.
                c.ResourceId = IntField(o, "ResourceId", c.CharaId);
                cat.characters.push_back(c);
            }
        }
    } else {
        cat.characters = SampleCharacters();
        cat.notes.push_back(charaFile.string() +
                            " is missing: drawing the built-in sample characters 1 to 3");
    }

    if (fs::is_directory(skeletonDir, ec)) {
        std::vector<fs::path> files;
        for (auto& e : fs::directory_iterator(skeletonDir, ec))
            if (e.is_regular_file() && e.path().extension() == ".json") files.push_back(e.path());
        // Directory order is unspecified; sorting keeps parts and errors in the same order on each
        // run.
        std::sort(files.begin(), files.end());
        for (auto& f : files) {
            nlohmann::json doc;
            std::string error;
            if (!ReadJson(f, doc, error)) {
                cat.errors.push_back(error);
                continue;
            }
            // The first run of digits in the file name is the character's resource id ("chara_3").
            std::string stem = f.stem().string();
            int resourceId = 0;
            auto first =
                std::find_if(stem.begin(), stem.end(), [](unsigned char c) { return std::isdigit(c); });
            // Parsing stops at the first non-digit, so "chara_12_b4" gives 12. A name without
            // digits, or a number too large for int, leaves 0.
            if (first != stem.end()) std::from_chars(&*first, stem.data() + stem.size(), resourceId);
            // Duplicates are dropped per file only, so a key named by two skeletons is listed once
            // for each.
            for (auto& key : PictureKeysIn(doc))
                cat.skeletonParts.push_back({key, resourceId, f.filename().string()});
        }
    }
    return cat;
}

} // namespace Tallowmere::AssetGen
