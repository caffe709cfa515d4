/*
 * Sends the inventory, shop, bronze conversion and ARK requests. A public request method chooses
 * the verb, the path and, where the answer carries data, a decoder, then moves the caller's
 * handlers into Send or SendDone. Send is for answers whose content reaches the success handler,
 * SendDone for operations where only the success itself counts. Both end in ApiSend and return its
 * task, and no state is kept here between calls.
 */
#include "api/ShopRequest.h"

#include "api/ApiSend.h"

#include <fmt/format.h>
#include <optional>

namespace Tallowmere {

namespace {

// An authenticated request without a body, its answer decoded with decode.
template <class Decoder, class OnSuccess>
GlobalTask Send(const char* method, std::string path, Decoder decode, OnSuccess onSuccess,
                ResponseCallback onError) {
    // The nullopt is the absent request body; whatever the server needs to know has to be in the
    // verb and the path.
    return ApiSend::Decoded(method, std::move(path), std::nullopt, std::move(decode), std::move(onSuccess),
                            std::move(onError));
}

GlobalTask SendDone(const char* method, std::string path, std::function<void()> onSuccess,
                    ResponseCallback onError) {
    return ApiSend::Done(method, std::move(path), std::nullopt, std::move(onSuccess), std::move(onError));
}

// Gives Json::Decode the plain body-to-Result form that Send expects of a decoder. It serves the
// records that declare TM_FIELDS; the others use the handwritten decoders inherited from
// ShopRecords.
template <class T>
Platform::Result<T> Typed(std::string_view body) {
    return Platform::Json::Decode<T>(body);
}

} // namespace

std::string ShopRequest::UseItemPath(int32_t item_id) {
    return fmt::format("/items/{}", item_id);
}

// The second id is the article's shop_item_id, not the item_id of the goods: shop 3 with
// shop_item_id 12 and item_id 1 gives "/shops/3/12".
std::string ShopRequest::BuyItemPath(const GetSingleItemResponse& item) {
    return fmt::format("/shops/{}", item.shop_id) + fmt::format("/{}", item.shop_item_id);
}

std::string ShopRequest::BuyARKPath(int32_t ark_shop_id) {
    return fmt::format("/shops/ark/{}", ark_shop_id);
}

GlobalTask ShopRequest::GetItemList(std::function<void(const ItemList&)> SuccessCallback,
                                    ErrorCallback onError) {
    return Send("GET", "/items/list", DecodeItemList, std::move(SuccessCallback), std::move(onError));
}

GlobalTask ShopRequest::UseItem(int32_t item_id, DoneCallback SuccessCallback, ErrorCallback onError) {
    return SendDone("PUT", UseItemPath(item_id), std::move(SuccessCallback), std::move(onError));
}

GlobalTask
ShopRequest::GetItemShopList(std::function<void(const std::vector<GetSingleShopResponse>&)> SuccessCallback,
                             ErrorCallback onError) {
    return Send("GET", "/shops", DecodeShopList, std::move(SuccessCallback), std::move(onError));
}

GlobalTask
ShopRequest::GetItemShopDetail(int32_t shop_id,
                               std::function<void(const std::vector<GetSingleItemResponse>&)> SuccessCallback,
                               ErrorCallback onError) {
    return Send("GET", fmt::format("/shops/{}", shop_id), DecodeShopItems, std::move(SuccessCallback),
                std::move(onError));
}

// The article is read only while the path is built, so the reference need not outlive this call.
GlobalTask ShopRequest::BuyItem(const GetSingleItemResponse& item, DoneCallback SuccessCallback,
                                ErrorCallback onError) {
    return SendDone("POST", BuyItemPath(item), std::move(SuccessCallback), std::move(onError));
}

GlobalTask ShopRequest::SaleBronzeConfirm(std::function<void(const GetSaleBronzeResponse&)> SuccessCallback,
                                          ErrorCallback onError) {
    return Send("GET", "/shops/convert", Typed<GetSaleBronzeResponse>, std::move(SuccessCallback),
                std::move(onError));
}

// Shares its path with SaleBronzeConfirm, and the verb alone separates them: GET only asks for the
// totals, DELETE carries out the conversion. Swapping the verbs would turn the preview into the
// real thing.
GlobalTask ShopRequest::SaleBronze(DoneCallback SuccessCallback, ErrorCallback onError) {
    return SendDone("DELETE", "/shops/convert", std::move(SuccessCallback), std::move(onError));
}

GlobalTask
ShopRequest::GetARKShopList(std::function<void(const std::vector<GetARKShopResponse>&)> SuccessCallback,
                            ErrorCallback onError) {
    return Send("GET", "/shops/ark", DecodeARKShopList, std::move(SuccessCallback), std::move(onError));
}

// A refused purchase can still arrive at the success handler, as a decoded answer with an empty
// payment_key, so the caller must check that key before going on to pay.
GlobalTask ShopRequest::BuyARK(int32_t ItemId, std::function<void(const BuyARKResponse&)> SuccessCallback,
                               ErrorCallback onError) {
    return Send("POST", BuyARKPath(ItemId), Typed<BuyARKResponse>, std::move(SuccessCallback),
                std::move(onError));
}

} // namespace Tallowmere
