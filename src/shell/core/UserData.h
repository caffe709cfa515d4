#pragma once
// The signed-in player's record, built from the player answer of the API server and held by the
// GameManager.
#include "platform/Picture.h"
#include "shell/core/TimeUtil.h"

#include <cstdint>
#include <string>

namespace Tallowmere {

// Target frame rates the player can choose.
enum class FPS_TYPE : int { FPS_60 = 60, FPS_30 = 30 };

struct UserData {
    bool FirstLogin = false;                                  // the account has not finished first-time setup
    std::string UserName;                                     // display name
    std::string UserId;                                       // player id as shown
    std::string IconUri;                                      // address of the icon picture
    Platform::Sprite Icon;                                    // the downloaded icon, or empty
    int32_t SelectedDeckId = 0;                               // deck used for battles
    std::string Lang = "ja";                                  // language of all texts: "ja" or "en"
    int32_t CurrentRankId = 0;                                // key of the rank table
    int32_t CurrentRankPoint = 0;                             // rank points
    int32_t Ranking = 0;                                      // position in the ranking
    int32_t BattlePoint = 0;                                  // battle points left
    int32_t MaxBattlePoint = 0;                               // battle point cap
    TimePoint BattlePointRechargeFrom = TimeUtil::MinValue(); // start of the current recharge
    uint32_t GachaPoints = 0;
    float PaidArk = 0;
    float FreeArk = 0;
    bool ExpLimit = false;   // experience limit reached
    bool GachaLimit = false; // free gacha limit reached
};

} // namespace Tallowmere
