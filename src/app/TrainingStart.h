#pragma once
// The developer start "--start training": a training battle as soon as the player is signed in, as the
// home screen's training button does it (training mode on the GameManager, then "GameScene"). Kept for
// testing once the home screen exists.
//
// With the start screen in the build, it opens first and the battle follows its sign-in. Without it,
// the launcher signs in itself with the stored access token: the master data, then the player record
// of GET "/users/me"; a missing token or a failed load is an error popup.
#include "platform/Behaviour.h"

#include <string>

namespace Tallowmere::Client {

class TrainingStart : public Platform::Behaviour {
public:
    // Puts the launcher on the persistent node and opens the first screen; false when none can open.
    static bool Begin();
    void Update() override;

private:
    void LoadAlone();
    void LoadPlayer();
    void Fail(const std::string& text);
    void StartBattle();
    bool viaStartScreen_ = false;
    bool loading_ = false;
    bool done_ = false;
};

} // namespace Tallowmere::Client
