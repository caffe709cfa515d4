#pragma once
// The gachas: the open gachas, one gacha's line-up with its supply, and draws of 1 or 10. The same
// contract as ShopRequest: authenticated, run as global tasks, no bodies (the ids and the draw count are
// in the path), errors and unreadable answers to the error handler.
#include "api/ShopRecords.h"
#include "shell/core/GameManager.h"
#include "shell/core/ResponseData.h"

#include <functional>
#include <string>
#include <vector>

namespace Tallowmere {

class GachaRequest {
public:
    using ErrorCallback = ResponseCallback;

    // The number of cards of one draw, as written into the draw path.
    enum class DrawType : int32_t { DRAW_SINGLE = 1, DRAW_10 = 10 };

    // One open gacha. The dates are passed on as texts.
    struct gachaListParams {
        int32_t gacha_id = 0;
        int32_t gacha_cost = 0; // gacha points of one card
        std::string gacha_name;
        std::string event_start;
        std::string event_end;
        std::string created_at;
        std::string updated_at;
    };

    // One entry of a line-up (with its supply) or one drawn card (with item_new).
    struct gachaDetailParams {
        std::string item_type; // the kind as text ("1": a card)
        int32_t item_id = 0;
        int32_t supply_limit = 0; // 0: unlimited
        int32_t supply_remaining = 0;
        bool item_new = false; // the first copy the player owns
    };

    using DetailCallback = std::function<void(const std::vector<gachaDetailParams>&)>;

    // GET "/gacha".
    static GlobalTask GetGachaList(std::function<void(const std::vector<gachaListParams>&)> SuccessCallback,
                                   ErrorCallback onError);
    // GET "/gacha/{gacha_id}".
    static GlobalTask GetGachaDetail(int32_t gacha_id, DetailCallback SuccessCallback, ErrorCallback onError);
    // POST "/gacha/{gacha_id}/{1 or 10}".
    static GlobalTask PostDrawGacha(int32_t gacha_id, DrawType type, DetailCallback SuccessCallback,
                                    ErrorCallback onError);

    static std::string DrawPath(int32_t gacha_id, DrawType type);
    static Platform::Result<std::vector<gachaListParams>> DecodeGachaList(std::string_view body);
    static Platform::Result<std::vector<gachaDetailParams>> DecodeGachaDetail(std::string_view body);
};

} // namespace Tallowmere
