#pragma once
// The persistent screen of a signed-in run: it plays the out-of-battle music and loads one content
// screen at a time beside itself, with a black fade between them. It is replaced (and everything with
// it) only by a single load of "InitialScene" or "RootScene".
#include "platform/Behaviour.h"

#include <functional>
#include <string>

namespace Tallowmere {

class RootScene : public Platform::Behaviour {
public:
    static constexpr const char* cName = "RootScene";

    std::string CurrentSceneName; // the content screen shown now
    std::string LastSceneName;    // the one shown before it

    // The loaded root screen, or nullptr.
    static RootScene* Find();

    void Start() override;
    // Fades out; then runs callback, unloads the current screen, loads SceneName beside the root screen
    // and fades in. A screen that does not exist is refused with a warning and nothing changes but a
    // fade that hides the screen, which is lifted.
    void ChangeScene(const std::string& SceneName, std::function<void()> callback = {});
    const std::string& GetLastSceneName() const { return LastSceneName; }
};

} // namespace Tallowmere
