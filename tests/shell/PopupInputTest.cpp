// The input popup on its real layout: the width limit counted in double-width characters, blanks and
// control characters taken out as they are typed, the warnings and the confirm button, and what OK and
// cancel hand back.
#include "shell/PopupInput.h"

#include "platform/Scenes.h"
#include "platform/Templates.h"
#include "shell/ShellBehaviours.h"
#include "support/TestSupport.h"

using namespace Tallowmere;
using namespace Tallowmere::Platform;
using Tallowmere::Testing::HeadlessTest;

namespace {

// Opens the input popup on a blank screen and drives it as a player would, by setting the field's
// text and pressing its buttons. A changed text is cleaned and then measured, and the result
// decides the warning, the confirm button and whether OK hands anything back. Both ways of closing
// play a hide clip and then remove the node, so tests hold a Ref to it and must not use the popup
// pointer afterwards.
class PopupInputTest : public HeadlessTest {
protected:
    void SetUp() override {
        RegisterShellBehaviours();
        Templates::Add("PopupInputTestScreen",
                       nlohmann::json::parse(R"({"kind": "Image", "color": "#101010"})"));
        screen = Scenes::Load("PopupInputTestScreen", LoadMode::Single);
    }
    // The popup opens with an empty text, and the limit is the number of double-width characters.
    // Both handlers are optional.
    PopupInput* Open(int limit, std::function<void(const std::string&)> ok = {},
                     std::function<void()> ng = {}) {
        auto* popup = PopupInput::Create(screen);
        EXPECT_NE(popup, nullptr);
        if (popup)
            popup->Show("名前", "新しい名前を入力してください。", "", "名前", limit, std::move(ok),
                        std::move(ng));
        // 20 frames are a third of a second, so the popup has had time to open before a test types
        // or presses.
        Frames(20);
        return popup;
    }
    static bool Alive(const Ref<Node>& n) { return n.Get() != nullptr; }
    Node* screen = nullptr;
};

std::string Repeat(const std::string& s, int n) {
    std::string out;
    for (int i = 0; i < n; ++i)
        out += s;
    return out;
}

} // namespace

TEST_F(PopupInputTest, TheWidthLimitCountsDoubleWidthCharacters) {
    // A limit of 10 allows a width of 20. 21 Latin letters are one too wide, and 11 kanji measure
    // 22. A text that is too wide stays in the field uncut so the player can shorten it, whereas
    // blanks and control characters are taken out at once. A text of nothing but blanks thus
    // becomes empty and gets the warning for empty input.
    struct Case {
        std::string typed;
        std::string kept; // what the field holds afterwards
        bool accepted;
        const char* warning; // word shown when refused
    } cases[] = {
        {Repeat("a", 20), Repeat("a", 20), true, ""},
        {Repeat("a", 21), Repeat("a", 21), false, "player_text_max"},
        {Repeat("灯", 10), Repeat("灯", 10), true, ""},
        {Repeat("灯", 11), Repeat("灯", 11), false, "player_text_max"},
        {Repeat("ｱ", 20), Repeat("ｱ", 20), true, ""}, // half-width katakana count 1
        {" \t\n\r\u3000 ", "", false, "player_text_zero"},
        {"a b\tc\u3000d", "abcd", true, ""},
    };
    auto* popup = Open(10);
    ASSERT_NE(popup, nullptr);
    // The same popup serves each row, so an accepted row after a refused one also shows that the
    // warning and the button recover.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.typed);
        popup->Input->SetText(c.typed); // as typed: the field's change handler runs
        EXPECT_EQ(popup->Input->GetText(), c.kept);
        EXPECT_EQ(popup->CanConfirm(), c.accepted);
        EXPECT_EQ(popup->Warning->ActiveSelf(), !c.accepted);
        if (c.accepted) {
            EXPECT_EQ(popup->InputText, c.kept);
        } else {
            EXPECT_EQ(popup->Warning->GetText(), c.warning);
        }
    }
}

TEST_F(PopupInputTest, AnEmptyInitialTextStartsRefusedAndOkHandsBackTheCleanedText) {
    std::vector<std::string> confirmed;
    int cancelled = 0;
    auto* popup = Open(
        10, [&](const std::string& t) { confirmed.push_back(t); }, [&] { ++cancelled; });
    ASSERT_NE(popup, nullptr);
    EXPECT_FALSE(popup->CanConfirm());
    EXPECT_EQ(popup->Warning->GetText(), "player_text_zero");
    // OK on a refused text neither calls the handler nor closes the popup, which is still used
    // below.
    popup->OK();
    EXPECT_TRUE(confirmed.empty()) << "a refused text is never handed back";

    popup->Input->SetText(" ろうそく ");
    Ref<Node> node(&popup->GetNode());
    // The second OK arrives while the popup is already closing and must not confirm again.
    popup->OK();
    popup->OK();
    EXPECT_EQ(confirmed, (std::vector<std::string>{"ろうそく"}));
    EXPECT_EQ(cancelled, 0);
    Frames(30);
    EXPECT_FALSE(Alive(node)) << "removed after its hide clip";
}

TEST_F(PopupInputTest, CancelTellsTheOpenerAndHandsBackNothing) {
    std::vector<std::string> confirmed;
    int cancelled = 0;
    auto* popup = Open(
        999, [&](const std::string& t) { confirmed.push_back(t); }, [&] { ++cancelled; });
    ASSERT_NE(popup, nullptr);
    // An acceptable text is in the field, so the empty list below shows that cancel throws it
    // away.
    popup->Input->SetText("hero@example.com");
    Ref<Node> node(&popup->GetNode());
    // Clicking the button, instead of calling the handler directly, also checks that the layout's
    // button is connected to it.
    popup->NGButton->Click();
    Frames(30);
    EXPECT_EQ(cancelled, 1);
    EXPECT_TRUE(confirmed.empty());
    EXPECT_FALSE(Alive(node));
}
