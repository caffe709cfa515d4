#pragma once
// Offers one item for use (the battle-point potion): its icon, name, own description and the count the
// player holds, with the caller's question on the bottom line. OK runs the handler, then hides and
// removes the popup; NG only hides and removes it.
#include "api/ShopRecords.h"
#include "platform/Text.h"
#include "platform/Widgets.h"
#include "shell/core/BasePopup.h"

#include <functional>
#include <string>

namespace Tallowmere {

class PopupUseItem : public BasePopup {
public:
    static constexpr const char* cTemplate = "PopupUseItem";

    std::function<void()> callback_ok;
    Platform::Text* TextTitle = nullptr;
    Platform::Text* TextName = nullptr;
    Platform::Text* TextDescription = nullptr;
    Platform::Text* TextQuantity = nullptr;
    Platform::Text* TextBottom = nullptr;
    Platform::Image* Thumb = nullptr;
    Platform::Button* OKButton = nullptr;
    Platform::Button* NGButton = nullptr;

    static PopupUseItem* Create(Platform::Node* parent = nullptr);
    void Awake() override;
    void Show(const std::string& title, const std::string& description, const ShopRecords::SingleItem& item,
              std::function<void()> onOK);
    void OK();
    void NG();

private:
    bool _closing = false;
    void Close();
};

} // namespace Tallowmere
