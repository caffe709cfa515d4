/*
 * Turns an auction's status, prices and times into what a screen shows and offers. The functions
 * keep no state, and the current time is passed in. BidTop picks a price that BidLadder can start
 * from; a ladder then turns slider values into prices through Ladder::Price.
 */
#include "screens/economy/AuctionRules.h"

#include "screens/widgets/Formats.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <fmt/format.h>

namespace Tallowmere::AuctionRules {

namespace {
constexpr Platform::Color Rgb(int r, int g, int b) {
    return {r / 255.f, g / 255.f, b / 255.f, 1};
}
} // namespace

Look LookOf(const Auction& a) {
    if (a.status == Status::PRE)
        return {Rgb(0, 180, 255), "auction_status_pre", "auction_start_price",
                a.begin_price,    "auction_total_bid",  a.total_bid_count};
    if (a.status == Status::ENDED)
        return {Rgb(154, 152, 138), "auction_status_ended",  "auction_end_price",
                a.last_price,       "auction_success_total", a.total_success_count};
    // Any status other than PRE and ENDED lands here, CALCULATING included.
    return {Rgb(255, 0, 0),  "auction_status_started", "auction_current_price",
            a.current_price, "auction_total_bid",      a.total_bid_count};
}

std::string PriceText(int32_t price) {
    return Formats::N0(price) + "<size=28>ARK</size>";
}

int32_t Ladder::Price(float sliderValue) const {
    // Halves to the even step, as the slider's values are read.
    auto v = static_cast<int32_t>(std::nearbyint(sliderValue));
    // With steps at 0 every slider value gives min.
    v = std::clamp(v, 0, steps);
    return min + step * v;
}

Ladder BidLadder(int32_t top, int32_t step) {
    if (step <= 0 || top <= step) return {0, top, std::max(step, 0)};
    // The - 1 keeps the lowest price above 0: top 90, step 30 gives 2 lowerings and 30, 60, 90,
    // not 0.
    int32_t lowerings = (top - 1) / step;
    return {lowerings, top - lowerings * step, step};
}

Ladder RaiseLadder(int32_t current, int32_t bidPrice, int32_t step) {
    if (step <= 0 || current <= bidPrice) return {0, current, std::max(step, 0)};
    // The - 1 leaves out the bid's own price: 100 over a bid of 40, step 30, offers 70 and 100.
    int32_t lowerings = (current - bidPrice - 1) / step;
    return {lowerings, current - lowerings * step, step};
}

int32_t BidTop(const Auction& a) {
    return a.status == Status::PRE ? a.begin_price : a.current_price;
}

bool JustUpdated(const Auction& a, TimePoint now) {
    auto since = std::chrono::duration<double>(now - a.last_price_update_date).count();
    // An update date still ahead of now does not lock.
    return since >= 0 && since < cUpdateLockSeconds;
}

std::string Countdown(TimePoint next, TimePoint now) {
    // Part seconds are cut, so 0.9 s left already reads "00:00".
    auto left = std::chrono::duration_cast<std::chrono::seconds>(next - now).count();
    if (left <= 0) return "00:00";
    return fmt::format("{:02}:{:02}", (left / 60) % 60, left % 60);
}

} // namespace Tallowmere::AuctionRules
