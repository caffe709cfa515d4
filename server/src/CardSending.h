#pragma once
// Sending serial-numbered card copies to another player for a fee in ARK (GameRules::sendFee by rarity;
// bronze copies cannot be sent), and the histories of the cards sent and received. A copy keeps its serial
// number; a copy that one of the sender's decks needs stays.
#include "Context.h"
#include "Router.h"

namespace Tallowmere::Server {

void RegisterCardSendingRoutes(Router& router, ServerContext& ctx);

} // namespace Tallowmere::Server
