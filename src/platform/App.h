#pragma once
// The application runtime: one frame loop, the scene graph root, and the platform services.
//
// The frame order (App::Step) is written down here and nowhere else:
//   1. time        frame counter, frame time (scaled by the time scale), game time, fixed-step time
//   2. input       the backend's events become this frame's snapshot; the UI event system dispatches
//                  presses, releases, clicks, drags, wheel and typed text
//   3. network     HTTP completions, then the registered network services (the relay's service step)
//   4. tasks       suspended tasks whose wait is over resume, in the order they suspended
//   5. behaviours  Start of the behaviours that have not started, then Update, in creation order
//   6. animation   animators advance and fire their notifications; particles and scroll inertia step
//   7. late        LateUpdate of every behaviour (fades and other follow-ups of the animation)
//   8. deferred    nodes destroyed during the frame are removed; preferences are written
//   9. layout      layout groups and content fitters arrange the tree
//  10. output      audio sources are synced; the backend draws the tree
// Nothing changes the tree's shape while it is walked: Destroy() waits for phase 8.
#include "net/Http.h"
#include "net/Task.h"
#include "platform/Audio.h"
#include "platform/EventSystem.h"
#include "platform/Input.h"
#include "platform/Node.h"
#include "platform/Picture.h"
#include "platform/Storage.h"
#include "platform/Text.h"

#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace Tallowmere::Platform {

class Behaviour;

struct FrameTime {
    double deltaTime = 0;         // scaled frame time of this frame
    double unscaledDeltaTime = 0; // real frame time
    double timeScale = 1;
    double time = 0;         // scaled time since start
    double unscaledTime = 0; // real time since start
    double fixedDeltaTime = 0.02;
    double fixedTime = 0; // time of the last fixed step (a multiple of fixedDeltaTime)
    uint64_t frameCount = 0;
    int targetFrameRate = 60; // the backend paces frames to it; <= 0: as fast as possible
};

struct AppConfig {
    int width = 1280, height = 720;                // logical screen size
    std::vector<std::filesystem::path> assetRoots; // empty: the source and generated asset folders
    std::filesystem::path dataDir;                 // empty: DefaultDataDir()
    bool secretService = true;                     // may keep credentials in the secret service
};

// What a backend supplies: input events, sound, text measurement, drawing and the browser.
class PlatformBackend {
public:
    virtual ~PlatformBackend() = default;
    virtual bool Headless() const { return true; }
    virtual void PollEvents(class App&) {}
    virtual std::unique_ptr<AudioDevice> CreateAudioDevice() {
        return std::make_unique<HeadlessAudioDevice>();
    }
    virtual TextMetrics& Metrics() { return metrics_; }
    virtual void Draw(class App&) {}
    virtual void OpenUrl(const std::string&) {}
    // Asks for the glyphs of a text to be rendered ahead, a few a frame, so that the frame that first
    // shows it has them: a screen waiting behind its loading indicator knows what its first rows say.
    virtual void PrepareText(const std::string& /*text*/, const TextStyle& /*style*/) {}
    // Writes what the window shows to a PNG file; false with the reason where there is no window.
    virtual bool SaveScreenshot(const std::filesystem::path& /*file*/, std::string& error) {
        error = "there is no window to take a screenshot of (headless)";
        return false;
    }

private:
    ApproximateTextMetrics metrics_;
};

class App {
public:
    explicit App(AppConfig config = {}, std::unique_ptr<PlatformBackend> backend = nullptr);
    ~App();
    App(const App&) = delete;
    App& operator=(const App&) = delete;

    static App& Current();
    static bool HasCurrent();
    // True while a template is being built (behaviours wake up when it is complete).
    static bool BuildingTemplates();
    static void SetBuildingTemplates(bool building);
    // Text measurement of the current backend (an approximation without an App).
    static TextMetrics& Metrics();

    // Runs one frame of dt real seconds.
    void Step(double dt);
    // Runs frames of dt until pred() holds; false when timeoutSeconds of real time pass first (tests, tools).
    bool RunUntil(const std::function<bool()>& pred, double timeoutSeconds = 10, double dt = 1.0 / 60);
    void RunFrames(int frames, double dt = 1.0 / 60);

    FrameTime& Time() { return time_; }
    InputState& Input() { return input_; }
    EventSystem& Events() { return events_; }
    Scheduler& Tasks() { return scheduler_; }
    Audio& Sound() { return *audio_; }
    Prefs& Preferences() { return *prefs_; }
    CredentialStore& Credentials() { return *credentials_; }
    HttpClient& Network() { return *http_; }
    PictureStore& Pictures() { return PictureStore::Instance(); }
    PlatformBackend& Backend() { return *backend_; }
    const AppConfig& Config() const { return config_; }
    const std::filesystem::path& DataDir() const { return dataDir_; }
    const std::vector<std::filesystem::path>& AssetRoots() const { return config_.assetRoots; }
    // First existing file of that relative path under the asset roots.
    std::optional<std::filesystem::path> FindAsset(const std::filesystem::path& relative) const;

    // The screen: a node of the logical screen size whose world space is screen space.
    Node& Root() { return *root_; }
    Vec2 ScreenSize() const {
        return {static_cast<float>(config_.width), static_cast<float>(config_.height)};
    }
    void SetScreenSize(int width, int height);
    // Lives across single screen loads.
    Node& Persistent() { return *persistent_; }
    // An app-wide task scope (ends with the App).
    TaskScope& GlobalTasks() { return globalTasks_; }

    int AddNetworkService(std::function<void()> step);
    void RemoveNetworkService(int id);

    // Application pause notices (window minimized, phone app sent to the background).
    void SetApplicationPaused(bool paused);
    bool ApplicationPaused() const { return paused_; }

    void Quit() { quit_ = true; }
    bool QuitRequested() const { return quit_; }

    void OpenUrl(const std::string& url);
    const std::vector<std::string>& OpenedUrls() const { return openedUrls_; }

    // A file dropped onto the window: the window backend calls DropFile, and tests and automation call
    // it the same way. Every handler receives the file's address ("file:///..."); FileDropListener
    // (platform/FileDrop.h) adds one for as long as it lives.
    void DropFile(const std::filesystem::path& file);
    int AddFileDropHandler(std::function<void(const std::string& url)> handler);
    void RemoveFileDropHandler(int id);

    // Used by Node and Behaviour.
    void QueueDestroy(std::shared_ptr<Node> node);
    void RegisterBehaviour(const std::shared_ptr<Behaviour>& b);

private:
    void StepNodes(float dt);
    AppConfig config_;
    std::unique_ptr<PlatformBackend> backend_;
    std::filesystem::path dataDir_;
    FrameTime time_;
    InputState input_;
    EventSystem events_;
    Scheduler scheduler_;
    std::unique_ptr<Audio> audio_;
    std::unique_ptr<Prefs> prefs_;
    std::unique_ptr<CredentialStore> credentials_;
    std::unique_ptr<HttpClient> http_;
    std::shared_ptr<Node> root_;
    Node* persistent_ = nullptr;
    std::vector<std::weak_ptr<Behaviour>> behaviours_;
    std::vector<std::weak_ptr<class Animator>> animators_; // the same animators, for the animation phase
    std::vector<std::shared_ptr<Node>> pendingDestroy_;
    std::vector<std::pair<int, std::function<void()>>> services_;
    int nextService_ = 0;
    bool paused_ = false;
    bool quit_ = false;
    std::vector<std::string> openedUrls_;
    std::vector<std::pair<int, std::function<void(const std::string&)>>> fileDropHandlers_;
    int nextFileDropHandler_ = 0;
    TaskScope globalTasks_;
    App* previous_ = nullptr;
};

} // namespace Tallowmere::Platform
