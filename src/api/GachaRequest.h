#pragma once
// The gachas: the open gachas, one gacha's line-up with its supply, its published chances, and draws of 1
// or 10. The same
// contract as ShopRequest: authenticated, run as global tasks, no bodies (the ids and the draw count are
// in the path), errors and unreadable answers to the error handler.
#include "api/ShopRecords.h"
#include "shell/core/GameManager.h"
#include "shell/core/ResponseData.h"

#include <functional>
#include <optional>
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

    // The published chance of one rarity of a line-up, in percent.
    struct rarityChance {
        int32_t rarity = 0;
        double chance = 0;
    };
    // The published chance of one line-up entry, in percent (0 once its supply is gone).
    struct itemChance {
        std::string item_type;
        int32_t item_id = 0;
        int32_t rarity = 0;
        double chance = 0;
    };
    // What a draw of the gacha gives now, as the server's draw rule computes it: per rarity (in rarity
    // order) and per entry (in line-up order). Both add up to 100 while anything can be drawn.
    struct gachaOdds {
        int32_t gacha_id = 0;
        std::vector<rarityChance> rarities;
        std::vector<itemChance> items;
        // The chance of the first entry of that card, or nullopt when it is not listed.
        std::optional<double> ChanceOfItem(int32_t item_id) const;
    };

    using DetailCallback = std::function<void(const std::vector<gachaDetailParams>&)>;

    // GET "/gacha".
    static GlobalTask GetGachaList(std::function<void(const std::vector<gachaListParams>&)> SuccessCallback,
                                   ErrorCallback onError);
    // GET "/gacha/{gacha_id}".
    static GlobalTask GetGachaDetail(int32_t gacha_id, DetailCallback SuccessCallback, ErrorCallback onError);
    // GET "/gacha/{gacha_id}/odds".
    static GlobalTask GetGachaOdds(int32_t gacha_id, std::function<void(const gachaOdds&)> SuccessCallback,
                                   ErrorCallback onError);
    // POST "/gacha/{gacha_id}/{1 or 10}".
    static GlobalTask PostDrawGacha(int32_t gacha_id, DrawType type, DetailCallback SuccessCallback,
                                    ErrorCallback onError);

    static std::string DrawPath(int32_t gacha_id, DrawType type);
    static Platform::Result<std::vector<gachaListParams>> DecodeGachaList(std::string_view body);
    static Platform::Result<std::vector<gachaDetailParams>> DecodeGachaDetail(std::string_view body);
    static Platform::Result<gachaOdds> DecodeGachaOdds(std::string_view body);
};

} // namespace Tallowmere
