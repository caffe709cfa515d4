/*
 * Shows and hides a loading popup made from a template, and gives a request a handle to it. Open
 * shows a new popup and keeps a Ref to its node; Hide looks the popup up through that Ref and does
 * nothing when it has gone.
 */
#include "shell/core/PopupLoading.h"

#include "platform/App.h"

#include <cmath>
#include <nlohmann/json.hpp>

namespace Tallowmere {

using namespace Platform;

PopupLoading* PopupLoading::Create(Node* parent) {
    return CreateFromTemplate<PopupLoading>("PopupLoading", parent);
}

void PopupLoading::Configure(const nlohmann::json& props) {
    BasePopup::Configure(props);
    HideToDestroy = props.value("HideToDestroy", HideToDestroy);
}

void PopupLoading::Awake() {
    BasePopup::Awake();
    Bg = Require<Image>("Bg");
    _spinner = Optional("Spinner");
}

void PopupLoading::Update() {
    // One turn a second, clockwise, also while the game time is paused.
    if (_spinner)
        _spinner->SetRotation(std::fmod(
            _spinner->Rotation() - 360.f * static_cast<float>(App::Current().Time().unscaledDeltaTime),
            360.f));
}

void PopupLoading::Show(float alpha) {
    // A tint over the background's own colour: alpha 1 shows the background as laid out.
    if (Bg) Bg->SetTint(Color::White().WithAlpha(alpha));
    BasePopup::Show(nullptr);
}

void PopupLoading::Hide() {
    // The hide callback can run after the popup is gone, so it holds a weak reference and stops
    // when the lock fails. HideToDestroy is read only then, so a change made during hiding still
    // counts.
    std::weak_ptr<Behaviour> weak = weak_from_this();
    BasePopup::Hide([weak] {
        auto self = weak.lock();
        if (!self) return;
        auto* popup = static_cast<PopupLoading*>(self.get());
        if (popup->HideToDestroy) popup->Remove();
    });
}

LoadingHandle LoadingHandle::Open(float alpha) {
    LoadingHandle h;
    // When no popup could be created the node stays empty, and Hide on the handle does nothing.
    if (auto* p = PopupLoading::Create()) {
        p->Show(alpha);
        h.node = Ref<Node>(&p->GetNode());
    }
    return h;
}

void LoadingHandle::Hide() const {
    if (auto* n = node.Get())
        if (auto* p = n->GetBehaviour<PopupLoading>()) p->Hide();
}

} // namespace Tallowmere
