#pragma once
// Small utilities shared by every screen: the log channels, version comparison, the display width of
// texts, delayed actions, percent rolls, links, pictures by key.
#include "net/Log.h"
#include "net/Task.h"
#include "platform/Picture.h"

#include <fmt/format.h>
#include <functional>
#include <string>
#include <string_view>

namespace Tallowmere {

// The version of the running client, compared with the store's published one.
inline constexpr std::string_view ClientVersion = TM_CLIENT_VERSION;

class CommonUtils {
public:
    // ---- log channels ----
    // Debug lines: written only in debug builds (or with Platform::Log::SetDebugEnabled).
    static void Log(std::string_view message) { Platform::Log::Debug(message); }
    template <class... A>
    static void LogFormat(fmt::format_string<A...> format, A&&... args) {
        if (Platform::Log::DebugEnabled())
            Platform::Log::Debug(fmt::format(format, std::forward<A>(args)...));
    }
    static void LogWarning(std::string_view message) { Platform::Log::Warning(message); }
    template <class... A>
    static void LogWarningFormat(fmt::format_string<A...> format, A&&... args) {
        Platform::Log::Warning(fmt::format(format, std::forward<A>(args)...));
    }
    static void LogError(std::string_view message) { Platform::Log::Error(message); }
    template <class... A>
    static void LogErrorFormat(fmt::format_string<A...> format, A&&... args) {
        Platform::Log::Error(fmt::format(format, std::forward<A>(args)...));
    }

    // ---- versions ----
    // Compares two dotted versions of 2 to 4 numeric parts, part by part: 1 when a is newer, -1 when
    // older, 0 when equal. A missing part counts as lower than any number (1.2 is older than 1.2.0). A
    // text that is not such a version cannot be compared: a warning is written and the result is 0.
    static int CompareVersionString(std::string_view a, std::string_view b);
    // Whether the store offers a newer version than ClientVersion.
    static bool NewVersionAvailable(std::string_view storeVersion);
    // The same with the store's version from the master data's common parameters, read through the
    // source installed with SetStoreVersionSource (false, with a warning, until one is installed).
    static bool NewVersionAvailable();
    static void SetStoreVersionSource(std::function<std::string()> source);

    // ---- texts ----
    // Display width: each half-width katakana (U+FF66 to U+FF9F) counts 1, every other character
    // outside U+0001 to U+007E counts 2, the rest 1. Bytes that are not UTF-8 count 2 each.
    static int GetByteLen(std::string_view str);

    // ---- time and chance ----
    // A task that waits waitTime seconds of game time, then calls action.
    static Platform::Task<> DelayMethod(double waitTime, std::function<void()> action);
    // False at 0 or less, true at 100 or more, otherwise true when a uniform draw from [0, 100) of the
    // general generator is below Percent.
    static bool RandomPercent(float Percent);

    // ---- the platform ----
    // Opens a web or mail address in the system browser, a relative one resolved first (ResolveAddress).
    // Addresses of any other scheme (files, programs) are refused with a warning: links come from
    // downloaded data.
    static void OpenLink(const std::string& url);
    // An address of the master data as a full one: an address with a scheme stays as it is; "/path" is
    // taken on the configured API server ("http://host:port/path"), "path" below its base address, and
    // "//host/path" with its scheme. The empty text stays empty.
    static std::string ResolveAddress(const std::string& url);
    static std::string ResolveAddress(const std::string& url, const std::string& base);
    // The picture asset of that key; a missing one writes a warning and gives the empty card picture.
    static Platform::Sprite GetSprite(const std::string& file);
    static constexpr const char* cEmptyCardPicture = "Images/Cards/card_empty";
    static std::string GetPlatform() { return "other"; }
};

} // namespace Tallowmere
