#pragma once
// The card views: the small tile CardThumb (lists, decks, rewards) and the large view CardThumbLarge
// (details). Both sit on the root of their templates and find their parts by name when built.
//
// CardThumb parts: "Thumb" (picture), "Text_Name", "Text_Cost", "CostBg", "Selected", "Attribute",
// "Type", "Rarity" (the badges), "Limited", "Text_New"; optional "Text_Quantity", "Text_Limit" and
// "LimitBg". CardThumbLarge parts: "Thumb", "TextAttack", "TextCost", "CardType", "CardAttribute",
// "CardRare", "Limited"; optional "TextName", "TextQuantity", "TextDescription".
#include "masterdata/CatalogueRecords.h"
#include "platform/Behaviour.h"
#include "platform/Geometry.h"

#include <cstdint>
#include <string>

namespace Tallowmere::Platform {
class Image;
class Text;
} // namespace Tallowmere::Platform

namespace Tallowmere {

class CardRarityBadge;
class CardAttributeTypeBadge;
class CardTypeBadge;

class CardThumb : public Platform::Behaviour {
public:
    Platform::Image* Thumb = nullptr;
    Platform::Text* Text_Name = nullptr;
    Platform::Text* Text_Cost = nullptr;
    Platform::Text* Text_Quantity = nullptr;
    Platform::Text* Text_Limit = nullptr;
    Platform::Node* LimitBg = nullptr;
    Platform::Node* CostBg = nullptr;
    Platform::Node* Selected = nullptr;
    CardAttributeTypeBadge* Attribute = nullptr;
    CardTypeBadge* Type = nullptr;
    CardRarityBadge* Rarity = nullptr;
    Platform::Node* Limited = nullptr;
    Platform::Node* Text_New = nullptr;

    // The colour of a count that has reached its limit.
    static constexpr Platform::Color cLimitReached{1, 0, 0, 1};

    void Awake() override { Bind(); }
    void SetCard(int32_t CardId);
    // The picture key of a card's thumbnail art (for decoding it ahead of a list).
    static std::string ThumbPicture(int32_t CardId);
    // Asks the window to render ahead the glyphs that tiles of these cards (id, quantity) will show,
    // while a list waits for their art.
    static void PrepareTextsOf(const std::vector<std::pair<int32_t, int32_t>>& cards);
    // "x" + Quantity on the count, then the card.
    void SetCard(int32_t CardId, int32_t Quantity);
    // Current + "/" + Limit on the limit text (red once Current reaches Limit), then the card.
    void SetCardWithLimit(int32_t CardId, int32_t Current, int32_t Limit);
    // The empty tile: the empty card picture, no cost and no attribute.
    void ResetCard();
    void SetSelected(bool b);
    bool IsSelected() const { return _selected; }
    bool IsDisabled() const { return _disabled; }
    void SetNew(bool b);
    bool GetNew() const { return _new; }
    int32_t CardId() const { return _cardId; }

private:
    // Finds the parts (once): at Awake, or at the first call when the tile has not woken yet (made under
    // an inactive parent).
    void Bind();
    bool bound_ = false;
    int32_t _cardId = 0;
    bool _selected = false;
    bool _new = false;
    bool _disabled = false;
};

class CardThumbLarge : public Platform::Behaviour {
public:
    Platform::Text* TextName = nullptr;
    Platform::Text* TextQuantity = nullptr;
    Platform::Text* TextDescription = nullptr;
    Platform::Text* TextAttack = nullptr;
    Platform::Text* TextCost = nullptr;
    Platform::Image* Thumb = nullptr;
    CardTypeBadge* CardType = nullptr;
    CardAttributeTypeBadge* CardAttribute = nullptr;
    CardRarityBadge* CardRare = nullptr;
    Platform::Node* Limited = nullptr;

    static constexpr Platform::Color cDamageColor{1, 0, 0, 1};
    static constexpr Platform::Color cRecoverColor{0, 1, 0, 1};

    void Awake() override { Bind(); }
    void Init(const CardDetail& card);
    // "x" + quantity on the count, then the card.
    void Init(const CardDetail& card, int32_t quantity);

private:
    void Bind();
    bool bound_ = false;
};

} // namespace Tallowmere
