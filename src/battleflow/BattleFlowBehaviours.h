#pragma once
// Registers the layout behaviours of the battle screen (and of the field below it); safe to call more
// than once.
namespace Tallowmere {
void RegisterBattleFlowBehaviours();
}
