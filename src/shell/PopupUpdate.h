#pragma once
// The in-game master-data reload: opened by the screen base when the published master-data version
// changed. It downloads all thirteen documents with a progress count and bar, then sends the player back
// to a fresh root screen (or, when the store offers a newer client, to the store notice). A failed load
// shows the error and closes the popup.
#include "platform/Text.h"
#include "platform/Widgets.h"
#include "shell/core/BasePopup.h"

namespace Tallowmere {

class PopupUpdate : public BasePopup {
public:
    using BasePopup::Hide;
    using BasePopup::Show;
    static constexpr const char* cTemplate = "PopupUpdate";

    Platform::Image* Bg = nullptr;
    Platform::Text* Text_State = nullptr;
    Platform::Image* Progress = nullptr;

    static PopupUpdate* Create(Platform::Node* parent = nullptr);
    void Awake() override;
    // Shows with the background at opacity alpha and starts the full load.
    void Show(float alpha);
    void Hide();

    // The notice that a newer client is in the store; its button opens the store page. The player goes
    // no further.
    static void ShowStoreNotice();

private:
    void Progressed(int count);
    void Failed(const std::string& error);
    bool _failed = false;
};

} // namespace Tallowmere
