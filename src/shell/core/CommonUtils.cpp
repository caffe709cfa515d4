/*
 * Implements the static helpers for versions, text width, chance, links and pictures; the one
 * thing kept here between calls is the function that supplies the store's version. A version check
 * runs from NewVersionAvailable through CompareVersionString to VersionParts. A link is made
 * absolute by ResolveAddress before OpenLink looks at its scheme. Unusable input leads to a
 * warning and a neutral result, such as "equal" for versions or the empty card for pictures.
 */
#include "shell/core/CommonUtils.h"

#include "platform/App.h"
#include "platform/Random.h"
#include "shell/core/GameManager.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <charconv>
#include <optional>
#include <vector>

namespace Tallowmere {

using namespace Platform;

namespace {

std::function<std::string()>& StoreVersionSource() {
    static std::function<std::string()> source;
    return source;
}

// The parts of a version text, or nullopt when it is not 2 to 4 dot-separated non-negative integers.
std::optional<std::vector<int>> VersionParts(std::string_view text) {
    std::vector<int> parts;
    size_t start = 0;
    while (true) {
        size_t dot = text.find('.', start);
        std::string_view part = text.substr(start, dot == std::string_view::npos ? text.npos : dot - start);
        // The digit test refuses a minus sign, which from_chars would accept, and the empty parts
        // of "1..2" or "1.2.".
        if (part.empty() ||
            !std::all_of(part.begin(), part.end(), [](char c) { return c >= '0' && c <= '9'; }))
            return std::nullopt;
        int value = 0;
        auto [end, ec] = std::from_chars(part.data(), part.data() + part.size(), value);
        // Digits alone can still be too large for an int, as in "1.9999999999"; the whole version
        // is then refused.
        if (ec != std::errc() || end != part.data() + part.size()) return std::nullopt;
        parts.push_back(value);
        if (dot == std::string_view::npos) break;
        start = dot + 1;
    }
    if (parts.size() < 2 || parts.size() > 4) return std::nullopt;
    return parts;
}

// Decodes one UTF-8 sequence at s[i]; returns its length, or 0 when the bytes are not UTF-8.
size_t DecodeUtf8(std::string_view s, size_t i, char32_t& cp) {
    auto b = static_cast<unsigned char>(s[i]);
    // The top bits of the first byte give the length: 0xE3 is 1110 0011, so three bytes. A
    // continuation byte in first place gives 0.
    size_t len = b < 0x80 ? 1 : (b >> 5) == 0x6 ? 2 : (b >> 4) == 0xE ? 3 : (b >> 3) == 0x1E ? 4 : 0;
    if (len == 0 || i + len > s.size()) return 0;
    cp = len == 1 ? b : len == 2 ? (b & 0x1F) : len == 3 ? (b & 0x0F) : (b & 0x07);
    for (size_t k = 1; k < len; ++k) {
        auto c = static_cast<unsigned char>(s[i + k]);
        if ((c >> 6) != 0x2) return 0;
        // Each further byte adds six bits: E3 81 82 starts as 3, becomes 0xC1 and ends as 0x3042.
        cp = (cp << 6) | (c & 0x3F);
    }
    return len;
}

} // namespace

int CommonUtils::CompareVersionString(std::string_view a, std::string_view b) {
    auto pa = VersionParts(a), pb = VersionParts(b);
    if (!pa || !pb) {
        LogWarningFormat("バージョンを比較できません: \"{}\" / \"{}\"", a, b);
        return 0;
    }
    for (size_t i = 0; i < 4; ++i) {
        // The value -1 stands for a missing part and lies below every real one. The first
        // difference decides, compared as numbers: 1.10.0 against 1.9.5 gives 10 against 9, so 1.
        int x = i < pa->size() ? (*pa)[i] : -1;
        int y = i < pb->size() ? (*pb)[i] : -1;
        if (x != y) return x > y ? 1 : -1;
    }
    return 0;
}

bool CommonUtils::NewVersionAvailable(std::string_view storeVersion) {
    // A version that cannot be read compares as 0 and so never announces an update.
    return CompareVersionString(storeVersion, ClientVersion) == 1;
}

bool CommonUtils::NewVersionAvailable() {
    auto& source = StoreVersionSource();
    if (!source) {
        LogWarning("ストアのバージョンが分からないため、更新の確認をしません");
        return false;
    }
    return NewVersionAvailable(source());
}

void CommonUtils::SetStoreVersionSource(std::function<std::string()> source) {
    StoreVersionSource() = std::move(source);
}

int CommonUtils::GetByteLen(std::string_view str) {
    int width = 0;
    for (size_t i = 0; i < str.size();) {
        char32_t cp = 0;
        size_t len = DecodeUtf8(str, i, cp);
        if (len == 0) {
            // Only the one bad byte is passed over, so a valid character right after it is still
            // decoded.
            width += 2;
            ++i;
            continue;
        }
        i += len;
        // This range is tested first because it also lies above 0x7E. "ｱ" (U+FF71) counts 1, "A" 1
        // and "漢" 2, so the three together give 4.
        if (cp >= 0xFF66 && cp <= 0xFF9F)
            width += 1;
        else if (cp < 0x01 || cp > 0x7E)
            width += 2;
        else
            width += 1;
    }
    return width;
}

// Both parameters are taken by value, so they live in the coroutine through the wait. Whatever the
// action refers to must last that long too.
Task<> CommonUtils::DelayMethod(double waitTime, std::function<void()> action) {
    co_await WaitSeconds(waitTime);
    if (action) action();
}

bool CommonUtils::RandomPercent(float Percent) {
    if (Percent <= 0) return false;
    if (Percent >= 100) return true;
    // The generator's float range includes its upper end; a draw of exactly 100 is drawn again.
    float draw = 0;
    do {
        draw = BaseRandom::Global().Range(0.f, 100.f);
    } while (draw >= 100.f);
    return draw < Percent;
}

namespace {
// The scheme of an address ("http" of "http://x"), or empty when it has none.
std::string SchemeOf(const std::string& url) {
    auto colon = url.find(':');
    if (colon == std::string::npos || colon == 0 || !std::isalpha(static_cast<unsigned char>(url[0])))
        return {};
    // A character such as "/" before the first colon means that the colon belongs to a path:
    // "img/a:b" has no scheme.
    for (size_t i = 0; i < colon; ++i) {
        unsigned char c = static_cast<unsigned char>(url[i]);
        if (!std::isalnum(c) && c != '+' && c != '-' && c != '.') return {};
    }
    return url.substr(0, colon);
}
} // namespace

std::string CommonUtils::ResolveAddress(const std::string& url) {
    return ResolveAddress(url, GameManager::baseURI());
}

std::string CommonUtils::ResolveAddress(const std::string& url, const std::string& base) {
    if (url.empty() || !SchemeOf(url).empty()) return url;
    std::string scheme = SchemeOf(base);
    // Tested before the single slash below, which would otherwise take the host for a path.
    if (url.rfind("//", 0) == 0) return (scheme.empty() ? std::string("https") : scheme) + ":" + url;
    // The origin ("http://host:port") and the base's own path.
    size_t authority = scheme.empty() ? 0 : scheme.size() + 3;
    size_t pathStart = base.find('/', authority);
    std::string origin = pathStart == std::string::npos ? base : base.substr(0, pathStart);
    if (url.front() == '/') return origin + url;
    std::string path = pathStart == std::string::npos ? std::string() : base.substr(pathStart);
    while (!path.empty() && path.back() == '/')
        path.pop_back();
    return origin + path + "/" + url;
}

void CommonUtils::OpenLink(const std::string& address) {
    std::string url = ResolveAddress(address);
    std::string scheme;
    if (auto colon = url.find(':'); colon != std::string::npos) scheme = url.substr(0, colon);
    // Schemes ignore case, so "HTTPS" must pass the comparison below as well.
    std::transform(scheme.begin(), scheme.end(), scheme.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    if (scheme != "http" && scheme != "https" && scheme != "mailto") {
        LogWarningFormat("開けないアドレスです: {}", url);
        return;
    }
    App::Current().OpenUrl(url);
}

Sprite CommonUtils::GetSprite(const std::string& file) {
    auto& store = App::Current().Pictures();
    // The lookup only tests that the key exists; the sprite carries the key. The fallback key is
    // returned without such a test.
    if (!file.empty() && store.Get(file)) return Sprite{file, nullptr};
    LogWarningFormat("画像ファイルが見つかりません: {0}", file);
    return Sprite{cEmptyCardPicture, nullptr};
}

} // namespace Tallowmere
