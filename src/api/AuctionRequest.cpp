/*
 * Turns auction answers into containers that can be asked by auction id, and sends the requests
 * for listing, placing, changing and deleting bids. A body passes through ParseObject, then
 * ReadNullableList runs a Read function on each element and adds the results to a container. The
 * first bad value fails the whole answer, so callers get no partly filled list. The two listing
 * requests hand their decoder to ApiSend::Decoded, while the bid changes use ApiSend::Done and
 * ignore the answer's body.
 */
#include "api/AuctionRequest.h"

#include "api/ApiSend.h"

#include <fmt/format.h>

namespace Tallowmere {

using AR = AuctionRequest;

namespace {

using Status = AR::AuctionStatus;

// A list that may be null (left empty) under a key that must be there.
template <class T, class F, class Add>
std::optional<std::string> ReadNullableList(const nlohmann::json& obj, const char* key, F read, Add add) {
    // The iterator is checked directly because ApiRead treats null and absent alike, while here
    // null means an empty list and absence is an error.
    auto it = obj.find(key);
    if (it == obj.end()) return std::string(key) + ": missing";
    if (it->is_null()) return std::nullopt;
    auto list = ApiRead::List<T>(*it, read);
    if (!list) {
        const std::string& e = list.Error();
        // An element error starts with its index and joins the key directly, as in
        // "user_bids[2].price: missing". Others get a separator, as in "user_bids: expected a
        // list".
        return std::string(key) + (e.rfind('[', 0) == 0 ? e : ": " + e);
    }
    // Items are added only after the whole list has been read, so a bad element leaves the
    // container untouched.
    for (T& item : std::move(list).Value())
        add(std::move(item));
    return std::nullopt;
}

// Without the object check, a body such as an array would be reported as lacking its first key,
// which hides the real reason.
Platform::Result<nlohmann::json> ParseObject(std::string_view body) {
    auto parsed = Platform::Json::Parse(body);
    if (!parsed) return parsed;
    if (!parsed->is_object()) return Platform::Result<nlohmann::json>::Fail("expected an object");
    return parsed;
}

} // namespace

// ---- containers ----

const AR::SingleAuction* AR::AuctionContainer::GetSingleAuction(int32_t auction_item_id) const {
    // The result points into the container's own storage, so it must not be kept past the
    // container or a change of its list. An unknown id gives null.
    for (const SingleAuction& a : auctions_)
        if (a.auction_item_id == auction_item_id) return &a;
    return nullptr;
}

// The position follows the order in which the auctions were added; -1 means the id is not in the
// list.
int AR::AuctionContainer::GetIndexFromId(int32_t auction_item_id) const {
    for (size_t i = 0; i < auctions_.size(); ++i)
        if (auctions_[i].auction_item_id == auction_item_id) return static_cast<int>(i);
    return -1;
}

int32_t AR::AuctionContainer::GetCardId(int32_t auction_item_id) const {
    const SingleAuction* a = GetSingleAuction(auction_item_id);
    // An unknown auction gives -1, so callers must check for it before using the result as a card
    // id.
    return a ? a->card_id : -1;
}

// Takes the count of the first entry for the auction, unlike GetBidSuccessCount below, which adds
// up all matching entries. Both give 0 when there is none.
int32_t AR::BidsContainer::GetBidCount(int32_t auction_item_id) const {
    for (const SingleBid& b : bids_)
        if (b.auction_item_id == auction_item_id) return b.bidding_count;
    return 0;
}

int32_t AR::BidsContainer::GetBidSuccessCount(int32_t auction_item_id) const {
    int32_t sum = 0;
    for (const SingleBid& b : bids_)
        if (b.auction_item_id == auction_item_id) sum += b.success_count;
    return sum;
}

// Returns copies in the order the bids were added, so the result stays valid when the container
// changes or goes away.
std::vector<AR::SingleBidDetail> AR::BidsDetailsContainer::GetBids(int32_t auction_item_id) const {
    std::vector<SingleBidDetail> out;
    for (const SingleBidDetail& b : bids_)
        if (b.auction_item_id == auction_item_id) out.push_back(b);
    return out;
}

// Adds up the quantities, not the number of bids: two bids for 2 and 3 copies give 5. The bid's
// status is not looked at, so bids in every state count.
int32_t AR::BidsDetailsContainer::GetBidedCount(int32_t auction_item_id) const {
    int32_t sum = 0;
    for (const SingleBidDetail& b : bids_)
        if (b.auction_item_id == auction_item_id) sum += b.quantity;
    return sum;
}

int32_t AR::BidsDetailsContainer::GetBidSuccessCount(int32_t auction_item_id) const {
    int32_t sum = 0;
    for (const SingleBidDetail& b : bids_)
        if (b.auction_item_id == auction_item_id) sum += b.success_quantity;
    return sum;
}

// Sums the refund field as the answer gave it; nothing is worked out from price or quantity.
int32_t AR::BidsDetailsContainer::GetBidRefundCount(int32_t auction_item_id) const {
    int32_t sum = 0;
    for (const SingleBidDetail& b : bids_)
        if (b.auction_item_id == auction_item_id) sum += b.refund;
    return sum;
}

// ---- decoding ----

bool AR::ReadAuction(const nlohmann::json& obj, SingleAuction& out, std::string& error) {
    using namespace ApiRead;
    // The chain stops at the first failure, so the error names the first bad key. Fields read
    // before it stay filled in out, which does no harm because the list reader drops the element.
    if (!(Int(obj, "auction_item_id", out.auction_item_id, error) &&
          Int(obj, "card_id", out.card_id, error) && Int(obj, "bid_limit", out.bid_limit, error) &&
          Date(obj, "auction_start", out.auction_start, error) &&
          Date(obj, "auction_result_end", out.auction_result_end, error) &&
          Int(obj, "duration", out.duration, error) &&
          Int(obj, "decrease_amount", out.decrease_amount, error)))
        return false;
    // These keys may be absent or null, and their fields then keep the value they had in out. A
    // value of the wrong kind still fails the auction. Pairing key and field keeps the two
    // together when one is added.
    for (auto [key, field] :
         {std::pair{"begin_price", &out.begin_price}, std::pair{"last_price", &out.last_price},
          std::pair{"current_price", &out.current_price},
          std::pair{"current_bid_count", &out.current_bid_count},
          std::pair{"last_bid_count", &out.last_bid_count},
          std::pair{"last_market_capitals", &out.last_market_capitals},
          std::pair{"current_market_capitals", &out.current_market_capitals},
          std::pair{"total_bid_count", &out.total_bid_count},
          std::pair{"total_card_limit", &out.total_card_limit},
          std::pair{"total_success_count", &out.total_success_count}})
        if (!OptInt(obj, key, *field, error)) return false;
    // The status must lie in 1 to 4 before it is cast to the enumeration; a 5 ends as "status:
    // unknown value 5".
    return Date(obj, "price_update_date", out.price_update_date, error) &&
           Date(obj, "last_price_update_date", out.last_price_update_date, error) &&
           Enum(obj, "status", out.status, 1, 4, error);
}

bool AR::ReadBid(const nlohmann::json& obj, SingleBid& out, std::string& error) {
    return ApiRead::Int(obj, "auction_item_id", out.auction_item_id, error) &&
           ApiRead::Int(obj, "bidding_count", out.bidding_count, error) &&
           ApiRead::Int(obj, "success_count", out.success_count, error);
}

// Every key is required here, and the status range is 1 to 3, not the 1 to 4 of an auction.
bool AR::ReadBidDetail(const nlohmann::json& obj, SingleBidDetail& out, std::string& error) {
    using namespace ApiRead;
    return Int(obj, "bids_id", out.bids_id, error) &&
           Int(obj, "auction_item_id", out.auction_item_id, error) &&
           Int(obj, "user_id", out.user_id, error) && Int(obj, "price", out.price, error) &&
           Int(obj, "quantity", out.quantity, error) && Date(obj, "bid_time", out.bid_time, error) &&
           Date(obj, "created_at", out.created_at, error) && Date(obj, "updated_at", out.updated_at, error) &&
           Enum(obj, "status", out.status, 1, 3, error) && Int(obj, "refund", out.refund, error) &&
           Int(obj, "success_quantity", out.success_quantity, error);
}

// Both lists must be present as keys, though either may be null. The auctions are read first, so
// when both lists are bad the error is about the auctions.
Platform::Result<AR::AuctionListResponse> AR::DecodeAuctionList(std::string_view body) {
    using R = Platform::Result<AuctionListResponse>;
    auto parsed = ParseObject(body);
    if (!parsed) return R::Fail(parsed.Error());
    AuctionListResponse out;
    if (auto e =
            ReadNullableList<SingleAuction>(*parsed, "auction_info_list", ReadAuction, [&](SingleAuction a) {
                out.AuctionInfoList.AddSingleAuction(a);
            }))
        return R::Fail(*e);
    if (auto e = ReadNullableList<SingleBid>(*parsed, "user_info_list", ReadBid,
                                             [&](SingleBid b) { out.BidsList.AddSingleBid(b); }))
        return R::Fail(*e);
    return out;
}

Platform::Result<AR::BidsDetailsContainer> AR::DecodeBidsList(std::string_view body) {
    using R = Platform::Result<BidsDetailsContainer>;
    auto parsed = ParseObject(body);
    if (!parsed) return R::Fail(parsed.Error());
    BidsDetailsContainer out;
    if (auto e = ReadNullableList<SingleBidDetail>(*parsed, "user_bids", ReadBidDetail,
                                                   [&](SingleBidDetail b) { out.AddSingleBid(b); }))
        return R::Fail(*e);
    return out;
}

// ---- requests ----

std::string AR::BidPath(int32_t auction_item_id) {
    // The path for placing a new bid, which has no id yet: auction 12 gives "/auction/bids/12".
    return fmt::format("/auction/bids/{}", auction_item_id);
}

std::string AR::BidPath(int32_t auction_item_id, int32_t bid_id) {
    // The path of an existing bid, for changing or deleting it: auction 12 and bid 7 give
    // "/auction/bids/12/7". The order of the two ids matters, and the compiler cannot catch a
    // swap.
    return fmt::format("/auction/bids/{}/{}", auction_item_id, bid_id);
}

GlobalTask AR::GetAuctionList(std::function<void(const AuctionListResponse&)> SuccessCallback,
                              ErrorCallback onError) {
    return ApiSend::Decoded("GET", "/auction/list", std::nullopt, DecodeAuctionList,
                            std::move(SuccessCallback), std::move(onError));
}

GlobalTask AR::GetBidsList(int32_t auction_item_id,
                           std::function<void(const BidsDetailsContainer&)> SuccessCallback,
                           ErrorCallback onError) {
    // The bids of one auction are read from "/auction/{id}", not from the BidPath address used to
    // change them.
    return ApiSend::Decoded("GET", fmt::format("/auction/{}", auction_item_id), std::nullopt, DecodeBidsList,
                            std::move(SuccessCallback), std::move(onError));
}

// Success brings no data back, so the caller has to request the lists again to see the new bid and
// prices.
GlobalTask AR::SendBid(int32_t auction_item_id, int32_t price, int32_t quantity, DoneCallback SuccessCallback,
                       ErrorCallback onError) {
    SendBidParams body{price, quantity};
    return ApiSend::Done("POST", BidPath(auction_item_id), Platform::Json::Encode(body),
                         std::move(SuccessCallback), std::move(onError));
}

GlobalTask AR::SendBidChange(int32_t auction_item_id, int32_t bid_id, int32_t price,
                             DoneCallback SuccessCallback, ErrorCallback onError) {
    // Only the price is sent; a bid's quantity cannot be changed through this call.
    SendBidChangeParams body{price};
    return ApiSend::Done("PUT", BidPath(auction_item_id, bid_id), Platform::Json::Encode(body),
                         std::move(SuccessCallback), std::move(onError));
}

GlobalTask AR::DeleteBid(int32_t auction_item_id, int32_t bids_id, DoneCallback SuccessCallback,
                         ErrorCallback onError) {
    // The bid's id travels both in the path and in the JSON body of the DELETE request.
    DeleteBidParams body{bids_id};
    return ApiSend::Done("DELETE", BidPath(auction_item_id, bids_id), Platform::Json::Encode(body),
                         std::move(SuccessCallback), std::move(onError));
}

} // namespace Tallowmere
