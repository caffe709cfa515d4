#pragma once
// Developer start: `--start free` or `--start ranked` enters matchmaking as soon as the player is signed
// in and the root screen is up, and opens the battle screen, as the home screen's battle buttons do.
//
// It waits on the persistent node for a signed-in player (GameManager.MyUserData has a user id) and the
// root or home screen, loads the rank table when nobody has yet (the search needs it), then sends the
// matching request once. Success sets the battle's mode on the
// GameManager and fades out to "GameScene"; a failure is logged and shown in the common popup, and the
// player stays where the sign-in left them.
#include "platform/Behaviour.h"
#include "shell/core/ResponseData.h"

#include <string>
#include <string_view>

namespace Tallowmere::Client {

enum class DeveloperBattle { None, Free, Ranked };

// "free" or "ranked"; None for anything else.
DeveloperBattle ParseDeveloperBattle(std::string_view start);

class DeveloperStart : public Platform::Behaviour {
public:
    static constexpr const char* cBattleScene = "GameScene";

    DeveloperBattle Battle = DeveloperBattle::None;
    // The screens after which the battle may start (the first one loaded counts).
    static bool SignedInScreenShown();

    void Update() override;
    bool Requested() const { return requested_; }

private:
    static void EnterMatching(bool ranked);
    static void Refused(const ResponseData& answer);
    bool requested_ = false;
};

// Adds the developer start to the persistent node.
DeveloperStart* InstallDeveloperStart(DeveloperBattle battle);

} // namespace Tallowmere::Client
