/*
 * Turns UTF-8 text with inline tags into positioned lines of styled runs, and holds the text node
 * that uses this. Text is decoded to code points and parsed into characters that each carry their
 * size, colour and weight; these are broken into lines, and neighbours of equal style are merged
 * into runs encoded back to UTF-8. The node resolves its string from a label and lays it out with
 * the application's metrics. One process-wide scale enlarges body-sized text, and a node's layout
 * steps down from it until the text fits its box.
 */
#include "platform/Text.h"

#include "platform/App.h"

#include <algorithm>
#include <charconv>

namespace Tallowmere::Platform {

// Looks for an exact, case-sensitive match and leaves out untouched when there is none, so a
// caller can preset a default. The short names "left", "right" and "center" all mean the middle
// row.
bool ParseTextAlign(std::string_view name, TextAlign& out) {
    static const std::pair<std::string_view, TextAlign> names[] = {
        {"upper_left", TextAlign::UpperLeft},     {"upper_center", TextAlign::UpperCenter},
        {"upper_right", TextAlign::UpperRight},   {"middle_left", TextAlign::MiddleLeft},
        {"center", TextAlign::MiddleCenter},      {"middle_center", TextAlign::MiddleCenter},
        {"middle_right", TextAlign::MiddleRight}, {"lower_left", TextAlign::LowerLeft},
        {"lower_center", TextAlign::LowerCenter}, {"lower_right", TextAlign::LowerRight},
        {"left", TextAlign::MiddleLeft},          {"right", TextAlign::MiddleRight},
    };
    for (auto& [n, a] : names) {
        if (n == name) {
            out = a;
            return true;
        }
    }
    return false;
}

// Malformed input never fails: it becomes U+FFFD in the result. The lead byte gives the length and
// the top bits, and each continuation byte adds six more. For E3 81 82, cp goes 0x3, 0xC1, 0x3042.
std::u32string DecodeUtf8(std::string_view s) {
    std::u32string out;
    out.reserve(s.size());
    for (size_t i = 0; i < s.size();) {
        unsigned char c = static_cast<unsigned char>(s[i]);
        char32_t cp;
        size_t len;
        if (c < 0x80) {
            cp = c, len = 1;
        } else if ((c >> 5) == 0x6) {
            cp = c & 0x1F, len = 2;
        } else if ((c >> 4) == 0xE) {
            cp = c & 0x0F, len = 3;
        } else if ((c >> 3) == 0x1E) {
            cp = c & 0x07, len = 4;
        } else {
            out.push_back(0xFFFD);
            ++i;
            continue;
        }
        // A sequence that would run past the end gives one replacement character and ends the
        // decoding; this check also keeps the reads of s[i + k] below in bounds.
        if (i + len > s.size()) {
            out.push_back(0xFFFD);
            break;
        }
        bool ok = true;
        for (size_t k = 1; k < len; ++k) {
            unsigned char cc = static_cast<unsigned char>(s[i + k]);
            if ((cc >> 6) != 0x2) {
                ok = false;
                break;
            }
            cp = (cp << 6) | (cc & 0x3F);
        }
        // Only the lead byte is skipped, so the byte that broke the sequence is decoded again on
        // its own: C3 41 gives U+FFFD and then 'A'.
        if (!ok) {
            out.push_back(0xFFFD);
            ++i;
            continue;
        }
        out.push_back(cp);
        i += len;
    }
    return out;
}

// Picks the shortest form for the code point's range; U+00E9 becomes C3 A9.
void AppendUtf8(std::string& out, char32_t c) {
    if (c < 0x80) {
        out.push_back(static_cast<char>(c));
    } else if (c < 0x800) {
        out.push_back(static_cast<char>(0xC0 | (c >> 6)));
        out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    } else if (c < 0x10000) {
        out.push_back(static_cast<char>(0xE0 | (c >> 12)));
        out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    } else {
        out.push_back(static_cast<char>(0xF0 | (c >> 18)));
        out.push_back(static_cast<char>(0x80 | ((c >> 12) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    }
}

std::string EncodeUtf8(std::u32string_view s) {
    std::string out;
    out.reserve(s.size());
    for (char32_t c : s)
        AppendUtf8(out, c);
    return out;
}

// Serves both the approximate widths and the line breaking, so a changed range moves both.
// Half-width katakana, from U+FF61, stay outside.
bool IsFullWidth(char32_t c) {
    return (c >= 0x1100 && c <= 0x115F) || (c >= 0x2E80 && c <= 0xA4CF) || (c >= 0xAC00 && c <= 0xD7A3) ||
           (c >= 0xF900 && c <= 0xFAFF) || (c >= 0xFE30 && c <= 0xFE4F) || (c >= 0xFF00 && c <= 0xFF60) ||
           (c >= 0xFFE0 && c <= 0xFFE6) || (c >= 0x1F300 && c <= 0x1FAFF) || (c >= 0x20000 && c <= 0x3FFFD);
}

// Needs no font: a full-width character takes one em, others 0.55 em, and bold adds 5%. At size
// 20, 'a' advances 11 and a full-width character 20.
float ApproximateTextMetrics::Advance(char32_t codepoint, float fontSize, bool bold) {
    float em = IsFullWidth(codepoint) ? 1.0f : 0.55f;
    return fontSize * em * (bold ? 1.05f : 1.0f);
}

namespace {

// One character with its final style: size already includes the style's scale, and color the
// style's alpha.
struct StyledChar {
    char32_t c;
    float size;
    Color color;
    bool bold;
};

// Splits rich text into characters with their style.
std::vector<StyledChar> Parse(std::string_view text, const TextStyle& style) {
    // Decoding comes first so that indices and tag positions count code points, not bytes.
    std::u32string chars = DecodeUtf8(text);
    std::vector<StyledChar> out;
    out.reserve(chars.size());
    // Open tags are kept as stacks whose bottom entry is the base style. Closing tags never pop
    // that entry, so back() is valid even with surplus closing tags.
    std::vector<float> sizes{style.fontSize * style.scale};
    std::vector<Color> colors{style.color};
    // A depth rather than a flag, so nested bold tags close one at a time. A bold style starts at
    // 1, which means that a lone closing tag switches its bold off.
    int bold = style.bold ? 1 : 0;
    for (size_t i = 0; i < chars.size(); ++i) {
        if (style.richText && chars[i] == U'<') {
            size_t close = chars.find(U'>', i);
            if (close != std::u32string::npos) {
                std::string tag = EncodeUtf8(chars.substr(i + 1, close - i - 1));
                bool handled = true;
                if (tag.rfind("size=", 0) == 0) {
                    float v = 0;
                    auto r = std::from_chars(tag.data() + 5, tag.data() + tag.size(), v);
                    if (r.ec == std::errc() && v > 0) {
                        // Tag sizes are scaled like the base size, so proportions hold when the
                        // whole text grows.
                        sizes.push_back(v * style.scale);
                    } else {
                        handled = false;
                    }
                } else if (tag == "/size") {
                    if (sizes.size() > 1) sizes.pop_back();
                } else if (tag.rfind("color=", 0) == 0) {
                    Color c;
                    if (Color::Parse(tag.substr(6), c)) {
                        // The tag's alpha is multiplied by the style's, so coloured spans fade
                        // with the rest: 0.5 in a tag under a style alpha of 0.5 gives 0.25.
                        colors.push_back(Color{c.r, c.g, c.b, c.a * style.color.a});
                    } else {
                        handled = false;
                    }
                } else if (tag == "/color") {
                    if (colors.size() > 1) colors.pop_back();
                } else if (tag == "b") {
                    ++bold;
                } else if (tag == "/b") {
                    bold = std::max(0, bold - 1);
                } else if (tag == "i" || tag == "/i") {
                } else {
                    handled = false;
                }
                // A handled tag leaves no character behind; the loop's ++i then steps past the
                // '>'. Italic tags are swallowed without effect. An unknown or malformed tag falls
                // through and is shown literally from its '<' on.
                if (handled) {
                    i = close;
                    continue;
                }
            }
        }
        out.push_back({chars[i], sizes.back(), colors.back(), bold > 0});
    }
    return out;
}

// Japanese line-breaking rule: a line never starts with closing punctuation, a small kana or a
// prolonged-sound mark, and never ends with an opening bracket.
bool MayStartLine(char32_t c) {
    static constexpr std::u32string_view cNoStart =
        U"、。，．,.・：；:;？！?!‼⁇⁈⁉…‥）)〕］]｝}〉》」』】〙〗〟｠»’”゛゜ヽヾゝゞ々〻ー‐゠–〜～"
        U"ぁぃぅぇぉっゃゅょゎゕゖァィゥェォッャュョヮヵヶㇰㇱㇲㇳㇴㇵㇶㇷㇸㇹㇺㇻㇼㇽㇾㇿ";
    return cNoStart.find(c) == std::u32string_view::npos;
}

bool MayEndLine(char32_t c) {
    static constexpr std::u32string_view cNoEnd = U"（(〔［[｛{〈《「『【〘〖〝｟«‘“";
    return cNoEnd.find(c) == std::u32string_view::npos;
}

// Whether a line may break between a and b: after a blank, or next to a full-width character, as long
// as the rule above holds.
bool MayBreakBetween(char32_t a, char32_t b) {
    // Here a would end the line and b would start the next. The punctuation rule is tested first
    // and so wins even after a blank.
    if (!MayStartLine(b) || !MayEndLine(a)) return false;
    return a == U' ' || IsFullWidth(a) || IsFullWidth(b);
}

} // namespace

// A wrapWidth of 0 or less turns wrapping off, leaving only explicit line feeds. The result has at
// least one line, even for empty text.
TextLayoutResult LayoutText(std::string_view text, const TextStyle& style, float wrapWidth,
                            TextMetrics& metrics) {
    std::vector<StyledChar> chars = Parse(text, style);
    TextLayoutResult result;

    // Break into lines: explicit line feeds, then wrapping.
    std::vector<std::vector<StyledChar>> lines;
    std::vector<StyledChar> current;
    float width = 0;
    auto advance = [&](const StyledChar& sc) { return metrics.Advance(sc.c, sc.size, sc.bold); };
    for (const auto& sc : chars) {
        if (sc.c == U'\n') {
            lines.push_back(std::move(current));
            current.clear(), width = 0;
            continue;
        }
        if (sc.c == U'\r') continue;
        float a = advance(sc);
        // An empty line takes any character, however wide, so the loop always makes progress.
        // Blanks may hang over the edge instead of wrapping; the 0.01 absorbs rounding in the
        // summed advances.
        if (wrapWidth > 0 && !current.empty() && width + a > wrapWidth + 0.01f && sc.c != U' ') {
            // The last place where the line may break, before sc at the latest; a word too long for a
            // line of its own is cut where it overflows.
            size_t cut = current.size();
            // k is the number of characters that stay on the line. With "ab cd" held and 'e'
            // overflowing, k = 5 and 4 fall inside the word and k = 3 follows the blank, so "cd"
            // moves down and "ab" remains once trimmed.
            for (size_t k = current.size(); k >= 1; --k) {
                char32_t next = k < current.size() ? current[k].c : sc.c;
                if (MayBreakBetween(current[k - 1].c, next)) {
                    cut = k;
                    break;
                }
            }
            std::vector<StyledChar> rest(current.begin() + static_cast<long>(cut), current.end());
            current.resize(cut);
            // Blanks are trimmed only where a line wraps; those before a line feed or at the end
            // of the text still count towards the width.
            while (!current.empty() && current.back().c == U' ')
                current.pop_back();
            lines.push_back(std::move(current));
            current = std::move(rest);
            // The carried characters are measured again, since the old width included the part
            // just cut off.
            width = 0;
            for (auto& r : current)
                width += advance(r);
        }
        current.push_back(sc);
        width += a;
    }
    // Added unconditionally, so a trailing line feed yields an empty last line.
    lines.push_back(std::move(current));

    for (auto& chars_ : lines) {
        TextLine line;
        float x = 0;
        // An empty line keeps the base size and so still takes up height.
        float maxSize = style.fontSize * style.scale;
        bool any = false;
        for (auto& sc : chars_) {
            // The first character replaces the base size and later ones can only raise it: with
            // base 20, a line written wholly at size 12 gets 12.
            if (!any || sc.size > maxSize) maxSize = any ? std::max(maxSize, sc.size) : sc.size;
            any = true;
            float a = advance(sc);
            // A new run starts when size, colour or weight changes, and records its offset from
            // the line's left edge.
            if (line.runs.empty() || line.runs.back().fontSize != sc.size ||
                !(line.runs.back().color == sc.color) || line.runs.back().bold != sc.bold) {
                line.runs.push_back({{}, sc.size, sc.color, sc.bold, x, 0});
            }
            AppendUtf8(line.runs.back().text, sc.c);
            line.runs.back().width += a;
            x += a;
        }
        line.width = x;
        line.ascent = maxSize;
        line.height = metrics.LineHeight(maxSize) * style.lineSpacing;
        result.width = std::max(result.width, line.width);
        result.height += line.height;
        result.lines.push_back(std::move(line));
    }
    return result;
}

// Uses the layout's own parser, so tags it does not recognise stay in the output, as they would on
// screen.
std::string StripRichText(std::string_view text) {
    TextStyle style;
    std::string out;
    for (auto& sc : Parse(text, style))
        AppendUtf8(out, sc.c);
    return out;
}

Text::Text(std::string name, std::string text) : Node(std::move(name)), text_(std::move(text)) {}

// Returns the top edge of the text block, with y growing upwards. For a rect from y 0 to 100 and a
// layout 40 high: upper gives 100, middle 70, lower 40.
float TextTop(const Rect& r, TextAlign align, float layoutHeight) {
    bool upper =
        align == TextAlign::UpperLeft || align == TextAlign::UpperCenter || align == TextAlign::UpperRight;
    bool lower =
        align == TextAlign::LowerLeft || align == TextAlign::LowerCenter || align == TextAlign::LowerRight;
    return upper ? r.YMax() : lower ? r.y + layoutHeight : r.y + r.h * 0.5f + layoutHeight * 0.5f;
}

float TextLineLeft(const Rect& r, TextAlign align, float lineWidth) {
    bool left =
        align == TextAlign::UpperLeft || align == TextAlign::MiddleLeft || align == TextAlign::LowerLeft;
    bool right =
        align == TextAlign::UpperRight || align == TextAlign::MiddleRight || align == TextAlign::LowerRight;
    return left ? r.x : right ? r.XMax() - lineWidth : r.x + (r.w - lineWidth) * 0.5f;
}

void Text::SetLabel(LocalText label) {
    SetLabel(std::make_shared<const LocalText>(std::move(label)));
}

// A null label empties the text. Resolving comes before the move, which leaves the parameter
// empty.
void Text::SetLabel(std::shared_ptr<const LocalText> label) {
    text_ = label ? label->Resolve() : std::string();
    // A text that cannot change with the language is kept as a fixed one.
    if (label && label->Localized())
        label_ = std::move(label);
    else
        label_.reset();
}

// Resolves the kept label again; a fixed text has none and keeps its string.
void Text::Relabel() {
    if (label_) text_ = label_->Resolve();
}

namespace {
// A function-local static is initialised on first use, so it is ready even for calls made during
// static initialisation.
float& BodyScale() {
    static float scale = 1;
    return scale;
}
} // namespace

// Out-of-range values are clamped: 0.5 becomes 1 and 3 becomes 2. Body text is therefore never
// shrunk.
void SetBodyTextScale(float scale) {
    BodyScale() = std::clamp(scale, 1.f, 2.f);
}

float BodyTextScale() {
    return BodyScale();
}

// Both bounds are inclusive.
bool IsBodyTextSize(float fontSize) {
    return fontSize >= cBodyTextMinSize && fontSize <= cBodyTextMaxSize;
}

// The node's unscaled base size decides for the whole text, whatever sizes its tags set.
float Text::WantedScale() const {
    return IsBodyTextSize(style_.fontSize) ? BodyTextScale() : 1.f;
}

// Works on a copy of the style, with the node's current colour put in so that its alpha reaches
// tagged spans too.
TextLayoutResult Text::Layout() const {
    TextStyle s = style_;
    s.color = GetColor();
    const float wrapWidth = wrap_ ? Size().x : 0;
    const Vec2 box = Size();
    constexpr float cStep = 0.25f, cSlack = 1;
    // Tries each enlarged scale from the wanted one down: 1.5 is followed by 1.25, and then the
    // loop ends. The 0.01 keeps a scale of about 1 out of the loop.
    for (s.scale = WantedScale(); s.scale > 1 + 0.01f; s.scale -= cStep) {
        TextLayoutResult grown = LayoutText(text_, s, wrapWidth, App::Metrics());
        // What is drawn spans the lines' em boxes, not the leading above the first and below the last.
        const float leading = grown.lines.empty() ? 0
                                                  : (grown.lines.front().height - grown.lines.front().ascent +
                                                     grown.lines.back().height - grown.lines.back().ascent) *
                                                        0.5f;
        if (grown.width <= box.x + cSlack && grown.height - leading <= box.y + cSlack) return grown;
    }
    // The unenlarged layout is returned without a fit test, so it may overflow the box.
    s.scale = 1;
    return LayoutText(text_, s, wrapWidth, App::Metrics());
}

// Measured without wrapping and at the full wanted scale, so it can exceed the width Layout
// settles on after stepping down.
float Text::PreferredWidth() const {
    TextStyle s = style_;
    s.scale = WantedScale();
    return LayoutText(text_, s, 0, App::Metrics()).width;
}

// With wrapping on, the answer depends on the node's current width, so set that first. Unlike the
// fit test in Layout, it counts the full leading.
float Text::PreferredHeight() const {
    TextStyle s = style_;
    s.scale = WantedScale();
    return LayoutText(text_, s, wrap_ ? Size().x : 0, App::Metrics()).height;
}

} // namespace Tallowmere::Platform
