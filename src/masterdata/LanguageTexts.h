#pragma once
// Texts by language code ("ja", "en"). A card carries one text per language, two or three in all, so a
// short list searched in place beats a tree: thousands of cards are joined at every master load, and a
// tree would take a heap block per entry.
#include <initializer_list>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace Tallowmere {

class LanguageTexts {
public:
    using value_type = std::pair<std::string, std::string>;
    using iterator = std::vector<value_type>::iterator;
    using const_iterator = std::vector<value_type>::const_iterator;

    LanguageTexts() = default;
    LanguageTexts(std::initializer_list<value_type> entries) {
        for (const auto& [lang, text] : entries)
            (*this)[lang] = text;
    }

    bool empty() const { return entries_.empty(); }
    size_t size() const { return entries_.size(); }
    void reserve(size_t n) { entries_.reserve(n); }
    const_iterator begin() const { return entries_.begin(); }
    const_iterator end() const { return entries_.end(); }
    iterator begin() { return entries_.begin(); }
    iterator end() { return entries_.end(); }

    const_iterator find(std::string_view lang) const {
        for (auto it = entries_.begin(); it != entries_.end(); ++it)
            if (it->first == lang) return it;
        return entries_.end();
    }
    iterator find(std::string_view lang) {
        for (auto it = entries_.begin(); it != entries_.end(); ++it)
            if (it->first == lang) return it;
        return entries_.end();
    }
    // The entry of a language, added empty when there is none; second tells whether it was added.
    std::pair<iterator, bool> try_emplace(std::string_view lang) {
        if (auto it = find(lang); it != entries_.end()) return {it, false};
        entries_.emplace_back(std::string(lang), std::string());
        return {entries_.end() - 1, true};
    }
    std::string& operator[](std::string_view lang) { return try_emplace(lang).first->second; }

    // The same texts for the same languages, in whatever order they were added.
    friend bool operator==(const LanguageTexts& a, const LanguageTexts& b) {
        if (a.size() != b.size()) return false;
        for (const auto& [lang, text] : a) {
            auto it = b.find(lang);
            if (it == b.end() || it->second != text) return false;
        }
        return true;
    }

private:
    std::vector<value_type> entries_;
};

} // namespace Tallowmere
