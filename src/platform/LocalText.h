#pragma once
// A text that knows where it comes from, so that it can be shown again in another language: a plain
// text (a name, a number: the same in every language), a bilingual literal, a key of the label tables
// (assets/ui/labels/), a key of the game's word table, or several of these joined, with "{0}", "{1}"...
// filled by arguments that are themselves such texts.
//
//   Text_Title->SetLabel(LocalText::Bilingual("デッキ", "Deck"));
//   Text_Count->SetLabel(LocalText::Label("home.battles").Format(std::to_string(n)));
//   popup->Show(LocalText::Word("common_err"), LocalText::Word("common_errormsg") + "\n" + message, ...);
//
// Resolve() gives the text in the current language (Labels.h); Resolve(lang) in another one. Copies are
// cheap enough for texts built per screen; nothing here is shared between threads.
#include <memory>
#include <nlohmann/json_fwd.hpp>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace Tallowmere::Platform {

class LocalText {
public:
    // Texts by language code ("ja", "en").
    using Languages = std::vector<std::pair<std::string, std::string>>;

    LocalText() = default;
    // A plain text, the same in every language.
    LocalText(std::string plain);
    LocalText(const char* plain);

    static LocalText Bilingual(std::string ja, std::string en);
    static LocalText Of(Languages texts);
    // A key of the label tables; a key that no table holds shows as itself, with an error in the log.
    static LocalText Label(std::string key);
    // A key of the game's word table (through the resolver the game installs, Labels.h).
    static LocalText Word(std::string key);

    // This text with every "{i}" of its resolved form replaced by argument i in the same language.
    LocalText Format(std::vector<LocalText> args) const;
    template <class... A>
    LocalText Format(A&&... args) const {
        return Format(std::vector<LocalText>{LocalText(std::forward<A>(args))...});
    }

    LocalText& operator+=(const LocalText& more);
    friend LocalText operator+(LocalText a, const LocalText& b) { return a += b; }

    // The text in the current language, or in lang.
    std::string Resolve() const;
    std::string Resolve(std::string_view lang) const;

    bool Empty() const { return pieces_.empty(); }
    // Whether any part depends on the language.
    bool Localized() const;

    // A layout's "text" value: a string (plain), {"ja": ..., "en": ...} or {"label": key}. False, with
    // the reason in error, for anything else.
    static bool FromJson(const nlohmann::json& value, LocalText& out, std::string& error);

private:
    struct Formatted;
    struct Piece {
        enum class Kind { Plain, Literal, Label, Word, Formatted } kind = Kind::Plain;
        std::string text; // the plain text or the key
        Languages texts;  // a literal
        std::shared_ptr<const Formatted> formatted;
    };
    void Append(const Piece& piece);
    std::vector<Piece> pieces_;
};

} // namespace Tallowmere::Platform
