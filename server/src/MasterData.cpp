/*
 * Reads the master documents from a folder into cards, characters and deck rules, and answers
 * lookups on them. Load fills the vectors and, beside them, maps from id to vector position,
 * through which Card and Character find their element; names, levels and experience limits build
 * on those two. Bad input is logged and skipped, so the lookups have to cope with empty data and
 * do so with fallbacks. Load replaces everything, so pointers and references obtained earlier must
 * not be used across it.
 */
#include "MasterData.h"

#include <algorithm>
#include <fstream>
#include <nlohmann/json.hpp>
#include <spdlog/spdlog.h>

namespace Tallowmere::Server {

using nlohmann::json;

int DeckRules::CopiesFor(int rarity) const {
    switch (rarity) {
    case kBronze:
        return bronzeMax;
    case kSilver:
        return silverMax;
    case kGold:
        return goldMax;
    case kPlatinum:
        return platinumMax;
    case kLegend:
        // Copies of one legend card, from DeckRareMaxLegend. legendMax is a separate rule, read
        // from DeckLegendMax, and plays no part here.
        return legendCopiesMax;
    default:
        return 0;
    }
}

// Types 9 and 10 fall through to special, and so does 0, the value Load gives a card without a
// numeric CardType.
CardCategory CategoryOf(int cardType) {
    if ((cardType >= 1 && cardType <= 5) || cardType == 11) return kAttackCategory;
    if (cardType >= 6 && cardType <= 8) return kSupportCategory;
    return kSpecialCategory;
}

const std::vector<std::string>& MasterData::DocumentNames() {
    static const std::vector<std::string> names = {"Version", "Common",    "News",      "Cards",  "CardWord",
                                                   "Attacks", "Timelines", "SourcePos", "Debuff", "Character",
                                                   "Object",  "Help_ja",   "Help_en",   "Word"};
    return names;
}

std::optional<std::filesystem::path> MasterData::DocumentFile(const std::string& name) const {
    const auto& names = DocumentNames();
    // The name must match the fixed list before it is joined to the folder, so something like
    // "../x" never becomes a path.
    if (std::find(names.begin(), names.end(), name) == names.end()) return std::nullopt;
    std::error_code ec;
    // The plain name is tried first and wins when both files exist. With the error_code overload,
    // a path that cannot be examined counts as absent instead of throwing.
    for (const auto& candidate : {dir_ / name, dir_ / (name + ".json")})
        if (std::filesystem::is_regular_file(candidate, ec)) return candidate;
    return std::nullopt;
}

namespace {

// Reads through double, so 3.0 and 3.7 both give 3. A missing key or a value that is not a number
// gives 0.
int IntOf(const json& o, const char* key) {
    auto it = o.find(key);
    if (it == o.end() || !it->is_number()) return 0;
    return static_cast<int>(it->get<double>());
}

// Only a JSON true counts; 1 or "true" gives false.
bool BoolOf(const json& o, const char* key) {
    auto it = o.find(key);
    return it != o.end() && it->is_boolean() && it->get<bool>();
}

std::string TextOf(const json& o, const char* key) {
    auto it = o.find(key);
    return it != o.end() && it->is_string() ? it->get<std::string>() : std::string();
}

} // namespace

// Cards has to be read before CardWord, whose names are attached to cards already in cardIndex_.
// Everything is cleared first, so a second call leaves nothing of the earlier folder behind, even
// when the new one is missing.
std::vector<std::string> MasterData::Load(const std::filesystem::path& dir) {
    // Set before anything is read, because DocumentFile looks in dir_.
    dir_ = dir;
    cards_.clear();
    characters_.clear();
    cardIndex_.clear();
    characterIndex_.clear();
    rules_ = DeckRules{};
    featured_.clear();
    std::vector<std::string> warnings;
    auto warn = [&](const std::string& text) {
        spdlog::warn("master data: {}", text);
        warnings.push_back(text);
    };
    std::error_code ec;
    if (!std::filesystem::is_directory(dir, ec)) {
        warn("the folder " + dir.string() +
             " is missing: no master documents are served, new players get no cards, characters or decks");
        return warnings;
    }
    // Logs its own warning before returning nullopt, so the callers simply skip the document.
    auto read = [&](const std::string& name) -> std::optional<json> {
        auto file = DocumentFile(name);
        if (!file) {
            warn("the document " + name + " is missing");
            return std::nullopt;
        }
        std::ifstream in(*file, std::ios::binary);
        std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        // With exceptions switched off, broken JSON comes back as a discarded value, which is
        // tested next.
        json j = json::parse(text, nullptr, false);
        if (j.is_discarded()) {
            warn("the document " + name + " is not valid JSON");
            return std::nullopt;
        }
        return j;
    };

    if (auto j = read("Cards")) {
        if (!j->is_array())
            warn("the document Cards is not a list");
        else
            for (const json& c : *j) {
                if (!c.is_object()) continue;
                MasterCard card;
                card.id = IntOf(c, "CardId");
                card.rarity = IntOf(c, "Rarity");
                card.type = IntOf(c, "CardType");
                card.attribute = IntOf(c, "Attribute");
                card.cost = IntOf(c, "Cost");
                card.limited = BoolOf(c, "Limited");
                if (cardIndex_.count(card.id)) continue; // the first one wins, as in the client
                // A position, not a pointer: cards_ may move its elements as it grows, but
                // positions stay right.
                cardIndex_[card.id] = cards_.size();
                cards_.push_back(std::move(card));
            }
    }
    if (auto j = read("CardWord")) {
        if (!j->is_array())
            warn("the document CardWord is not a list");
        else
            for (const json& w : *j) {
                if (!w.is_object()) continue;
                auto it = cardIndex_.find(IntOf(w, "Id"));
                auto data = w.find("Data");
                // Words for an id that Cards does not have are dropped without a warning.
                if (it == cardIndex_.end() || data == w.end() || !data->is_array()) continue;
                // emplace keeps an existing entry, so the first name given for a language wins,
                // even across several records with the same Id.
                for (const json& word : *data)
                    if (word.is_object())
                        cards_[it->second].names.emplace(TextOf(word, "Lang"), TextOf(word, "Name"));
            }
    }
    if (auto j = read("Character")) {
        // Unlike Cards and CardWord, this document is an object with the list under "Characters".
        auto list = j->is_object() ? j->find("Characters") : j->end();
        if (!j->is_object() || list == j->end() || !list->is_array())
            warn("the document Character has no list");
        else
            for (const json& c : *list) {
                if (!c.is_object()) continue;
                MasterCharacter ch;
                ch.id = IntOf(c, "CharaId");
                ch.name = TextOf(c, "CharaName");
                ch.attribute = IntOf(c, "Attribute");
                auto params = c.find("Params");
                // The levels keep the order of the document. Level and MaxExperience rely on it
                // rising by experience, as nothing sorts the table.
                if (params != c.end() && params->is_array())
                    for (const json& p : *params)
                        if (p.is_object()) ch.levels.push_back({IntOf(p, "Lv"), IntOf(p, "Exp")});
                // As with cards, the first character with an id wins.
                if (characterIndex_.count(ch.id)) continue;
                characterIndex_[ch.id] = characters_.size();
                characters_.push_back(std::move(ch));
            }
    }
    if (auto j = read("Common")) {
        if (!j->is_object())
            warn("the document Common is not an object");
        else {
            // Only a positive integer replaces the default. With DeckCardMax missing, 0 or written
            // as "40", decks stay at 30 cards.
            auto rule = [&](const char* key, int& field) {
                if (j->contains(key) && (*j)[key].is_number_integer() && (*j)[key].get<int>() > 0)
                    field = (*j)[key].get<int>();
            };
            rule("DeckCardMax", rules_.cardMax);
            rule("DeckLegendMax", rules_.legendMax);
            rule("DeckRareMaxBronze", rules_.bronzeMax);
            rule("DeckRareMaxSilver", rules_.silverMax);
            rule("DeckRareMaxGold", rules_.goldMax);
            rule("DeckRareMaxPlatinum", rules_.platinumMax);
            rule("DeckRareMaxLegend", rules_.legendCopiesMax);
            // Order and duplicates are kept, and the ids are not checked against Cards; SeedGachas
            // passes over unknown and repeated ones.
            if (auto it = j->find("GachaGold"); it != j->end() && it->is_array())
                for (const json& id : *it)
                    if (id.is_number_integer()) featured_.push_back(id.get<int>());
        }
    }
    // The four documents named here were already reported by `read` if missing. The others are
    // only checked for being there; their content is not parsed.
    for (const auto& name : DocumentNames())
        if (name != "Cards" && name != "CardWord" && name != "Character" && name != "Common" &&
            !DocumentFile(name))
            warn("the document " + name + " is missing");
    spdlog::info("master data: {} cards, {} characters, decks of {} cards", cards_.size(), characters_.size(),
                 rules_.cardMax);
    return warnings;
}

// The pointer leads into cards_ and holds until the next Load; nullptr for an unknown id.
const MasterCard* MasterData::Card(int id) const {
    auto it = cardIndex_.find(id);
    return it == cardIndex_.end() ? nullptr : &cards_[it->second];
}

const MasterCharacter* MasterData::Character(int id) const {
    auto it = characterIndex_.find(id);
    return it == characterIndex_.end() ? nullptr : &characters_[it->second];
}

std::string MasterData::CardName(int id, const std::string& lang) const {
    const MasterCard* c = Card(id);
    if (c) {
        auto it = c->names.find(lang);
        if (it != c->names.end() && !it->second.empty()) return it->second;
        // The map is ordered by language code, so with several other names the first non-empty one
        // in that order is taken: a card with only a "ja" name gives that name for "en".
        for (const auto& [l, n] : c->names)
            if (!n.empty()) return n;
    }
    // Reached for an unknown id and also for a card whose names are all empty; id 42 gives "#42".
    std::string fallback = std::to_string(id);
    fallback.insert(fallback.begin(), '#');
    return fallback;
}

int MasterData::Level(int characterId, int64_t experience) const {
    const MasterCharacter* c = Character(characterId);
    if (!c || c->levels.empty()) return 1;
    // Negative experience counts as 0.
    int64_t e = experience < 0 ? 0 : experience;
    // Looks for the first entry not yet reached and returns the level before it. With levels 1, 2,
    // 3 at 0, 100, 300, an experience of 150 stops at 300 and gives 2, while exactly 300 reaches
    // 3. Past the last entry the last level holds.
    for (size_t i = 0; i < c->levels.size(); ++i)
        if (c->levels[i].experience > e) return i == 0 ? 1 : c->levels[i - 1].level;
    return c->levels.back().level;
}

int64_t MasterData::MaxExperience(int characterId) const {
    const MasterCharacter* c = Character(characterId);
    if (!c || c->levels.empty()) return 0;
    // Takes the last entry, not the largest, so it too depends on the order of the table.
    return c->levels.back().experience;
}

} // namespace Tallowmere::Server
