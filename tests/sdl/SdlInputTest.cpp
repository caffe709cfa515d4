// Input of the window (under Xvfb): SDL's events become the App's keys, pointer (the mouse as finger 0,
// logical coordinates with y up), touches, typed text and pause notices; the logical screen is scaled to
// fit the window with black bars; a file dropped onto the window is reported as its file address.
#include "SdlTestSupport.h"
#include "platform/FileDrop.h"
#include "platform/Scenes.h"
#include "platform/Templates.h"
#include "platform/Text.h"
#include "platform/Widgets.h"

using namespace Tallowmere;
using namespace Tallowmere::Platform;
using Tallowmere::Testing::WindowTest;

namespace {

class SdlInputTest : public WindowTest {
protected:
    void SetUp() override {
        WindowTest::SetUp();
        if (IsSkipped()) return;
        Open();
        Templates::Add("RedScreen", nlohmann::json::parse(R"({"kind": "Image", "color": "#FF0000"})"));
        screen = Scenes::Load("RedScreen", LoadMode::Single);
        Frames(1);
    }
    void Push(SDL_Event e) {
        e.common.timestamp = SDL_GetTicks();
        SDL_PushEvent(&e);
    }
    void Key(SDL_Scancode code, bool down, bool repeat = false) {
        SDL_Event e{};
        e.type = down ? SDL_KEYDOWN : SDL_KEYUP;
        e.key.keysym.scancode = code;
        e.key.repeat = repeat ? 1 : 0;
        e.key.state = down ? SDL_PRESSED : SDL_RELEASED;
        Push(e);
    }
    void Mouse(Vec2 logical, bool down) {
        Vec2 w = Backend().LogicalToWindow(logical);
        SDL_Event e{};
        e.type = down ? SDL_MOUSEBUTTONDOWN : SDL_MOUSEBUTTONUP;
        e.button.button = SDL_BUTTON_LEFT;
        e.button.x = static_cast<int>(std::lround(w.x));
        e.button.y = static_cast<int>(std::lround(w.y));
        e.button.windowID = SDL_GetWindowID(Backend().Window());
        Push(e);
    }
    Node* screen = nullptr;
};

} // namespace

TEST_F(SdlInputTest, KeysMapToTheGameKeysAndRepeatsAreNotNewPresses) {
    struct Case {
        SDL_Scancode code;
        Platform::Key key;
    };
    Case cases[] = {
        {SDL_SCANCODE_LEFT, Key::Left},
        {SDL_SCANCODE_RIGHT, Key::Right},
        {SDL_SCANCODE_UP, Key::Up},
        {SDL_SCANCODE_DOWN, Key::Down},
        {SDL_SCANCODE_Z, Key::Z},
        {SDL_SCANCODE_X, Key::X},
        {SDL_SCANCODE_TAB, Key::Tab},
        {SDL_SCANCODE_RETURN, Key::Enter},
        {SDL_SCANCODE_KP_ENTER, Key::KeypadEnter},
        {SDL_SCANCODE_LSHIFT, Key::LeftShift},
        {SDL_SCANCODE_RSHIFT, Key::RightShift},
        {SDL_SCANCODE_ESCAPE, Key::Escape},
        {SDL_SCANCODE_BACKSPACE, Key::Backspace},
        {SDL_SCANCODE_F1, Key::F1},
        {SDL_SCANCODE_F12, Key::F12},
    };
    auto& input = App().Input();
    for (auto& c : cases) {
        SCOPED_TRACE(KeyName(c.key));
        Key(c.code, true);
        Frames(1);
        EXPECT_TRUE(input.GetKeyDown(c.key));
        Key(c.code, true, true);
        Frames(1);
        EXPECT_FALSE(input.GetKeyDown(c.key));
        EXPECT_TRUE(input.GetKey(c.key));
        Key(c.code, false);
        Frames(1);
        EXPECT_TRUE(input.GetKeyUp(c.key));
        EXPECT_FALSE(input.GetKey(c.key));
    }
}

TEST_F(SdlInputTest, TheMouseClicksAButtonAtItsLogicalPosition) {
    auto* button = screen->Create<Button>("Button");
    button->SetAnchoredPosition(Vec2{-400, 200}); // upper left: y grows upward
    button->SetSizeDelta({120, 60});
    int clicks = 0;
    button->onClick.Add([&] { ++clicks; });
    Frames(1);
    Vec2 centre = button->WorldRect().Center();
    EXPECT_EQ(centre, (Vec2{240, 560}));
    Mouse(centre, true);
    Frames(1);
    const Touch* mouse = App().Input().FindTouch(0);
    ASSERT_NE(mouse, nullptr);
    EXPECT_TRUE(mouse->mouse);
    EXPECT_NEAR(mouse->position.x, 240, 1);
    EXPECT_NEAR(mouse->position.y, 560, 1);
    Mouse(centre, false);
    Frames(1);
    EXPECT_EQ(clicks, 1);
    Mouse({1000, 100}, true); // elsewhere
    Mouse({1000, 100}, false);
    Frames(2);
    EXPECT_EQ(clicks, 1);
}

TEST_F(SdlInputTest, TouchesAreFingersFromOneInLogicalCoordinates) {
    int ww = 0, wh = 0;
    SDL_GetWindowSize(Backend().Window(), &ww, &wh);
    SDL_Event e{};
    e.type = SDL_FINGERDOWN;
    e.tfinger.fingerId = 77;
    e.tfinger.x = 0.25f;
    e.tfinger.y = 0.25f;
    Push(e);
    Frames(1);
    ASSERT_EQ(App().Input().TouchCount(), 1);
    const Touch& t = App().Input().Touches()[0];
    EXPECT_EQ(t.fingerId, 1);
    EXPECT_FALSE(t.mouse);
    EXPECT_NEAR(t.position.x, 320, 1);
    EXPECT_NEAR(t.position.y, 540, 1);
    e.type = SDL_FINGERUP;
    Push(e);
    Frames(1);
    EXPECT_EQ(App().Input().Touches()[0].phase, TouchPhase::Ended);
}

TEST_F(SdlInputTest, TypedTextGoesOnlyToASelectedInputField) {
    auto* field = static_cast<InputField*>(screen->AddChild(
        Templates::Build(nlohmann::json::parse(R"({"kind": "InputField", "size": [300, 50]})"), "Field")));
    auto type = [&](const char* text) {
        SDL_Event e{};
        e.type = SDL_TEXTINPUT;
        std::strncpy(e.text.text, text, sizeof e.text.text - 1);
        Push(e);
        Frames(1);
    };
    type("ignored");
    EXPECT_EQ(field->GetText(), "");
    field->Focus();
    Frames(1); // the window starts taking text
    type("あい");
    Key(SDL_SCANCODE_Z, true); // typing a "z" is no game key
    type("z");
    EXPECT_EQ(field->GetText(), "あいz");
    EXPECT_FALSE(App().Input().GetKey(Key::Z));
    Key(SDL_SCANCODE_Z, false);
    Key(SDL_SCANCODE_BACKSPACE, true);
    Frames(1);
    EXPECT_EQ(field->GetText(), "あい");
}

TEST_F(SdlInputTest, MinimisingPausesAndClosingQuits) {
    SDL_Event e{};
    e.type = SDL_WINDOWEVENT;
    e.window.windowID = SDL_GetWindowID(Backend().Window());
    e.window.event = SDL_WINDOWEVENT_MINIMIZED;
    Push(e);
    Frames(1);
    EXPECT_TRUE(App().ApplicationPaused());
    e.window.event = SDL_WINDOWEVENT_RESTORED;
    Push(e);
    Frames(1);
    EXPECT_FALSE(App().ApplicationPaused());
    EXPECT_FALSE(App().QuitRequested());
    SDL_Event quit{};
    quit.type = SDL_QUIT;
    Push(quit);
    Frames(1);
    EXPECT_TRUE(App().QuitRequested());
}

TEST_F(SdlInputTest, ATallWindowShowsTheScreenScaledWithBarsAboveAndBelow) {
    SDL_SetWindowSize(Backend().Window(), 1000, 1000);
    Frames(3);
    int w = 0, h = 0;
    SDL_GetWindowSize(Backend().Window(), &w, &h);
    if (w != 1000 || h != 1000) GTEST_SKIP() << "the X server kept the window at " << w << " x " << h;
    auto v = Backend().CurrentViewport();
    EXPECT_FLOAT_EQ(v.scale, 1000.f / 1280.f);
    EXPECT_FLOAT_EQ(v.offsetX, 0);
    EXPECT_FLOAT_EQ(v.offsetY, (1000 - 720 * 1000.f / 1280.f) / 2);
    Vec2 middle = Backend().WindowToLogical({500, 500});
    EXPECT_NEAR(middle.x, 640, 0.5);
    EXPECT_NEAR(middle.y, 360, 0.5);
    Vec2 topLeft = Backend().WindowToLogical({0, v.offsetY});
    EXPECT_NEAR(topLeft.x, 0, 0.5);
    EXPECT_NEAR(topLeft.y, 720, 0.5);
    auto shot = Capture();
    ASSERT_TRUE(shot);
    ASSERT_EQ(shot->width, 1000);
    auto at = [&](int x, int y) {
        return &shot->rgba[(static_cast<size_t>(y) * 1000 + static_cast<size_t>(x)) * 4];
    };
    EXPECT_EQ(at(500, 100)[0], 0) << "the bar above stays black";
    EXPECT_EQ(at(500, 900)[0], 0) << "the bar below stays black";
    EXPECT_GT(at(500, 500)[0], 200) << "the red screen fills the middle";
}

TEST_F(SdlInputTest, ADroppedFileReachesTheListenersAsAFileAddress) {
    FileDropListener listener;
    std::vector<std::string> urls;
    listener.Listen([&](const std::string& url) { urls.push_back(url); });
    SDL_Event e{};
    e.type = SDL_DROPFILE;
    e.drop.file = SDL_strdup("/tmp/holiday pictures/candle.png");
    e.drop.windowID = SDL_GetWindowID(Backend().Window());
    Push(e);
    Frames(2);
    EXPECT_EQ(urls, (std::vector<std::string>{"file:///tmp/holiday%20pictures/candle.png"}));
}
