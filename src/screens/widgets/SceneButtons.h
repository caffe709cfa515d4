#pragma once
// The layout setting "sceneButtons" of a screen: {"Button_Back": "HomeScene", ...}, the buttons that move
// to another content screen and the screens they lead to.
#include "platform/Behaviour.h"

#include <functional>
#include <map>
#include <nlohmann/json_fwd.hpp>
#include <string>

namespace Tallowmere {

using SceneButtonMap = std::map<std::string, std::string>;

// The setting as a map (empty when absent); entries that are not texts are left out.
SceneButtonMap ReadSceneButtons(const nlohmann::json& props);
// Binds each named button below owner's node to change(screen name), for as long as owner lives; a
// button that is missing is logged as an error naming the screen.
void BindSceneButtons(Platform::Behaviour& owner, const SceneButtonMap& buttons,
                      std::function<void(Platform::Behaviour&, const std::string&)> change);

} // namespace Tallowmere
