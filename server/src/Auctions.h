#pragma once
// Card auctions with a falling price. An auction offers total_card_limit new copies of one card. Before
// its start (PRE) players bid at the start price or lower; while it runs (STARTED) the price falls by
// decrease_amount every `duration` seconds, and bids name the current price or a lower step of the same
// ladder (begin_price − k × decrease_amount, above 0), for 1 to bid_limit copies. The price stops falling
// once the copies bid for at the current price cover the supply. Bidding closes at the end of the
// bidding time (CALCULATING); at auction_result_end (ENDED) the auction is settled: the final price is
// what every successful copy costs, the highest bids are served first (earlier bids first on a tie), and
// whatever a bid held beyond what it bought goes back to the lots it came from.
//
// A bid holds its price × quantity in ARK from the moment it is placed; raising it holds the difference.
// Bids can be cancelled (and are then given back in full) only before the start.
//
// The schedule keeps itself going: a round of two auctions starts every GameRules::auctionRoundSeconds,
// planned auctionsAhead in advance; the first start makes some that have ended, some running and some to
// come. The server's upkeep (Upkeep.h) brings the state up to date when a price step or a settlement is
// due; requests only read it.
#include "Context.h"
#include "Router.h"

namespace Tallowmere::Server {

enum AuctionStatus { kAuctionPre = 1, kAuctionStarted = 2, kAuctionEnded = 3, kAuctionCalculating = 4 };
enum BidStatus { kBidding = 1, kBidSuccess = 2, kBidFailure = 3 };

// Plans the rounds the calendar lacks, moves the prices on and settles what has ended (write transaction).
// The time at which there is work again.
int64_t MaintainAuctions(ServerContext& ctx, SqlSession& s);

void RegisterAuctionRoutes(Router& router, ServerContext& ctx);

} // namespace Tallowmere::Server
