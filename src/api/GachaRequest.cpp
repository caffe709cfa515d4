/*
 * Sends the gacha requests and decodes their answers. A gacha's line-up and the cards of a draw
 * share one record type, so GetGachaDetail and PostDrawGacha both go through Send and
 * DecodeGachaDetail, while the list of gachas has its own decoder. The decoders give a reader for
 * one element to ApiRead::List, and DecodeResponseWith connects the outcome to the caller's
 * handlers.
 */
#include "api/GachaRequest.h"

#include "shell/core/WebRequest.h"

#include <fmt/format.h>
#include <optional>

namespace Tallowmere {

namespace {

// The chain stops at the first read that returns false; the fields after it keep their defaults.
bool ReadGacha(const nlohmann::json& obj, GachaRequest::gachaListParams& out, std::string& error) {
    return ApiRead::Int(obj, "gacha_id", out.gacha_id, error, true) &&
           ApiRead::Int(obj, "gacha_cost", out.gacha_cost, error, true) &&
           ApiRead::OptText(obj, "gacha_name", out.gacha_name, error) &&
           ApiRead::OptText(obj, "event_start", out.event_start, error) &&
           ApiRead::OptText(obj, "event_end", out.event_end, error) &&
           ApiRead::OptText(obj, "created_at", out.created_at, error) &&
           ApiRead::OptText(obj, "updated_at", out.updated_at, error);
}

// Supply belongs to line-up entries and item_new to drawn cards, so these keys may be absent or
// null and then leave 0 or false.
bool ReadEntry(const nlohmann::json& obj, GachaRequest::gachaDetailParams& out, std::string& error) {
    // The kind arrives as a number or as its text; it is kept as text.
    auto type = obj.find("item_type");
    // The number 1 becomes "1", so callers compare one form whichever way it was sent.
    if (type != obj.end() && type->is_number_integer()) {
        out.item_type = std::to_string(type->get<int64_t>());
    } else if (!ApiRead::OptText(obj, "item_type", out.item_type, error)) {
        return false;
    }
    if (!ApiRead::Int(obj, "item_id", out.item_id, error, true)) return false;
    // Pairs each key with its target field, so both follow one rule: absent or null is skipped, a
    // value that cannot be read fails the entry.
    for (auto [key, field] :
         {std::pair{"supply_limit", &out.supply_limit}, std::pair{"supply_remaining", &out.supply_remaining}})
        if (obj.contains(key) && !obj[key].is_null() && !ApiRead::Int(obj, key, *field, error, true))
            return false;
    if (auto isNew = obj.find("item_new"); isNew != obj.end() && !isNew->is_null()) {
        if (!isNew->is_boolean()) {
            error = "item_new: expected true or false";
            return false;
        }
        out.item_new = isNew->get<bool>();
    }
    return true;
}

// The handlers are moved into the lambda because they have to live until the answer arrives, after
// this call has returned.
GlobalTask Send(const char* method, std::string path, GachaRequest::DetailCallback onSuccess,
                ResponseCallback onError) {
    auto handle = [onSuccess = std::move(onSuccess),
                   onError = std::move(onError)](const ResponseData& answer) {
        DecodeResponseWith(answer, GachaRequest::DecodeGachaDetail, onSuccess, onError);
    };
    return GameManager::RunGlobalTask(
        WebRequest::AuthedRequest(method, std::move(path), std::nullopt, handle));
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

// The enum's value is itself the path segment: gacha 12 with DRAW_10 gives "/gacha/12/10".
std::string GachaRequest::DrawPath(int32_t gacha_id, DrawType type) {
    return fmt::format("/gacha/{}", gacha_id) + fmt::format("/{}", static_cast<int32_t>(type));
}

GlobalTask
GachaRequest::GetGachaList(std::function<void(const std::vector<gachaListParams>&)> SuccessCallback,
                           ErrorCallback onError) {
    // Send is tied to DetailCallback and DecodeGachaDetail, so the list, with its other element
    // type, builds its own handler.
    auto handle = [onSuccess = std::move(SuccessCallback),
                   onError = std::move(onError)](const ResponseData& answer) {
        DecodeResponseWith(answer, DecodeGachaList, onSuccess, onError);
    };
    return GameManager::RunGlobalTask(WebRequest::AuthedRequest("GET", "/gacha", std::nullopt, handle));
}

GlobalTask GachaRequest::GetGachaDetail(int32_t gacha_id, DetailCallback SuccessCallback,
                                        ErrorCallback onError) {
    return Send("GET", fmt::format("/gacha/{}", gacha_id), std::move(SuccessCallback), std::move(onError));
}

GlobalTask GachaRequest::PostDrawGacha(int32_t gacha_id, DrawType type, DetailCallback SuccessCallback,
                                       ErrorCallback onError) {
    return Send("POST", DrawPath(gacha_id, type), std::move(SuccessCallback), std::move(onError));
}

} // namespace Tallowmere
