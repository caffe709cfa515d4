/*
 * Reads the gacha answers into typed records and sends the requests that fetch them. The Read
 * functions each fill one record and return false with the reason in error; ApiRead::List is given
 * one of them per kind of list. Line-ups and draws have the same entry shape and so share Send and
 * DecodeGachaDetail, while the odds arrive as an object holding two lists and have a decoder of
 * their own. Each request hands its decoder and both handlers to ApiSend::Decoded, with nullopt in
 * place of a body.
 */
#include "api/GachaRequest.h"

#include "api/ApiSend.h"

#include <fmt/format.h>
#include <optional>

namespace Tallowmere {

namespace {

// The kind arrives as a number or as its text; it is kept as text.
bool ReadKind(const nlohmann::json& obj, std::string& out, std::string& error) {
    // The integer 1 and the text "1" both end up as "1", so later code compares one form only. A
    // missing key or a value of another kind is left to OptText.
    auto type = obj.find("item_type");
    if (type != obj.end() && type->is_number_integer()) {
        out = std::to_string(type->get<int64_t>());
        return true;
    }
    return ApiRead::OptText(obj, "item_type", out, error);
}

bool ReadRarityChance(const nlohmann::json& obj, GachaRequest::rarityChance& out, std::string& error) {
    // The && chain stops at the first field that fails, so error keeps that field's reason.
    return ApiRead::Int(obj, "rarity", out.rarity, error) &&
           ApiRead::Number(obj, "chance", out.chance, error);
}

bool ReadItemChance(const nlohmann::json& obj, GachaRequest::itemChance& out, std::string& error) {
    return ReadKind(obj, out.item_type, error) && ApiRead::Int(obj, "item_id", out.item_id, error, true) &&
           ApiRead::Int(obj, "rarity", out.rarity, error) &&
           ApiRead::Number(obj, "chance", out.chance, error);
}

bool ReadGacha(const nlohmann::json& obj, GachaRequest::gachaListParams& out, std::string& error) {
    // Fields are filled in this order and not rolled back, so out is meaningful only when the
    // result is true.
    return ApiRead::Int(obj, "gacha_id", out.gacha_id, error, true) &&
           ApiRead::Int(obj, "gacha_cost", out.gacha_cost, error, true) &&
           ApiRead::OptText(obj, "gacha_name", out.gacha_name, error) &&
           ApiRead::OptText(obj, "event_start", out.event_start, error) &&
           ApiRead::OptText(obj, "event_end", out.event_end, error) &&
           ApiRead::OptText(obj, "created_at", out.created_at, error) &&
           ApiRead::OptText(obj, "updated_at", out.updated_at, error);
}

bool ReadEntry(const nlohmann::json& obj, GachaRequest::gachaDetailParams& out, std::string& error) {
    if (!ReadKind(obj, out.item_type, error)) return false;
    if (!ApiRead::Int(obj, "item_id", out.item_id, error, true)) return false;
    // A missing or null supply figure keeps its default 0, which for supply_limit means unlimited.
    // contains comes first because operator[] on a const json must not be given an absent key.
    for (auto [key, field] :
         {std::pair{"supply_limit", &out.supply_limit}, std::pair{"supply_remaining", &out.supply_remaining}})
        if (obj.contains(key) && !obj[key].is_null() && !ApiRead::Int(obj, key, *field, error, true))
            return false;
    // Only a real JSON boolean is accepted: 1 or "true" makes the entry fail, while a missing or
    // null item_new leaves it false.
    if (auto isNew = obj.find("item_new"); isNew != obj.end() && !isNew->is_null()) {
        if (!isNew->is_boolean()) {
            error = "item_new: expected true or false";
            return false;
        }
        out.item_new = isNew->get<bool>();
    }
    return true;
}

GlobalTask Send(const char* method, std::string path, GachaRequest::DetailCallback onSuccess,
                ResponseCallback onError) {
    return ApiSend::Decoded(method, std::move(path), std::nullopt, GachaRequest::DecodeGachaDetail,
                            std::move(onSuccess), std::move(onError));
}

} // namespace

Platform::Result<std::vector<GachaRequest::gachaListParams>>
GachaRequest::DecodeGachaList(std::string_view body) {
    return ApiRead::List<gachaListParams>(body, ReadGacha);
}

Platform::Result<std::vector<GachaRequest::gachaDetailParams>>
GachaRequest::DecodeGachaDetail(std::string_view body) {
    return ApiRead::List<gachaDetailParams>(body, ReadEntry);
}

Platform::Result<GachaRequest::gachaOdds> GachaRequest::DecodeGachaOdds(std::string_view body) {
    using R = Platform::Result<gachaOdds>;
    auto parsed = Platform::Json::Parse(body);
    if (!parsed) return R::Fail(parsed.Error());
    if (!parsed->is_object()) return R::Fail("expected an object");
    gachaOdds odds;
    std::string error;
    if (!ApiRead::Int(*parsed, "gacha_id", odds.gacha_id, error)) return R::Fail(error);
    // Both keys are checked before either list is read, so a missing "items" is reported even when
    // "rarities" holds a bad entry.
    for (const char* key : {"rarities", "items"})
        if (!parsed->contains(key)) return R::Fail(std::string(key) + ": missing");
    // "rarities[2].chance: missing", "items: expected a list".
    auto where = [](const char* key, const std::string& e) {
        // rfind with position 0 can match only at the start, which makes this a prefix test.
        // "[2].chance: missing" is joined directly to its key, while "expected a list" gets ": "
        // in between.
        return std::string(key) + (e.rfind('[', 0) == 0 ? e : ": " + e);
    };
    auto rarities = ApiRead::List<rarityChance>((*parsed)["rarities"], ReadRarityChance);
    if (!rarities) return R::Fail(where("rarities", rarities.Error()));
    auto items = ApiRead::List<itemChance>((*parsed)["items"], ReadItemChance);
    if (!items) return R::Fail(where("items", items.Error()));
    odds.rarities = std::move(rarities).Value();
    odds.items = std::move(items).Value();
    return odds;
}

std::optional<double> GachaRequest::gachaOdds::ChanceOfItem(int32_t item_id) const {
    // Only item_id is compared, not item_type, and the first match in list order wins. A listed
    // entry whose chance is 0 returns 0, which callers can tell apart from nullopt.
    for (const itemChance& item : items)
        if (item.item_id == item_id) return item.chance;
    return std::nullopt;
}

std::string GachaRequest::DrawPath(int32_t gacha_id, DrawType type) {
    // The enum's number is itself the last path segment: gacha 7 with DRAW_10 gives "/gacha/7/10".
    // Changing a DrawType value therefore changes the request.
    return fmt::format("/gacha/{}", gacha_id) + fmt::format("/{}", static_cast<int32_t>(type));
}

GlobalTask
GachaRequest::GetGachaList(std::function<void(const std::vector<gachaListParams>&)> SuccessCallback,
                           ErrorCallback onError) {
    return ApiSend::Decoded("GET", "/gacha", std::nullopt, DecodeGachaList, std::move(SuccessCallback),
                            std::move(onError));
}

GlobalTask GachaRequest::GetGachaDetail(int32_t gacha_id, DetailCallback SuccessCallback,
                                        ErrorCallback onError) {
    return Send("GET", fmt::format("/gacha/{}", gacha_id), std::move(SuccessCallback), std::move(onError));
}

GlobalTask GachaRequest::GetGachaOdds(int32_t gacha_id, std::function<void(const gachaOdds&)> SuccessCallback,
                                      ErrorCallback onError) {
    // Goes to ApiSend::Decoded directly because Send is tied to the line-up decoder.
    return ApiSend::Decoded("GET", fmt::format("/gacha/{}/odds", gacha_id), std::nullopt, DecodeGachaOdds,
                            std::move(SuccessCallback), std::move(onError));
}

GlobalTask GachaRequest::PostDrawGacha(int32_t gacha_id, DrawType type, DetailCallback SuccessCallback,
                                       ErrorCallback onError) {
    // The drawn cards come back as a list of entries, so the line-up decoder reads them too.
    return Send("POST", DrawPath(gacha_id, type), std::move(SuccessCallback), std::move(onError));
}

} // namespace Tallowmere
