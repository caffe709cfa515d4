#pragma once
// The view of one reward: a card (the card view with its count; a press shows the card), an item (its
// downloaded icon, name and count), mana stones or ARK. Rewards come as the reward records of the
// ranking and battle answers: name, item_type, item_id, quantity, icon_uri.
#include "platform/Behaviour.h"
#include "platform/Text.h"
#include "platform/Widgets.h"
#include "screens/widgets/CardThumb.h"

#include <cstdint>
#include <string>

namespace Tallowmere {

// The kinds of reward by item_type.
enum class RewardKind : int32_t { CARD = 1, ITEM = 2, STONE = 3, ARK = 4 };

// One reward as the views read it.
struct RewardView {
    std::string name;
    int32_t item_type = 0;
    int32_t item_id = 0;
    int32_t quantity = 0;
    std::string icon_uri;

    template <class R>
    static RewardView From(const R& r) {
        return {r.name, static_cast<int32_t>(r.item_type), static_cast<int32_t>(r.item_id),
                static_cast<int32_t>(r.quantity), r.icon_uri};
    }
};

class ItemThumb : public Platform::Behaviour {
public:
    Platform::Image* Thumb = nullptr;
    Platform::Text* Text_Name = nullptr;
    Platform::Text* Text_Quantity = nullptr;
    Platform::Node* Selected = nullptr;
    Platform::Node* ThumbItem = nullptr;
    CardThumb* ThumbCard = nullptr; // the card view

    void Awake() override;
    void SetItem(const RewardView& reward);
    template <class R>
    void SetItem(const R& reward) {
        SetItem(RewardView::From(reward));
    }
    void SetSelected(bool selected);
    bool IsSelected() const { return _selected; }
    bool IsDisabled() const { return _disabled; }
    int32_t Quantity() const { return _quantity; }
    int32_t CardId() const { return _cardId; }

private:
    int32_t _quantity = -1;
    int32_t _cardId = 0;
    bool _disabled = false, _selected = false, _new = false;
};

} // namespace Tallowmere
