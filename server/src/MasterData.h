#pragma once
// The master documents the server serves at /public/<name>, and what its rules read from them: cards
// (rarity, type, attribute), card names, characters with their level tables, and the deck rules of
// "Common". Loaded once at start; a missing or unreadable document leaves its part empty with a warning.
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

namespace Tallowmere::Server {

enum CardRarity { kBronze = 1, kSilver = 2, kGold = 3, kPlatinum = 4, kLegend = 5 };
enum CardCategory { kAttackCategory = 0, kSupportCategory = 1, kSpecialCategory = 2 };
constexpr int kNoAttribute = 9;

struct MasterCard {
    int id = 0;
    int rarity = 0;
    int type = 0;
    int attribute = 0;
    int cost = 0;
    bool limited = false;
    std::map<std::string, std::string> names; // by language
};

struct MasterLevel {
    int level = 0;
    int experience = 0;
};

struct MasterCharacter {
    int id = 0;
    std::string name;
    int attribute = 0;
    std::vector<MasterLevel> levels;
};

struct DeckRules {
    int cardMax = 30;
    int legendMax = 1;
    int bronzeMax = 3;
    int silverMax = 3;
    int goldMax = 2;
    int platinumMax = 2;
    int legendCopiesMax = 1;
    // Copies of one card of that rarity a deck may hold; 0 for an unknown rarity.
    int CopiesFor(int rarity) const;
};

// Attack types 1 to 5 and 11 are attacks, 6 to 8 supports, everything else specials.
CardCategory CategoryOf(int cardType);

class MasterData {
public:
    // The fourteen documents of the file store.
    static const std::vector<std::string>& DocumentNames();

    // Reads the documents the rules need from `dir`; returns the warnings it logged.
    std::vector<std::string> Load(const std::filesystem::path& dir);

    // The file of a document by its name (only the fourteen; either "<name>" or "<name>.json").
    std::optional<std::filesystem::path> DocumentFile(const std::string& name) const;

    const std::vector<MasterCard>& Cards() const { return cards_; }
    const std::vector<MasterCharacter>& Characters() const { return characters_; }
    const MasterCard* Card(int id) const;
    const MasterCharacter* Character(int id) const;
    const DeckRules& Rules() const { return rules_; }
    // The featured cards of the gacha screen ("GachaGold" of Common), in order.
    const std::vector<int>& FeaturedCards() const { return featured_; }
    // The card's name in the language, else in the other one, else "#id".
    std::string CardName(int id, const std::string& lang) const;
    // Level for the experience, by the character's level table (1 below the second entry); 1 when the
    // character is unknown.
    int Level(int characterId, int64_t experience) const;
    // Experience of the character's last level (the most a character can gather); 0 when unknown.
    int64_t MaxExperience(int characterId) const;

private:
    std::filesystem::path dir_;
    std::vector<MasterCard> cards_;
    std::vector<MasterCharacter> characters_;
    std::unordered_map<int, size_t> cardIndex_, characterIndex_;
    DeckRules rules_;
    std::vector<int> featured_;
};

} // namespace Tallowmere::Server
