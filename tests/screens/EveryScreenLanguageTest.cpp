// Every screen of the client, opened in English against the real sandbox server with a signed-in player,
// shows no Japanese outside its data once its requests are answered: the layouts' fixed labels are
// checked as built (LayoutLanguageTest), this catches what the screens' code writes into them. Texts
// marked as data (names, counts, what the server says) and the typed content of input fields are left
// alone, as are texts the word table fills in (the sample word table is bilingual).
#include "HomeSceneFixture.h"
#include "app/ClientBehaviours.h"
#include "masterdata/LocalizeText.h"
#include "platform/Labels.h"
#include "platform/Text.h"
#include "platform/Widgets.h"
#include "shell/Navigation.h"

#include <fmt/format.h>

namespace Tallowmere::Testing {
namespace {

using Platform::Node;
using Platform::Text;

class EveryScreenLanguageTest : public HomeSceneTest {
protected:
    void SetUp() override {
        HomeSceneTest::SetUp();
        Client::RegisterClientBehaviours();
        GameManager::Ensure().UseLanguageForRun("en");
        SignInWithRecord("everyscreen-en@example.com");
    }

    static void Walk(const Node& n, const std::string& path, std::vector<std::string>& out) {
        if (!n.ActiveInHierarchy() || n.IsDestroyed()) return;
        if (auto* t = dynamic_cast<const Text*>(&n)) {
            const bool typed = dynamic_cast<const Platform::InputField*>(t->Parent()) && t->Name() == "Text";
            if (!t->IsData() && !typed && !t->GetBehaviour<LocalizeText>() &&
                Platform::Labels::HasJapanese(Platform::StripRichText(t->GetText())))
                out.push_back(fmt::format("{}: '{}'", path, t->GetText()));
        }
        for (const auto& c : n.Children())
            Walk(*c, path + "/" + c->Name(), out);
    }
};

} // namespace

TEST_F(EveryScreenLanguageTest, NoScreenShowsJapaneseOutsideItsDataInEnglish) {
    std::vector<std::string> faults;
    for (const std::string& name : Navigation::Screens()) {
        if (name == "GameScene" || name == "DeckCreateScene") continue; // need a battle or a new deck set up
        GameManager::Ensure().NextRootInitialSceneName.clear();
        if (!Platform::Scenes::Load(name, Platform::LoadMode::Single)) {
            faults.push_back(name + ": the screen did not open");
            continue;
        }
        Frames(6);
        RunUntil([&] { return App().Network().InFlight() == 0 && !FadeManager::IsFading(); }, 30);
        Frames(30);
        if (Node* open = Platform::Scenes::Get(name)) Walk(*open, name, faults);
    }
    EXPECT_TRUE(faults.empty()) << faults.size() << " texts:\n" << fmt::format("{}", fmt::join(faults, "\n"));
}

} // namespace Tallowmere::Testing
