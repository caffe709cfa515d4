#pragma once
// Small value types shared by the field, the panels and the fighters.
#include <cstdint>

namespace Tallowmere {

// One side of the battle as this client sees it.
enum class PlayerSide : int32_t { PLAYER = 0, ENEMY = 1 };

enum class FIELD_OWNER : int32_t { OWN = 0, ENEMY = 1, NONE = 2 };
enum class FIELD_STATE : int32_t { BREAK = 0, CRACK = 1, NONE = 2 };
// Whose attack threatens a panel this frame.
enum class DAMAGE_TYPE : int32_t { OWN = 0, ENEMY = 1, NONE = 2 };
// How strongly an owner change is shown.
enum class EFFECT_CHANGE : int32_t { NONE = 0, NORMAL = 1, STRONG = 2 };

// Panel changes; the values travel in SYSTEM_AREA_CHANGE (0 and 1 are not assigned).
enum class EChangeAreaType : uint8_t {
    AREA_CRACK = 2,
    AREA_BREAK = 3,
    AREA_STEAL = 4,
    AREA_DEFAULT_STATE = 5,
    AREA_DEFAULT_OWNER = 6,
    AREA_STEAL_REVERSE = 7,
};

enum class CHARA_TYPE : int32_t { OWN = 0, ENEMY = 1, OBJECT = 2 };

// Direction of the on-screen move buttons.
enum class MoveDirection : int32_t { LEFT = 0, RIGHT = 1, UP = 2, DOWN = 3 };

enum class GameModeType : int32_t { PvP = 1, Training = 2 };

// Running reset timers of one panel, in seconds; above 0 runs, 0 or less is idle.
struct st_FieldTime {
    float BreakTime = 0;
    float CrackTime = 0;
    float StealTime = 0;
};

} // namespace Tallowmere
