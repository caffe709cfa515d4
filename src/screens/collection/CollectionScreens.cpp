/*
 * Gives the collection screens their navigation buttons and registers the screens by name.
 * Configure reads the button-to-screen map from the layout and Awake attaches a handler to each
 * button, so Configure must come first. A press goes through ChangeScene, with "@back" first
 * resolved by BackScene.
 */
#include "screens/collection/CollectionScreens.h"

#include "platform/Templates.h"
#include "platform/Widgets.h"
#include "screens/collection/DeckCreateScene.h"
#include "screens/collection/DeckScreens.h"
#include "screens/collection/SendHistoryScene.h"
#include "screens/widgets/SharedWidgets.h"

#include <nlohmann/json.hpp>

namespace Tallowmere {

using namespace Platform;

void CollectionScreen::Configure(const nlohmann::json& props) {
    SceneUtils::Configure(props);
    // Cleared first, so configuring again replaces the buttons instead of adding to them. Entries
    // whose value is not a string are skipped.
    sceneButtons_.clear();
    if (auto it = props.find("sceneButtons"); it != props.end() && it->is_object())
        for (auto& [button, scene] : it->items())
            if (scene.is_string()) sceneButtons_[button] = scene.get<std::string>();
}

void CollectionScreen::Awake() {
    SceneUtils::Awake();
    std::weak_ptr<Behaviour> weak = weak_from_this();
    for (auto& [buttonName, scene] : sceneButtons_) {
        auto* button = Require<Button>(buttonName);
        if (!button) continue;
        // The handler owns a copy of the name, so it does not depend on the map entry staying in
        // place.
        std::string target = scene;
        button->onClick.Add([weak, target] {
            auto self = weak.lock();
            if (!self) return;
            auto* screen = static_cast<CollectionScreen*>(self.get());
            // "@back" is resolved at the press, so it uses the last scene known at that moment.
            if (target == cBack)
                screen->Back();
            else
                screen->ChangeScene(target);
        });
    }
}

void CollectionScreen::ChangeScene(const std::string& SceneName) {
    ChangeHomeScene(SceneName);
}

std::string CollectionScreen::BackScene() const {
    std::string last = GetLastSceneName();
    return last.empty() ? cHomeScene : last;
}

void RegisterCollectionBehaviours() {
    RegisterSharedWidgetBehaviours();
    RegisterBehaviour<CardHomeScene>("CardHomeScene");
    RegisterBehaviour<CardScene>("CardScene");
    RegisterBehaviour<CharacterScene>("CharacterScene");
    RegisterBehaviour<DeckScene>("DeckScene");
    RegisterBehaviour<DeckCharaScene>("DeckCharaScene");
    RegisterBehaviour<DeckCreateScene>("DeckCreateScene");
    RegisterBehaviour<SendHistoryScene>("SendHistoryScene");
}

} // namespace Tallowmere
