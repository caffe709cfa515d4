#pragma once
// The window backend of the engine layer (the only code that links SDL): a resizable window that shows
// the App's fixed logical screen scaled to fit with bars on the sides that do not fit; the scene graph
// drawn every frame; keyboard, mouse (as finger 0), touch and wheel input in logical coordinates (origin
// at the lower left, y up); typed text while an input field is selected; minimise and restore as
// application pause notices; sound through SDL_mixer; the system browser; screenshots to PNG.
//
//   auto backend = std::make_unique<Sdl::SdlBackend>(Sdl::SdlOptions{});
//   if (!backend->Ok()) { /* backend->Error() */ }
//   App app(config, std::move(backend));
#include "platform/App.h"
#include "platform/sdl/SdlRenderer.h"
#include "platform/sdl/SdlText.h"

#include <SDL.h>
#include <map>
#include <memory>
#include <string>

namespace Tallowmere::Platform::Sdl {

struct SdlOptions {
    std::string title = "Tallowmere";
    int width = 1280, height = 720; // the logical screen; the window starts at this size (or less, to fit)
    std::string fontFile;           // empty: "Noto Sans CJK JP" through fontconfig
    long fontIndex = 0;             // face index in fontFile
    bool audio = true;
};

class SdlBackend : public PlatformBackend {
public:
    explicit SdlBackend(SdlOptions options = {});
    ~SdlBackend() override;
    SdlBackend(const SdlBackend&) = delete;
    SdlBackend& operator=(const SdlBackend&) = delete;

    // Whether the window opened; Error() says why not.
    bool Ok() const { return renderer_ != nullptr; }
    const std::string& Error() const { return error_; }
    // Whether the font opened (text is measured approximately and not drawn without it).
    bool HasFont() const { return font_.IsOpen(); }
    const std::string& FontPath() const { return fontPath_; }

    bool Headless() const override { return false; }
    void PollEvents(App& app) override;
    std::unique_ptr<AudioDevice> CreateAudioDevice() override;
    TextMetrics& Metrics() override;
    void Draw(App& app) override;
    void OpenUrl(const std::string& url) override;
    void PrepareText(const std::string& text, const TextStyle& style) override;
    bool SaveScreenshot(const std::filesystem::path& file, std::string& error) override;

    // What the window shows now, drawn afresh from the last App seen (rows top first, RGBA).
    std::shared_ptr<Picture> Capture(std::string& error);
    // The viewport of the current window size.
    Viewport CurrentViewport() const;
    // From window coordinates (SDL's, top-left origin, in window points) to logical ones and back.
    Vec2 WindowToLogical(Vec2 window) const;
    Vec2 LogicalToWindow(Vec2 logical) const;
    SDL_Window* Window() const { return window_; }
    // The scene renderer (for its figures: draw calls of the last frame, the atlas).
    const SceneRenderer* Scene() const { return scene_.get(); }
    SceneRenderer* Scene() { return scene_.get(); }

    // Maps one SDL event into the App's input (PollEvents does this for every queued event).
    void HandleEvent(App& app, const SDL_Event& event);

private:
    // Builds the frame and sends it unless it is what the window shows already (always: sends it);
    // whether it was sent.
    bool Render(App& app, bool always);
    int FingerOf(SDL_FingerID id, bool add);
    void UpdateTextInput(App& app);

    SdlOptions options_;
    std::string error_;
    bool videoInit_ = false, ttfInit_ = false;
    SDL_Window* window_ = nullptr;
    SDL_Renderer* renderer_ = nullptr;
    Font font_;
    std::string fontPath_;
    std::unique_ptr<FontMetrics> metrics_;
    ApproximateTextMetrics fallbackMetrics_;
    std::unique_ptr<SceneRenderer> scene_;
    App* lastApp_ = nullptr;
    std::map<SDL_FingerID, int> fingers_;
    bool textInput_ = false;
    // The window's pixels are not what was drawn last (shown again, resized, uncovered).
    bool redraw_ = true;
};

} // namespace Tallowmere::Platform::Sdl
