#pragma once
// Wraps a handler of a behaviour so that it runs only while the behaviour still exists: the answers of
// requests and the presses of popups may arrive after a screen has gone.
//
//   UserCardRequest::GetDeckListFromApi(WhileAlive(this, [](DeckScene& s, auto decks) { s.Draw(decks); }),
//                                       WhileAlive(this, [](DeckScene& s, const std::string& e) { ... }));
#include "platform/Behaviour.h"

#include <memory>
#include <utility>

namespace Tallowmere {

template <class T, class F>
auto WhileAlive(T* self, F action) {
    std::weak_ptr<Platform::Behaviour> weak = self->weak_from_this();
    return [weak, action](auto&&... args) {
        if (auto s = weak.lock(); s && !s->destroyedCalled)
            action(*static_cast<T*>(s.get()), std::forward<decltype(args)>(args)...);
    };
}

} // namespace Tallowmere
