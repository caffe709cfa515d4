#pragma once
// Changing the player's icon from a picture file, shared by the profile screen and the first-time setup:
// the picture at an address ("file://" from a file dropped onto the window, or a web address) is read
// and shown in the image cropper; the square the player confirms, scaled to 82 × 82, is sent as a
// Base64 JPEG (PutUserIcon, behind a loading popup at opacity 0.8). The server's answer becomes the
// player's IconUri and Icon; then shown receives the new icon.
//
// A picture that cannot be read, a crop cancelled or with nothing in it: "player_icon_change" /
// "player_icon_failed". An upload the server refuses: "player_icon_change" with "common_errormsg", a line
// feed and the server's message. One change at a time: an address that arrives while one is under way
// is ignored.
#include "platform/Picture.h"
#include "platform/Text.h"

#include <functional>
#include <memory>
#include <string>

namespace Tallowmere {

class PlayerIconChange {
public:
    static constexpr int cIconSize = 82;
    static constexpr float cLoadingAlpha = 0.8f;
    static constexpr int cJpegQuality = 90;

    // shown may outlive its screen: wrap it in WhileAlive.
    static void FileSelected(const std::string& url, std::function<void(const Platform::Sprite&)> shown);
    // The icon button where pictures are dropped onto the window: says so.
    static void ShowDropHint();
    // Whether a change is under way (the cropper is open or the upload not answered).
    static bool InProgress();
    // Sends an icon the player has cropped (the cropper's result).
    static void Upload(std::shared_ptr<Platform::Picture> icon,
                       std::function<void(const Platform::Sprite&)> shown);

private:
    static void Crop(std::shared_ptr<Platform::Picture> picture,
                     std::function<void(const Platform::Sprite&)> shown);
    static void Failed();
};

} // namespace Tallowmere
