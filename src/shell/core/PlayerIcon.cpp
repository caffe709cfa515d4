/*
 * Fetches a player's picture and falls back to a drawn disc, handing the callback one sprite
 * either way. Load tries the secured address first and records a failing one in the Failed set
 * before it turns to Default, which caches its drawings.
 */
#include "shell/core/PlayerIcon.h"

#include "art/PlayerIconArt.h"
#include "shell/core/CommonUtils.h"
#include "shell/core/WebRequest.h"

#include <charconv>
#include <unordered_map>
#include <unordered_set>

namespace Tallowmere::PlayerIcon {

using namespace Platform;

namespace {

std::unordered_set<std::string>& Failed() {
    static std::unordered_set<std::string> failed;
    return failed;
}

int64_t NumericId(const std::string& userId) {
    int64_t id = 0;
    auto r = std::from_chars(userId.data(), userId.data() + userId.size(), id);
    // The whole text must be a number: "42" gives 42, while "42a", an empty text or a number too
    // big for 64 bits goes to the hash below.
    if (r.ec == std::errc() && r.ptr == userId.data() + userId.size()) return id;
    // Not a number: any stable pick of the colour will do.
    return static_cast<int64_t>(std::hash<std::string>{}(userId)&0x7FFFFFFF);
}

} // namespace

Sprite Default(const std::string& userId, const std::string& displayName) {
    // A list of failed icons draws each player once.
    static std::unordered_map<std::string, std::shared_ptr<Picture>> drawn;
    // The line break keeps the parts apart; without it id 1 with name 23 and id 12 with name 3
    // would share a drawing.
    std::string key = userId + '\n' + displayName;
    auto it = drawn.find(key);
    if (it == drawn.end()) {
        // At 512 drawings the cache is emptied whole, which bounds its size; icons are then drawn
        // again on demand.
        if (drawn.size() >= 512) drawn.clear();
        Art::Canvas canvas = Art::DrawDefaultPlayerIcon(NumericId(userId), displayName);
        it = drawn.emplace(key, Picture::Create(canvas.Width(), canvas.Height(), canvas.Rgba8())).first;
    }
    return Sprite{{}, it->second};
}

Task<> Load(std::string uri, std::string userId, std::string displayName,
            std::function<void(Sprite)> callback) {
    std::string url = WebRequest::SecureAddress(std::move(uri));
    if (!url.empty()) {
        PictureResponse answer = co_await Http::GetPicture(url);
        if (!answer.error && answer.picture) {
            if (callback) callback(Sprite{{}, answer.picture});
            co_return;
        }
        if (Failed().insert(url).second)
            CommonUtils::LogWarningFormat("プレイヤーのアイコンを読み込めません ({}): {}", url,
                                          answer.errorText.empty() ? "not a picture" : answer.errorText);
    }
    if (callback) callback(Default(userId, displayName));
}

void ForgetFailures() {
    Failed().clear();
}

} // namespace Tallowmere::PlayerIcon
