#pragma once
// A screen text whose words come from the word table: the layout names the word key ("Name"), and the
// text node it sits on shows that word in the player's language once the word table is stored. Until
// then, or on a node that is no text, the configured text stays.
//
//   {"name": "Title", "kind": "Text", "text": "Deck", "behaviours": [{"type": "LocalizeText", "Name":
//   "scene_deck"}]}
#include "platform/Behaviour.h"

#include <string>

namespace Tallowmere {

class LocalizeText : public Platform::Behaviour {
public:
    std::string Name; // the word key

    void Configure(const nlohmann::json& props) override;
    void Awake() override { SetText(); }
    void OnLanguageChanged() override { SetText(); }
    // Sets the text again (after a language change or a reload).
    void SetText();
};

} // namespace Tallowmere
