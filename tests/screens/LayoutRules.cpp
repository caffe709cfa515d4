/*
 * Flattens the topmost layer of an automation dump into a list of parts, each with its own box,
 * its parent's box and the clip around it, and reports the parts that break a rule. One check
 * works on geometry alone; the other also samples the picture behind each text. Both start from
 * the same flattened list, whose parts point into the caller's dump. Boxes keep y upward while the
 * picture's rows run downward, and only the colour sampling converts between the two.
 */
#include "LayoutRules.h"

#include <algorithm>
#include <cmath>
#include <fmt/format.h>
#include <optional>
#include <regex>

namespace Tallowmere::Testing {

namespace {

using nlohmann::json;

struct Box {
    float x = 0, y = 0, w = 0, h = 0; // y upward, as the dump writes it
    float XMax() const { return x + w; }
    float YMax() const { return y + h; }
    bool Empty() const { return w <= 0 || h <= 0; }
};

Box BoxOf(const json& rect) {
    return {rect[0].get<float>(), rect[1].get<float>(), rect[2].get<float>(), rect[3].get<float>()};
}

// Boxes that do not meet give a width or height of zero, never a negative one, so the result is
// Empty(). For x from 0 to 10 against x from 20 to 30, x0 is 20 and x1 is 10, and the width
// becomes 0.
Box Intersect(const Box& a, const Box& b) {
    float x0 = std::max(a.x, b.x), y0 = std::max(a.y, b.y);
    float x1 = std::min(a.XMax(), b.XMax()), y1 = std::min(a.YMax(), b.YMax());
    return {x0, y0, std::max(0.f, x1 - x0), std::max(0.f, y1 - y0)};
}

// The slack applies to each side: with the default of 1, a box ending at 201 still fits one ending
// at 200, but one ending at 202 does not.
bool Inside(const Box& inner, const Box& outer, float slack = 1) {
    return inner.x >= outer.x - slack && inner.y >= outer.y - slack && inner.XMax() <= outer.XMax() + slack &&
           inner.YMax() <= outer.YMax() + slack;
}

std::string Show(const Box& b) {
    return fmt::format("[{:.0f}, {:.0f}, {:.0f}, {:.0f}]", b.x, b.y, b.w, b.h);
}

// A part of the layer as the rules see it.
struct Part {
    std::string path;
    Box rect, parent;
    std::optional<Box> clip; // what the list viewports around it show
    bool control = false;
    // Points into the dump, so a part must not outlive it.
    const json* node = nullptr;
};

bool IsText(const json& n) {
    return n.contains("text_size");
}

// The text without rich-text tags.
std::string Plain(const std::string& text) {
    // Compiled once, on first use. A text made of tags alone, such as "<b></b>", comes out empty,
    // and both checks then skip it.
    static const std::regex tags("<[^>]*>");
    return std::regex_replace(text, tags, "");
}

// Walks depth first, parents before children. The early return drops the whole subtree, so nothing
// under an inactive or invisible node, or one without a rect, is ever checked.
void Collect(const json& n, const std::string& path, const Box& parent, std::optional<Box> clip,
             std::vector<Part>& parts) {
    if (!n.value("active", true) || !n.value("visible", true) || !n.contains("rect")) return;
    const std::string here = path.empty() ? n.value("name", "") : path + "/" + n.value("name", "");
    Box rect = BoxOf(n["rect"]);
    // Takes the clip from outside: a viewport's own box is added to the clip only afterwards, for
    // its children. Nested viewports narrow it further.
    Part part{here, rect, parent, clip, n.contains("interactable"), &n};
    parts.push_back(part);
    // A list's viewport cuts its rows: they count only where it shows them.
    if (n.value("name", "") == "Viewport") clip = clip ? Intersect(*clip, rect) : rect;
    // The children in place (value() would copy them, and the parts keep pointers to their nodes).
    if (auto children = n.find("children"); children != n.end() && children->is_array())
        for (const json& c : *children)
            Collect(c, here, rect, clip, parts);
}

// The last element of the dump is the layer on top. A dump that is empty or no array gives no
// parts, and so no faults.
std::vector<Part> TopLayer(const json& dump, LayoutSize screen) {
    std::vector<Part> parts;
    const Box whole{0, 0, screen.width, screen.height};
    if (dump.is_array() && !dump.empty()) Collect(dump.back(), "", whole, std::nullopt, parts);
    return parts;
}

// The slash keeps "Popup/OK2" from counting as a part of "Popup/OK". Equal paths are not within
// each other, so two siblings of the same name are still compared.
bool Within(const std::string& path, const std::string& ancestor) {
    return path.size() > ancestor.size() && path.compare(0, ancestor.size(), ancestor) == 0 &&
           path[ancestor.size()] == '/';
}

// "#RRGGBB" or "#RRGGBBAA".
bool ParseColour(const std::string& hex, uint32_t& rgb, float& alpha) {
    if (hex.size() != 7 && hex.size() != 9) return false;
    unsigned long v = std::stoul(hex.substr(1), nullptr, 16);
    if (hex.size() == 9) {
        alpha = static_cast<float>(v & 0xFF) / 255.f;
        // Drops the alpha byte, so both forms end as 0xRRGGBB: "#FFFFFF40" gives 0xFFFFFF and an
        // alpha of 64 / 255.
        v >>= 8;
    } else {
        alpha = 1;
    }
    rgb = static_cast<uint32_t>(v);
    return true;
}

// Masks to the low byte, so Luminance can pass a shifted colour as it is. Undoes the sRGB curve,
// because luminance is a sum of linear light.
double Channel(uint32_t v) {
    double c = static_cast<double>(v & 0xFF) / 255.0;
    return c <= 0.03928 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4);
}

double Luminance(uint32_t rgb) {
    return 0.2126 * Channel(rgb >> 16) + 0.7152 * Channel(rgb >> 8) + 0.0722 * Channel(rgb);
}

// Mixes each channel by itself: white at an alpha of 64 / 255 over black gives 0x404040.
uint32_t Blend(uint32_t top, uint32_t below, float alpha) {
    uint32_t out = 0;
    for (int shift : {16, 8, 0}) {
        float a = static_cast<float>((top >> shift) & 0xFF), b = static_cast<float>((below >> shift) & 0xFF);
        out |= static_cast<uint32_t>(std::lround(a * alpha + b * (1 - alpha))) << shift;
    }
    return out;
}

// The median colour, channel by channel, of the picture inside a box of the logical screen.
std::optional<uint32_t> MedianColour(const Platform::Picture& shot, LayoutSize screen, const Box& box) {
    // The picture may have another resolution than the logical screen, so boxes are scaled on each
    // axis.
    const float sx = static_cast<float>(shot.width) / screen.width;
    const float sy = static_cast<float>(shot.height) / screen.height;
    int x0 = std::max(0, static_cast<int>(std::floor(box.x * sx)));
    int x1 = std::min(shot.width, static_cast<int>(std::ceil(box.XMax() * sx)));
    // Flips y, as the picture's first row is the top one. At one pixel per unit on a screen 100
    // high, a box with y 10 and height 30 covers rows 60 to 89; y1 is exclusive.
    int y0 = std::max(0, static_cast<int>(std::floor((screen.height - box.YMax()) * sy)));
    int y1 = std::min(shot.height, static_cast<int>(std::ceil((screen.height - box.y) * sy)));
    if (x1 <= x0 || y1 <= y0) return std::nullopt;
    // The median stands for the background as long as the glyphs cover less than half of the box.
    // Taken per channel, it may be a colour that no single pixel has.
    std::vector<uint8_t> channels[3];
    for (int y = y0; y < y1; ++y)
        for (int x = x0; x < x1; ++x) {
            const uint8_t* p = &shot.rgba[(static_cast<size_t>(y) * static_cast<size_t>(shot.width) +
                                           static_cast<size_t>(x)) *
                                          4];
            for (int c = 0; c < 3; ++c)
                channels[c].push_back(p[c]);
        }
    uint32_t out = 0;
    for (int c = 0; c < 3; ++c) {
        auto mid = channels[c].begin() + static_cast<long>(channels[c].size() / 2);
        std::nth_element(channels[c].begin(), mid, channels[c].end());
        out = out << 8 | *mid;
    }
    return out;
}

} // namespace

// The order of the colours does not matter. Equal colours give 1, and white on black gives 1.05 /
// 0.05 = 21.
double ContrastRatio(uint32_t a, uint32_t b) {
    double la = Luminance(a), lb = Luminance(b);
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

std::vector<std::string> LayoutFaults(const json& dump, LayoutSize screen) {
    std::vector<std::string> faults;
    const Box whole{0, 0, screen.width, screen.height};
    std::vector<Part> parts = TopLayer(dump, screen);
    // Points into parts, which must not grow or shrink from here on.
    std::vector<const Part*> controls;
    for (const Part& p : parts) {
        const Box shown = p.clip ? Intersect(p.rect, *p.clip) : p.rect;
        // A row scrolled fully out of its viewport ends here and never joins the controls.
        if (shown.Empty()) continue;
        if (p.control) controls.push_back(&p);
        if (IsText(*p.node)) {
            if (Plain(p.node->value("text", "")).empty()) continue;
            const auto& need = (*p.node)["text_size"];
            const float w = need[0].get<float>(), h = need[1].get<float>();
            // Measured against the full box, not the part shown, so a row half scrolled out is no
            // fault by itself.
            if (w > p.rect.w + 1 || h > p.rect.h + 1)
                faults.push_back(fmt::format("{}: the text {} needs [{:.0f}, {:.0f}] in a box of {}", p.path,
                                             p.node->value("text", json()).dump(), w, h, Show(p.rect)));
            else if (p.node->value("clipped", false) && !p.clip)
                faults.push_back(fmt::format("{}: the text {} is cut by a clipping parent", p.path,
                                             p.node->value("text", json()).dump()));
            if (!Inside(p.rect, p.parent))
                faults.push_back(fmt::format("{}: its box {} lies outside its parent's {}", p.path,
                                             Show(p.rect), Show(p.parent)));
        }
        if ((IsText(*p.node) || p.control) && !Inside(shown, whole))
            faults.push_back(fmt::format("{}: {} runs off the screen", p.path, Show(shown)));
    }
    for (size_t i = 0; i < controls.size(); ++i)
        for (size_t j = i + 1; j < controls.size(); ++j) {
            const Part &a = *controls[i], &b = *controls[j];
            // A control nested in another, such as a button in a pressable row, lies over it by
            // design of the tree and is no overlap.
            if (Within(a.path, b.path) || Within(b.path, a.path)) continue;
            Box sa = a.clip ? Intersect(a.rect, *a.clip) : a.rect;
            Box sb = b.clip ? Intersect(b.rect, *b.clip) : b.rect;
            Box both = Intersect(sa, sb);
            // Edges that touch or share up to one unit pass. [10, 10, 60, 30] and [40, 20, 60, 30]
            // share 30 by 20 and are reported.
            if (both.w > 1 && both.h > 1)
                faults.push_back(fmt::format("{} {} overlaps {} {}", a.path, Show(sa), b.path, Show(sb)));
        }
    return faults;
}

std::vector<std::string> ContrastFaults(const json& dump, LayoutSize screen, const Platform::Picture& shot) {
    std::vector<std::string> faults;
    for (const Part& p : TopLayer(dump, screen)) {
        if (!IsText(*p.node) || Plain(p.node->value("text", "")).empty()) continue;
        uint32_t colour = 0;
        float alpha = 1;
        // A text with no colour in the dump, or one fully transparent, is skipped.
        if (!ParseColour(p.node->value("color", ""), colour, alpha) || alpha <= 0) continue;
        const Box shown = p.clip ? Intersect(p.rect, *p.clip) : p.rect;
        auto behind = MedianColour(shot, screen, shown);
        if (!behind) continue;
        // The ratio is taken from the colour as it appears on screen, so a faint text is judged by
        // its blend and not by its nominal colour.
        const uint32_t drawn = Blend(colour, *behind, alpha);
        const double ratio = ContrastRatio(drawn, *behind);
        // Uses the measured height of the whole text. White on 0xDA7125 comes to about 3.3 : 1,
        // which passes at a height of 30 and fails at 17.
        const bool large = (*p.node)["text_size"][1].get<float>() >= 24;
        const double needed = large ? 3.0 : 4.5;
        if (ratio < needed)
            faults.push_back(fmt::format("{}: the text {} in #{:06X} on #{:06X} has a contrast of {:.2f} : 1 "
                                         "(needs {:.1f})",
                                         p.path, p.node->value("text", json()).dump(), drawn, *behind, ratio,
                                         needed));
    }
    return faults;
}

} // namespace Tallowmere::Testing
