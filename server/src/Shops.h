#pragma once
// Items and the shops: the player's items and their use (item 1 gives back a battle point), item shops
// with sale periods and per-player purchase limits paid in ARK, converting spare bronze cards into free
// ARK, the ARK packs and their payments, and the ARK and item purchase histories.
//
// Payments: buying a pack opens a payment and hands out its key (only its HMAC is stored). The sandbox
// stands in for the outside gateway: POST /payments/status, /payments/capture and /payments/cancel with
// {"payment_key": ...}; capturing adds the paid ARK once, cancelling drops the payment, and an open
// payment lapses after GameRules::paymentLifetime.
#include "Context.h"
#include "Router.h"

namespace Tallowmere::Server {

// The time-bound shop content (the limited shop and the sale of the main shop), made once at first start.
void SeedShops(ServerContext& ctx, SqlSession& s);

void RegisterShopRoutes(Router& router, ServerContext& ctx);

} // namespace Tallowmere::Server
