#pragma once
// Where the texts of LocalText come from, and the change of language.
//
// - The current language is the game's (the shell owns it and installs its source); "ja" until then.
// - Label tables: files of assets/ui holding {"labels": {"key": {"ja": ..., "en": ...}, ...}}, loaded with
//   the layouts (Templates::LoadDirectory). A key defined twice is an error in the log; the first stays.
// - Word keys go to the resolver the game installs (its word table, with its own built-in fallback);
//   without one a word key shows as itself.
// - A text missing in the asked language shows in the first language it has, so a half-written label
//   shows something; the layout language test catches it.
//
// Relabel(root) shows every label text below root in the current language again and then tells every
// awake behaviour there (Behaviour::OnLanguageChanged), so screens redo the texts they compute.
#include "platform/LocalText.h"

#include <functional>
#include <nlohmann/json_fwd.hpp>
#include <optional>
#include <string>
#include <string_view>

namespace Tallowmere::Platform {

class Node;

class Labels {
public:
    using LanguageSource = std::function<std::string()>;
    using WordResolver = std::function<std::string(std::string_view lang, const std::string& key)>;

    static std::string Language();
    // An empty source goes back to "ja".
    static void SetLanguageSource(LanguageSource source);
    static void SetWordResolver(WordResolver resolver);

    // The label in lang; nullopt when no table holds the key.
    static std::optional<std::string> Find(const std::string& key, std::string_view lang);
    static bool Has(const std::string& key);
    // Adds the labels of one table file ({"labels": {...}}); errors name the file.
    static void AddTable(const nlohmann::json& table, const std::string& file);
    static void Clear();

    // The word key in lang, through the installed resolver.
    static std::string ResolveWord(std::string_view lang, const std::string& key);

    static void Relabel(Node& root);
    // The whole screen of the current App.
    static void RelabelAll();

    // Whether a text holds Japanese characters (kana, kanji, full-width forms, Japanese punctuation).
    static bool HasJapanese(std::string_view text);
};

} // namespace Tallowmere::Platform
