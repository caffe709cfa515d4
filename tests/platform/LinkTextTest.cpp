// Texts with links: matches of the pattern coloured, their places remembered, a point on the laid-out
// text found on its link, and a text's own "<" kept from opening a tag.
#include "platform/LinkText.h"

#include "platform/Text.h"
#include "support/TestSupport.h"

using namespace Tallowmere::Platform;
using Tallowmere::Testing::HeadlessTest;

namespace {
// Gives a LinkText behaviour a text and a pattern, then checks the links it recorded, the rich
// text it wrote and the link found at a point. The fixture's OnCharacter supplies those points by
// measuring the node's own layout. This pattern takes http or https, a host, then an optional port
// and path.
constexpr const char* kWeb = R"(https?://[\w\-.]+(:\d+)?(/[\w\-./]*)?)";

class LinkTextTest : public HeadlessTest {
protected:
    LinkTextTest() {
        text = App().Root().Create<Text>("Answer");
        text->SetAnchoredPosition(Vec2{0, 0});
        text->SetSizeDelta({600, 200});
        // OnCharacter measures from the left and top edges of the node, which is right only while
        // the text starts there.
        text->SetAlign(TextAlign::UpperLeft);
        text->SetFontSize(20);
        links = text->AddBehaviour<LinkText>();
        links->Awake();
    }
    // The local point in the middle of shown character i of line 0 (the headless metrics are fixed).
    Vec2 OnCharacter(size_t i) {
        TextLayoutResult layout = text->Layout();
        Rect r = text->LocalRect();
        float x = r.x;
        // Colour tags split a line into several runs, so k counts shown characters across all of
        // them.
        size_t k = 0;
        for (const TextRun& run : layout.lines[0].runs)
            for (char32_t c : DecodeUtf8(run.text)) {
                float a = App::Metrics().Advance(c, run.fontSize, run.bold);
                // Half an advance and half a line height give the middle of the character; y grows
                // upwards, so the height is taken off the top.
                if (k++ == i) return {x + a / 2, r.YMax() - layout.lines[0].height / 2};
                x += a;
            }
        return {};
    }
    Text* text = nullptr;
    LinkText* links = nullptr;
};
} // namespace

TEST_F(LinkTextTest, MatchesBecomeColouredLinksThatAPointOnThemFinds) {
    links->SetLinkedText("a http://x.net/t b https://y.org:81/p", kWeb);
    ASSERT_EQ(links->Links().size(), 2u);
    EXPECT_EQ(links->Links()[0].url, "http://x.net/t");
    EXPECT_EQ(links->Links()[1].url, "https://y.org:81/p");
    // The place counts shown characters without tags: "a " comes first, so the link begins at 2.
    EXPECT_EQ(links->Links()[0].begin, 2u);
    EXPECT_EQ(StripRichText(text->GetText()), "a http://x.net/t b https://y.org:81/p");
    EXPECT_NE(text->GetText().find("<color="), std::string::npos);

    EXPECT_EQ(links->LinkAt(OnCharacter(0)), nullptr) << "plain text";
    // The first link covers characters 2 to 15 and " b " follows, so 19 is the first character of
    // the second link.
    const LinkText::Link* hit = links->LinkAt(OnCharacter(19));
    ASSERT_NE(hit, nullptr);
    EXPECT_EQ(hit->url, "https://y.org:81/p");
    EXPECT_EQ(links->LinkAt(OnCharacter(5))->url, "http://x.net/t");
}

TEST_F(LinkTextTest, ATextsOwnAngleBracketOpensNoTagAndABadPatternShowsPlainText) {
    links->SetLinkedText("<color=#ff0000>red</color> http://x.net", kWeb);
    // The opening bracket is replaced by a look-alike character, so the words stay visible.
    // Searching backwards from 0 tests that the text starts this way.
    EXPECT_EQ(StripRichText(text->GetText()).rfind("\u2039color=#ff0000>red", 0), 0u);
    ASSERT_EQ(links->Links().size(), 1u);

    ExpectError("link pattern '(('");
    // The pattern has unclosed groups and cannot be compiled. The links of the previous call are
    // cleared and the text appears without colour tags.
    links->SetLinkedText("http://x.net", "((");
    EXPECT_TRUE(links->Links().empty());
    EXPECT_EQ(text->GetText(), "http://x.net");
}
