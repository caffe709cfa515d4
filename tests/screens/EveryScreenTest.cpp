// Every screen of the client and every popup template, opened headless at three logical sizes (16:9
// 1280 x 720, a tall phone 1624 x 750, a 4:3 tablet 1024 x 768) and with body text at 100 % and at 150 %,
// against the real sandbox server with a signed-in player: each must open with its named parts (a missing one
// is an error line), write no error line, keep every text inside its box (the dump's text_size against its
// rect), and lead only to screens that exist. The screens come from the registry (Navigation::Screens) and
// the popups from the layouts, so a screen or popup added later is opened too; the list of what was opened is
// printed.
#include "HomeSceneFixture.h"
#include "app/ClientBehaviours.h"
#include "platform/automation/AutomationTree.h"
#include "platform/automation/PopupTag.h"
#include "shell/Navigation.h"
#include "shell/core/BasePopup.h"
#include "shell/core/DisplaySettings.h"

#include <algorithm>
#include <iostream>
#include <map>
#include <set>

namespace Tallowmere::Testing {
namespace {

using Platform::Node;

struct ScreenSize {
    int width, height;
};
constexpr ScreenSize kSizes[] = {{1280, 720}, {1624, 750}, {1024, 768}};

// Texts known to run out of their boxes on the screens whose layout is being redone (the home, deck,
// reward, menu and ranking screens), as "screen or popup/text" at any size. That work empties this list;
// an entry that no longer overflows fails the test, so the list never outlives its faults.
const std::set<std::string> kKnownOverflows = {
    "DeckCharaScene/Text_Lv",        // the character cell's level, "Lv" and a digit of 80 in a box 40 high
    "DeckCreateScene/Text_DeckHint", // the editor's hint, 280 wide in a box of 230
};

// What was found wrong, one line each.
using Faults = std::vector<std::string>;

std::string Where(const std::string& what, ScreenSize size) {
    return what + " at " + std::to_string(size.width) + "x" + std::to_string(size.height);
}

// The texts of a dump that need more room than their box; paths from the dumped node.
void Overflows(const nlohmann::json& node, const std::string& owner, const std::string& path, ScreenSize size,
               Faults& faults, std::set<std::string>& known) {
    if (!node.value("active", true) || !node.value("visible", true)) return;
    const std::string here = path.empty() ? node.value("name", "") : path + "/" + node.value("name", "");
    if (node.contains("text_size") && node.contains("rect") && !node.value("text", "").empty()) {
        const auto& need = node["text_size"];
        const auto& rect = node["rect"];
        const bool over = need[0].get<double>() > rect[2].get<double>() + 1 ||
                          need[1].get<double>() > rect[3].get<double>() + 1;
        const std::string key = owner + "/" + node.value("name", "");
        if (over && kKnownOverflows.count(key))
            known.insert(key);
        else if (over)
            faults.push_back(Where(here, size) + ": the text " + node["text"].dump() + " needs " +
                             need.dump() + " in a box of " + rect.dump());
    }
    if (node.contains("children"))
        for (const auto& c : node["children"])
            Overflows(c, owner, here, size, faults, known);
}

// Body texts shown, by the scale they are drawn at: the full one, or a smaller step in a box too small.
struct ScaledTexts {
    int full = 0, heldBack = 0;
    std::set<std::string> heldBackNames; // "screen or popup/text"
};
void CountScaled(const Node& node, const std::string& owner, ScaledTexts& counts) {
    if (!node.ActiveSelf()) return;
    if (const auto* text = dynamic_cast<const Platform::Text*>(&node);
        text && text->WantedScale() > 1 && !Platform::StripRichText(text->GetText()).empty()) {
        const auto layout = text->Layout();
        const bool full = !layout.lines.empty() && !layout.lines[0].runs.empty() &&
                          layout.lines[0].runs[0].fontSize >= text->FontSize() * text->WantedScale() - 0.01f;
        if (full) {
            ++counts.full;
        } else {
            ++counts.heldBack;
            counts.heldBackNames.insert(owner + "/" + text->Name());
        }
    }
    for (const auto& c : node.Children())
        CountScaled(*c, owner, counts);
}

// Whether the template's root carries a popup behaviour (following a template it is built from).
bool IsPopupTemplate(const std::string& name, int depth = 0) {
    const nlohmann::json* layout = Platform::Templates::Layout(name);
    if (!layout || !layout->is_object() || depth > 4) return false;
    if (auto behaviours = layout->find("behaviours"); behaviours != layout->end() && behaviours->is_array()) {
        for (const auto& b : *behaviours) {
            std::string type = b.is_string() ? b.get<std::string>() : b.value("type", "");
            if (!Platform::BehaviourRegistry::Has(type)) continue;
            auto made = Platform::BehaviourRegistry::Make(type);
            if (dynamic_cast<Platform::Automation::PopupTag*>(made.get())) return true;
        }
    }
    if (auto base = layout->find("template"); base != layout->end() && base->is_string())
        return IsPopupTemplate(base->get<std::string>(), depth + 1);
    return false;
}

// What a screen needs before it opens: a training battle (against the mock opponent), a new deck of the
// first character. Each is undone once the screen has been checked.
struct ScreenState {
    std::function<void(GameManager&)> enter, leave;
};
const std::map<std::string, ScreenState>& ScreenStates() {
    static const std::map<std::string, ScreenState> states = {
        {"GameScene",
         {[](GameManager& gm) { gm.IsTraining = true; }, [](GameManager& gm) { gm.IsTraining = false; }}},
        {"DeckCreateScene",
         {[](GameManager& gm) {
              gm.EditingDeckId = -1;
              gm.NewDeckCharaId = 1;
          },
          [](GameManager& gm) { gm.NewDeckCharaId = -1; }}},
    };
    return states;
}

class EveryScreenTest : public HomeSceneTest {
protected:
    void SetUp() override {
        HomeSceneTest::SetUp();
        Client::RegisterClientBehaviours();
        SignInWithRecord("everyscreen@example.com");
        // A host for the popups: an empty screen, so that each popup is seen on its own.
        Platform::Templates::Add("PopupHost", nlohmann::json::parse(R"({"kind": "Node"})"));
    }

    // Lets what was opened settle: its requests answered, its fades and show clips over.
    void Settle() {
        Frames(6);
        RunUntil([&] { return App().Network().InFlight() == 0 && !FadeManager::IsFading(); }, 30);
        Frames(60);
    }

    // Runs `open`, then reports the error lines it wrote, under `what`.
    void Collect(const std::string& what, ScreenSize size, const std::function<void()>& open) {
        Platform::Log::Capture lines;
        open();
        for (const auto& r : lines.Records())
            if (r.level == Platform::Log::Level::Error) faults.push_back(Where(what, size) + ": " + r.text);
    }

    void CheckScreen(const std::string& name, ScreenSize size) {
        GameManager& gm = GameManager::Ensure();
        gm.NextRootInitialSceneName.clear();
        // The start screen reads the master data again, with the sample's banner address.
        DataManager::Ensure().CommonParams.HomeBannerImgUrl = server.Url("/pages/banner.png");
        auto state = ScreenStates().find(name);
        if (state != ScreenStates().end()) state->second.enter(gm);
        Collect(name, size, [&] {
            if (!Platform::Scenes::Load(name, Platform::LoadMode::Single)) {
                faults.push_back(Where(name, size) + ": the screen did not open");
                return;
            }
            Settle();
            if (Node* open = Platform::Scenes::Get(name))
                Overflows(Platform::Automation::DumpNode(*open, false), name, "", size, faults, knownSeen);
            if (Node* open = Platform::Scenes::Get(name)) CountScaled(*open, name, scaled);
        });
        if (state != ScreenStates().end()) state->second.leave(gm);
    }

    void CheckPopup(const std::string& name, ScreenSize size) {
        Collect(name, size, [&] {
            Node* host = Platform::Scenes::Load("PopupHost", Platform::LoadMode::Single);
            Node* popup = Platform::Templates::Create(name, host);
            if (!popup) {
                faults.push_back(Where(name, size) + ": the popup did not open");
                return;
            }
            if (auto* shown = popup->GetBehaviour<BasePopup>()) shown->Show(nullptr);
            Settle();
            if (!popup->IsDestroyed())
                Overflows(Platform::Automation::DumpNode(*popup, false), name, "", size, faults, knownSeen);
            if (!popup->IsDestroyed()) CountScaled(*popup, name, scaled);
        });
    }

    std::vector<std::string> Popups() {
        std::vector<std::string> popups;
        for (const std::string& name : Platform::Templates::Names())
            if (IsPopupTemplate(name)) popups.push_back(name);
        return popups;
    }

    // Opens everything at the three sizes with body text at the given size, and reports what was wrong.
    void CheckEverything(int textSizePercent) {
        for (const auto& missing : Navigation::MissingTargets())
            faults.push_back(missing.from + " leads to the screen '" + missing.screen +
                             "', which does not exist");

        const std::vector<std::string> screens = Navigation::Screens();
        const std::vector<std::string> popups = Popups();
        ASSERT_FALSE(screens.empty());
        ASSERT_FALSE(popups.empty());
        SetTextSizePercent(textSizePercent);
        for (ScreenSize size : kSizes) {
            App().SetScreenSize(size.width, size.height);
            for (const std::string& name : screens)
                CheckScreen(name, size);
            for (const std::string& name : popups)
                CheckPopup(name, size);
        }
        Platform::Scenes::Load("PopupHost", Platform::LoadMode::Single);
        Frames(2);
        for (const std::string& known : kKnownOverflows)
            if (!knownSeen.count(known))
                faults.push_back(known + " fits its box now: take it off the known overflows");

        auto joined = [](const std::vector<std::string>& names) {
            std::string out;
            for (const auto& n : names)
                out += (out.empty() ? "" : " ") + n;
            return out;
        };
        std::cout << "EveryScreenTest: " << screens.size() << " screens: " << joined(screens) << "\n"
                  << "EveryScreenTest: " << popups.size() << " popups: " << joined(popups) << "\n"
                  << "EveryScreenTest: each at 1280x720, 1624x750 and 1024x768, body text at "
                  << textSizePercent << " %\n";
        if (textSizePercent > 100) {
            std::string heldBack;
            for (const auto& n : scaled.heldBackNames)
                heldBack += " " + n;
            std::cout << "EveryScreenTest: body texts at the full size " << scaled.full
                      << ", held back to fit their box " << scaled.heldBack << ":" << heldBack << "\n";
            EXPECT_GT(scaled.full, 0) << "body text grows with the setting";
        }
        RecordProperty("screens", joined(screens));
        RecordProperty("popups", joined(popups));
        std::string report;
        for (const auto& f : faults)
            report += "\n  " + f;
        EXPECT_TRUE(faults.empty()) << faults.size() << " faults:" << report;
    }

    Faults faults;
    std::set<std::string> knownSeen; // the known overflows met
    ScaledTexts scaled;
};

} // namespace

TEST_F(EveryScreenTest, EveryScreenAndPopupOpensAtThreeSizesWithItsPartsAndItsTextsInTheirBoxes) {
    CheckEverything(100);
}

// The largest body-text size: rows, lists and descriptions grow, and a label in a fixed box steps back to
// the largest size that fits it, so nothing runs out of its box.
TEST_F(EveryScreenTest, EveryScreenAndPopupKeepsItsTextsInTheirBoxesWithBodyTextAt150Percent) {
    CheckEverything(150);
}

} // namespace Tallowmere::Testing
