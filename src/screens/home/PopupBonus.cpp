/*
 * Lists the given rewards in a panel whose height follows its content. Awake measures the panel,
 * Show adds the reward views and stores the close handler, and a short delayed task then resizes
 * the panel. Closing goes through OK, which leaves removal until the hiding has finished.
 */
#include "screens/home/PopupBonus.h"

#include "platform/Layout.h"
#include "platform/Templates.h"
#include "screens/home/BindClick.h"
#include "shell/core/CommonUtils.h"

namespace Tallowmere {

using namespace Platform;

PopupBonus* PopupBonus::Create(Node* parent) {
    return CreateFromTemplate<PopupBonus>(cTemplate, parent);
}

void PopupBonus::Awake() {
    BasePopup::Awake();
    Panel = Require("Panel");
    Content = Require("Content");
    Text_Title = Require<Text>("Text_Title");
    OKButton = Require<Button>("OKButton");
    if (Content) Content->SetHeight(cContentHeight);
    // What remains is the panel's height outside the content, which Show adds back later. A panel
    // 500 high gives 500 - 276 = 224, and content that lays out to 400 then makes it 624.
    if (Panel) _height = Panel->Size().y - cContentHeight;
    BindClick(OKButton, this, [](PopupBonus& p) { p.OK(); });
}

void PopupBonus::Show(const std::string& title, const std::vector<RewardView>& rewards,
                      std::function<void()> onClose) {
    BasePopup::Show({});
    if (Text_Title) Text_Title->SetText(title);
    for (const RewardView& reward : rewards) {
        Node* node = Content ? Templates::Create(cRewardTemplate, Content) : nullptr;
        ItemThumb* view = node ? node->GetBehaviour<ItemThumb>() : nullptr;
        // A view that cannot be made is logged and skipped, so Views() can be shorter than rewards
        // and its indexes need not match.
        if (!view) {
            CommonUtils::LogError("報酬の表示を作れません");
            continue;
        }
        view->SetItem(reward);
        _views.push_back(view);
    }
    callback_close = std::move(onClose);
    // The content's height is known once its layout has run.
    std::weak_ptr<Behaviour> weak = weak_from_this();
    Tasks().Run(CommonUtils::DelayMethod(0.01, [weak] {
        auto self = weak.lock();
        if (!self) return;
        auto* p = static_cast<PopupBonus*>(self.get());
        if (!p->Panel || !p->Content) return;
        Layout::Rebuild(*p->Content); // in case the frame's layout has not reached it yet
        p->Panel->SetHeight(p->_height + p->Content->Size().y);
    }));
}

void PopupBonus::OK() {
    // The flag is set before the handler runs, so a second press, or a handler that calls OK
    // itself, cannot run it twice.
    if (_closing) return;
    _closing = true;
    if (callback_close) callback_close();
    std::weak_ptr<Behaviour> weak = weak_from_this();
    Hide([weak] {
        if (auto self = weak.lock()) static_cast<BasePopup*>(self.get())->Remove();
    });
}

} // namespace Tallowmere
