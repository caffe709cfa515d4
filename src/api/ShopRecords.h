#pragma once
// The records of the item, shop and ARK-pack answers, and their decoders. Every decoder turns an answer
// body into a Result: a body of the wrong shape (not an array where one is expected, a missing integer,
// a text where a number belongs, a date that cannot be read) is an error naming the key, which the
// request family hands to the error handler.
#include "api/ApiRead.h"
#include "net/Json.h"
#include "shell/core/TimeUtil.h"

#include <cstdint>
#include <fmt/format.h>
#include <nlohmann/json.hpp>
#include <string>
#include <string_view>
#include <vector>

namespace Tallowmere {

struct ShopRecords {
    // One entry of the player's inventory.
    struct SingleItem {
        int32_t item_id = 0;
        int32_t quantity = 0;
        std::string icon_uri;
        std::string name;
        std::string description;
    };

    // The inventory, in answer order.
    class ItemList {
    public:
        std::vector<SingleItem> Items;
        void AddItem(SingleItem _item) { Items.push_back(std::move(_item)); }
        void ClearAll() { Items.clear(); }
        // An item of that id with a quantity above 0 is there.
        bool Contain(int32_t item_id) const;
        // The first item of that id, or one with item_id -1 and quantity 0.
        SingleItem GetItem(int32_t item_id) const;
    };

    // One pack of the ARK shop. name and description are left empty: the screen words them itself.
    struct GetARKShopResponse {
        int32_t ark_shop_id = 0;
        int32_t quantity = 0; // ARK in the pack
        int32_t price = 0;
        std::string name;
        std::string description;
    };

    // The start of an ARK purchase: an empty payment_key means refused, message and result_code say why.
    struct BuyARKResponse {
        std::string payment_key;
        std::string result_code;
        std::string message;
        TM_FIELDS(BuyARKResponse, payment_key, result_code, message)
    };

    // One open item shop.
    struct GetSingleShopResponse {
        int32_t shop_id = 0;
        int32_t shop_type = 0; // not sent
        std::string name;
        std::string description;
        TimePoint DisplayDate = TimeUtil::MinValue(); // "end_date"
        bool hasDisplayDate = false;
    };

    // One article of an item shop.
    struct GetSingleItemResponse {
        int32_t shop_item_id = 0;
        int32_t shop_id = 0;
        int32_t item_id = 0;
        int32_t item_type = 0;
        int32_t price = 0;
        std::string name;
        std::string description;
        std::string icon_uri;
        TimePoint DisplayDate = TimeUtil::MinValue(); // "end_date"
        bool hasDisplayDate = false;
        bool hasPurchaseLimit = false;
        int32_t purchase_limit = 0; // read only with hasPurchaseLimit
        int32_t purchased = 0;      // read only with hasPurchaseLimit
    };

    // What converting every spare bronze card would give.
    struct GetSaleBronzeResponse {
        int32_t total_cards = 0;
        double total_ark = 0;
        TM_FIELDS(GetSaleBronzeResponse, total_cards, total_ark)
    };

    static Platform::Result<ItemList> DecodeItemList(std::string_view body);
    static Platform::Result<std::vector<GetSingleShopResponse>> DecodeShopList(std::string_view body);
    // The shop detail: an object whose "shop_items" is the list of articles.
    static Platform::Result<std::vector<GetSingleItemResponse>> DecodeShopItems(std::string_view body);
    static Platform::Result<std::vector<GetARKShopResponse>> DecodeARKShopList(std::string_view body);

    static bool ReadItem(const nlohmann::json& obj, SingleItem& out, std::string& error);
    static bool ReadShop(const nlohmann::json& obj, GetSingleShopResponse& out, std::string& error);
    static bool ReadShopItem(const nlohmann::json& obj, GetSingleItemResponse& out, std::string& error);
    static bool ReadARKPack(const nlohmann::json& obj, GetARKShopResponse& out, std::string& error);
};

} // namespace Tallowmere
