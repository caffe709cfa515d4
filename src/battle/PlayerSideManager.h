#pragma once
// One side of the battle seen from this client: its fighter, its objects and which panel owner counts as
// "its own". The field keeps two: playerSide (the local player) and enemySide (its exact mirror). Area
// changes done for a side read PlayerSide, OwnChara, FieldOwner and OpponentFieldOwner.
#include "battle/BattleTypes.h"
#include "masterdata/BattleRecords.h"

#include <vector>

namespace Tallowmere {

class BaseChara;
class BaseObject;

struct PlayerSideManager {
    Tallowmere::PlayerSide PlayerSide = Tallowmere::PlayerSide::PLAYER;
    BaseChara* OwnChara = nullptr;
    BaseChara* OpponentChara = nullptr;
    std::vector<BaseObject*>* OwnObjects = nullptr;
    std::vector<BaseObject*>* OpponentObjects = nullptr;
    FIELD_OWNER FieldOwner = FIELD_OWNER::OWN;
    FIELD_OWNER OpponentFieldOwner = FIELD_OWNER::ENEMY;
    st_LevelData OwnCharaParams;
    st_LevelData OpponentCharaParams;
};

} // namespace Tallowmere
