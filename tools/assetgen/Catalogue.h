#pragma once
// What the picture generator draws per record: the cards of the card catalogue, the characters, and the
// part pictures that the characters' skeleton files name.
#include <filesystem>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

namespace Tallowmere::AssetGen {

struct CardEntry {
    int CardId = 0, CardType = 0, Rarity = 1, Attribute = 9;
    std::string Thumb, ThumbLarge;
};

struct CharacterEntry {
    int CharaId = 0, Attribute = 9, ResourceId = 0;
};

// One picture key named by a skeleton file, with the resource id of the character it belongs to
// (from the file name "chara_<id>.json").
struct SkeletonPart {
    std::string key;
    int resourceId = 0;
    std::string file;
};

struct Catalogue {
    std::vector<CardEntry> cards;
    std::vector<CharacterEntry> characters;
    std::vector<SkeletonPart> skeletonParts;
    std::vector<std::string> notes;  // informational lines (a built-in sample used, …)
    std::vector<std::string> errors; // unreadable inputs; the generator fails on any
    // The attribute of a character by resource id (9 when unknown).
    int AttributeOfResource(int resourceId) const;
};

// Reads "Cards" and "Character" from the master folder (built-in samples when a file is missing) and
// every "*.json" of the skeleton folder (none when the folder is missing).
Catalogue LoadCatalogue(const std::filesystem::path& masterDir, const std::filesystem::path& skeletonDir);

// Every picture key a document names: each string value, anywhere in it, that starts with "Images/".
std::vector<std::string> PictureKeysIn(const nlohmann::json& doc);

// The built-in samples, used when the master documents are not there yet.
std::vector<CardEntry> SampleCards();
std::vector<CharacterEntry> SampleCharacters();

} // namespace Tallowmere::AssetGen
