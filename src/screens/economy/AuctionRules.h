#pragma once
// The display rules of the auctions, apart from the screens: how a status looks and which price and count
// it shows, the ladders of prices a bid or a raise may name, the lock after a price update, the countdown
// and the figures that blink red.
#include "api/AuctionRequest.h"
#include "platform/Geometry.h"
#include "shell/core/TimeUtil.h"

#include <cstdint>
#include <string>

namespace Tallowmere::AuctionRules {

using Auction = AuctionRequest::SingleAuction;
using Status = AuctionRequest::AuctionStatus;

// CALCULATING is shown and handled like STARTED.
inline bool Running(Status s) {
    return s == Status::STARTED || s == Status::CALCULATING;
}

// The plate, the price and the count an auction shows in its status.
struct Look {
    Platform::Color color;
    const char* statusWord;
    const char* priceWord;
    int32_t price;
    const char* countWord;
    int32_t count;
};
Look LookOf(const Auction& a);

// "1,000<size=28>ARK</size>".
std::string PriceText(int32_t price);

// The prices a slider offers: min + step × v for v in 0 … steps.
struct Ladder {
    int32_t steps = 0;
    int32_t min = 0;
    int32_t step = 0;
    // The price of a slider value, rounded to the nearest whole step (halves to the even one) and kept
    // within the ladder.
    int32_t Price(float sliderValue) const;
    int32_t Top() const { return min + step * steps; }
};
// From the top price down by step while the price stays above 0 (a step of 0 or less: the top alone).
Ladder BidLadder(int32_t top, int32_t step);
// A raise of a bid: from the current price down by step while the price stays above the bid's.
Ladder RaiseLadder(int32_t current, int32_t bidPrice, int32_t step);
// The top a bid may name: the start price before the start, else the current price.
int32_t BidTop(const Auction& a);

// Bids and price changes wait for 10 seconds after a price update.
constexpr double cUpdateLockSeconds = 10;
bool JustUpdated(const Auction& a, TimePoint now);

// The time to the next price update as "mm:ss" (hours are not shown), "00:00" once it has passed.
std::string Countdown(TimePoint next, TimePoint now);

// The figures that blink red while an auction runs.
inline bool TotalFull(const Auction& a) {
    return a.total_bid_count >= a.total_card_limit;
}
inline bool BidsNearFull(const Auction& a) {
    return a.current_bid_count * 10 >= a.total_card_limit * 9;
}
inline bool CapitalFalling(const Auction& a) {
    return a.current_market_capitals < a.last_market_capitals;
}

} // namespace Tallowmere::AuctionRules
