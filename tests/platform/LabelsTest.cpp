// Texts that know their languages: how a LocalText resolves, how layouts write one, how label tables
// load, and how a change of language relabels a tree and reaches the behaviours that compute texts.
#include "platform/Labels.h"

#include "platform/Behaviour.h"
#include "platform/Storage.h"
#include "platform/Templates.h"
#include "platform/Text.h"
#include "support/TestSupport.h"

#include <nlohmann/json.hpp>

using namespace Tallowmere::Platform;
using Tallowmere::Testing::HeadlessTest;
using Tallowmere::Testing::TempDir;

namespace {

// Counts the changes of language it hears and writes a computed text.
class CountingLabel : public Behaviour {
public:
    int changes = 0;
    void OnLanguageChanged() override {
        ++changes;
        // The child may be absent, and then only the count goes up. In English the text becomes
        // "en!", which no label holds.
        if (auto* t = Optional<Text>("Computed")) t->SetText(Labels::Language() + "!");
    }
};

class LabelsTest : public HeadlessTest {
protected:
    // Templates and Labels are shared by the whole process, so the fixture starts from cleared
    // templates and its own sources. The language source reads lang when it is called, so a test
    // switches language by assigning lang and then relabelling.
    void SetUp() override {
        Templates::Clear();
        Labels::SetLanguageSource([this] { return lang; });
        // Languages other than "en" get the Japanese word, and an unknown key comes back
        // unchanged.
        Labels::SetWordResolver([](std::string_view l, const std::string& key) {
            return key == "common_ok" ? std::string(l == "en" ? "Okay" : "了解") : key;
        });
        // "only.ja" has no English on purpose, to reach the fallback, and "{0}" marks where Format
        // puts its argument.
        Labels::AddTable(nlohmann::json::parse(R"({"labels": {
            "home.deck": {"ja": "デッキ", "en": "Deck"},
            "home.count": {"ja": "{0}戦", "en": "{0} battles"},
            "only.ja": {"ja": "日本語だけ"}
        }})"),
                         "test");
        // Registering the class under a name lets a layout ask for it in its "behaviours" list.
        RegisterBehaviour<CountingLabel>("CountingLabel");
    }
    // The language source captured this fixture, so it has to be emptied before the fixture is
    // destroyed, or a later lookup would read a dead object.
    void TearDown() override {
        Labels::SetLanguageSource({});
        Labels::SetWordResolver({});
        Templates::Clear();
        HeadlessTest::TearDown();
    }
    std::string lang = "ja";
};

} // namespace

TEST_F(LabelsTest, EachKindOfTextResolvesInTheAskedLanguage) {
    struct Case {
        const char* what;
        LocalText text;
        const char* ja;
        const char* en;
    } cases[] = {
        {"plain", LocalText("Alice"), "Alice", "Alice"},
        {"bilingual", LocalText::Bilingual("閉じる", "Close"), "閉じる", "Close"},
        {"label", LocalText::Label("home.deck"), "デッキ", "Deck"},
        {"word", LocalText::Word("common_ok"), "了解", "Okay"},
        {"label missing a language falls back to Japanese", LocalText::Label("only.ja"), "日本語だけ",
         "日本語だけ"},
        {"joined", LocalText::Label("home.deck") + ": " + LocalText::Word("common_ok"), "デッキ: 了解",
         "Deck: Okay"},
        {"formatted", LocalText::Label("home.count").Format("12"), "12戦", "12 battles"},
        {"formatted with a localized argument",
         LocalText("{0} / {1}").Format(LocalText::Label("home.deck"), "x"), "デッキ / x", "Deck / x"},
        {"an argument's own braces stay", LocalText("{0}{1}").Format("{1}", "b"), "{1}b", "{1}b"},
    };
    // Resolve gets its language as an argument while lang stays "ja", so the English results show
    // that the argument decides. The row about braces rules out repeated substitution: a second
    // pass over "{1}b" would give "bb".
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(c.text.Resolve("ja"), c.ja);
        EXPECT_EQ(c.text.Resolve("en"), c.en);
    }
    EXPECT_FALSE(LocalText("Alice").Localized());
    // One part that depends on the language is enough to make the joined text localized.
    EXPECT_TRUE((LocalText("a") + LocalText::Word("common_ok")).Localized());
}

TEST_F(LabelsTest, AMissingLabelShowsItsKeyAndSaysSo) {
    // The expected error is announced before the call that raises it. The key itself is shown in
    // place of the label, so the gap is visible on screen.
    ExpectError("label 'home.nothing' is in no label table");
    EXPECT_EQ(LocalText::Label("home.nothing").Resolve("en"), "home.nothing");
}

TEST_F(LabelsTest, ATextNodeKeepsItsLabelUntilCodeFixesItsText) {
    Text text("T");
    // SetLabel resolves at once in the current language. After a change of lang it is Relabel that
    // brings the new text.
    text.SetLabel(LocalText::Label("home.deck"));
    EXPECT_EQ(text.GetText(), "デッキ");
    lang = "en";
    text.Relabel();
    EXPECT_EQ(text.GetText(), "Deck");

    // SetText drops the label, so Relabel has nothing to resolve and leaves "12" alone when the
    // language changes.
    text.SetText("12");
    EXPECT_EQ(text.Label(), nullptr);
    lang = "ja";
    text.Relabel();
    EXPECT_EQ(text.GetText(), "12");

    // A label that cannot change with the language is kept as a fixed text.
    text.SetLabel(LocalText("Alice"));
    EXPECT_EQ(text.Label(), nullptr);
}

TEST_F(LabelsTest, LayoutsWriteBilingualTextsLabelKeysAndDataMarks) {
    Templates::Add("Panel", nlohmann::json::parse(R"({"children": [
        {"name": "Literal", "kind": "Text", "text": {"ja": "閉じる", "en": "Close"}},
        {"name": "Keyed", "kind": "Text", "text": {"label": "home.deck"}},
        {"name": "Name", "kind": "Text", "text": "Player", "data": true}
    ]})"));
    // A layout can be built in two ways, compiled or by walking its JSON, and both must give the
    // same tree.
    for (bool compiled : {true, false}) {
        SCOPED_TRACE(compiled ? "compiled" : "walked");
        // The previous pass ended in Japanese, so the language is set again before building.
        lang = "en";
        const auto& layout = *Templates::Layout("Panel");
        auto panel =
            compiled ? Templates::Build(layout, "Panel") : Templates::BuildWalkingJson(layout, "Panel");
        EXPECT_EQ(panel->Find<Text>("Literal")->GetText(), "Close");
        EXPECT_EQ(panel->Find<Text>("Keyed")->GetText(), "Deck");
        EXPECT_TRUE(panel->Find<Text>("Name")->IsData());
        EXPECT_FALSE(panel->Find<Text>("Keyed")->IsData());
        lang = "ja";
        Labels::Relabel(*panel);
        EXPECT_EQ(panel->Find<Text>("Literal")->GetText(), "閉じる");
        EXPECT_EQ(panel->Find<Text>("Keyed")->GetText(), "デッキ");
        // A text written as a plain string has no second language, so relabelling leaves it as it
        // was.
        EXPECT_EQ(panel->Find<Text>("Name")->GetText(), "Player");
    }
}

TEST_F(LabelsTest, ABadTextInALayoutIsAnErrorAtBuild) {
    struct Case {
        const char* text;
        const char* why;
    } cases[] = {
        {R"({})", "needs its languages"},
        {R"({"ja": 3})", "is not a string"},
        {R"({"label": "home.deck", "en": "x"})", "takes one key"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        Templates::Add("Bad",
                       nlohmann::json::parse(std::string(R"({"kind": "Text", "text": )") + c.text + "}"));
        // Announced after Add and before the build, because the error is raised when the text is
        // built and not when the layout is added.
        ExpectError(c.why);
        // The bad text is reported, but a node is still built.
        EXPECT_NE(Templates::CreateDetached("Bad"), nullptr);
    }
}

TEST_F(LabelsTest, LabelTablesLoadWithTheLayoutsAndAKeyDefinedTwiceIsAnError) {
    TempDir dir;
    WriteFileAtomically(dir / "a.json", R"({"labels": {"menu.close": {"ja": "閉じる", "en": "Close"}}})");
    // This table repeats the key from a.json and also holds an entry that is a bare string, so it
    // accounts for both errors expected below.
    WriteFileAtomically(dir / "b.json",
                        R"({"labels": {"menu.close": {"ja": "とじる", "en": "Shut"}, "menu.bad": "x"}})");
    WriteFileAtomically(dir / "Screen.json", R"({"kind": "Text", "text": {"label": "menu.close"}})");
    ExpectError("'menu.close' is already defined");
    ExpectError("'menu.bad' is not");
    EXPECT_EQ(Templates::LoadDirectory(dir.Path()), 1); // the tables are no templates
    // The first definition stays: "Close" from a.json, not "Shut" from b.json.
    EXPECT_EQ(Labels::Find("menu.close", "en"), "Close");
    EXPECT_FALSE(Labels::Has("menu.bad"));
    lang = "en";
    // The cast holds because the layout's root is of kind Text. The detached node lives until the
    // end of this statement, long enough to read its text.
    EXPECT_EQ(static_cast<Text*>(Templates::CreateDetached("Screen").get())->GetText(), "Close");
}

TEST_F(LabelsTest, RelabellingReachesTextsThenTheAwakeBehavioursOfTheWholeTree) {
    Templates::Add("Screen", nlohmann::json::parse(R"({"behaviours": ["CountingLabel"], "children": [
        {"name": "Title", "kind": "Text", "text": {"label": "home.deck"}},
        {"name": "Computed", "kind": "Text", "text": {"label": "home.deck"}},
        {"name": "Hidden", "active": false, "children": [
            {"name": "Inner", "kind": "Text", "text": {"ja": "隠れた", "en": "Hidden"}}]}
    ]})"));
    // Created under the app's root, the tree is awake, so its behaviour can hear the change of
    // language.
    Node* screen = Templates::Create("Screen", &App().Root());
    auto* counter = screen->GetBehaviour<CountingLabel>();
    lang = "en";
    Labels::RelabelAll();
    EXPECT_EQ(screen->Find<Text>("Title")->GetText(), "Deck");
    // An inactive branch is relabelled as well, so it shows the right language when it is switched
    // on later.
    EXPECT_EQ(screen->Find<Text>("Hidden/Inner")->GetText(), "Hidden");
    // The behaviour ran after the texts: its own text is not overwritten by the layout's label.
    EXPECT_EQ(screen->Find<Text>("Computed")->GetText(), "en!");
    // One relabelling calls the behaviour exactly once, and creating the tree did not count as a
    // change.
    EXPECT_EQ(counter->changes, 1);

    // A tree built but not yet awake is left to its Awake.
    auto detached = Templates::Build(*Templates::Layout("Screen"), "Screen");
    Labels::Relabel(*detached);
    // Only the call to the behaviour is held back here; the texts of the detached tree are in
    // English all the same.
    EXPECT_EQ(detached->GetBehaviour<CountingLabel>()->changes, 0);
    EXPECT_EQ(detached->Find<Text>("Title")->GetText(), "Deck");
}

TEST_F(LabelsTest, JapaneseCharactersAreToldApartFromLatinOnes) {
    struct Case {
        const char* text;
        bool japanese;
    } cases[] = {{"Deck", false},    {"デッキ", true}, {"ひらがな", true}, {"漢字", true},
                 {"（確認）", true}, {"１２", true},   {"12 - 3", false},  {"Version 1.0 ›", false},
                 {"「OK」", true},   {"", false}};
    // One Japanese character is enough, as in 「OK」. Full-width brackets and digits count as
    // Japanese, while the Latin quotation mark › and an empty text do not.
    for (const Case& c : cases)
        EXPECT_EQ(Labels::HasJapanese(c.text), c.japanese) << c.text;
}
