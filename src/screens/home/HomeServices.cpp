#include "screens/home/HomeServices.h"

#include "api/ShopRecords.h"
#include "shell/core/WebRequest.h"

#include <optional>

namespace Tallowmere {

using nlohmann::json;
using Platform::Result;

namespace {

GlobalTask Send(const char* method, std::string path, std::optional<std::string> body,
                ResponseCallback handle) {
    return GameManager::RunGlobalTask(
        WebRequest::AuthedRequest(method, std::move(path), std::move(body), handle));
}

const json* Object(const json& j, const char* key) {
    auto it = j.find(key);
    return it != j.end() && it->is_object() ? &*it : nullptr;
}

bool ReadBool(const json& obj, const char* key, bool& out, std::string& error) {
    auto it = obj.find(key);
    if (it == obj.end() || it->is_null()) return true;
    if (!it->is_boolean()) {
        error = std::string(key) + ": expected true or false";
        return false;
    }
    out = it->get<bool>();
    return true;
}

bool ReadFloat(const json& obj, const char* key, float& out, std::string& error) {
    double v = 0;
    if (!obj.contains(key)) return true;
    if (!ApiRead::Number(obj, key, v, error)) return false;
    out = static_cast<float>(v);
    return true;
}

bool ReadOptInt(const json& obj, const char* key, int32_t& out, std::string& error) {
    if (!obj.contains(key) || obj[key].is_null()) return true;
    return ApiRead::Int(obj, key, out, error);
}

bool ReadSeason(const json& body, const char* key, HomeDisplay::SeasonSpan& out, std::string& error) {
    const json* s = Object(body, key);
    if (!s) return true; // absent or null: no such season
    bool hasBegin = false, hasEnd = false;
    if (!ApiRead::OptDate(*s, "begin_date", out.begin_date, hasBegin, error) ||
        !ApiRead::OptDate(*s, "end_date", out.end_date, hasEnd, error))
        return false;
    out.isValid = true;
    return true;
}

} // namespace

Result<UserData> HomeServices::DecodeUserData(std::string_view body) {
    auto parsed = Platform::Json::Parse(body);
    if (!parsed) return Result<UserData>::Fail(parsed.Error());
    if (!parsed->is_object()) return Result<UserData>::Fail("expected an object");
    const json& j = *parsed;
    UserData u;
    std::string error;
    int32_t deck = 0;
    bool ok = ReadBool(j, "first_login", u.FirstLogin, error) &&
              ApiRead::OptText(j, "display_name", u.UserName, error) &&
              ApiRead::OptText(j, "user_id", u.UserId, error) &&
              ApiRead::OptText(j, "icon_uri", u.IconUri, error) &&
              ReadOptInt(j, "default_deck", deck, error) && ApiRead::OptText(j, "lang", u.Lang, error);
    u.SelectedDeckId = deck;
    if (ok)
        if (const json* play = Object(j, "play_points")) {
            bool hasRecharge = false;
            ok = ReadOptInt(*play, "battle_points", u.BattlePoint, error) &&
                 ReadOptInt(*play, "max_battle_points", u.MaxBattlePoint, error) &&
                 ApiRead::OptDate(*play, "battle_points_recharge_from", u.BattlePointRechargeFrom,
                                  hasRecharge, error);
        }
    if (ok)
        if (const json* match = Object(j, "matchmaking_points"))
            ok = ReadOptInt(*match, "rank_id", u.CurrentRankId, error) &&
                 ReadOptInt(*match, "rank_points", u.CurrentRankPoint, error) &&
                 ReadOptInt(*match, "ranking", u.Ranking, error);
    if (ok)
        if (const json* draw = Object(j, "draw_points")) {
            int32_t points = 0;
            ok = ReadOptInt(*draw, "gacha_points", points, error) &&
                 ReadFloat(*draw, "paid_ark", u.PaidArk, error) &&
                 ReadFloat(*draw, "free_ark", u.FreeArk, error);
            u.GachaPoints = static_cast<uint32_t>(std::max(points, 0));
        }
    if (ok)
        if (const json* limits = Object(j, "limits"))
            ok = ReadBool(*limits, "experience", u.ExpLimit, error) &&
                 ReadBool(*limits, "free_gacha", u.GachaLimit, error);
    if (!ok) return Result<UserData>::Fail(error);
    return u;
}

GlobalTask HomeServices::GetUserSelf(std::function<void(const UserData&)> onSuccess, ErrorCallback onError) {
    return Send("GET", WebRequest::UserSelf, std::nullopt, [onSuccess, onError](const ResponseData& r) {
        DecodeResponseWith(r, DecodeUserData, onSuccess, onError);
    });
}

Result<HomeServices::Seasons> HomeServices::DecodeSeasons(std::string_view body) {
    auto parsed = Platform::Json::Parse(body);
    if (!parsed) return Result<Seasons>::Fail(parsed.Error());
    if (!parsed->is_object()) return Result<Seasons>::Fail("expected an object");
    Seasons s;
    std::string error;
    if (!ReadSeason(*parsed, "current_season", s.current_season, error) ||
        !ReadSeason(*parsed, "next_season", s.next_season, error))
        return Result<Seasons>::Fail(error);
    return s;
}

GlobalTask HomeServices::GetSeason(std::function<void(const Seasons&)> onSuccess, ErrorCallback onError) {
    return Send("GET", "/battles/season", std::nullopt, [onSuccess, onError](const ResponseData& r) {
        DecodeResponseWith(r, DecodeSeasons, onSuccess, onError);
    });
}

Result<std::vector<DeckView>> HomeServices::DecodeDecks(std::string_view body) {
    using R = Result<std::vector<DeckView>>;
    auto parsed = Platform::Json::Parse(body);
    if (!parsed) return R::Fail(parsed.Error());
    // The decks come as an object keyed by deck id (or as a list).
    std::vector<const json*> entries;
    if (parsed->is_object())
        for (auto& [k, v] : parsed->items())
            entries.push_back(&v);
    else if (parsed->is_array())
        for (auto& v : *parsed)
            entries.push_back(&v);
    else
        return R::Fail("expected the decks");
    std::vector<DeckView> decks;
    std::string error;
    for (const json* e : entries) {
        if (!e->is_object()) return R::Fail("a deck is not an object");
        DeckView d;
        if (!ApiRead::Int(*e, "deck_id", d.DeckId, error) ||
            !ApiRead::OptText(*e, "deck_name", d.DeckName, error) ||
            !ApiRead::Int(*e, "character_id", d.CharacterId, error))
            return R::Fail(error);
        if (const json* types = Object(*e, "types"))
            if (!ReadOptInt(*types, "attack", d.Type_Attack, error) ||
                !ReadOptInt(*types, "support", d.Type_Support, error) ||
                !ReadOptInt(*types, "special", d.Type_Special, error))
                return R::Fail(error);
        decks.push_back(std::move(d));
    }
    std::stable_sort(decks.begin(), decks.end(),
                     [](const DeckView& a, const DeckView& b) { return a.DeckId < b.DeckId; });
    return decks;
}

GlobalTask HomeServices::GetDeckList(std::function<void(const std::vector<DeckView>&)> onSuccess,
                                     TextError onError) {
    return Send("GET", WebRequest::Decks, std::nullopt, [onSuccess, onError](const ResponseData& r) {
        DecodeResponseWith(r, DecodeDecks, onSuccess, [onError](const ResponseData& e) {
            if (onError) onError(e.Response);
        });
    });
}

GlobalTask HomeServices::GetCharacterLevels(std::function<void(const std::map<int32_t, int32_t>&)> onSuccess,
                                            ErrorCallback onError) {
    auto decode = [](std::string_view body) -> Result<std::map<int32_t, int32_t>> {
        std::map<int32_t, int32_t> levels;
        auto list = ApiRead::List<std::pair<int32_t, int32_t>>(
            body, [](const json& e, auto& out, std::string& error) {
                return ApiRead::Int(e, "character_id", out.first, error) &&
                       ReadOptInt(e, "level", out.second, error);
            });
        if (!list) return Result<std::map<int32_t, int32_t>>::Fail(list.Error());
        for (auto& [id, level] : *list)
            levels.emplace(id, level);
        return levels;
    };
    return Send("GET", WebRequest::Characters, std::nullopt,
                [onSuccess, onError, decode](const ResponseData& r) {
                    DecodeResponseWith(r, decode, onSuccess, onError);
                });
}

GlobalTask HomeServices::SendSelectedDeck(int32_t deckId, std::function<void(int32_t)> onSuccess,
                                          TextError onError) {
    std::string body = json{{"default_deck", deckId}}.dump();
    return Send("PUT", WebRequest::UserSetting, body, [deckId, onSuccess, onError](const ResponseData& r) {
        if (r.Error) {
            if (onError) onError(r.Response);
        } else if (onSuccess) {
            onSuccess(deckId);
        }
    });
}

GlobalTask HomeServices::Logout(std::function<void()> onSuccess, ErrorCallback onError) {
    return Send("DELETE", WebRequest::Logout, std::nullopt, [onSuccess, onError](const ResponseData& r) {
        if (r.Error) {
            if (onError) onError(r);
        } else if (onSuccess) {
            onSuccess();
        }
    });
}

GlobalTask HomeServices::EnterMatching(bool ranked, ResponseCallback done) {
    return Send("POST", ranked ? WebRequest::BattleRank : WebRequest::BattleFree, std::nullopt,
                std::move(done));
}

} // namespace Tallowmere
