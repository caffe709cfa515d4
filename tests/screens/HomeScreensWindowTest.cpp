// The home screen and what opens from it, in the window under Xvfb, as a player sees them: the real
// client signs in to the real sandbox server (a process with a fresh data folder and ranked players),
// and its automation script takes a screenshot and a dump of the home screen, the deck popup, the menu,
// a featured card's detail, the ranking screen and its rewards popup (and, against a server where
// nobody is ranked yet, the empty ranking list), at each logical size of the every-screen test and in
// both languages. Each screenshot is held to the layout rules of LayoutRules.h on its dump: texts in
// their boxes and on the screen, no control over another, texts that stand out from their background.
// The pictures stay in the build folder (screenshots/home_*) for a person to look at.
#include "LayoutRules.h"
#include "SandboxProcesses.h"
#include "SdlTestSupport.h"
#include "platform/Picture.h"
#include "platform/Storage.h"

#include <filesystem>
#include <fmt/format.h>
#include <initializer_list>

using namespace Tallowmere;
using namespace Tallowmere::Testing;
using nlohmann::json;

namespace {

struct Case {
    int width, height;
    const char* lang;
};

std::string Name(const Case& c) {
    return fmt::format("{}x{}_{}", c.width, c.height, c.lang);
}

// Signs in on the start screen with the mail address given.
json SignIn(const std::string& mail) {
    return json::parse(fmt::format(R"([
        {{"wait_for": "InitialScene/Button_ClickToStart", "timeout": 30}},
        {{"click": "InitialScene/Button_ClickToStart"}},
        {{"wait_for": "InitialScene/Input_Mail", "timeout": 20}},
        {{"type": "InitialScene/Input_Mail", "text": "{}"}},
        {{"type": "InitialScene/Input_Pass", "text": "candle-light"}},
        {{"click": "InitialScene/Button_LoginWithMail"}},
        {{"wait_for": "HomeScene/Nav_Ranking", "timeout": 30}},
        {{"wait": 2.5, "comment": "the fade, the deck's character and the featured cards are in"}}
    ])",
                                   mail));
}

class HomeScreensWindowTest : public ::testing::TestWithParam<Case> {
protected:
    void SetUp() override {
        std::string why;
        if (!EnsureDisplay(why)) GTEST_SKIP() << why;
        shots = BinaryDir() / "screenshots";
        std::filesystem::create_directories(shots);
    }

    // A screenshot and a dump of what shows now, under this name.
    void Take(json& steps, const std::string& what) {
        const std::string base = (shots / ("home_" + Name(GetParam()) + "_" + what)).string();
        // What an earlier run left is not taken for this one's.
        std::error_code ignored;
        std::filesystem::remove(base + ".png", ignored);
        std::filesystem::remove(base + ".json", ignored);
        steps.push_back({{"screenshot", base + ".png"}});
        steps.push_back({{"dump", base + ".json"}});
        taken.push_back(what);
    }

    // The steps (JSON texts) that lead to a screen, then its screenshot and dump under this name.
    void TakeAfter(json& steps, std::initializer_list<const char*> leading, const std::string& what) {
        for (const char* step : leading)
            steps.push_back(json::parse(step));
        Take(steps, what);
    }

    // Runs the client in the window with the script; then holds every screenshot it took to the rules.
    void RunAndCheck(const SandboxServer& server, const json& steps) {
        const Case c = GetParam();
        // The script stays beside the pictures, to run again by hand (named by its last picture: the
        // tests of one size run side by side).
        const auto script = shots / ("home_" + Name(c) + "_" + taken.back() + "_script.json");
        ASSERT_TRUE(Platform::WriteFileAtomically(script, steps.dump(1)));
        // The file store of the credentials (no secret service in the run); no leak check at exit (see
        // the window client test).
        auto r =
            RunProcess(ClientExecutable(),
                       {"--data", (dir / "client").string(), "--api", server.Url(), "--ca-file",
                        server.Certificate().string(), "--lang", c.lang, "--screen",
                        fmt::format("{}x{}", c.width, c.height), "--script", script.string()},
                       240, {.environment = {"DBUS_SESSION_BUS_ADDRESS=", "ASAN_OPTIONS=detect_leaks=0"}});
        ASSERT_FALSE(r.timedOut) << r.out << r.err;
        ASSERT_EQ(r.exitCode, 0) << ExplainRun(r, server);
        const LayoutSize screen{static_cast<float>(c.width), static_cast<float>(c.height)};
        for (const std::string& what : taken) {
            SCOPED_TRACE(what);
            const auto base = shots / ("home_" + Name(c) + "_" + what);
            std::string error;
            auto picture = Platform::Picture::Load(base.string() + ".png", &error);
            ASSERT_TRUE(picture) << error;
            EXPECT_EQ(picture->width, c.width);
            EXPECT_EQ(picture->height, c.height);
            auto text = Platform::ReadFile(base.string() + ".json");
            ASSERT_TRUE(text);
            json dump = json::parse(*text, nullptr, false);
            ASSERT_TRUE(dump.is_array());
            std::vector<std::string> faults = LayoutFaults(dump, screen);
            for (std::string& f : ContrastFaults(dump, screen, *picture))
                faults.push_back(std::move(f));
            std::string all;
            for (const std::string& f : faults)
                all += "\n  " + f;
            EXPECT_TRUE(faults.empty()) << faults.size() << " faults on " << base.string() << ".png:" << all;
        }
    }

    TempDir dir;
    std::filesystem::path shots;
    std::vector<std::string> taken;
};

TEST_P(HomeScreensWindowTest, HomeDeckMenuCardRankingAndRewardsKeepTheLayoutRules) {
    SandboxServer server(dir / "server", SourceDir() / "data" / "master", {"--report-grace", "0"});
    ASSERT_TRUE(server.Ready()) << server.Failure();
    SandboxApi api(server.Url());
    const bool ja = std::string(GetParam().lang) == "ja";
    std::string me = api.Player("me@example.com", ja ? "ろうそく" : "Candle");
    // Two rivals lose every battle and report it (five battle points each).
    const std::string rivals[] = {api.Player("rival0@example.com", "Wick"),
                                  api.Player("rival1@example.com", "Tallow")};
    int battles = 0;
    auto win = [&](const std::string& winner) { api.Win(winner, rivals[battles++ / 5], true); };
    const char* names[] = {"Alder", "ブナ", "Cedar", "ニレ"};
    for (int i = 0; i < 4; ++i) {
        std::string other = api.Player(fmt::format("p{}@example.com", i), names[i]);
        for (int w = 0; w <= i % 3; ++w)
            win(other);
    }
    win(me);

    json steps = SignIn("me@example.com");
    Take(steps, "home");
    TakeAfter(steps,
              {
                  R"({"click": "HomeScene/Button_SelectDeck"})",
                  R"({"wait_for": "PopupSelectDeck/Button_OK", "timeout": 20})",
                  R"({"wait": 1.5})",
              },
              "deck");
    TakeAfter(steps,
              {
                  R"({"click": "PopupSelectDeck/Button_OK"})",
                  R"({"wait": 1.0})",
                  R"({"click": "HomeScene/Button_Menu"})",
                  R"({"wait_for": "PopupMenu/Button_Close"})",
                  R"({"wait": 1.0})",
              },
              "menu");
    TakeAfter(steps,
              {
                  R"({"click": "PopupMenu/Button_Close"})",
                  R"({"wait": 1.0})",
                  R"({"click": "HomeScene/RecommendWindow/CEvent"})",
                  R"({"wait_for": "PopupCardDetailCommon/CloseButton"})",
                  R"({"wait": 1.0})",
              },
              "card");
    TakeAfter(
        steps,
        {
            R"({"click": "PopupCardDetailCommon/CloseButton"})",
            R"({"wait": 1.0})",
            R"({"click": "HomeScene/Nav_Ranking"})",
            R"({"wait_for": "RankingScene/Row_4", "timeout": 30, "comment": "the player and four more"})",
            R"({"wait": 2.0, "comment": "the icons are in"})",
        },
        "ranking");
    TakeAfter(steps,
              {
                  R"({"click": "RankingScene/ButtonReward"})",
                  R"({"wait_for": "PopupRankingReward/OKButton", "timeout": 20})",
                  R"({"wait": 1.5})",
              },
              "rewards");
    RunAndCheck(server, steps);
}

TEST_P(HomeScreensWindowTest, TheRankingOfASeasonNobodyHasPlayedSaysSo) {
    SandboxServer server(dir / "server", SourceDir() / "data" / "master");
    ASSERT_TRUE(server.Ready()) << server.Failure();
    SandboxApi api(server.Url());
    api.Player("me@example.com", "Candle");
    json steps = SignIn("me@example.com");
    TakeAfter(steps,
              {
                  R"({"click": "HomeScene/Nav_Ranking"})",
                  R"({"wait_for": "RankingScene/EmptyText", "timeout": 30})",
                  R"({"wait": 1.0})",
              },
              "ranking_empty");
    RunAndCheck(server, steps);
}

INSTANTIATE_TEST_SUITE_P(Sizes, HomeScreensWindowTest,
                         ::testing::Values(Case{1280, 720, "ja"}, Case{1624, 750, "ja"},
                                           Case{1024, 768, "ja"}, Case{1280, 720, "en"},
                                           Case{1624, 750, "en"}, Case{1024, 768, "en"}),
                         [](const ::testing::TestParamInfo<Case>& param) { return Name(param.param); });

} // namespace
