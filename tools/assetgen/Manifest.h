#pragma once
// The manifest: one entry per picture key or key pattern, each naming a drawing recipe, a size and
// parameters. Expansion turns it into one job per picture.
//
// An entry: {"key": "Images/RankIcons/Rank_{i}", "recipe": "rank_icon", "size": [128, 128],
//            "params": {...}, and at most one of
//            "range": [first, last]              variable i over the integers,
//            "each": [{"name": "blue", ...}]     the variables of each object,
//            "from": "cards" | "characters" | "skeleton_parts"   one picture per record,
//            "plain": true                       a single flat colour by design (not "blank")}
// "{name}" in the key and in text parameters is replaced by the variable's value; variables are also
// parameters themselves. An expansion whose key comes out empty or with an empty variable is skipped.
#include "Catalogue.h"

#include <nlohmann/json.hpp>
#include <string>
#include <vector>

namespace Tallowmere::AssetGen {

struct Job {
    std::string key;
    std::string recipe;
    int width = 0, height = 0;
    nlohmann::json params; // with "key" and the variables
    bool plain = false;
};

struct Expansion {
    std::vector<Job> jobs;
    std::vector<std::string> errors;
    std::vector<std::string> notes;
};

// A key is a relative path of plain name segments ("Images/Cards/card_1"): no "..", no absolute path,
// no empty segment, only letters, digits, '_', '-' and '.'.
bool IsSafeKey(const std::string& key);

Expansion ExpandManifest(const nlohmann::json& manifest, const Catalogue& catalogue);

} // namespace Tallowmere::AssetGen
