#pragma once
// The gachas: each has a cost in gacha points, an event period and a line-up of cards. A draw picks a
// rarity by GameRules::gachaWeights among the rarities the line-up still offers, then a card of that
// rarity uniformly. Entries with a supply limit share their supply among all players and leave the draw
// when it is used up; a draw of ten that cannot be filled is refused whole. GET /gacha/{id}/odds publishes
// the chance of every rarity and every entry as that same rule gives it at the moment (in percent).
#include "Context.h"
#include "Router.h"

namespace Tallowmere::Server {

// The limited and the standard gacha, made once from the master cards (nothing while there are none).
void SeedGachas(ServerContext& ctx, SqlSession& s);

void RegisterGachaRoutes(Router& router, ServerContext& ctx);

} // namespace Tallowmere::Server
