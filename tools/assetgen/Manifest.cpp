/*
 * Turns a JSON manifest of picture patterns into a flat list of drawing jobs. ExpandManifest
 * checks one entry at a time, asks VariantsOf for the sets of variables the entry runs over, and
 * for each set fills in the key and then the parameters. A key must pass IsSafeKey and must not be
 * taken by an earlier job before its own job is added. Problems are collected as text in the
 * result, so an entry rejected by these checks does not stop the others.
 */
#include "Manifest.h"

#include "Recipes.h"

#include <set>

namespace Tallowmere::AssetGen {

namespace {
using Vars = std::vector<std::pair<std::string, nlohmann::json>>;

// Null, lists and objects give an empty text, which Substitute treats as a missing value. Integers
// are tested before other numbers because the double branch writes six decimals: 7 must become
// "7", not "7.000000".
std::string VarText(const nlohmann::json& v) {
    if (v.is_string()) return v.get<std::string>();
    if (v.is_number_integer()) return std::to_string(v.get<long long>());
    if (v.is_number()) return std::to_string(v.get<double>());
    if (v.is_boolean()) return v.get<bool>() ? "true" : "false";
    return {};
}

// Replaces every "{name}" of a variable; false when a variable used in the text is empty.
bool Substitute(std::string& text, const Vars& vars) {
    // Variables are applied one after the other, so text brought in by one can still hold the
    // token of a later one. A token with no matching variable stays as it is; in a key its braces
    // then make IsSafeKey refuse it.
    for (auto& [name, value] : vars) {
        std::string token = "{" + name + "}";
        std::string replacement = VarText(value);
        for (size_t at = text.find(token); at != std::string::npos; at = text.find(token, at)) {
            if (replacement.empty()) return false;
            text.replace(at, token.size(), replacement);
            // Continuing behind the inserted text keeps a value that contains its own token from
            // being replaced without end.
            at += replacement.size();
        }
    }
    return true;
}

// Rebuilds the parameter tree with the variables filled in at any depth; the names of object
// members are copied unchanged. With i = 7, "{i}" becomes the number 7 while "n{i}" becomes the
// text "n7".
nlohmann::json SubstituteParams(const nlohmann::json& j, const Vars& vars) {
    if (j.is_string()) {
        std::string s = j.get<std::string>();
        // A parameter that is exactly one variable takes the variable's value with its type.
        for (auto& [name, value] : vars)
            if (s == "{" + name + "}") return value;
        Substitute(s, vars);
        return s;
    }
    if (j.is_object()) {
        nlohmann::json out = nlohmann::json::object();
        for (auto& [k, v] : j.items())
            out[k] = SubstituteParams(v, vars);
        return out;
    }
    if (j.is_array()) {
        nlohmann::json out = nlohmann::json::array();
        for (auto& v : j)
            out.push_back(SubstituteParams(v, vars));
        return out;
    }
    return j;
}

// Gives one set of variables per picture to draw. Failure is reported only through error, since an
// empty result is also valid, for example from an empty "each" list.
std::vector<Vars> VariantsOf(const nlohmann::json& entry, const Catalogue& cat, std::string& error) {
    std::vector<Vars> variants;
    int kinds = int(entry.contains("range")) + int(entry.contains("each")) + int(entry.contains("from"));
    if (kinds > 1) {
        error = "use at most one of \"range\", \"each\" and \"from\"";
        return {};
    }
    if (entry.contains("range")) {
        auto& r = entry["range"];
        if (!r.is_array() || r.size() != 2 || !r[0].is_number_integer() || !r[1].is_number_integer()) {
            error = "\"range\" must be [first, last]";
            return {};
        }
        int a = r[0].get<int>(), b = r[1].get<int>();
        if (b < a || b - a > 10000) {
            error = "\"range\" must be ascending and hold at most 10000 values";
            return {};
        }
        for (int i = a; i <= b; ++i)
            variants.push_back({{"i", i}});
    } else if (entry.contains("each")) {
        auto& e = entry["each"];
        if (!e.is_array()) {
            error = "\"each\" must be a list of objects";
            return {};
        }
        for (auto& o : e) {
            if (!o.is_object()) {
                error = "\"each\" must be a list of objects";
                return {};
            }
            Vars v;
            for (auto& [k, val] : o.items())
                v.emplace_back(k, val);
            variants.push_back(std::move(v));
        }
    } else if (entry.contains("from")) {
        std::string from = entry["from"].is_string() ? entry["from"].get<std::string>() : "";
        if (from == "cards") {
            for (auto& c : cat.cards)
                variants.push_back({{"CardId", c.CardId},
                                    {"Thumb", c.Thumb},
                                    {"ThumbLarge", c.ThumbLarge},
                                    {"CardType", c.CardType},
                                    {"Rarity", c.Rarity},
                                    {"Attribute", c.Attribute}});
        } else if (from == "characters") {
            // Characters with a repeated ResourceId are dropped, so the first one in catalogue
            // order supplies CharaId and Attribute for that id.
            std::set<int> seen;
            for (auto& c : cat.characters)
                if (seen.insert(c.ResourceId).second)
                    variants.push_back(
                        {{"id", c.ResourceId}, {"CharaId", c.CharaId}, {"Attribute", c.Attribute}});
        } else if (from == "skeleton_parts") {
            for (auto& p : cat.skeletonParts)
                variants.push_back({{"part_key", p.key},
                                    {"id", p.resourceId},
                                    {"Attribute", cat.AttributeOfResource(p.resourceId)},
                                    {"file", p.file}});
        } else {
            error = "\"from\" must be \"cards\", \"characters\" or \"skeleton_parts\"";
            return {};
        }
    } else {
        // An entry without any of the three gets one set with no variables, so the caller's loop
        // still runs once for it.
        variants.push_back({});
    }
    return variants;
}
} // namespace

// Checks the key segment by segment. "Images/../x" fails at its second segment, but "a..b" passes,
// because "." and ".." are refused only as whole segments.
bool IsSafeKey(const std::string& key) {
    if (key.empty() || key.front() == '/' || key.back() == '/') return false;
    size_t start = 0;
    while (start <= key.size()) {
        size_t end = key.find('/', start);
        if (end == std::string::npos) end = key.size();
        std::string seg = key.substr(start, end - start);
        if (seg.empty() || seg == "." || seg == "..") return false;
        for (char ch : seg) {
            bool ok = (ch >= 'a' && ch <= 'z') || (ch >= 'A' && ch <= 'Z') || (ch >= '0' && ch <= '9') ||
                      ch == '_' || ch == '-' || ch == '.';
            if (!ok) return false;
        }
        start = end + 1;
    }
    return true;
}

Expansion ExpandManifest(const nlohmann::json& manifest, const Catalogue& catalogue) {
    Expansion out;
    // The order of the tests matters: reading a missing member of a const json object is
    // undefined, so contains must come first.
    if (!manifest.is_object() || !manifest.contains("pictures") || !manifest["pictures"].is_array()) {
        out.errors.push_back("the manifest must be an object with a \"pictures\" list");
        return out;
    }
    const auto& recipes = Recipes();
    std::set<std::string> keys;
    int index = 0;
    for (auto& entry : manifest["pictures"]) {
        // Counted from 0 and advanced before any check, so the number keeps matching the position
        // in the list when entries are skipped.
        std::string where = "entry " + std::to_string(index++);
        if (!entry.is_object() || !entry.contains("key") || !entry["key"].is_string()) {
            out.errors.push_back(where + ": needs a \"key\" text");
            continue;
        }
        std::string keyPattern = entry["key"].get<std::string>();
        where += " (" + keyPattern + ")";
        std::string recipe = entry.value("recipe", "");
        if (!recipes.count(recipe)) {
            out.errors.push_back(where + ": unknown recipe \"" + recipe + "\"");
            continue;
        }
        auto& size = entry.contains("size") ? entry["size"] : nlohmann::json();
        if (!size.is_array() || size.size() != 2 || !size[0].is_number_integer() ||
            !size[1].is_number_integer() || size[0].get<int>() < 1 || size[1].get<int>() < 1 ||
            size[0].get<int>() > 4096 || size[1].get<int>() > 4096) {
            out.errors.push_back(where + ": \"size\" must be [width, height] in 1…4096");
            continue;
        }
        nlohmann::json params = entry.contains("params") ? entry["params"] : nlohmann::json::object();
        if (!params.is_object()) {
            out.errors.push_back(where + ": \"params\" must be an object");
            continue;
        }
        std::string error;
        auto variants = VariantsOf(entry, catalogue, error);
        if (!error.empty()) {
            out.errors.push_back(where + ": " + error);
            continue;
        }
        for (auto& vars : variants) {
            std::string key = keyPattern;
            if (!Substitute(key, vars)) continue; // a record without that picture name
            if (!IsSafeKey(key)) {
                out.errors.push_back(where + ": \"" + key + "\" is not a valid picture key");
                continue;
            }
            // The set spans all entries, so the first entry to claim a key draws it and the order
            // of the manifest decides. A repeat in a "from" entry is dropped without a note, as
            // several records may name the same picture.
            if (!keys.insert(key).second) {
                if (!entry.contains("from"))
                    out.notes.push_back(where + ": \"" + key + "\" is drawn by an earlier entry already");
                continue;
            }
            Job job;
            job.key = key;
            job.recipe = recipe;
            job.width = size[0].get<int>();
            job.height = size[1].get<int>();
            job.params = SubstituteParams(params, vars);
            // Variables are written after the entry's own parameters and replace those of the same
            // name; "key" comes last and replaces both. Params::Seed reads that "key".
            for (auto& [name, value] : vars)
                job.params[name] = value;
            job.params["key"] = key;
            job.plain = entry.value("plain", false);
            out.jobs.push_back(std::move(job));
        }
    }
    return out;
}

} // namespace Tallowmere::AssetGen
