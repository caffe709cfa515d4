#pragma once
// Checks of a master set read generically (nlohmann), independent of the record code: the form of
// every document, the references between the documents, and the word keys that the client's sources
// and layouts look up. Each check returns readable problems; an empty list means the set passed.
#include <filesystem>
#include <map>
#include <nlohmann/json.hpp>
#include <set>
#include <string>
#include <string_view>
#include <vector>

namespace Tallowmere::Testing::MasterChecks {

using Problems = std::vector<std::string>;

// The fourteen documents the file store serves, by name.
extern const std::vector<std::string> kDocumentNames;

struct MasterSet {
    std::map<std::string, nlohmann::json> docs;
    Problems problems; // documents that are missing, not UTF-8 JSON, or start with a byte-order mark
    const nlohmann::json& operator[](const std::string& name) const;
    // The records of a list document, or of the one array of a named list ("Timelines", "Characters").
    const nlohmann::json& Records(const std::string& name) const;
};

MasterSet Load(const std::filesystem::path& dir);

// Required keys, no unknown keys, and the JSON type of every value of every record.
Problems CheckForms(const MasterSet& set);

// Unique keys, every id and name pointing at a record that exists, grids that are rectangular, texts
// in both languages, and the value ranges of the enumerations.
Problems CheckReferences(const MasterSet& set);

// The word keys of the lookups written in one C++ source text: GetWordData("key"),
// GetWordData(lang, "key") and GetWordDataWithValue("key", ...).
std::vector<std::string> WordKeysInSource(std::string_view text);
// The word keys of the LocalizeText behaviours of one layout document.
std::vector<std::string> WordKeysInLayout(const nlohmann::json& layout);
// Both, over every source file below `sources` and every layout file below `layouts`.
std::set<std::string> ScanWordKeys(const std::filesystem::path& sources, const std::filesystem::path& layouts,
                                   Problems& problems);

// The text of a word entry in one language, or nullptr.
const nlohmann::json* WordText(const MasterSet& set, const std::string& name, const std::string& lang);

std::string ReadFile(const std::filesystem::path& path, bool& ok);

} // namespace Tallowmere::Testing::MasterChecks
