/*
 * Runs the screen fade as a small state machine over one process-wide state. FadeIn and FadeOut
 * only record what is wanted; the runner on the overlay calls Step each frame, which moves the
 * alpha and acts when it reaches an end. A finished fade-out loads the next screen, runs the
 * stored action, or both, and a finished fade-in starts a waiting fade-out. Colour and enabled
 * flag are stored apart from the picture, so a rebuilt overlay can take them over.
 */
#include "shell/core/FadeManager.h"

#include "platform/App.h"
#include "platform/Behaviour.h"
#include "platform/Scenes.h"
#include "platform/Widgets.h"

namespace Tallowmere {

using namespace Platform;

namespace {

// There is a single slot, so a newer request overwrites a waiting one, whose action then never
// runs.
struct PendingFadeOut {
    bool waiting = false;
    bool toScene = false;
    std::string sceneName;
    std::function<void()> action;
};

struct FadeState {
    float alpha = 0;
    bool isFadeIn = false, isFadeOut = false;
    float fadeTime = FadeManager::defaultFadeTime;
    std::string nextScene;
    std::function<void()> nextEvent;
    bool enabled = false;
    Color pictureColor = Color::Clear();
    Ref<Node> overlay;
    Ref<Image> picture;
    PendingFadeOut pending;
};

FadeState& State() {
    static FadeState state;
    return state;
}

// Steps the fade in the late phase; it lives on the overlay's root, which is never disabled.
class FadeRunner : public Behaviour {
public:
    void LateUpdate() override { FadeManager::Step(static_cast<float>(App::Current().Time().deltaTime)); }
};

// Without a picture the values simply stay in the state until Overlay makes one and applies them.
void ApplyPicture() {
    auto& s = State();
    if (auto* p = s.picture.Get()) {
        p->SetColor(s.pictureColor);
        p->SetActive(s.enabled);
    }
}

void SetPicture(Color c) {
    State().pictureColor = c;
    ApplyPicture();
}

void SetEnabled(bool enabled) {
    State().enabled = enabled;
    ApplyPicture();
}

void BeginFadeOut(bool toScene, const std::string& sceneName, std::function<void()> action) {
    auto& s = State();
    if (toScene) {
        s.fadeTime = FadeManager::defaultFadeTime;
        s.nextScene = sceneName;
    } else {
        // The name is not cleared after a load, so without this the earlier screen would be loaded
        // again before the action runs.
        s.nextScene.clear();
        s.nextEvent = std::move(action);
    }
    // Only the picture's colour is reset, not the alpha, so the fade continues from its current
    // level. Clearing it before enabling avoids showing an older colour.
    SetPicture(Color::Clear());
    SetEnabled(true);
    s.isFadeOut = true;
}

void RequestFadeOut(bool toScene, const std::string& sceneName, std::function<void()> action) {
    // Makes sure the runner exists, since without it no frame would advance the fade.
    FadeManager::Overlay();
    auto& s = State();
    if (s.isFadeIn) {
        s.pending = {true, toScene, sceneName, std::move(action)};
        return;
    }
    BeginFadeOut(toScene, sceneName, std::move(action));
}

} // namespace

Node* FadeManager::Overlay() {
    auto& s = State();
    if (Node* existing = s.overlay.Get()) return existing;
    // Without an App there is nowhere to put the overlay, but callers still record their request
    // in the state.
    if (!App::HasCurrent()) return nullptr;
    Node* root = App::Current().Persistent().Create("FadeManager");
    root->SetAnchors({0, 0}, {1, 1});
    root->SetSortingOrder(100);
    auto* picture = root->Create<Image>("FadeImage");
    picture->SetSizeDelta({9999, 9999});
    root->AddBehaviour<FadeRunner>();
    s.overlay = Ref<Node>(root);
    s.picture = Ref<Image>(picture);
    // Gives the new picture the stored colour and enabled flag, so a fade in progress carries on.
    ApplyPicture();
    return root;
}

void FadeManager::FadeIn() {
    FadeIn(defaultFadeTime);
}

void FadeManager::FadeIn(float fadeTime) {
    Overlay();
    auto& s = State();
    s.fadeTime = fadeTime;
    // The alpha is not raised here: after a fade-out it falls from 1, but if it is already 0 the
    // first step ends the fade-in.
    SetPicture(Color::Black());
    s.isFadeIn = true;
}

void FadeManager::FadeOut(const std::string& sceneName) {
    RequestFadeOut(true, sceneName, {});
}

void FadeManager::FadeOut(std::function<void()> action) {
    RequestFadeOut(false, {}, std::move(action));
}

// Alpha runs from 0, clear, to 1, black. With a fade time of 0.2 and dt of 0.05 each step changes
// it by 0.25, so a full fade takes about four steps.
void FadeManager::Step(float dt) {
    auto& s = State();
    // A fade time of zero or less finishes the fade at once instead of dividing by it.
    float change = s.fadeTime > 0 ? dt / s.fadeTime : 2.f;
    if (s.isFadeIn) {
        s.alpha -= change;
        if (s.alpha <= 0) {
            s.isFadeIn = false;
            s.alpha = 0;
            SetEnabled(false);
            if (s.pending.waiting) {
                // Started after the picture was disabled above, because BeginFadeOut enables it
                // again; the other order would hide the new fade. Its first alpha change comes
                // with the next step.
                PendingFadeOut p = std::move(s.pending);
                s.pending = {};
                BeginFadeOut(p.toScene, p.sceneName, std::move(p.action));
            }
        }
    } else if (s.isFadeOut) {
        s.alpha += change;
        if (s.alpha >= 1) {
            // Cleared before the load and the action, so a fade that either of them starts is not
            // cancelled here.
            s.isFadeOut = false;
            s.alpha = 1;
            if (!s.nextScene.empty()) Scenes::Load(s.nextScene, LoadMode::Single);
            // Taken out of the state before the call, so it runs once and may itself store the
            // action of another fade-out.
            auto event = std::move(s.nextEvent);
            s.nextEvent = nullptr;
            if (event) event();
        }
    }
    // Runs on idle frames too, so a colour set by FadeIn or BeginFadeOut lasts only until the next
    // step.
    SetPicture(Color::Black().WithAlpha(s.alpha));
}

float FadeManager::Alpha() {
    return State().alpha;
}
bool FadeManager::IsFadeIn() {
    return State().isFadeIn;
}
bool FadeManager::IsFadeOut() {
    return State().isFadeOut;
}
float FadeManager::FadeTime() {
    return State().fadeTime;
}
// Still holds the name after the screen has loaded, until another fade-out begins or Reset is
// called.
const std::string& FadeManager::NextScene() {
    return State().nextScene;
}
bool FadeManager::HasPendingFadeOut() {
    return State().pending.waiting;
}
bool FadeManager::OverlayEnabled() {
    return State().enabled;
}

// The overlay is destroyed first because clearing the state drops the reference to it. Stored and
// waiting actions are discarded without being run.
void FadeManager::Reset() {
    auto& s = State();
    if (Node* overlay = s.overlay.Get()) overlay->Destroy();
    s = FadeState{};
}

} // namespace Tallowmere
