#pragma once
// Players' icons. Load downloads the picture at a player's icon address; when that fails, the player
// gets the drawn disc with the initial that the server gives players without an icon, and the failure
// is logged as a warning once per address (a list shown again does not repeat it). A player without an
// address gets the disc too, without a log line.
#include "net/Task.h"
#include "platform/Picture.h"

#include <functional>
#include <string>

namespace Tallowmere::PlayerIcon {

// The drawn icon of a player (the user id as the API gives it, a decimal text, and the display name).
Platform::Sprite Default(const std::string& userId, const std::string& displayName);

// The icon at uri ("http://" made "https://"), else the drawn one; callback runs on the main thread.
Platform::Task<> Load(std::string uri, std::string userId, std::string displayName,
                      std::function<void(Platform::Sprite)> callback);

// Forgets which addresses already failed (tests).
void ForgetFailures();

} // namespace Tallowmere::PlayerIcon
