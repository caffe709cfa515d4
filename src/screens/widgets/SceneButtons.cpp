/*
 * Turns a layout's table of buttons and screens into click handlers: ReadSceneButtons copies the
 * text entries out of the JSON, and BindSceneButtons looks each name up below the owner and adds a
 * handler that hands the screen name to change.
 */
#include "screens/widgets/SceneButtons.h"

#include "platform/Node.h"
#include "platform/Widgets.h"
#include "shell/core/CommonUtils.h"

#include <nlohmann/json.hpp>

namespace Tallowmere {

SceneButtonMap ReadSceneButtons(const nlohmann::json& props) {
    SceneButtonMap out;
    if (auto it = props.find("sceneButtons"); it != props.end() && it->is_object())
        for (auto& [button, scene] : it->items())
            if (scene.is_string()) out[button] = scene.get<std::string>();
    return out;
}

void BindSceneButtons(Platform::Behaviour& owner, const SceneButtonMap& buttons,
                      std::function<void(Platform::Behaviour&, const std::string&)> change) {
    std::weak_ptr<Platform::Behaviour> weak = owner.weak_from_this();
    for (const auto& [name, scene] : buttons) {
        auto* button = owner.GetNode().FindDeep<Platform::Button>(name);
        if (!button) {
            CommonUtils::LogErrorFormat("{}: the screen button \"{}\" is missing", owner.GetNode().Name(),
                                        name);
            continue;
        }
        // target and change are captured as copies, since the caller's map may be gone by the time
        // of a click.
        button->onClick.Add([weak, change, target = scene] {
            if (auto self = weak.lock()) change(*self, target);
        });
    }
}

} // namespace Tallowmere
