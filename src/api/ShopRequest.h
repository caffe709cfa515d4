#pragma once
// The item inventory and item use, the item shops and their goods, the bronze conversion and the ARK
// shop. Every request carries the player's token, runs as a global task (its handlers still run after a
// screen change) and has no body: the ids travel in the path as decimal integers. The error handler
// receives the ResponseData of a refused or failed request unchanged, and a DecodeFailure when an answer
// cannot be read; then the success handler is not called.
#include "api/ShopRecords.h"
#include "shell/core/GameManager.h"
#include "shell/core/ResponseData.h"

#include <functional>
#include <string>
#include <vector>

namespace Tallowmere {

class ShopRequest : public ShopRecords {
public:
    using ErrorCallback = ResponseCallback;
    using DoneCallback = std::function<void()>;

    static constexpr int32_t BattlePointRecoveryItemId = 1;

    // GET "/items/list".
    static GlobalTask GetItemList(std::function<void(const ItemList&)> SuccessCallback,
                                  ErrorCallback onError);
    // PUT "/items/{id}": one item consumed and its effect applied.
    static GlobalTask UseItem(int32_t item_id, DoneCallback SuccessCallback, ErrorCallback onError);
    // GET "/shops".
    static GlobalTask
    GetItemShopList(std::function<void(const std::vector<GetSingleShopResponse>&)> SuccessCallback,
                    ErrorCallback onError);
    // GET "/shops/{shop_id}": the shop's articles.
    static GlobalTask
    GetItemShopDetail(int32_t shop_id,
                      std::function<void(const std::vector<GetSingleItemResponse>&)> SuccessCallback,
                      ErrorCallback onError);
    // POST "/shops/{shop_id}/{shop_item_id}".
    static GlobalTask BuyItem(const GetSingleItemResponse& item, DoneCallback SuccessCallback,
                              ErrorCallback onError);
    // GET "/shops/convert": what the conversion would give.
    static GlobalTask SaleBronzeConfirm(std::function<void(const GetSaleBronzeResponse&)> SuccessCallback,
                                        ErrorCallback onError);
    // DELETE "/shops/convert": converts.
    static GlobalTask SaleBronze(DoneCallback SuccessCallback, ErrorCallback onError);
    // GET "/shops/ark".
    static GlobalTask
    GetARKShopList(std::function<void(const std::vector<GetARKShopResponse>&)> SuccessCallback,
                   ErrorCallback onError);
    // POST "/shops/ark/{ark_shop_id}": the payment key of the purchase (empty when refused).
    static GlobalTask BuyARK(int32_t ItemId, std::function<void(const BuyARKResponse&)> SuccessCallback,
                             ErrorCallback onError);

    // The paths, as sent.
    static std::string UseItemPath(int32_t item_id);
    static std::string BuyItemPath(const GetSingleItemResponse& item);
    static std::string BuyARKPath(int32_t ark_shop_id);
};

} // namespace Tallowmere
