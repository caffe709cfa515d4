#pragma once
// Binds a button's press to a behaviour's method so that a press after the behaviour is gone does
// nothing.
#include "platform/Behaviour.h"
#include "platform/Widgets.h"

#include <memory>

namespace Tallowmere {

template <class T, class F>
void BindClick(Platform::Button* button, T* owner, F action) {
    if (!button || !owner) return;
    std::weak_ptr<Platform::Behaviour> weak = owner->weak_from_this();
    button->onClick.Add([weak, action] {
        if (auto self = weak.lock()) action(*static_cast<T*>(self.get()));
    });
}

} // namespace Tallowmere
