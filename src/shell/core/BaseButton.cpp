/*
 * Wires a Button node's press to the decide sound and its click to a callback. Awake adds the
 * handlers once, and _hooked keeps a second call from doubling them. The callback is looked up at
 * click time, so it may be set or replaced before or after Awake.
 */
#include "shell/core/BaseButton.h"

#include "net/Log.h"
#include "shell/core/SoundManager.h"

namespace Tallowmere {

using namespace Platform;

Button* BaseButton::GetButton() const {
    return NodePtr() ? dynamic_cast<Button*>(NodePtr()) : nullptr;
}

void BaseButton::Awake() {
    Button* button = GetButton();
    if (!button) {
        Log::Errorf("BaseButton on '{}': the node is not a button", NodePtr() ? GetNode().Name() : "?");
        return;
    }
    if (_hooked) return;
    _hooked = true;
    button->navigation = false;
    // The handlers stay in the button's events, so they hold a weak pointer: they neither keep the
    // behaviour alive nor touch it once it is gone.
    std::weak_ptr<Behaviour> weak = weak_from_this();
    button->onPressDown.Add([weak] {
        if (auto self = weak.lock(); self && self->IsActiveAndEnabled())
            static_cast<BaseButton*>(self.get())->PlayButtonSe();
    });
    button->onClick.Add([weak] {
        auto self = weak.lock();
        if (!self || !self->IsActiveAndEnabled()) return;
        auto& callback = static_cast<BaseButton*>(self.get())->_ClickedCallback;
        if (callback) {
            auto copy = callback; // the action may replace the callback
            copy();
        }
    });
}

void BaseButton::SetInteractable(bool interactable) {
    Button* button = GetButton();
    if (!button) return;
    button->SetInteractable(interactable);
    if (button->HasGroup()) button->SetGroupAlpha(interactable ? 1.f : 0.5f);
}

void BaseButton::PlayButtonSe() {
    if (auto* sound = SoundManager::Instance()) sound->PlaySe(sound->SE_DECIDE);
}

} // namespace Tallowmere
