/*
 * Turns the JSON of the inventory, shop and ARK answers into typed records and looks up items in
 * the decoded inventory. The Decode methods take a whole body and hand a matching Read method to
 * ApiRead::List, which builds the vector from it. A Read method fills one record and reports
 * failure by returning false, with the reason in the shared error text. The decoders pass failures
 * on as a failed Result, so a caller has to test the Result before using its value.
 */
#include "api/ShopRecords.h"

namespace Tallowmere {

// An entry with quantity 0 does not end the search. With the entries (5, 0) and (5, 2), Contain(5)
// is true, although GetItem(5) returns the first entry with its quantity of 0.
bool ShopRecords::ItemList::Contain(int32_t item_id) const {
    for (const SingleItem& i : Items)
        if (i.item_id == item_id && i.quantity > 0) return true;
    return false;
}

ShopRecords::SingleItem ShopRecords::ItemList::GetItem(int32_t item_id) const {
    for (const SingleItem& i : Items)
        if (i.item_id == item_id) return i;
    // The result is a copy, so absence is shown by the id -1 rather than by a null pointer;
    // changing the copy leaves the list as it was.
    SingleItem none;
    none.item_id = -1;
    none.quantity = 0;
    return none;
}

// The && chain stops at the first field that fails, so error keeps that field's reason and the
// later fields of out stay at their defaults. A record is usable only after true.
bool ShopRecords::ReadItem(const nlohmann::json& obj, SingleItem& out, std::string& error) {
    return ApiRead::Int(obj, "item_id", out.item_id, error) &&
           ApiRead::Int(obj, "quantity", out.quantity, error) &&
           ApiRead::OptText(obj, "icon_uri", out.icon_uri, error) &&
           ApiRead::OptText(obj, "name", out.name, error) &&
           ApiRead::OptText(obj, "description", out.description, error);
}

bool ShopRecords::ReadShop(const nlohmann::json& obj, GetSingleShopResponse& out, std::string& error) {
    return ApiRead::Int(obj, "shop_id", out.shop_id, error) &&
           ApiRead::OptText(obj, "name", out.name, error) &&
           ApiRead::OptText(obj, "description", out.description, error) &&
           ApiRead::OptDate(obj, "end_date", out.DisplayDate, out.hasDisplayDate, error);
}

bool ShopRecords::ReadShopItem(const nlohmann::json& obj, GetSingleItemResponse& out, std::string& error) {
    if (!(ApiRead::Int(obj, "shop_item_id", out.shop_item_id, error) &&
          ApiRead::Int(obj, "shop_id", out.shop_id, error) &&
          ApiRead::Int(obj, "item_id", out.item_id, error) &&
          ApiRead::Int(obj, "item_type", out.item_type, error) &&
          ApiRead::Int(obj, "price", out.price, error) && ApiRead::OptText(obj, "name", out.name, error) &&
          ApiRead::OptText(obj, "description", out.description, error) &&
          ApiRead::OptText(obj, "icon_uri", out.icon_uri, error) &&
          ApiRead::OptDate(obj, "end_date", out.DisplayDate, out.hasDisplayDate, error)))
        return false;
    // A missing key and an explicit null both mean "no limit". Once a limit is there, purchased
    // becomes required too: an article with purchase_limit 3 and no purchased fails to decode.
    auto limit = obj.find("purchase_limit");
    out.hasPurchaseLimit = limit != obj.end() && !limit->is_null();
    // Without a limit the count of purchases means nothing and is not read.
    if (out.hasPurchaseLimit)
        return ApiRead::Int(obj, "purchase_limit", out.purchase_limit, error) &&
               ApiRead::Int(obj, "purchased", out.purchased, error);
    return true;
}

bool ShopRecords::ReadARKPack(const nlohmann::json& obj, GetARKShopResponse& out, std::string& error) {
    return ApiRead::Int(obj, "ark_shop_id", out.ark_shop_id, error) &&
           ApiRead::Int(obj, "quantity", out.quantity, error) && ApiRead::Int(obj, "price", out.price, error);
}

Platform::Result<ShopRecords::ItemList> ShopRecords::DecodeItemList(std::string_view body) {
    auto items = ApiRead::List<SingleItem>(body, ReadItem);
    if (!items) return Platform::Result<ItemList>::Fail(items.Error());
    ItemList list;
    list.Items = std::move(items).Value();
    return list;
}

Platform::Result<std::vector<ShopRecords::GetSingleShopResponse>>
ShopRecords::DecodeShopList(std::string_view body) {
    return ApiRead::List<GetSingleShopResponse>(body, ReadShop);
}

Platform::Result<std::vector<ShopRecords::GetSingleItemResponse>>
ShopRecords::DecodeShopItems(std::string_view body) {
    using R = Platform::Result<std::vector<GetSingleItemResponse>>;
    auto parsed = Platform::Json::Parse(body);
    if (!parsed) return R::Fail(parsed.Error());
    if (!parsed->is_object()) return R::Fail("expected an object");
    auto items = parsed->find("shop_items");
    if (items == parsed->end()) return R::Fail("shop_items: missing");
    // The body is already parsed here, so List receives the JSON value of the array instead of
    // text as in the other decoders.
    return ApiRead::List<GetSingleItemResponse>(*items, ReadShopItem);
}

Platform::Result<std::vector<ShopRecords::GetARKShopResponse>>
ShopRecords::DecodeARKShopList(std::string_view body) {
    return ApiRead::List<GetARKShopResponse>(body, ReadARKPack);
}

} // namespace Tallowmere
