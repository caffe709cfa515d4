/*
 * Runs a screen of six buttons, each opening one kind of popup with fixed sample content, and
 * writes the outcome into a text field. Awake finds the text and wires the buttons through Bind; a
 * click then calls the matching Show method, whose popup callbacks end in Answer. Popups and
 * delayed work can outlast the objects they refer to, so the callbacks hold weak pointers or node
 * references and test them first.
 */
#include "app/BootScene.h"

#include "platform/Templates.h"
#include "platform/Widgets.h"
#include "shell/core/PopupCommon.h"
#include "shell/core/PopupLoading.h"

#include <cmath>

namespace Tallowmere::Client {

using namespace Platform;

namespace {

// A picture for the image popup: a golden medallion on deep blue.
Sprite Medallion() {
    constexpr int n = 128;
    std::vector<uint8_t> rgba(static_cast<size_t>(n) * n * 4);
    for (int y = 0; y < n; ++y) {
        for (int x = 0; x < n; ++x) {
            // Maps the pixel to coordinates around the centre: x = 0 gives -1, x = 64 gives 0 and
            // x = 127 gives about 0.98. The distance d is therefore independent of the picture
            // size.
            float dx = (static_cast<float>(x) - n / 2.f) / (n / 2.f),
                  dy = (static_cast<float>(y) - n / 2.f) / (n / 2.f);
            float d = std::sqrt(dx * dx + dy * dy);
            // Full gold up to 0.8 of the radius, a darker rim up to 0.9, and 0 outside, which
            // leaves just the blue base colour.
            float ring = d < 0.8f ? 1.f : d < 0.9f ? 0.55f : 0.f;
            // Brightest on the diagonal where dx + dy is 0 and fading to both sides: at dx + dy =
            // 1 the shine is 0.4.
            float shine = std::clamp(1.f - std::fabs(dx + dy) * 0.6f, 0.f, 1.f);
            auto* p = &rgba[(static_cast<size_t>(y) * n + static_cast<size_t>(x)) * 4];
            float r = 0.12f + ring * (0.78f + 0.2f * shine), g = 0.16f + ring * (0.58f + 0.2f * shine),
                  b = 0.32f + ring * (0.05f + 0.1f * shine);
            // The cap is needed because red can exceed 1. At the centre ring and shine are both 1,
            // so r = 0.12 + 0.98 = 1.10 and is cut to 255, while g = 0.94 gives 239 and b = 0.47
            // gives 119.
            p[0] = static_cast<uint8_t>(std::min(1.f, r) * 255);
            p[1] = static_cast<uint8_t>(std::min(1.f, g) * 255);
            p[2] = static_cast<uint8_t>(std::min(1.f, b) * 255);
            p[3] = 255;
        }
    }
    return Sprite{{}, Picture::Create(n, n, std::move(rgba))};
}

// The owner must be a BootScene, since the click handler casts to it without a check. A name that
// is not found, or whose node is not a Button, is skipped silently.
template <class F>
void Bind(Behaviour& owner, const char* name, F action) {
    auto* button = dynamic_cast<Button*>(owner.GetNode().FindDeep(name));
    if (!button) return;
    // The weak pointer keeps the button from prolonging the scene's life; a click after the scene
    // is gone does nothing.
    std::weak_ptr<Behaviour> weak = owner.weak_from_this();
    button->onClick.Add([weak, action] {
        if (auto self = weak.lock()) (static_cast<BootScene*>(self.get())->*action)();
    });
}

} // namespace

void BootScene::Awake() {
    Text_Result = Require<Text>("Text_Result");
    Bind(*this, "Button_ShowMessage", &BootScene::ShowMessage);
    Bind(*this, "Button_ShowQuestion", &BootScene::ShowQuestion);
    Bind(*this, "Button_ShowCheckBox", &BootScene::ShowCheckBox);
    Bind(*this, "Button_ShowConfirm", &BootScene::ShowConfirm);
    Bind(*this, "Button_ShowImage", &BootScene::ShowImage);
    Bind(*this, "Button_ShowLoading", &BootScene::ShowLoading);
}

void BootScene::Answer(const std::string& text) {
    if (Text_Result) Text_Result->SetText(text);
}

void BootScene::ShowMessage() {
    // The popup's callback may run after this node is gone, when the captured this would dangle.
    // The callback therefore tests self before it touches any member; the other popups here follow
    // the same pattern.
    Ref<Node> self(&GetNode());
    if (auto* p = PopupCommon::Create(&GetNode()))
        p->Show(LocalText::Bilingual("お知らせ", "News"),
                LocalText::Bilingual("タルモアへようこそ！", "Welcome to Tallowmere."), "OK", [this, self] {
                    if (self) Answer("OK");
                });
}

void BootScene::ShowQuestion() {
    Ref<Node> self(&GetNode());
    if (auto* p = PopupCommon::Create(&GetNode()))
        p->Show(
            LocalText::Bilingual("確認", "Question"),
            LocalText::Bilingual("トレーニングを始めますか？", "Start a training battle?"),
            LocalText::Label("common.yes"), LocalText::Label("common.no"),
            [this, self] {
                if (self) Answer("OK");
            },
            [this, self] {
                if (self) Answer("NG");
            });
}

void BootScene::ShowCheckBox() {
    Ref<Node> self(&GetNode());
    // Builds both callbacks from one body: answer("OK") called with checked = true writes "OK
    // checked". Only the pointer which is captured, so the argument must outlive the popup, as a
    // string literal does.
    auto answer = [this, self](const char* which) {
        return [this, self, which](bool checked) {
            if (self) Answer(std::string(which) + (checked ? " checked" : " unchecked"));
        };
    };
    if (auto* p = PopupCommonCheckBox::Create(&GetNode()))
        p->Show(LocalText::Bilingual("チュートリアル", "Tutorial"),
                LocalText::Bilingual("チュートリアルを始めますか？", "Would you like to play the tutorial?"),
                LocalText::Label("common.yes"), LocalText::Label("common.no"),
                LocalText::Label("common.dont_show_again"), answer("OK"), answer("NG"));
}

// The balances are fixed sample texts, and both buttons only write their answer; no purchase
// request is sent from here.
void BootScene::ShowConfirm() {
    Ref<Node> self(&GetNode());
    if (auto* p = PopupCommonConfirm::Create(&GetNode()))
        p->Show(
            LocalText::Bilingual("購入確認", "Purchase"),
            LocalText::Bilingual("スタミナドリンクを購入しますか？", "Buy a stamina drink?"),
            LocalText::Bilingual("購入後のキャンセルはできません。", "A purchase cannot be cancelled."),
            LocalText::Bilingual("所持ARK", "ARK owned"), "1,200", LocalText::Bilingual("購入後", "After"),
            "700", LocalText::Bilingual("購入する", "Buy"), LocalText::Bilingual("やめる", "Not now"),
            [this, self] {
                if (self) Answer("OK");
            },
            [this, self] {
                if (self) Answer("NG");
            });
}

void BootScene::ShowImage() {
    Ref<Node> self(&GetNode());
    if (auto* p = PopupCommonImage::Create(&GetNode()))
        p->Show(LocalText::Bilingual("カード獲得", "New card"),
                LocalText::Bilingual("新しいカードを手に入れました！", "You got a new card!"), Medallion(),
                "OK", [this, self] {
                    if (self) Answer("OK");
                });
}

void BootScene::ShowLoading() {
    auto* loading = PopupLoading::Create(&GetNode());
    if (!loading) return;
    loading->Show(1.f);
    // The delayed task keeps a node reference and looks the popup up again, because the popup may
    // have been removed before the delay ends. In that case Hide is skipped but "loaded" is still
    // written.
    Ref<Node> node(&loading->GetNode());
    Tasks().RunDelayed(1.5, [this, node] {
        if (auto* n = node.Get())
            if (auto* p = n->GetBehaviour<PopupLoading>()) p->Hide();
        Answer("loaded");
    });
}

void RegisterBootScene() {
    RegisterBehaviour<BootScene>("BootScene");
}

} // namespace Tallowmere::Client
