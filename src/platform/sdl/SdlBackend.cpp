/*
 * Connects an App to an SDL window: events become calls on the App and its InputState, and the
 * scene renderer's frames go out through one SDL_Renderer. The constructor works in stages and
 * returns at the first fatal failure with error_ set, so renderer_ and scene_ exist either both or
 * not at all, while a missing font only costs the drawn text. PollEvents and Draw remember the App
 * in lastApp_, whose screen size the conversions between window and logical coordinates then use.
 * redraw_ carries window events and captures over to the next Draw, which may otherwise present
 * nothing.
 */
#include "platform/sdl/SdlBackend.h"

#include "net/Log.h"
#include "platform/Widgets.h"
#include "platform/sdl/SdlAudio.h"

#include <SDL_ttf.h>
#include <algorithm>
#include <cctype>
#include <cstdlib>

namespace Tallowmere::Platform::Sdl {

namespace {

// Scancodes name positions on the keyboard, not letters, so Z and X stay in the same place on
// every layout. On false, key is left as it was and must not be read.
bool KeyOf(SDL_Scancode code, Key& key) {
    switch (code) {
    case SDL_SCANCODE_LEFT:
        key = Key::Left;
        return true;
    case SDL_SCANCODE_RIGHT:
        key = Key::Right;
        return true;
    case SDL_SCANCODE_UP:
        key = Key::Up;
        return true;
    case SDL_SCANCODE_DOWN:
        key = Key::Down;
        return true;
    case SDL_SCANCODE_Z:
        key = Key::Z;
        return true;
    case SDL_SCANCODE_X:
        key = Key::X;
        return true;
    case SDL_SCANCODE_TAB:
        key = Key::Tab;
        return true;
    case SDL_SCANCODE_RETURN:
    case SDL_SCANCODE_RETURN2:
        key = Key::Enter;
        return true;
    case SDL_SCANCODE_KP_ENTER:
        key = Key::KeypadEnter;
        return true;
    case SDL_SCANCODE_LSHIFT:
        key = Key::LeftShift;
        return true;
    case SDL_SCANCODE_RSHIFT:
        key = Key::RightShift;
        return true;
    case SDL_SCANCODE_ESCAPE:
    case SDL_SCANCODE_AC_BACK: // a phone's back button
        key = Key::Escape;
        return true;
    case SDL_SCANCODE_BACKSPACE:
        key = Key::Backspace;
        return true;
    case SDL_SCANCODE_DELETE:
        key = Key::Delete;
        return true;
    case SDL_SCANCODE_SPACE:
        key = Key::Space;
        return true;
    case SDL_SCANCODE_HOME:
        key = Key::Home;
        return true;
    case SDL_SCANCODE_END:
        key = Key::End;
        return true;
    case SDL_SCANCODE_F1:
        key = Key::F1;
        return true;
    case SDL_SCANCODE_F12:
        key = Key::F12;
        return true;
    default:
        return false;
    }
}

// Keys that type a character: while an input field takes text they are text, not game keys.
bool TypesText(Key key) {
    return key == Key::Z || key == Key::X || key == Key::Space;
}

bool OpensInBrowser(const std::string& url) {
    std::string lower = url.substr(0, 8);
    std::transform(lower.begin(), lower.end(), lower.begin(),
                   [](unsigned char c) { return std::tolower(c); });
    return lower.rfind("https://", 0) == 0 || lower.rfind("http://", 0) == 0 ||
           lower.rfind("mailto:", 0) == 0;
}

} // namespace

SdlBackend::SdlBackend(SdlOptions options) : options_(std::move(options)) {
    // Asks for linear filtering. SDL reads this hint when a texture is created, so it has to be
    // set before the first one.
    SDL_SetHint(SDL_HINT_RENDER_SCALE_QUALITY, "1");
    SDL_SetHint(SDL_HINT_TOUCH_MOUSE_EVENTS, "0"); // touches arrive as fingers only
    SDL_SetHint(SDL_HINT_MOUSE_TOUCH_EVENTS, "0");
    if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) {
        error_ = std::string("cannot start the video output: ") + SDL_GetError();
        return;
    }
    videoInit_ = true;
    SDL_EventState(SDL_DROPFILE, SDL_ENABLE); // a picture dropped onto the window becomes the icon
    // Without a display SDL falls back to drivers that show nothing; a player would see no window at all.
    std::string driver = SDL_GetCurrentVideoDriver() ? SDL_GetCurrentVideoDriver() : "";
    const char* asked = std::getenv("SDL_VIDEODRIVER");
    // A run that names this driver in SDL_VIDEODRIVER goes on without a display; only a fallback
    // nobody asked for is an error.
    if ((driver == "offscreen" || driver == "dummy") && !(asked && driver == asked)) {
        error_ = "there is no display to open a window on (is DISPLAY set?)";
        return;
    }
    if (TTF_Init() == 0) {
        ttfInit_ = true;
        std::string path = options_.fontFile;
        long index = options_.fontIndex;
        if (path.empty()) {
            if (auto found = FindFont()) {
                path = found->path;
                index = found->index;
            }
        }
        std::string fontError;
        if (path.empty()) {
            Log::Warning(
                "the font \"Noto Sans CJK JP\" is not installed (fonts-noto-cjk) and no --font was given: "
                "texts are not drawn");
        } else if (!font_.Open(path, index, fontError)) {
            Log::Warning(fontError + ": texts are not drawn");
        } else {
            fontPath_ = path;
            metrics_ = std::make_unique<FontMetrics>(font_);
        }
    } else {
        Log::Warningf("the text renderer did not start: {}", TTF_GetError());
    }

    int w = options_.width, h = options_.height;
    SDL_Rect usable;
    if (SDL_GetDisplayUsableBounds(0, &usable) == 0 && usable.w > 0 && usable.h > 0) {
        // Start as large as the logical screen, or smaller when the desktop is.
        float fit = std::min(
            {1.f, usable.w * 0.95f / static_cast<float>(w), usable.h * 0.9f / static_cast<float>(h)});
        // With a usable desktop of 1024 x 768 and the default 1280 x 720, the width allows 0.76
        // and the height 0.96; the smaller one wins and the window opens at 972 x 547.
        w = std::max(1, static_cast<int>(static_cast<float>(w) * fit));
        h = std::max(1, static_cast<int>(static_cast<float>(h) * fit));
    }
    window_ = SDL_CreateWindow(options_.title.c_str(), SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, w, h,
                               SDL_WINDOW_RESIZABLE | SDL_WINDOW_ALLOW_HIGHDPI);
    if (!window_) {
        error_ = std::string("cannot open a window: ") + SDL_GetError();
        return;
    }
    SDL_SetWindowMinimumSize(window_, 320, 180);
    renderer_ = SDL_CreateRenderer(window_, -1, SDL_RENDERER_ACCELERATED);
    // Without an accelerated driver the window still works through SDL's software renderer. When
    // both fail, renderer_ stays null and Ok() is false.
    if (!renderer_) renderer_ = SDL_CreateRenderer(window_, -1, SDL_RENDERER_SOFTWARE);
    if (!renderer_) {
        error_ = std::string("cannot draw into the window: ") + SDL_GetError();
        return;
    }
    SDL_SetRenderDrawBlendMode(renderer_, SDL_BLENDMODE_BLEND);
    SDL_RendererInfo info{};
    SDL_GetRendererInfo(renderer_, &info);
    Log::Debugf("window: {} video, {} renderer", SDL_GetCurrentVideoDriver(), info.name ? info.name : "?");
    scene_ = std::make_unique<SceneRenderer>(renderer_, font_.IsOpen() ? &font_ : nullptr);
    // Brings SDL in line with textInput_, which starts false: UpdateTextInput acts only on a
    // change and would not correct a difference left here.
    SDL_StopTextInput(); // on only while an input field is selected
}

// Takes things down in order of dependence: the scene before the renderer it draws with, the
// metrics before the font they were made from, the font before TTF_Quit. The flags and null checks
// let this run after a constructor that stopped halfway.
SdlBackend::~SdlBackend() {
    scene_.reset();
    metrics_.reset();
    font_.Close();
    if (renderer_) SDL_DestroyRenderer(renderer_);
    if (window_) SDL_DestroyWindow(window_);
    if (ttfInit_) TTF_Quit();
    if (videoInit_) SDL_QuitSubSystem(SDL_INIT_VIDEO);
}

TextMetrics& SdlBackend::Metrics() {
    if (metrics_) return *metrics_;
    return fallbackMetrics_;
}

std::unique_ptr<AudioDevice> SdlBackend::CreateAudioDevice() {
    if (options_.audio) {
        auto device = std::make_unique<MixerAudioDevice>();
        // A device that did not open is destroyed at the end of this block, and the App gets the
        // headless one instead of null.
        if (device->Ok()) return device;
        Log::Infof("no sound output ({}): playing silently", device->Error());
    }
    return std::make_unique<HeadlessAudioDevice>();
}

// The output size is in pixels, which on a high-DPI display outnumber the window's points. Until
// an App has been seen, the logical size comes from the options.
Viewport SdlBackend::CurrentViewport() const {
    int w = options_.width, h = options_.height;
    if (renderer_) SDL_GetRendererOutputSize(renderer_, &w, &h);
    Vec2 logical = lastApp_ ? lastApp_->ScreenSize()
                            : Vec2{static_cast<float>(options_.width), static_cast<float>(options_.height)};
    return Viewport::Fit(w, h, logical.x, logical.y);
}

// Events give window points while the viewport works in output pixels, so the point is scaled
// first: in a window 1280 points wide with 2560 pixels of output, x = 100 becomes 200. The max
// avoids dividing by a window size of 0.
Vec2 SdlBackend::WindowToLogical(Vec2 window) const {
    Viewport v = CurrentViewport();
    int ww = v.outputW, wh = v.outputH;
    if (window_) SDL_GetWindowSize(window_, &ww, &wh);
    Vec2 output{window.x * static_cast<float>(v.outputW) / static_cast<float>(std::max(1, ww)),
                window.y * static_cast<float>(v.outputH) / static_cast<float>(std::max(1, wh))};
    return v.ToLogical(output);
}

Vec2 SdlBackend::LogicalToWindow(Vec2 logical) const {
    Viewport v = CurrentViewport();
    int ww = v.outputW, wh = v.outputH;
    if (window_) SDL_GetWindowSize(window_, &ww, &wh);
    Vec2 output = v.ToOutput(logical);
    return {output.x * static_cast<float>(ww) / static_cast<float>(std::max(1, v.outputW)),
            output.y * static_cast<float>(wh) / static_cast<float>(std::max(1, v.outputH))};
}

// A touch keeps its number from press to release. With add, an unknown id gets a new number;
// without it the answer is -1, and HandleEvent drops the movement or release of a touch whose
// press it never saw.
int SdlBackend::FingerOf(SDL_FingerID id, bool add) {
    if (auto it = fingers_.find(id); it != fingers_.end()) return it->second;
    if (!add) return -1;
    // Finger 0 is the mouse; touches take the smallest free number from 1.
    int n = 1;
    // With 1 and 3 taken, n = 1 is found in use, the loop step moves on to 2, and the break leaves
    // before n grows again.
    for (bool taken = true; taken; ++n) {
        taken = false;
        for (auto& [k, v] : fingers_)
            if (v == n) taken = true;
        if (!taken) break;
    }
    fingers_[id] = n;
    return n;
}

// Calls SDL only when the wanted state changes. A selected field that turns inactive or stops
// being interactable ends text input just as deselecting it does.
void SdlBackend::UpdateTextInput(App& app) {
    auto* field = dynamic_cast<InputField*>(app.Events().Selected());
    bool want = field && field->ActiveInHierarchy() && field->Interactable();
    if (want == textInput_) return;
    textInput_ = want;
    if (want) {
        Rect r = field->WorldRect();
        // Logical y points up and window y down, so the top left corner is (x, YMax) and the
        // bottom right one (XMax, y); this order keeps the width and height positive.
        Vec2 a = LogicalToWindow({r.x, r.YMax()}), b = LogicalToWindow({r.XMax(), r.y});
        SDL_Rect rect{static_cast<int>(a.x), static_cast<int>(a.y), static_cast<int>(b.x - a.x),
                      static_cast<int>(b.y - a.y)};
        SDL_SetTextInputRect(&rect);
        SDL_StartTextInput();
    } else {
        SDL_StopTextInput();
    }
}

void SdlBackend::PollEvents(App& app) {
    lastApp_ = &app;
    if (!videoInit_) return;
    // Done before the queue is read, so one value of textInput_ holds for all events of this poll.
    UpdateTextInput(app);
    SDL_Event event;
    while (SDL_PollEvent(&event))
        HandleEvent(app, event);
}

void SdlBackend::HandleEvent(App& app, const SDL_Event& e) {
    InputState& input = app.Input();
    switch (e.type) {
    case SDL_QUIT:
        app.Quit();
        break;
    case SDL_APP_WILLENTERBACKGROUND:
        app.SetApplicationPaused(true);
        break;
    case SDL_APP_DIDENTERFOREGROUND:
        app.SetApplicationPaused(false);
        break;
    case SDL_WINDOWEVENT:
        if (e.window.event == SDL_WINDOWEVENT_MINIMIZED) app.SetApplicationPaused(true);
        if (e.window.event == SDL_WINDOWEVENT_RESTORED) app.SetApplicationPaused(false);
        switch (e.window.event) {
        case SDL_WINDOWEVENT_SHOWN:
        case SDL_WINDOWEVENT_EXPOSED:
        case SDL_WINDOWEVENT_RESIZED:
        case SDL_WINDOWEVENT_SIZE_CHANGED:
        case SDL_WINDOWEVENT_RESTORED:
        case SDL_WINDOWEVENT_MAXIMIZED:
            redraw_ = true;
            break;
        default:
            break;
        }
        break;
    case SDL_RENDER_TARGETS_RESET:
    case SDL_RENDER_DEVICE_RESET:
        redraw_ = true;
        break;
    case SDL_KEYDOWN:
    case SDL_KEYUP: {
        Key key;
        if (e.key.repeat || !KeyOf(e.key.keysym.scancode, key)) break;
        // Only the press is held back. The release still reaches InputState, so a key already down
        // when the field was selected can be let go.
        if (textInput_ && TypesText(key) && e.type == SDL_KEYDOWN) break;
        if (e.type == SDL_KEYDOWN) {
            input.KeyDown(key);
        } else {
            input.KeyUp(key);
        }
        break;
    }
    case SDL_TEXTINPUT:
        if (textInput_) input.TypeText(e.text.text);
        break;
    case SDL_DROPFILE:
        if (e.drop.file) {
            // The name's memory belongs to the receiver of the event, so it is copied here and
            // then freed with SDL_free.
            std::string file = e.drop.file;
            SDL_free(e.drop.file);
            app.DropFile(file);
        }
        break;
    case SDL_MOUSEBUTTONDOWN:
    case SDL_MOUSEBUTTONUP: {
        if (e.button.which == SDL_TOUCH_MOUSEID || e.button.button != SDL_BUTTON_LEFT) break;
        Vec2 p = WindowToLogical({static_cast<float>(e.button.x), static_cast<float>(e.button.y)});
        if (e.type == SDL_MOUSEBUTTONDOWN) {
            input.TouchDown(0, p, true);
        } else {
            input.TouchUp(0, p, true);
        }
        break;
    }
    case SDL_MOUSEMOTION:
        if (e.motion.which == SDL_TOUCH_MOUSEID) break;
        input.TouchMove(0, WindowToLogical({static_cast<float>(e.motion.x), static_cast<float>(e.motion.y)}),
                        true);
        break;
    case SDL_MOUSEWHEEL: {
        if (e.wheel.which == SDL_TOUCH_MOUSEID) break;
        float sign = e.wheel.direction == SDL_MOUSEWHEEL_FLIPPED ? -1.f : 1.f;
#if SDL_VERSION_ATLEAST(2, 26, 0)
        Vec2 at = WindowToLogical({static_cast<float>(e.wheel.mouseX), static_cast<float>(e.wheel.mouseY)});
#else
        // Before SDL 2.26 a wheel event carries no position, so the mouse's current one is used.
        int mx = 0, my = 0;
        SDL_GetMouseState(&mx, &my);
        Vec2 at = WindowToLogical({static_cast<float>(mx), static_cast<float>(my)});
#endif
        input.Scroll({e.wheel.preciseX * sign, e.wheel.preciseY * sign}, at);
        break;
    }
    case SDL_FINGERDOWN:
    case SDL_FINGERMOTION:
    case SDL_FINGERUP: {
        int ww = 1, wh = 1;
        if (window_) SDL_GetWindowSize(window_, &ww, &wh);
        // Touch positions run from 0 to 1 across the window: x = 0.5 in a window 1280 points wide
        // is point 640.
        Vec2 p =
            WindowToLogical({e.tfinger.x * static_cast<float>(ww), e.tfinger.y * static_cast<float>(wh)});
        int finger = FingerOf(e.tfinger.fingerId, e.type == SDL_FINGERDOWN);
        if (finger < 0) break;
        if (e.type == SDL_FINGERDOWN) {
            input.TouchDown(finger, p);
        } else if (e.type == SDL_FINGERMOTION) {
            input.TouchMove(finger, p);
        } else {
            input.TouchUp(finger, p);
            fingers_.erase(e.tfinger.fingerId);
        }
        break;
    }
    default:
        break;
    }
}

void SdlBackend::PrepareText(const std::string& text, const TextStyle& style) {
    if (scene_) scene_->PrepareText(text, style);
}

bool SdlBackend::Render(App& app, bool always) {
    lastApp_ = &app;
    SDL_SetRenderDrawColor(renderer_, 0, 0, 0, 255);
    SDL_RenderSetClipRect(renderer_, nullptr);
    // The scene clears the window first unless its first picture covers all of it.
    return scene_->Draw(app, CurrentViewport(), always);
}

void SdlBackend::Draw(App& app) {
    if (!renderer_) return;
    // A frame that would draw what the window shows is neither drawn nor presented.
    if (!Render(app, redraw_)) return;
    // Cleared only once a frame was drawn; after the early return above, the flag keeps its value.
    redraw_ = false;
    SDL_RenderPresent(renderer_);
}

std::shared_ptr<Picture> SdlBackend::Capture(std::string& error) {
    if (!renderer_) {
        error = error_.empty() ? "there is no window" : error_;
        return nullptr;
    }
    // Before the first poll or frame lastApp_ is null, so the current App is taken if there is
    // one.
    if (!lastApp_ && App::HasCurrent()) lastApp_ = &App::Current();
    if (!lastApp_) {
        error = "there is no App to draw";
        return nullptr;
    }
    // Read back from a frame drawn now: what was presented is not in the back buffer any more.
    Render(*lastApp_, true);
    redraw_ = true; // the next frame presents what it draws, whatever this one left behind
    int w = 0, h = 0;
    SDL_GetRendererOutputSize(renderer_, &w, &h);
    // Four bytes a pixel with no gaps between rows, matching the pitch of w * 4 below: 1280 x 720
    // takes 3,686,400 bytes.
    std::vector<uint8_t> rgba(static_cast<size_t>(w) * static_cast<size_t>(h) * 4);
    if (SDL_RenderReadPixels(renderer_, nullptr, SDL_PIXELFORMAT_RGBA32, rgba.data(), w * 4) != 0) {
        error = std::string("cannot read the window's pixels: ") + SDL_GetError();
        return nullptr;
    }
    return Picture::Create(w, h, std::move(rgba));
}

bool SdlBackend::SaveScreenshot(const std::filesystem::path& file, std::string& error) {
    auto picture = Capture(error);
    if (!picture) return false;
    if (!picture->SavePng(file)) {
        error = "cannot write the screenshot " + file.string();
        return false;
    }
    return true;
}

void SdlBackend::OpenUrl(const std::string& url) {
    // Addresses come from downloaded data: only web and mail addresses go to the system's opener.
    if (!OpensInBrowser(url)) {
        Log::Errorf("not opening '{}': only http, https and mailto addresses open in the browser", url);
        return;
    }
    if (SDL_OpenURL(url.c_str()) != 0) Log::Warningf("cannot open {}: {}", url, SDL_GetError());
}

} // namespace Tallowmere::Platform::Sdl
