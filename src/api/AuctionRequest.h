#pragma once
// The card auctions: the list of auctions with the player's own bid counts, the player's bids on one
// auction, and placing, raising and withdrawing a bid. Every request carries the player's token and runs
// as a global task (its handlers still run after a screen change). The error handler receives the
// ResponseData of a refused or failed request unchanged, and a DecodeFailure when an answer cannot be
// read (a missing required key, a value of the wrong kind); then the success handler is not called.
#include "api/ApiRead.h"
#include "net/Json.h"
#include "shell/core/GameManager.h"
#include "shell/core/ResponseData.h"
#include "shell/core/TimeUtil.h"

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace Tallowmere {

class AuctionRequest {
public:
    using ErrorCallback = ResponseCallback;
    using DoneCallback = std::function<void()>;

    enum class AuctionStatus : int32_t { PRE = 1, STARTED = 2, ENDED = 3, CALCULATING = 4 };
    enum class BidStatus : int32_t { BIDDING = 1, SUCCESS = 2, FAILURE = 3 };

    // One auction. The optional figures are 0 when the answer leaves them out.
    struct SingleAuction {
        int32_t auction_item_id = 0;
        int32_t card_id = 0;
        int32_t bid_limit = 0; // most copies one bid may ask for
        TimePoint auction_start = TimeUtil::MinValue();
        TimePoint auction_result_end = TimeUtil::MinValue();
        int32_t duration = 0;
        int32_t decrease_amount = 0; // the price step
        int32_t begin_price = 0, last_price = 0, current_price = 0;
        int32_t current_bid_count = 0, last_bid_count = 0;
        int32_t last_market_capitals = 0, current_market_capitals = 0;
        int32_t total_bid_count = 0, total_card_limit = 0, total_success_count = 0;
        TimePoint price_update_date = TimeUtil::MinValue();      // the next price update
        TimePoint last_price_update_date = TimeUtil::MinValue(); // the last one
        AuctionStatus status = AuctionStatus::PRE;
    };

    // The player's summary of one auction.
    struct SingleBid {
        int32_t auction_item_id = 0;
        int32_t bidding_count = 0;
        int32_t success_count = 0;
    };

    // One bid of the player.
    struct SingleBidDetail {
        int32_t bids_id = 0;
        int32_t auction_item_id = 0;
        int32_t user_id = 0;
        int32_t price = 0;
        int32_t quantity = 0;
        TimePoint bid_time = TimeUtil::MinValue();
        TimePoint created_at = TimeUtil::MinValue();
        TimePoint updated_at = TimeUtil::MinValue();
        BidStatus status = BidStatus::BIDDING;
        int32_t refund = 0;
        int32_t success_quantity = 0;
    };

    // The auctions in answer order.
    class AuctionContainer {
    public:
        void AddSingleAuction(SingleAuction single) { auctions_.push_back(std::move(single)); }
        int GetAuctionCount() const { return static_cast<int>(auctions_.size()); }
        // The first auction of that id, or nullptr.
        const SingleAuction* GetSingleAuction(int32_t auction_item_id) const;
        const SingleAuction& GetSingleAuctionFromIndex(int index) const {
            return auctions_.at(static_cast<size_t>(index));
        }
        // The 0-based position of the first auction of that id, or -1.
        int GetIndexFromId(int32_t auction_item_id) const;
        // Its card, or -1.
        int32_t GetCardId(int32_t auction_item_id) const;
        const std::vector<SingleAuction>& All() const { return auctions_; }

    private:
        std::vector<SingleAuction> auctions_;
    };

    // The player's summaries in answer order.
    class BidsContainer {
    public:
        void AddSingleBid(SingleBid single) { bids_.push_back(single); }
        // bidding_count of the first summary of that auction, or 0.
        int32_t GetBidCount(int32_t auction_item_id) const;
        // The sum of success_count over the summaries of that auction.
        int32_t GetBidSuccessCount(int32_t auction_item_id) const;
        const std::vector<SingleBid>& All() const { return bids_; }

    private:
        std::vector<SingleBid> bids_;
    };

    // The player's bids in answer order.
    class BidsDetailsContainer {
    public:
        void AddSingleBid(SingleBidDetail single) { bids_.push_back(single); }
        int GetBidCount() const { return static_cast<int>(bids_.size()); }
        // A new list of the bids on that auction, in order.
        std::vector<SingleBidDetail> GetBids(int32_t auction_item_id) const;
        // Sums over the bids on that auction: quantity, success_quantity, refund.
        int32_t GetBidedCount(int32_t auction_item_id) const;
        int32_t GetBidSuccessCount(int32_t auction_item_id) const;
        int32_t GetBidRefundCount(int32_t auction_item_id) const;
        const std::vector<SingleBidDetail>& All() const { return bids_; }

    private:
        std::vector<SingleBidDetail> bids_;
    };

    struct AuctionListResponse {
        AuctionContainer AuctionInfoList;
        BidsContainer BidsList;
    };

    // Request bodies.
    struct SendBidParams {
        int32_t price = 0;
        int32_t quantity = 0;
        TM_FIELDS(SendBidParams, price, quantity)
    };
    struct SendBidChangeParams {
        int32_t price = 0;
        TM_FIELDS(SendBidChangeParams, price)
    };
    struct DeleteBidParams {
        int32_t bids_id = 0;
        TM_FIELDS(DeleteBidParams, bids_id)
    };

    // GET "/auction/list".
    static GlobalTask GetAuctionList(std::function<void(const AuctionListResponse&)> SuccessCallback,
                                     ErrorCallback onError);
    // GET "/auction/{auction_item_id}": the player's bids on that auction.
    static GlobalTask GetBidsList(int32_t auction_item_id,
                                  std::function<void(const BidsDetailsContainer&)> SuccessCallback,
                                  ErrorCallback onError);
    // POST "/auction/bids/{auction_item_id}" with SendBidParams.
    static GlobalTask SendBid(int32_t auction_item_id, int32_t price, int32_t quantity,
                              DoneCallback SuccessCallback, ErrorCallback onError);
    // PUT "/auction/bids/{auction_item_id}/{bid_id}" with SendBidChangeParams.
    static GlobalTask SendBidChange(int32_t auction_item_id, int32_t bid_id, int32_t price,
                                    DoneCallback SuccessCallback, ErrorCallback onError);
    // DELETE "/auction/bids/{auction_item_id}/{bids_id}" with the bid id again in DeleteBidParams.
    static GlobalTask DeleteBid(int32_t auction_item_id, int32_t bids_id, DoneCallback SuccessCallback,
                                ErrorCallback onError);

    static std::string BidPath(int32_t auction_item_id);
    static std::string BidPath(int32_t auction_item_id, int32_t bid_id);
    static Platform::Result<AuctionListResponse> DecodeAuctionList(std::string_view body);
    static Platform::Result<BidsDetailsContainer> DecodeBidsList(std::string_view body);
    static bool ReadAuction(const nlohmann::json& obj, SingleAuction& out, std::string& error);
    static bool ReadBid(const nlohmann::json& obj, SingleBid& out, std::string& error);
    static bool ReadBidDetail(const nlohmann::json& obj, SingleBidDetail& out, std::string& error);
};

} // namespace Tallowmere
