/*
 * Keeps the language source, the word resolver and the label tables in one process-wide state, and
 * answers text lookups from it. AddTable fills the tables, and Find and Has ask Templates to load
 * its defaults before they search. A change of language is shown by Relabel, which first refreshes
 * the text nodes below a root and then calls the awake behaviours found there.
 */
#include "platform/Labels.h"

#include "net/Log.h"
#include "platform/App.h"
#include "platform/Behaviour.h"
#include "platform/Templates.h"
#include "platform/Text.h"

#include <nlohmann/json.hpp>
#include <unordered_map>

namespace Tallowmere::Platform {

namespace {

struct State {
    Labels::LanguageSource language;
    Labels::WordResolver words;
    std::unordered_map<std::string, LocalText::Languages> labels;
};

State& S() {
    static State s;
    return s;
}

// Texts are relabelled during the walk itself, while behaviours are only gathered for later. A
// destroyed node is skipped together with its subtree.
void Collect(Node& node, std::vector<std::weak_ptr<Behaviour>>& behaviours) {
    if (node.IsDestroyed()) return;
    if (node.Kind() == NodeKind::Text) static_cast<Text&>(node).Relabel();
    for (const auto& b : node.Behaviours())
        if (b->awoken && !b->destroyedCalled) behaviours.push_back(b);
    for (const auto& child : node.Children())
        Collect(*child, behaviours);
}

} // namespace

// The source is asked on each call and nothing is cached, so a new language counts from the next
// lookup. An empty answer is treated like a missing source.
std::string Labels::Language() {
    const auto& source = S().language;
    if (source) {
        std::string lang = source();
        if (!lang.empty()) return lang;
    }
    return "ja";
}

void Labels::SetLanguageSource(LanguageSource source) {
    S().language = std::move(source);
}

void Labels::SetWordResolver(WordResolver resolver) {
    S().words = std::move(resolver);
}

std::optional<std::string> Labels::Find(const std::string& key, std::string_view lang) {
    Templates::LoadDefaults();
    auto& labels = S().labels;
    auto it = labels.find(key);
    if (it == labels.end()) return std::nullopt;
    const std::string* fallback = nullptr;
    for (const auto& [l, t] : it->second) {
        if (l == lang) return t;
        // The first entry is the fallback until "ja" turns up: with "en" and "ja" present, asking
        // for "fr" gives the "ja" text.
        if (!fallback || l == "ja") fallback = &t;
    }
    return fallback ? *fallback : std::string();
}

bool Labels::Has(const std::string& key) {
    Templates::LoadDefaults();
    return S().labels.count(key) > 0;
}

void Labels::AddTable(const nlohmann::json& table, const std::string& file) {
    const auto& entries = table["labels"];
    if (!entries.is_object()) {
        Log::Errorf("label file {}: \"labels\" is not an object", file);
        return;
    }
    auto& labels = S().labels;
    for (auto it = entries.begin(); it != entries.end(); ++it) {
        LocalText::Languages texts;
        // A bad entry is logged and skipped as a whole, while the other entries of the table are
        // still added.
        bool ok = it.value().is_object() && !it.value().empty();
        if (ok)
            for (auto t = it.value().begin(); t != it.value().end(); ++t) {
                if (!t.value().is_string()) {
                    ok = false;
                    break;
                }
                texts.emplace_back(t.key(), t.value().get<std::string>());
            }
        if (!ok) {
            Log::Errorf("label file {}: '{}' is not {{\"ja\": text, \"en\": text}}", file, it.key());
            continue;
        }
        if (!labels.emplace(it.key(), std::move(texts)).second)
            Log::Errorf("label file {}: '{}' is already defined", file, it.key());
    }
}

void Labels::Clear() {
    S().labels.clear();
}

std::string Labels::ResolveWord(std::string_view lang, const std::string& key) {
    const auto& words = S().words;
    return words ? words(lang, key) : key;
}

void Labels::Relabel(Node& root) {
    // Texts first, so that a behaviour that computes its own texts writes over the layout's labels.
    std::vector<std::weak_ptr<Behaviour>> behaviours;
    Collect(root, behaviours);
    // An earlier handler may have destroyed a behaviour later in the list, so each one is locked
    // and checked again just before its call.
    for (const auto& weak : behaviours)
        if (auto b = weak.lock(); b && !b->destroyedCalled) b->OnLanguageChanged();
}

void Labels::RelabelAll() {
    if (App::HasCurrent()) Relabel(App::Current().Root());
}

bool Labels::HasJapanese(std::string_view text) {
    // Decoding first lets the ranges compare code points instead of bytes. Kanji are shared with
    // Chinese, so a Chinese text counts as well.
    for (char32_t c : DecodeUtf8(text)) {
        if ((c >= 0x3000 && c <= 0x30FF) || (c >= 0x31F0 && c <= 0x31FF) || (c >= 0x3400 && c <= 0x4DBF) ||
            (c >= 0x4E00 && c <= 0x9FFF) || (c >= 0xF900 && c <= 0xFAFF) || (c >= 0xFF00 && c <= 0xFFEF))
            return true;
    }
    return false;
}

} // namespace Tallowmere::Platform
