// The player's language: a change relabels the open screen and its popups at once and is kept for the
// next run; the words needed before the master data has loaded come from the built-in table, which says
// what the sample word table says.
#include "masterdata/DataManager.h"
#include "platform/Labels.h"
#include "platform/Scenes.h"
#include "platform/Templates.h"
#include "shell/core/BuiltInTexts.h"
#include "shell/core/GameManager.h"
#include "shell/core/PopupBehaviours.h"
#include "shell/core/PopupCommon.h"
#include "support/TestSupport.h"

using namespace Tallowmere;
using namespace Tallowmere::Platform;
using Tallowmere::Testing::HeadlessTest;
using Tallowmere::Testing::ReadMaster;

namespace {

class LanguageTest : public HeadlessTest {
protected:
    void SetUp() override {
        RegisterPopupBehaviours();
        Templates::Add("LanguageScreen", nlohmann::json::parse(R"({"kind": "Image", "children": [
            {"name": "Title", "kind": "Text", "text": {"ja": "デッキ", "en": "Deck"}}]})"));
    }
    Text* Title() { return Scenes::Loaded().back()->Find<Text>("Title"); }
};

} // namespace

TEST_F(LanguageTest, AChangeRelabelsTheScreenAndItsPopupsAndIsKeptForTheNextRun) {
    auto& gm = GameManager::Ensure();
    EXPECT_EQ(gm.MyUserData.Lang, "ja");
    EXPECT_FALSE(gm.LanguageChosen());
    Node* screen = Scenes::Load("LanguageScreen", LoadMode::Single);
    auto* popup = PopupCommon::Create(screen);
    ASSERT_NE(popup, nullptr);
    popup->Show(LocalText::Word("common_maintenance"), LocalText::Bilingual("準備中です", "Not ready yet"),
                "OK", nullptr);
    EXPECT_EQ(Title()->GetText(), "デッキ");
    EXPECT_EQ(popup->Text_Title->GetText(), "メンテナンス中");

    gm.SetLanguage("en");
    EXPECT_EQ(Title()->GetText(), "Deck");
    EXPECT_EQ(popup->Text_Title->GetText(), "Under maintenance");
    EXPECT_EQ(popup->TextDescription->GetText(), "Not ready yet");
    EXPECT_TRUE(gm.LanguageChosen());

    Frames(1); // preferences are written at the end of the frame
    RestartApp();
    RegisterPopupBehaviours();
    EXPECT_EQ(GameManager::Ensure().MyUserData.Lang, "en");
    EXPECT_TRUE(GameManager::Ensure().LanguageChosen());
    Scenes::Load("LanguageScreen", LoadMode::Single);
    EXPECT_EQ(Title()->GetText(), "Deck");
}

TEST_F(LanguageTest, ALanguageForTheRunIsNotKept) {
    GameManager::Ensure().UseLanguageForRun("en");
    EXPECT_EQ(GameManager::Ensure().MyUserData.Lang, "en");
    Frames(1);
    RestartApp();
    EXPECT_EQ(GameManager::Ensure().MyUserData.Lang, "ja");
}

TEST_F(LanguageTest, AnUnknownLanguageIsRefused) {
    auto& gm = GameManager::Ensure();
    ExpectWarning("言語を切り替えられません: fr");
    gm.SetLanguage("fr");
    EXPECT_EQ(gm.MyUserData.Lang, "ja");
    EXPECT_FALSE(gm.LanguageChosen());

    // A broken preference falls back to Japanese with a warning.
    App().Preferences().SetString(GameManager::cLangPref, "xx");
    Frames(1);
    RestartApp();
    ExpectWarning("言語の設定が不正です (xx)");
    EXPECT_EQ(GameManager::Ensure().MyUserData.Lang, "ja");
}

TEST_F(LanguageTest, WordsBeforeTheWordTableComeFromTheBuiltInTable) {
    auto& gm = GameManager::Ensure();
    gm.UseLanguageForRun("en");
    EXPECT_EQ(gm.Word("common_maintenance"), "Under maintenance");
    EXPECT_EQ(LocalText::Word("common_ok").Resolve("ja"), "OK");
    // A word the table lacks shows its key, as before.
    EXPECT_EQ(gm.Word("scene_deck"), "scene_deck");

    auto& dm = DataManager::Ensure();
    ASSERT_TRUE(dm.SetWordMasterFromJson(ReadMaster("Word")));
    EXPECT_EQ(gm.Word("scene_deck"), "Decks");
}

TEST_F(LanguageTest, TheBuiltInTableSaysWhatTheSampleWordTableSays) {
    auto& dm = DataManager::Ensure();
    ASSERT_TRUE(dm.SetWordMasterFromJson(ReadMaster("Word")));
    for (std::string_view key : BuiltInTexts::Keys())
        for (const char* lang : {"ja", "en"})
            EXPECT_EQ(BuiltInTexts::Find(key, lang), dm.GetWordData(lang, key)) << key << " " << lang;
}
