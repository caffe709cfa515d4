/*
 * Turns the pattern matches in a text into coloured rich-text links and finds the link under a
 * pointer. SetLinkedText builds the tagged text and records each link as a range of shown
 * characters. LinkAt walks the node's layout alongside those same characters to turn a point into
 * an index, and OnPointerClick passes the address found to the opener.
 */
#include "platform/LinkText.h"

#include "net/Log.h"
#include "platform/App.h"
#include "platform/EventSystem.h"
#include "platform/Text.h"

#include <re2/re2.h>

namespace Tallowmere::Platform {

void LinkText::Awake() {
    NodePtr()->SetRaycastTarget(true);
}

void LinkText::SetLinkedText(const std::string& text, const std::string& pattern) {
    links_.clear();
    auto* node = dynamic_cast<Text*>(NodePtr());
    if (!node) return;
    RE2 re(pattern);
    if (!re.ok()) {
        Log::Errorf("link pattern '{}': {}", pattern, re.error());
        node->SetText(text);
        shown_ = DecodeUtf8(StripRichText(text));
        return;
    }
    // A "<" of the text itself could open a tag; shown as the lookalike "‹" it stays plain text.
    auto plain = [](std::string_view s) {
        std::string out;
        for (char c : s) {
            if (c == '<')
                out += "\u2039";
            else
                out.push_back(c);
        }
        return out;
    };
    std::string rich;
    size_t shownSoFar = 0; // characters of the shown text before `rest`
    re2::StringPiece rest(text), match;
    const std::string colour = "<color=" + linkColor.ToHex() + ">";
    // The added outer group captures the whole hit as a view into rest, so pointer differences
    // give the length of the text before it.
    while (!rest.empty() && RE2::PartialMatch(rest, "(" + pattern + ")", &match)) {
        // An empty match would not move rest forward, so the search stops and the remainder is
        // added as plain text.
        if (match.empty()) break;
        // A blank the pattern allows inside an address never ends one: it stays text.
        size_t length = match.size();
        while (length > 0 && match[length - 1] == ' ')
            --length;
        match = re2::StringPiece(match.data(), length);
        std::string_view before(rest.data(), static_cast<size_t>(match.data() - rest.data()));
        std::string lead = plain(before), url(match.data(), match.size());
        rich += lead;
        size_t begin = shownSoFar + DecodeUtf8(lead).size();
        size_t shownLength = DecodeUtf8(plain(url)).size();
        rich += colour + plain(url) + "</color>";
        // The address is kept as it was written; the escaped form is for display.
        links_.push_back({begin, begin + shownLength, url});
        shownSoFar = begin + shownLength;
        rest.remove_prefix(before.size() + match.size());
    }
    rich += plain(std::string_view(rest.data(), rest.size()));
    node->Style().richText = true;
    node->SetText(rich);
    shown_ = DecodeUtf8(StripRichText(rich));
}

// The pointer returned leads into links_, so it holds until the next SetLinkedText.
const LinkText::Link* LinkText::LinkAt(Vec2 local) const {
    auto* node = dynamic_cast<const Text*>(NodePtr());
    if (!node || links_.empty()) return nullptr;
    TextLayoutResult layout = node->Layout();
    Rect r = node->LocalRect();
    TextAlign align = node->Align();
    float top = TextTop(r, align, layout.height);
    // The layout only leaves characters out (line feeds, blanks at a wrap): each laid-out character is
    // found again in the shown text by walking both in order.
    size_t source = 0;
    auto metrics = [&](char32_t c, float size, bool bold) { return App::Metrics().Advance(c, size, bold); };
    for (const TextLine& line : layout.lines) {
        float x0 = TextLineLeft(r, align, line.width);
        bool onLine = local.y <= top && local.y >= top - line.height;
        for (const TextRun& run : line.runs) {
            float pen = x0 + run.x;
            for (char32_t c : DecodeUtf8(run.text)) {
                // Characters on lines the point misses are walked too, or source would fall out of
                // step. If "ab cd" wraps after "ab", the "c" skips the blank at 2 and lands on 3.
                while (source < shown_.size() && shown_[source] != c)
                    ++source;
                float advance = metrics(c, run.fontSize, run.bold);
                // The right edge is excluded, so a point between two characters belongs to the
                // second.
                if (onLine && local.x >= pen && local.x < pen + advance)
                    for (const Link& link : links_)
                        if (source >= link.begin && source < link.end) return &link;
                pen += advance;
                if (source < shown_.size()) ++source;
            }
        }
        top -= line.height;
    }
    return nullptr;
}

void LinkText::OnPointerClick(const PointerEvent& e) {
    // Letting go after a drag must not open the link beneath.
    if (e.dragging) return;
    const Link* link = LinkAt(NodePtr()->WorldToLocal(e.position));
    if (link && opener) opener(link->url);
}

} // namespace Tallowmere::Platform
