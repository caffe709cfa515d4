#pragma once
// One deck tile: the deck's name, its character's picture, name, level and attribute, and the numbers
// of attack, support and special cards; a check mark on the selected deck. Also the empty tile and the
// new-deck tile of the deck list. Decks come as the deck records of the deck answers (DeckId, DeckName,
// CharacterId, Type_Attack, Type_Support, Type_Special).
#include "platform/Behaviour.h"
#include "platform/Text.h"
#include "platform/Widgets.h"

#include <cstdint>
#include <string>

namespace Tallowmere {

struct DeckView {
    int32_t DeckId = 0;
    std::string DeckName;
    int32_t CharacterId = 0;
    int32_t Type_Attack = 0, Type_Support = 0, Type_Special = 0;

    template <class D>
    static DeckView From(const D& d) {
        return {d.DeckId, d.DeckName, d.CharacterId, d.Type_Attack, d.Type_Support, d.Type_Special};
    }
};

class DeckInfo : public Platform::Behaviour {
public:
    static constexpr const char* cTemplate = "DeckInfo";

    Platform::Node *Bg_None = nullptr, *Bg_Default = nullptr, *Bg_New = nullptr, *Info = nullptr,
                   *CreateNew = nullptr, *Check = nullptr;
    Platform::Text *Text_DeckName = nullptr, *Text_CharaName = nullptr, *Text_CharaLv = nullptr,
                   *Text_Attack = nullptr, *Text_Support = nullptr, *Text_Special = nullptr;
    Platform::Image* Attribute = nullptr; // the attribute badge
    Platform::Image* Thumb = nullptr;

    void Awake() override;
    void SetEmpty();
    void SetNewDeck();
    void Init(const DeckView& deck, int32_t level, bool selected);
    template <class D>
    void Init(const D& deck, int32_t level, bool selected) {
        Init(DeckView::From(deck), level, selected);
    }
    int32_t DeckId() const { return _deckId; }

private:
    void ShowOnly(std::initializer_list<Platform::Node*> shown);
    int32_t _deckId = -1;
};

} // namespace Tallowmere
