#pragma once
// Text nodes and the line layout shared by every backend. Rich text understands <size=N>, <color=#hex>,
// <b> and <i>; any other "<...>" stays literal text. Lines wrap at blanks, and next to full-width
// characters (Japanese has no blanks), keeping Japanese punctuation with its word: no line starts with
// closing punctuation ("。", "、", "」", ...), a small kana or "ー", and none ends with "「" or "（".
#include "platform/LocalText.h"
#include "platform/Node.h"

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace Tallowmere::Platform {

enum class TextAlign {
    UpperLeft,
    UpperCenter,
    UpperRight,
    MiddleLeft,
    MiddleCenter,
    MiddleRight,
    LowerLeft,
    LowerCenter,
    LowerRight
};
bool ParseTextAlign(std::string_view name, TextAlign& out);

struct TextStyle {
    float fontSize = 24;
    float lineSpacing = 1;
    bool richText = true;
    bool bold = false;
    Color color = Color::White();
    float scale = 1; // multiplies every size, the base one and those of <size=N> tags
};

// One run of characters with the same size and colour on one line.
struct TextRun {
    std::string text; // UTF-8
    float fontSize = 24;
    Color color = Color::White();
    bool bold = false;
    float x = 0; // from the line's left edge
    float width = 0;
};
struct TextLine {
    std::vector<TextRun> runs;
    float width = 0;
    float height = 0; // line height (largest size on the line x line spacing)
    float ascent = 0; // largest font size on the line
};
struct TextLayoutResult {
    std::vector<TextLine> lines;
    float width = 0;  // widest line
    float height = 0; // sum of line heights
};

// Glyph measurement supplied by a backend: advance width of a code point at a font size.
class TextMetrics {
public:
    virtual ~TextMetrics() = default;
    virtual float Advance(char32_t codepoint, float fontSize, bool bold) = 0;
    virtual float LineHeight(float fontSize) { return fontSize * 1.25f; }
};
// Headless measurement: half-width characters 0.55 em, full-width 1 em. Deterministic.
class ApproximateTextMetrics : public TextMetrics {
public:
    float Advance(char32_t codepoint, float fontSize, bool bold) override;
};

// Where the laid-out lines of a text go in its rectangle r (y up): the top of the first line, and the left
// edge of a line of that width (the window draws them there; hit tests find them there).
float TextTop(const Rect& r, TextAlign align, float layoutHeight);
float TextLineLeft(const Rect& r, TextAlign align, float lineWidth);
// Lays out text; wrapWidth <= 0 means no wrapping.
TextLayoutResult LayoutText(std::string_view text, const TextStyle& style, float wrapWidth,
                            TextMetrics& metrics);
// The text without rich-text tags.
std::string StripRichText(std::string_view text);
// UTF-8 helpers.
std::u32string DecodeUtf8(std::string_view s);
std::string EncodeUtf8(std::u32string_view s);
void AppendUtf8(std::string& out, char32_t c);
bool IsFullWidth(char32_t c);

// The player's body-text scale (1, 1.25, 1.5): texts of body sizes are laid out that much larger.
// Titles and big numbers (above cBodyTextMaxSize) and texts sized in world units (below
// cBodyTextMinSize, the field's) keep their size.
inline constexpr float cBodyTextMinSize = 8;
inline constexpr float cBodyTextMaxSize = 28;
void SetBodyTextScale(float scale);
float BodyTextScale();
bool IsBodyTextSize(float fontSize);

class Text : public Node {
public:
    explicit Text(std::string name = "Text", std::string text = {});
    NodeKind Kind() const override { return NodeKind::Text; }

    const std::string& GetText() const { return text_; }
    // A fixed text: it stays as it is when the language changes (and drops any label the node had).
    void SetText(std::string text) {
        text_ = std::move(text);
        label_.reset();
    }
    // A text that knows its languages: shown in the current language now, and again by Relabel after a
    // change of language (Labels.h).
    void SetLabel(LocalText label);
    void SetLabel(std::shared_ptr<const LocalText> label);
    // The node's label, or nullptr when its text is fixed.
    const LocalText* Label() const { return label_.get(); }
    void Relabel();
    // Marks the text as data (a name, a count, a server's message): the language check of the layouts
    // leaves it alone.
    bool IsData() const { return data_; }
    void SetIsData(bool data) { data_ = data; }
    TextStyle& Style() { return style_; }
    const TextStyle& Style() const { return style_; }
    float FontSize() const { return style_.fontSize; }
    void SetFontSize(float s) { style_.fontSize = s; }
    TextAlign Align() const { return align_; }
    void SetAlign(TextAlign a) { align_ = a; }
    bool Wrap() const { return wrap_; }
    void SetWrap(bool w) { wrap_ = w; }

    // Size the text needs at the full body-text scale: width without wrapping, height when wrapped at
    // the node's current width. A box that follows them grows with the scale.
    float PreferredWidth() const;
    float PreferredHeight() const;
    // The text as it is drawn: at the body-text scale, or, in a box too small for that, at the largest
    // step of it (by quarters, down to 1) that fits, so that a fixed label shrinks back rather than clips.
    TextLayoutResult Layout() const;
    // The scale the text wants: the body-text scale for body sizes, else 1.
    float WantedScale() const;

private:
    std::string text_;
    std::shared_ptr<const LocalText> label_;
    bool data_ = false;
    TextStyle style_;
    TextAlign align_ = TextAlign::MiddleCenter;
    bool wrap_ = true;
};

} // namespace Tallowmere::Platform
