#pragma once
// The loading popup: a full-screen background that takes every press while it is shown, and a spinner.
// A screen keeps its own one for reuse (HideToDestroy false); otherwise it removes itself after hiding.
#include "shell/core/BasePopup.h"

namespace Tallowmere {

class PopupLoading : public BasePopup {
public:
    using BasePopup::Hide;
    using BasePopup::Show;
    Platform::Image* Bg = nullptr;
    bool HideToDestroy = true;

    static PopupLoading* Create(Platform::Node* parent = nullptr);
    void Configure(const nlohmann::json& props) override;
    void Awake() override;
    void Update() override;
    // Shows with the background tinted white at opacity alpha (1 in every use).
    void Show(float alpha);
    void Hide();

private:
    Platform::Node* _spinner = nullptr;
};

// A loading popup opened for one request, which may be gone (with its screen) by the time the answer
// comes: Open shows a new one, Hide hides it when it is still there.
struct LoadingHandle {
    Platform::Ref<Platform::Node> node;
    static LoadingHandle Open(float alpha = 1.f);
    void Hide() const;
    // A handler that hides the popup, then runs then with the answer: a request's success or error.
    template <class F>
    auto Then(F then) const {
        return [handle = *this, then](auto&&... answer) {
            handle.Hide();
            then(answer...);
        };
    }
};

} // namespace Tallowmere
