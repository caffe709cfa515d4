/*
 * Builds texts as a list of pieces and turns them into a string only when a language is asked for.
 * The factories each make one piece, += joins lists, and Format wraps a whole text with its
 * arguments in a single piece. Resolve goes through the pieces in order, takes labels and words
 * from Labels, and calls itself through Fill for formatted ones. Since no result is stored, the
 * same object can be shown again after a change of language.
 */
#include "platform/LocalText.h"

#include "net/Log.h"
#include "platform/Labels.h"

#include <nlohmann/json.hpp>

namespace Tallowmere::Platform {

// Holds LocalText by value, which the class could not do inside its own piece. Pieces point to it
// as const, so copies of a text share one instance.
struct LocalText::Formatted {
    LocalText base;
    std::vector<LocalText> args;
};

namespace {

// An exact match wins, then "ja", then the first entry; an empty list gives an empty string.
std::string LiteralIn(const LocalText::Languages& texts, std::string_view lang) {
    const std::string* fallback = nullptr;
    for (const auto& [l, t] : texts) {
        if (l == lang) return t;
        if (!fallback || l == "ja") fallback = &t;
    }
    return fallback ? *fallback : std::string();
}

// Every "{i}" with i below args.size() replaced in one pass, so an argument's own braces stay as they are.
std::string Fill(std::string_view pattern, const std::vector<LocalText>& args, std::string_view lang) {
    std::string out;
    out.reserve(pattern.size());
    for (size_t i = 0; i < pattern.size(); ++i) {
        if (pattern[i] == '{') {
            size_t close = pattern.find('}', i + 1);
            // Accepts one to three characters between the braces: "{12}" has a distance of 3 and
            // "{123}" of 4, while "{1234}" is left as text. This also keeps the index below 1000.
            if (close != std::string_view::npos && close > i + 1 && close - i <= 4) {
                size_t index = 0;
                bool digits = true;
                for (size_t k = i + 1; k < close; ++k) {
                    if (pattern[k] < '0' || pattern[k] > '9') digits = false;
                    // A character that is no digit spoils index, but digits is false by then and
                    // the value goes unused.
                    index = index * 10 + static_cast<size_t>(pattern[k] - '0');
                }
                if (digits && index < args.size()) {
                    out += args[index].Resolve(lang);
                    // The loop's own increment then steps past the closing brace. A placeholder
                    // without an argument, such as "{5}" with two arguments, is copied unchanged.
                    i = close;
                    continue;
                }
            }
        }
        out.push_back(pattern[i]);
    }
    return out;
}

} // namespace

LocalText::LocalText(std::string plain) {
    // An empty string adds no piece, so Empty() stays true for it.
    if (!plain.empty()) pieces_.push_back({Piece::Kind::Plain, std::move(plain), {}, nullptr});
}

LocalText::LocalText(const char* plain) : LocalText(std::string(plain ? plain : "")) {}

LocalText LocalText::Bilingual(std::string ja, std::string en) {
    return Of({{"ja", std::move(ja)}, {"en", std::move(en)}});
}

LocalText LocalText::Of(Languages texts) {
    LocalText t;
    t.pieces_.push_back({Piece::Kind::Literal, {}, std::move(texts), nullptr});
    return t;
}

LocalText LocalText::Label(std::string key) {
    LocalText t;
    t.pieces_.push_back({Piece::Kind::Label, std::move(key), {}, nullptr});
    return t;
}

LocalText LocalText::Word(std::string key) {
    LocalText t;
    t.pieces_.push_back({Piece::Kind::Word, std::move(key), {}, nullptr});
    return t;
}

LocalText LocalText::Format(std::vector<LocalText> args) const {
    LocalText t;
    auto f = std::make_shared<Formatted>();
    // Copies this text, so a later += on the original does not reach the formatted one. The
    // pattern is resolved before it is filled: "{0}枚" / "{0} cards" with "3" gives "3 cards" in
    // "en".
    f->base = *this;
    f->args = std::move(args);
    t.pieces_.push_back({Piece::Kind::Formatted, {}, {}, std::move(f)});
    return t;
}

void LocalText::Append(const Piece& piece) {
    // Plain pieces in a row become one, so a text joined from many parts stays short.
    if (piece.kind == Piece::Kind::Plain && !pieces_.empty() && pieces_.back().kind == Piece::Kind::Plain) {
        pieces_.back().text += piece.text;
        return;
    }
    pieces_.push_back(piece);
}

// Pieces keep their borders, so a "{0}" appended after Format is not filled by the earlier
// arguments.
LocalText& LocalText::operator+=(const LocalText& more) {
    for (const Piece& p : more.pieces_)
        Append(p);
    return *this;
}

std::string LocalText::Resolve() const {
    return Resolve(Labels::Language());
}

std::string LocalText::Resolve(std::string_view lang) const {
    std::string out;
    for (const Piece& p : pieces_) {
        switch (p.kind) {
        case Piece::Kind::Plain:
            out += p.text;
            break;
        case Piece::Kind::Literal:
            out += LiteralIn(p.texts, lang);
            break;
        case Piece::Kind::Label:
            // A label that exists with an empty text adds nothing and logs nothing; the key is
            // shown when the lookup finds no entry.
            if (auto label = Labels::Find(p.text, lang)) {
                out += *label;
            } else {
                Log::Errorf("label '{}' is in no label table", p.text);
                out += p.text;
            }
            break;
        case Piece::Kind::Word:
            out += Labels::ResolveWord(lang, p.text);
            break;
        case Piece::Kind::Formatted:
            out += Fill(p.formatted->base.Resolve(lang), p.formatted->args, lang);
            break;
        }
    }
    return out;
}

bool LocalText::Localized() const {
    for (const Piece& p : pieces_) {
        // A formatted piece counts as localized even if its pattern and arguments are all plain.
        if (p.kind != Piece::Kind::Plain) return true;
    }
    return false;
}

// out is written only on success and error only on failure, so a caller's earlier text survives a
// bad value.
bool LocalText::FromJson(const nlohmann::json& value, LocalText& out, std::string& error) {
    if (value.is_string()) {
        out = LocalText(value.get<std::string>());
        return true;
    }
    if (!value.is_object()) {
        error = "a text is a string, {\"ja\": ..., \"en\": ...} or {\"label\": key}";
        return false;
    }
    // Tested before the languages, or "label" would be read as a language code.
    if (auto it = value.find("label"); it != value.end()) {
        if (!it->is_string() || value.size() != 1) {
            error = "{\"label\": key} takes one key and nothing else";
            return false;
        }
        out = Label(it->get<std::string>());
        return true;
    }
    Languages texts;
    // The json object iterates in sorted key order, not in that of the file, so without "ja" the
    // fallback is the alphabetically first code.
    for (auto it = value.begin(); it != value.end(); ++it) {
        if (!it.value().is_string()) {
            error = "the text of \"" + it.key() + "\" is not a string";
            return false;
        }
        texts.emplace_back(it.key(), it.value().get<std::string>());
    }
    if (texts.empty()) {
        error = "a bilingual text needs its languages (\"ja\", \"en\")";
        return false;
    }
    out = Of(std::move(texts));
    return true;
}

} // namespace Tallowmere::Platform
