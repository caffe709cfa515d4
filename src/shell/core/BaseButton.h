#pragma once
// The game's button behaviour, on a Button node: it takes the button out of arrow-key navigation, plays
// the decide sound (SE_DECIDE) when the button is pressed down, and runs its click action when a press
// is released over the button.
#include "platform/Behaviour.h"
#include "platform/Widgets.h"

#include <functional>

namespace Tallowmere {

class BaseButton : public Platform::Behaviour {
public:
    std::function<void()> _ClickedCallback;

    void Awake() override;
    void SetClickCallback(std::function<void()> action) { _ClickedCallback = std::move(action); }
    // Sets whether the button takes presses; an opacity group on the button shows it (1 on, 0.5 off).
    void SetInteractable(bool interactable);
    void PlayButtonSe();
    // The Button node this behaviour sits on (nullptr on any other node).
    Platform::Button* GetButton() const;

private:
    bool _hooked = false;
};

} // namespace Tallowmere
