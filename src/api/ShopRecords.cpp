/*
 * Turns the JSON bodies of the inventory, shop and ARK answers into records. The decoders hand a
 * reader for one object to ApiRead::List, which runs it over the array and stops at the first
 * element that fails. The readers chain the ApiRead field readers with &&, so the first bad key
 * ends the chain and its text is the one reported. Values and error texts travel only through the
 * out parameters; no state is kept between calls.
 */
#include "api/ShopRecords.h"

namespace Tallowmere {

namespace ApiRead {

namespace {
// A key that holds null counts as absent, so callers need a single test. The pointer leads into
// obj and is good only while obj lives unchanged.
const nlohmann::json* Find(const nlohmann::json& obj, std::string_view key) {
    auto it = obj.find(std::string(key));
    if (it == obj.end() || it->is_null()) return nullptr;
    return &*it;
}
} // namespace

bool Int(const nlohmann::json& obj, std::string_view key, int32_t& out, std::string& error,
         bool numericText) {
    const nlohmann::json* v = Find(obj, key);
    if (!v) {
        error = std::string(key) + ": missing";
        return false;
    }
    Platform::Json::Options options;
    options.numericText = numericText;
    // A value in e means failure. Its text is joined to the key as it comes, with no separator
    // added here.
    if (auto e = Platform::Json::ReadInto(*v, out, options)) {
        error = std::string(key) + *e;
        return false;
    }
    return true;
}

bool Number(const nlohmann::json& obj, std::string_view key, double& out, std::string& error) {
    const nlohmann::json* v = Find(obj, key);
    // v is null for an absent key and set for a value of another kind, which is how the message
    // tells the two apart. A text such as "1.5" is refused, as there is no numericText option
    // here.
    if (!v || !v->is_number()) {
        error = std::string(key) + (v ? ": expected a number" : ": missing");
        return false;
    }
    out = v->get<double>();
    return true;
}

bool OptText(const nlohmann::json& obj, std::string_view key, std::string& out, std::string& error) {
    const nlohmann::json* v = Find(obj, key);
    if (!v) return true;
    if (!v->is_string()) {
        error = std::string(key) + ": expected a text";
        return false;
    }
    out = v->get<std::string>();
    return true;
}

bool OptDate(const nlohmann::json& obj, std::string_view key, TimePoint& out, bool& present,
             std::string& error) {
    present = false;
    std::string text;
    if (!OptText(obj, key, text, error)) return false;
    // OptText also succeeds for an absent key and then leaves text empty, just as a sent "" does,
    // so presence has to be looked up again. A "" that was sent goes on to Parse.
    if (!Find(obj, key)) return true;
    auto parsed = TimeUtil::Parse(text);
    if (!parsed) {
        error = std::string(key) + ": not a date: " + text;
        return false;
    }
    // out is written only after the parse succeeded, so on an error or an absent key it keeps the
    // caller's value.
    out = *parsed;
    present = true;
    return true;
}

} // namespace ApiRead

// Entries with quantity 0 are passed over, not taken as the answer. With the entries (id 5,
// quantity 0) and (id 5, quantity 2), Contain(5) is true while GetItem(5) returns the first one,
// with quantity 0.
bool ShopRecords::ItemList::Contain(int32_t item_id) const {
    for (const SingleItem& i : Items)
        if (i.item_id == item_id && i.quantity > 0) return true;
    return false;
}

// Returns a copy, so changing it does not change the list.
ShopRecords::SingleItem ShopRecords::ItemList::GetItem(int32_t item_id) const {
    for (const SingleItem& i : Items)
        if (i.item_id == item_id) return i;
    SingleItem none;
    none.item_id = -1;
    none.quantity = 0;
    return none;
}

// The two integers are required, the texts are not. If the third element lacks its quantity, List
// reports "[2].quantity: missing" and the whole list fails.
bool ShopRecords::ReadItem(const nlohmann::json& obj, SingleItem& out, std::string& error) {
    return ApiRead::Int(obj, "item_id", out.item_id, error) &&
           ApiRead::Int(obj, "quantity", out.quantity, error) &&
           ApiRead::OptText(obj, "icon_uri", out.icon_uri, error) &&
           ApiRead::OptText(obj, "name", out.name, error) &&
           ApiRead::OptText(obj, "description", out.description, error);
}

// An absent end_date is no error: DisplayDate stays at the minimum date, so test hasDisplayDate
// before using it.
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
    // A purchase_limit of null means no limit, like an absent one. With a limit, purchased becomes
    // required: a limit of 3 without it fails with "purchased: missing".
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
    // The two Result types differ, so the error text is carried over by hand.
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
    // A shop_items of null is still found here, so it fails in List with "expected a list" and not
    // as missing.
    auto items = parsed->find("shop_items");
    if (items == parsed->end()) return R::Fail("shop_items: missing");
    // items points into parsed, which has to stay alive until List returns.
    return ApiRead::List<GetSingleItemResponse>(*items, ReadShopItem);
}

Platform::Result<std::vector<ShopRecords::GetARKShopResponse>>
ShopRecords::DecodeARKShopList(std::string_view body) {
    return ApiRead::List<GetARKShopResponse>(body, ReadARKPack);
}

} // namespace Tallowmere
