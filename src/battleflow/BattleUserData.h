#pragma once
// One player of a battle as the battle screen knows it, and the results a battle can end with.
#include "masterdata/BattleRecords.h"
#include "shell/core/UserData.h"

#include <cstdint>

namespace Tallowmere {

enum class EResult : int32_t { WIN = 0, LOSE = 1, DRAW = 2, NONE = 3 };

struct BattleUserData {
    UserData Data; // name, user id, icon
    int32_t CharaId = 0;
    int32_t CharaLv = 0;
    int32_t RankPoint = 0;
    int32_t RankId = 0;
    st_LevelData Params; // the character's parameters at CharaLv
};

} // namespace Tallowmere
