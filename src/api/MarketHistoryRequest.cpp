/*
 * Reads the player's three purchase histories from the server and turns each JSON answer into a
 * vector of plain records. Each Get method pairs a GET path with its Decode method and hands both,
 * with the callbacks, to ApiSend::Decoded. Each Decode method in turn gives ApiRead::List one of
 * the file-local readers, which fills a single entry. Nothing is kept between calls.
 */
#include "api/MarketHistoryRequest.h"

#include "api/ApiSend.h"

namespace Tallowmere {

using MH = MarketHistoryRequest;

namespace {

// The chain stops at the first field that fails, so later fields are not read and keep their
// defaults, while earlier ones are already in out.
bool ReadArk(const nlohmann::json& obj, MH::MarketARKHistroy& out, std::string& error) {
    return ApiRead::Int(obj, "quantity", out.quantity, error) &&
           ApiRead::Int(obj, "price", out.price, error) &&
           ApiRead::Date(obj, "created_at", out.created_at, error);
}

bool ReadItem(const nlohmann::json& obj, MH::MarketItemHistroy& out, std::string& error) {
    using namespace ApiRead;
    return Int(obj, "purchase_id", out.purchase_id, error) && Int(obj, "user_id", out.user_id, error) &&
           Int(obj, "shop_item_id", out.shop_item_id, error) && Int(obj, "item_type", out.item_type, error) &&
           Int(obj, "item_id", out.item_id, error) && Int(obj, "quantity", out.quantity, error) &&
           OptText(obj, "name", out.name, error) && Int(obj, "price", out.price, error) &&
           Date(obj, "created_at", out.created_at, error);
}

bool ReadWon(const nlohmann::json& obj, MH::MarketAuctionHistory& out, std::string& error) {
    using namespace ApiRead;
    // Auction entries take their time from "updated_at", where the other two histories use
    // "created_at".
    return Int(obj, "success_quantity", out.success_quantity, error) && Int(obj, "price", out.price, error) &&
           Int(obj, "card_id", out.card_id, error) && Date(obj, "updated_at", out.updated_at, error);
}

} // namespace

// The return type stands before the class scope is entered and needs the MH prefix; inside the
// body the bare struct name is enough.
Platform::Result<std::vector<MH::MarketARKHistroy>> MH::DecodeARKHistory(std::string_view body) {
    return ApiRead::List<MarketARKHistroy>(body, ReadArk, true);
}

Platform::Result<std::vector<MH::MarketItemHistroy>> MH::DecodeItemHistory(std::string_view body) {
    return ApiRead::List<MarketItemHistroy>(body, ReadItem, true);
}

Platform::Result<std::vector<MH::MarketAuctionHistory>> MH::DecodeAuctionHistory(std::string_view body) {
    return ApiRead::List<MarketAuctionHistory>(body, ReadWon, true);
}

GlobalTask MH::GetARKHistory(std::function<void(const std::vector<MarketARKHistroy>&)> SuccessCallback,
                             ErrorCallback onError) {
    // The history is requested without a body, hence std::nullopt.
    return ApiSend::Decoded("GET", "/shops/history/ark", std::nullopt, DecodeARKHistory,
                            std::move(SuccessCallback), std::move(onError));
}

GlobalTask MH::GetItemHistory(std::function<void(const std::vector<MarketItemHistroy>&)> SuccessCallback,
                              ErrorCallback onError) {
    return ApiSend::Decoded("GET", "/shops/history/item", std::nullopt, DecodeItemHistory,
                            std::move(SuccessCallback), std::move(onError));
}

GlobalTask
MH::GetAuctionHistory(std::function<void(const std::vector<MarketAuctionHistory>&)> SuccessCallback,
                      ErrorCallback onError) {
    return ApiSend::Decoded("GET", "/shops/history/auction", std::nullopt, DecodeAuctionHistory,
                            std::move(SuccessCallback), std::move(onError));
}

} // namespace Tallowmere
