/*
 * Builds the services and the node tree, runs them frame by frame in Step, and takes them down
 * again. The newest App is the current one and remembers the one before it, so nested Apps must
 * end in reverse order of creation. Behaviours and animators register themselves and are held
 * weakly; the tree owns the nodes. Because callbacks may add behaviours or destroy nodes in
 * mid-frame, the loops go by index or over copies, and removal waits for the deferred phase near
 * the end of Step.
 */
#include "platform/App.h"

#include "net/Log.h"
#include "platform/Animator.h"
#include "platform/Behaviour.h"
#include "platform/Clock.h"
#include "platform/FileDrop.h"
#include "platform/Layout.h"
#include "platform/Random.h"
#include "platform/Skeleton.h"
#include "platform/Widgets.h"

#include <algorithm>
#include <chrono>
#include <cmath>

namespace Tallowmere::Platform {

namespace {
App* g_app = nullptr;
// A count rather than a flag, so that template builds can nest.
int g_building = 0;
ApproximateTextMetrics g_fallbackMetrics;
} // namespace

App::App(AppConfig config, std::unique_ptr<PlatformBackend> backend)
    : config_(std::move(config)), backend_(std::move(backend)) {
    // The base backend draws nothing and has no input, which makes an App without a backend
    // headless.
    if (!backend_) backend_ = std::make_unique<PlatformBackend>();
    // The previous App is kept so that the destructor can make it current again.
    previous_ = g_app;
    g_app = this;
    Scheduler::SetCurrent(&scheduler_);
    if (config_.assetRoots.empty()) config_.assetRoots = {TM_SOURCE_ASSETS, TM_GENERATED_ASSETS};
    dataDir_ = config_.dataDir.empty() ? DefaultDataDir() : config_.dataDir;
    // The engine's general generator starts from the clock, as players expect fresh shuffles every run;
    // code that needs a fixed sequence seeds it itself.
    BaseRandom::Global().Seed(static_cast<int>(Clock::UnixMillis() & 0x7fffffff));

    // The picture store is shared by the whole process, so roots left by an earlier App are
    // dropped first.
    PictureStore::Instance().ClearRoots();
    for (auto& r : config_.assetRoots)
        PictureStore::Instance().AddRoot(r);
    audio_ = std::make_unique<Audio>(backend_->CreateAudioDevice());
    for (auto& r : config_.assetRoots)
        audio_->AddRoot(r);
    prefs_ = std::make_unique<Prefs>(dataDir_);
    credentials_ = CredentialStore::Open(dataDir_, config_.secretService);
    http_ = std::make_unique<HttpClient>();

    root_ = std::make_shared<Node>("Screen");
    root_->SetSizeDelta(ScreenSize());
    // The root sits at the centre of the screen: (640, 360) for 1280 by 720.
    root_->SetAnchoredPosition(Vec3{ScreenSize().x * 0.5f, ScreenSize().y * 0.5f, 0});
    auto persistent = std::make_shared<Node>("Persistent");
    persistent->SetAnchors({0, 0}, {1, 1});
    // Only a plain pointer is kept; the root owns the node.
    persistent_ = root_->AddChild(persistent);
}

// The order matters: tasks stop first, then nodes are destroyed, then deferred work runs and
// preferences are saved, and only after that do the root and the HTTP client go.
App::~App() {
    globalTasks_.CancelAll();
    // Behaviours see OnDestroy while the services they may use still exist.
    for (auto& n : pendingDestroy_)
        n->DestroyNow();
    pendingDestroy_.clear();
    if (root_) {
        // A copy, since destroying a child may change the list being walked.
        auto children = root_->Children();
        for (auto& c : children)
            c->DestroyNow();
    }
    scheduler_.FlushDeferred();
    prefs_->Save();
    root_.reset();
    http_.reset();
    if (g_app == this) g_app = previous_;
    Scheduler::SetCurrent(previous_ ? &previous_->scheduler_ : nullptr);
}

// Aborts the process when there is no App; ask HasCurrent first where that can happen.
App& App::Current() {
    if (!g_app) {
        Log::Error("no App is running");
        std::abort();
    }
    return *g_app;
}

bool App::HasCurrent() {
    return g_app != nullptr;
}
bool App::BuildingTemplates() {
    return g_building > 0;
}
// Every call with true needs a matching call with false, or BuildingTemplates stays true.
void App::SetBuildingTemplates(bool building) {
    g_building += building ? 1 : -1;
}
// Can be called without an App, when it falls back to the approximate measurements.
TextMetrics& App::Metrics() {
    return g_app ? g_app->backend_->Metrics() : g_fallbackMetrics;
}

void App::SetScreenSize(int width, int height) {
    config_.width = width, config_.height = height;
    // Size and position must change together to keep the root centred; 800 by 600 puts it at (400,
    // 300).
    root_->SetSizeDelta(ScreenSize());
    root_->SetAnchoredPosition(Vec3{ScreenSize().x * 0.5f, ScreenSize().y * 0.5f, 0});
}

// Roots are tried in order, so an earlier one hides the same file in a later one. A file system
// error counts as not found instead of throwing.
std::optional<std::filesystem::path> App::FindAsset(const std::filesystem::path& relative) const {
    for (auto& r : config_.assetRoots) {
        std::error_code ec;
        auto p = r / relative;
        if (std::filesystem::exists(p, ec)) return p;
    }
    return std::nullopt;
}

// Ids start at 1 and are not reused; services run in the order they were added.
int App::AddNetworkService(std::function<void()> step) {
    services_.emplace_back(++nextService_, std::move(step));
    return nextService_;
}

void App::RemoveNetworkService(int id) {
    services_.erase(
        std::remove_if(services_.begin(), services_.end(), [id](auto& s) { return s.first == id; }),
        services_.end());
}

void App::SetApplicationPaused(bool paused) {
    if (paused_ == paused) return;
    paused_ = paused;
    // The count is taken first, so behaviours created by a pause handler are not told of this
    // change.
    size_t n = behaviours_.size();
    for (size_t i = 0; i < n; ++i)
        if (auto b = behaviours_[i].lock(); b && b->IsActiveAndEnabled()) b->OnApplicationPause(paused);
}

void App::DropFile(const std::filesystem::path& file) {
    std::string url = FileUrlOf(file);
    if (fileDropHandlers_.empty()) {
        Log::Infof("a file was dropped where nothing takes one: {}", url);
        return;
    }
    auto handlers = fileDropHandlers_; // a handler may add or remove handlers
    // Walks the copy, so a handler removed by an earlier one still receives this file.
    for (auto& [id, handler] : handlers)
        if (handler) handler(url);
}

int App::AddFileDropHandler(std::function<void(const std::string& url)> handler) {
    int id = ++nextFileDropHandler_;
    fileDropHandlers_.emplace_back(id, std::move(handler));
    return id;
}

void App::RemoveFileDropHandler(int id) {
    std::erase_if(fileDropHandlers_, [id](const auto& h) { return h.first == id; });
}

// The address is recorded before the backend is asked, so OpenedUrls lists it even when a headless
// backend opens nothing.
void App::OpenUrl(const std::string& url) {
    openedUrls_.push_back(url);
    Log::Infof("open {}", url);
    backend_->OpenUrl(url);
}

// The shared pointer keeps the node alive until the deferred phase destroys it.
void App::QueueDestroy(std::shared_ptr<Node> node) {
    pendingDestroy_.push_back(std::move(node));
}

// An animator goes into both lists: it gets Start and Update as a behaviour, and Advance in the
// animation phase.
void App::RegisterBehaviour(const std::shared_ptr<Behaviour>& b) {
    behaviours_.push_back(b);
    if (auto anim = std::dynamic_pointer_cast<Animator>(b)) animators_.push_back(anim);
}

// The list of stepped nodes is not tied to one App, hence the check of the root for each node.
void App::StepNodes(float dt) {
    // A copy: a step may create or destroy nodes.
    auto nodes = Node::SteppedNodes();
    float unscaled = static_cast<float>(time_.unscaledDeltaTime);
    for (Node* n : nodes) {
        // Only nodes of this App's tree that are live and active.
        if (n->IsDestroyed() || !n->ActiveInHierarchy() || n->Root() != root_.get()) continue;
        n->FrameStep(dt, unscaled);
    }
}

void App::Step(double dt) {
    if (dt < 0) dt = 0;
    // 1. time
    ++time_.frameCount;
    time_.unscaledDeltaTime = dt;
    // A time scale of 0 freezes game time while the unscaled time runs on.
    time_.deltaTime = dt * time_.timeScale;
    time_.unscaledTime += dt;
    time_.time += time_.deltaTime;
    // Rounds down to a whole step: a time of 0.05 with steps of 0.02 gives 0.04. The small
    // addition keeps a time that rounding left just under a multiple from losing a whole step.
    time_.fixedTime = std::floor(time_.time / time_.fixedDeltaTime + 1e-9) * time_.fixedDeltaTime;

    // 2. input
    backend_->PollEvents(*this);
    input_.BeginFrame();
    events_.Process(input_, *root_);

    // 3. network
    http_->Step();
    for (size_t i = 0; i < services_.size(); ++i) {
        auto step = services_[i].second; // a service may remove itself
        step();
    }

    // 4. tasks
    scheduler_.Step(time_.frameCount, time_.time);

    // 5. behaviours
    size_t count = behaviours_.size();
    // Behaviours created during this loop lie beyond count and wait for the next frame; the second
    // bound keeps the index valid should the list shrink.
    for (size_t i = 0; i < count && i < behaviours_.size(); ++i) {
        auto b = behaviours_[i].lock();
        // An inactive behaviour stays unstarted and is looked at again every frame until it can
        // start.
        if (!b || b->started || !b->awoken || b->destroyedCalled || !b->IsActiveAndEnabled()) continue;
        b->started = true;
        b->Start();
    }
    // A separate pass, so the behaviours that start in this frame have all done so before the
    // first Update.
    for (size_t i = 0; i < count && i < behaviours_.size(); ++i) {
        auto b = behaviours_[i].lock();
        if (!b || !b->started || b->destroyedCalled || !b->IsActiveAndEnabled()) continue;
        b->Update();
    }

    // 6. animation
    float fdt = static_cast<float>(time_.deltaTime);
    // Counted anew, so animators created by the behaviours above already advance in this frame.
    // They need to be awake, but not started.
    count = animators_.size();
    for (size_t i = 0; i < count && i < animators_.size(); ++i) {
        auto a = animators_[i].lock();
        if (!a || a->destroyedCalled || !a->awoken || !a->IsActiveAndEnabled()) continue;
        a->Advance(fdt);
    }
    StepNodes(fdt);

    // 7. late
    count = behaviours_.size();
    for (size_t i = 0; i < count && i < behaviours_.size(); ++i) {
        auto b = behaviours_[i].lock();
        // A behaviour created in this frame has not been started yet, so its LateUpdate waits too.
        if (!b || !b->started || b->destroyedCalled || !b->IsActiveAndEnabled()) continue;
        b->LateUpdate();
    }

    // 8. deferred
    while (!pendingDestroy_.empty()) {
        // Taken out of the member first, since DestroyNow may queue more nodes; the outer loop
        // repeats until none are left.
        auto list = std::move(pendingDestroy_);
        pendingDestroy_.clear();
        for (auto& n : list)
            n->DestroyNow();
    }
    scheduler_.FlushDeferred();
    // Expired entries are removed only here, when no loop of this frame is still indexing the
    // lists.
    animators_.erase(std::remove_if(animators_.begin(), animators_.end(),
                                    [](const std::weak_ptr<Animator>& w) { return w.expired(); }),
                     animators_.end());
    behaviours_.erase(std::remove_if(behaviours_.begin(), behaviours_.end(),
                                     [](const std::weak_ptr<Behaviour>& w) { return w.expired(); }),
                      behaviours_.end());
    if (prefs_->Dirty()) prefs_->Save();

    // 9. layout
    Layout::RebuildRegistered(*root_);

    // 10. output
    audio_->Step(time_.frameCount, static_cast<float>(dt));
    backend_->Draw(*this);
}

// The condition is tested before each frame, so no frame runs if it already holds. The timeout is
// measured on the real clock, whatever dt is, and checked between frames, so a slow frame can
// overrun it.
bool App::RunUntil(const std::function<bool()>& pred, double timeoutSeconds, double dt) {
    auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(timeoutSeconds);
    while (!pred()) {
        if (std::chrono::steady_clock::now() > deadline) return false;
        Step(dt);
        // While a transfer is under way, wait for its socket a little rather than spinning frames.
        if (http_->InFlight() > 0 && !pred()) http_->Wait(1);
    }
    return true;
}

void App::RunFrames(int frames, double dt) {
    for (int i = 0; i < frames; ++i)
        Step(dt);
}

} // namespace Tallowmere::Platform
