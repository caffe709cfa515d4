/*
 * Shows one deck tile in one of three looks: empty, new deck, or a filled deck. SetEmpty,
 * SetNewDeck and Init each pick their look through ShowOnly and then set the check mark, which
 * ShowOnly leaves alone. Awake finds the parts and starts with the filled look, unchecked, so it
 * has to run before the others: earlier calls would find null parts, and Awake would reset the
 * look.
 */
#include "screens/widgets/DeckInfo.h"

#include "masterdata/DataManager.h"

#include <fmt/format.h>

namespace Tallowmere {

using namespace Platform;

void DeckInfo::Awake() {
    Bg_None = Require("Bg_None");
    Bg_Default = Require("Bg_Default");
    Bg_New = Require("Bg_New");
    Info = Require("Info");
    CreateNew = Require("CreateNew");
    Check = Require("Check");
    Text_DeckName = Require<Text>("Text_DeckName");
    Text_CharaName = Require<Text>("Text_CharaName");
    Text_CharaLv = Require<Text>("Text_CharaLv");
    Text_Attack = Require<Text>("Text_Attack");
    Text_Support = Require<Text>("Text_Support");
    Text_Special = Require<Text>("Text_Special");
    Attribute = Require<Image>("Attribute");
    Thumb = Require<Image>("Thumb");
    ShowOnly({Bg_Default, Info});
    if (Check) Check->SetActive(false);
}

// Goes through the five switchable nodes and turns off those not listed: {Bg_New, CreateNew} hides
// Bg_None, Bg_Default and Info. A new look needs its nodes added to this fixed list.
void DeckInfo::ShowOnly(std::initializer_list<Node*> shown) {
    for (Node* n : {Bg_None, Bg_Default, Bg_New, Info, CreateNew}) {
        if (!n) continue;
        bool on = false;
        for (Node* s : shown)
            on = on || s == n;
        n->SetActive(on);
    }
}

void DeckInfo::SetEmpty() {
    ShowOnly({Bg_None});
    if (Check) Check->SetActive(false);
}

void DeckInfo::SetNewDeck() {
    ShowOnly({Bg_New, CreateNew});
    if (Check) Check->SetActive(false);
}

void DeckInfo::Init(const DeckView& deck, int32_t level, bool selected) {
    ShowOnly({Bg_Default, Info});
    // DeckId() gives -1 until the first Init.
    _deckId = deck.DeckId;
    CharacterDetail chara = DataManager::Ensure().GetCharacterData(deck.CharacterId);
    if (Text_DeckName) Text_DeckName->SetText(deck.DeckName);
    if (Check) Check->SetActive(selected);
    if (Thumb) Thumb->SetPicture(fmt::format("Images/Characters/Deck_Chara_{}", chara.ResourceId));
    if (Text_CharaName) Text_CharaName->SetText(chara.CharaName);
    if (Text_CharaLv) Text_CharaLv->SetText(fmt::format("Lv<size=44>{}</size>", level));
    // The enum's number is part of the picture name, so renumbering the attributes would change
    // which badge is loaded.
    if (Attribute)
        Attribute->SetPicture(fmt::format("Images/UI/badge_attribute_{}", static_cast<int>(chara.Attribute)));
    if (Text_Attack) Text_Attack->SetText(std::to_string(deck.Type_Attack));
    if (Text_Support) Text_Support->SetText(std::to_string(deck.Type_Support));
    if (Text_Special) Text_Special->SetText(std::to_string(deck.Type_Special));
}

} // namespace Tallowmere
