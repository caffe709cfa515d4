// Every layout the game ships, built in English, shows no Japanese in its fixed labels, and built in
// Japanese shows no label that only English speakers read. Texts marked as data (names, counts, what a
// behaviour fills in) and the typed content of input fields are left alone; word-table texts are checked
// in the sample word table. A new layout is checked as soon as it exists.
#include "LayoutBehaviours.h"
#include "masterdata/DataManager.h"
#include "masterdata/LocalizeText.h"
#include "platform/Labels.h"
#include "platform/Templates.h"
#include "platform/Text.h"
#include "platform/Widgets.h"
#include "shell/core/GameManager.h"
#include "support/TestSupport.h"

#include <fmt/format.h>

using namespace Tallowmere;
using namespace Tallowmere::Platform;
using Tallowmere::Testing::HeadlessTest;
using Tallowmere::Testing::ReadMaster;

namespace {

bool HasLatinLetters(std::string_view text) {
    for (char c : text)
        if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z')) return true;
    return false;
}

class LayoutLanguageTest : public HeadlessTest {
protected:
    void SetUp() override {
        Tallowmere::Testing::RegisterLayoutBehaviours();
        // The boot screen's behaviour belongs to the program itself.
        ExpectError("unknown behaviour 'BootScene'");
        auto words = DataManager::Ensure().SetWordMasterFromJson(ReadMaster("Word"));
        ASSERT_TRUE(words) << words.Error();
    }

    // What a player reading lang would find wrong in one text; empty when it is fine.
    static std::string Fault(const Text& t, const std::string& lang) {
        if (t.IsData()) return {};
        if (auto* field = dynamic_cast<const InputField*>(t.Parent()); field && t.Name() == "Text") return {};
        std::string shown = t.GetText();
        if (auto* word = t.GetBehaviour<LocalizeText>())
            shown = DataManager::Instance()->GetWordData(lang, word->Name);
        std::string plain = StripRichText(shown);
        if (lang == "en") return Labels::HasJapanese(plain) ? "Japanese in English" : "";
        if (Labels::HasJapanese(plain) || !HasLatinLetters(plain)) return {};
        // Latin letters in Japanese: only what both languages say alike ("OK", "ARK"), written as such.
        if (t.GetBehaviour<LocalizeText>()) return {};
        if (const LocalText* label = t.Label(); label && label->Resolve("ja") == label->Resolve("en"))
            return {};
        return "English only";
    }

    static void Walk(const Node& n, const std::string& path, const std::string& lang,
                     std::vector<std::string>& out) {
        if (auto* t = dynamic_cast<const Text*>(&n)) {
            std::string why = Fault(*t, lang);
            if (!why.empty()) out.push_back(fmt::format("{}: '{}' ({})", path, t->GetText(), why));
        }
        for (const auto& c : n.Children())
            Walk(*c, path + "/" + c->Name(), lang, out);
    }

    std::vector<std::string> FaultsIn(const std::string& lang) {
        GameManager::Ensure().UseLanguageForRun(lang);
        std::vector<std::string> faults;
        for (const auto& name : Templates::Names()) {
            auto node = Templates::Build(*Templates::Layout(name), name);
            if (node) Walk(*node, name, lang, faults);
        }
        return faults;
    }
};

} // namespace

TEST_F(LayoutLanguageTest, NoFixedLabelShowsJapaneseInEnglish) {
    auto faults = FaultsIn("en");
    EXPECT_TRUE(faults.empty()) << faults.size() << " texts:\n" << fmt::format("{}", fmt::join(faults, "\n"));
}

TEST_F(LayoutLanguageTest, NoFixedLabelShowsOnlyEnglishInJapanese) {
    auto faults = FaultsIn("ja");
    EXPECT_TRUE(faults.empty()) << faults.size() << " texts:\n" << fmt::format("{}", fmt::join(faults, "\n"));
}
