/*
 * Presents one item and asks whether to use it. Show fills the texts and a local picture at once,
 * then requests the item's icon, which replaces the picture when it arrives. OK and NG share one
 * closing flag, so the first press decides and the other button has no effect afterwards.
 */
#include "screens/home/PopupUseItem.h"

#include "masterdata/DataManager.h"
#include "screens/home/BindClick.h"
#include "shell/core/WebRequest.h"

#include <fmt/format.h>

namespace Tallowmere {

using namespace Platform;

PopupUseItem* PopupUseItem::Create(Node* parent) {
    return CreateFromTemplate<PopupUseItem>(cTemplate, parent);
}

void PopupUseItem::Awake() {
    BasePopup::Awake();
    TextTitle = Require<Text>("TextTitle");
    TextName = Require<Text>("TextName");
    TextDescription = Require<Text>("TextDescription");
    TextQuantity = Require<Text>("TextQuantity");
    TextBottom = Require<Text>("TextBottom");
    Thumb = Require<Image>("Thumb");
    OKButton = Require<Button>("OKButton");
    NGButton = Require<Button>("NGButton");
    BindClick(OKButton, this, [](PopupUseItem& p) { p.OK(); });
    BindClick(NGButton, this, [](PopupUseItem& p) { p.NG(); });
}

void PopupUseItem::Show(const std::string& title, const std::string& description,
                        const ShopRecords::SingleItem& item, std::function<void()> onOK) {
    // The handler is stored before the popup is shown, so it is in place for the first press.
    callback_ok = std::move(onOK);
    BasePopup::Show({});
    if (TextTitle) TextTitle->SetText(title);
    if (TextName) TextName->SetText(item.name);
    if (TextDescription) TextDescription->SetText(item.description);
    if (TextQuantity)
        TextQuantity->SetText(DataManager::Ensure().GetWordDataWithValue("item_quantity", item.quantity));
    // The description parameter is the caller's line and goes to the bottom; the item's own
    // description has its own text above.
    if (TextBottom) TextBottom->SetText(description);
    // Our own picture of the item until (unless) its icon arrives.
    if (Thumb) Thumb->SetPicture(fmt::format("Images/Items/item_{}", item.item_id));
    std::weak_ptr<Behaviour> weak = weak_from_this();
    Tasks().Run(WebRequest::GetUserIcon(item.icon_uri, [weak](Sprite icon) {
        auto self = weak.lock();
        // The popup may be gone when the icon arrives, hence the weak pointer. A reply without a
        // picture leaves the local one in place.
        if (self && icon.picture) {
            auto* p = static_cast<PopupUseItem*>(self.get());
            if (p->Thumb) p->Thumb->SetSprite(std::move(icon));
        }
    }));
}

// Does not test the closing flag itself; OK and NG set it before they call here.
void PopupUseItem::Close() {
    std::weak_ptr<Behaviour> weak = weak_from_this();
    Hide([weak] {
        if (auto self = weak.lock()) static_cast<BasePopup*>(self.get())->Remove();
    });
}

void PopupUseItem::OK() {
    if (_closing) return;
    _closing = true;
    // The handler runs before hiding starts, while the popup still exists.
    if (callback_ok) callback_ok();
    Close();
}

void PopupUseItem::NG() {
    if (_closing) return;
    _closing = true;
    Close();
}

} // namespace Tallowmere
