#pragma once
// The rewards popup: a title and one reward view per reward; the panel grows with its content. OK runs
// the close handler, then hides and removes the popup.
#include "platform/Text.h"
#include "platform/Widgets.h"
#include "screens/widgets/ItemThumb.h"
#include "shell/core/BasePopup.h"

#include <functional>
#include <string>
#include <vector>

namespace Tallowmere {

class PopupBonus : public BasePopup {
public:
    static constexpr const char* cTemplate = "PopupBonus";
    static constexpr const char* cRewardTemplate = "ItemThumb";
    static constexpr float cContentHeight = 276;

    Platform::Node* Panel = nullptr;
    Platform::Node* Content = nullptr;
    Platform::Text* Text_Title = nullptr;
    Platform::Button* OKButton = nullptr;
    std::function<void()> callback_close;

    static PopupBonus* Create(Platform::Node* parent = nullptr);
    void Awake() override;
    void Show(const std::string& title, const std::vector<RewardView>& rewards,
              std::function<void()> onClose);
    template <class R>
    void Show(const std::string& title, const std::vector<R>& rewards, std::function<void()> onClose) {
        std::vector<RewardView> views;
        for (const R& r : rewards)
            views.push_back(RewardView::From(r));
        Show(title, views, std::move(onClose));
    }
    void OK();
    const std::vector<ItemThumb*>& Views() const { return _views; }

private:
    float _height = 0;
    bool _closing = false;
    std::vector<ItemThumb*> _views;
};

} // namespace Tallowmere
