#pragma once
// Pictures the server draws and checks: the default player icon (a coloured disc with an initial), the
// home banner, and uploaded icons (decoded, checked and stored again as PNG).
#include <cstdint>
#include <string>

namespace Tallowmere::Server {

// PNG bytes of the default icon of a player (128 × 128).
std::string DefaultIconPng(int64_t userId, const std::string& displayName);
// PNG bytes of an item's icon (128 × 128): potions for the battle point items, a pouch for gacha points.
std::string ItemIconPng(int64_t itemId);
// PNG bytes of the banner (1024 × 256).
std::string BannerPng();

// Decodes an uploaded picture (JPEG or PNG, at most 1024 pixels a side) and encodes it as PNG. False with
// a reason when it is not such a picture.
bool NormalizeIconUpload(const std::string& bytes, std::string& png, std::string& error);

} // namespace Tallowmere::Server
