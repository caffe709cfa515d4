#pragma once
// A text whose matches of a pattern show as coloured links that open when pressed. The behaviour sits on
// a Text node; SetLinkedText writes the text with its links coloured and remembers where they are, and a
// press on a link hands its address to the opener (the game's safe link rule decides what opens).
//
//   auto* links = text->AddBehaviour<LinkText>();
//   links->opener = [](const std::string& url) { CommonUtils::OpenLink(url); };
//   links->SetLinkedText(answer, R"(https?://[\w\-.]+)");
#include "platform/Behaviour.h"
#include "platform/Geometry.h"

#include <functional>
#include <string>
#include <vector>

namespace Tallowmere::Platform {

class Text;

class LinkText : public Behaviour {
public:
    struct Link {
        size_t begin = 0, end = 0; // in characters of the shown text (rich-text tags left out)
        std::string url;
    };
    Color linkColor{0.25f, 0.55f, 1.f, 1};
    std::function<void(const std::string&)> opener;

    void Awake() override;
    // Shows text on the node with every match of pattern (RE2 syntax) as a link; an invalid pattern is an
    // error in the log and shows the text without links. Texts of the node's rich-text tags are escaped.
    void SetLinkedText(const std::string& text, const std::string& pattern);
    const std::vector<Link>& Links() const { return links_; }
    // The link at a point of the node's local space, or nullptr.
    const Link* LinkAt(Vec2 local) const;

    bool HandlesPointer() const override { return true; }
    void OnPointerClick(const PointerEvent& e) override;

private:
    std::vector<Link> links_;
    std::u32string shown_; // the characters as shown, without tags
};

} // namespace Tallowmere::Platform
