#pragma once
// The player's purchase histories: ARK packs bought, shop items bought and auction lots won, newest first
// as the server lists them. The same contract as the other families: authenticated, global tasks, errors
// and unreadable answers to the error handler. An empty or null answer is an empty history.
#include "api/ApiRead.h"
#include "shell/core/GameManager.h"
#include "shell/core/ResponseData.h"
#include "shell/core/TimeUtil.h"

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace Tallowmere {

class MarketHistoryRequest {
public:
    using ErrorCallback = ResponseCallback;

    struct MarketARKHistroy {
        int32_t quantity = 0; // ARK bought
        int32_t price = 0;    // money paid
        TimePoint created_at = TimeUtil::MinValue();
    };
    struct MarketItemHistroy {
        int32_t purchase_id = 0, user_id = 0, shop_item_id = 0, item_type = 0, item_id = 0, quantity = 0;
        std::string name;
        int32_t price = 0; // ARK paid
        TimePoint created_at = TimeUtil::MinValue();
    };
    struct MarketAuctionHistory {
        int32_t success_quantity = 0;
        int32_t price = 0; // ARK paid for the copies won
        int32_t card_id = 0;
        TimePoint updated_at = TimeUtil::MinValue();
    };

    // GET "/shops/history/ark".
    static GlobalTask GetARKHistory(std::function<void(const std::vector<MarketARKHistroy>&)> SuccessCallback,
                                    ErrorCallback onError);
    // GET "/shops/history/item".
    static GlobalTask
    GetItemHistory(std::function<void(const std::vector<MarketItemHistroy>&)> SuccessCallback,
                   ErrorCallback onError);
    // GET "/shops/history/auction".
    static GlobalTask
    GetAuctionHistory(std::function<void(const std::vector<MarketAuctionHistory>&)> SuccessCallback,
                      ErrorCallback onError);

    static Platform::Result<std::vector<MarketARKHistroy>> DecodeARKHistory(std::string_view body);
    static Platform::Result<std::vector<MarketItemHistroy>> DecodeItemHistory(std::string_view body);
    static Platform::Result<std::vector<MarketAuctionHistory>> DecodeAuctionHistory(std::string_view body);
};

} // namespace Tallowmere
