#pragma once
// The full-screen black fade between screens. All state is process-wide: the alpha carries over from a
// fade-out to the next fade-in, also across a screen replacement.
//
// The overlay is a layer above everything (sorting order 100) holding one black picture of 9999 x 9999
// units centred on the screen; while it is enabled it also swallows pointer input. It is made on first
// use, on the persistent node so that a screen replacement does not take it away, and made again when
// it is gone all the same (a new App). The fade steps in the late phase of every frame.
#include <functional>
#include <string>

namespace Tallowmere::Platform {
class Node;
}

namespace Tallowmere {

class FadeManager {
public:
    static constexpr float defaultFadeTime = 0.2f;

    // From the current alpha down to transparent, in defaultFadeTime or fadeTime seconds.
    static void FadeIn();
    static void FadeIn(float fadeTime);
    // Up to black in defaultFadeTime, then loads the screen replacing everything.
    static void FadeOut(const std::string& sceneName);
    static void FadeOut(const char* sceneName) { FadeOut(std::string(sceneName)); }
    // Up to black (with the last fade time), then runs the action once. A fade-out requested while a
    // fade-in runs starts when the fade-in has finished; the latest request wins.
    static void FadeOut(std::function<void()> action);

    // One frame of the fade (the overlay's behaviour calls it in the late phase).
    static void Step(float dt);

    static float Alpha();
    static bool IsFadeIn();
    static bool IsFadeOut();
    static bool IsFading() { return IsFadeIn() || IsFadeOut(); }
    static float FadeTime();
    static const std::string& NextScene();
    // Whether a fade-out waits for the running fade-in.
    static bool HasPendingFadeOut();
    // The overlay node (made when missing) and whether it is enabled.
    static Platform::Node* Overlay();
    static bool OverlayEnabled();

    // Back to the state of a fresh process (tests).
    static void Reset();
};

} // namespace Tallowmere
