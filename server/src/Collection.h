#pragma once
// What a player owns: card copies (each with its serial number), the "new" marks, characters with their
// experience, and decks under the deck rules of the master data. New players get the starter set.
#include "Context.h"
#include "Router.h"

namespace Tallowmere::Server {

// Creates a player with the starter set: the starter collection, every character, a starter deck for each
// (the first one selected), battle points, gacha points and some free ARK. Returns the new user id.
int64_t CreatePlayer(ServerContext& ctx, SqlSession& s, const std::string& lang);

// Adds `copies` new serial-numbered copies of a card to the player's collection.
void GrantCard(ServerContext& ctx, SqlSession& s, int64_t userId, int cardId, int copies, bool markNew);

// A card worth a reward, chosen by `salt` among the limited cards (or the rarest ones); 0 without cards.
int PickRewardCard(const MasterData& master, int salt);

void RegisterCollectionRoutes(Router& router, ServerContext& ctx);

} // namespace Tallowmere::Server
