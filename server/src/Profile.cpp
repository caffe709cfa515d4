/*
 * Registers the profile handlers, which run their SQL inside one storage Read or Write, build the
 * JSON there and reply once the transaction has ended. Storage may run the function given to Write
 * more than once, so these functions assign their results whole instead of adding to them. Icon
 * pictures are files under the data directory, while icon_version in the users table says whether
 * to look for one: an upload stores the file and then raises the version, and the picture route
 * reads the version and then the file. The handlers hold a reference to the context, which must
 * therefore outlive the router.
 */
#include "Profile.h"

#include "Crypto.h"
#include "Pictures.h"
#include "Players.h"
#include "Seasons.h"
#include "Text.h"

#include <fstream>
#include <spdlog/spdlog.h>

namespace Tallowmere::Server {

namespace {

// The name depends on the account alone (account 42 has icons/42.png), so a new upload takes the
// place of the one before.
std::filesystem::path IconFile(const ServerContext& ctx, int64_t userId) {
    return ctx.config.dataDir / "icons" / (std::to_string(userId) + ".png");
}

// Writes under a temporary name in the same directory and then renames, so that a request reading
// the icon meanwhile gets the old picture or the new one, not half of one. The random digits make
// it unlikely that two uploads at once share a temporary file.
bool WriteFileAtomically(const std::filesystem::path& file, const std::string& bytes) {
    std::error_code ec;
    // The result is not looked at here: without the directory the stream below cannot open, and
    // the good() test catches that.
    std::filesystem::create_directories(file.parent_path(), ec);
    auto tmp = file;
    tmp += ".tmp" + RandomDigits(6);
    {
        // The inner block closes the stream before the rename, so the buffered bytes are written
        // out before the file gets its final name.
        std::ofstream out(tmp, std::ios::binary | std::ios::trunc);
        out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
        if (!out.good()) return false;
    }
    std::filesystem::rename(tmp, file, ec);
    if (ec) std::filesystem::remove(tmp, ec);
    return !ec;
}

// Counts the valid, completed battles from `since` on (0 takes in the whole past), one row per
// character, and adds the rows up for the total. Wins and losses need not make up the total: 10
// battles with 6 wins and 3 losses hold one with some other result.
Json StatsJson(SqlSession& s, int64_t userId, int64_t since) {
    const char* sql = "SELECT character_id, COUNT(*), SUM(CASE WHEN result = 'win' THEN 1 ELSE 0 END), "
                      "SUM(CASE WHEN result = 'loss' THEN 1 ELSE 0 END) FROM battles "
                      "WHERE user_id = ? AND state = 'complete' AND valid = 1 AND completed_at >= ? "
                      "GROUP BY character_id ORDER BY character_id";
    int64_t total = 0, win = 0, loss = 0;
    Json perCharacter = Json::array();
    for (const auto& row : s.Query(sql, {userId, since})) {
        perCharacter.push_back(
            {{"character_id", row.Int(0)}, {"total", row.Int(1)}, {"win", row.Int(2)}, {"loss", row.Int(3)}});
        total += row.Int(1);
        win += row.Int(2);
        loss += row.Int(3);
    }
    Json j;
    j["total"] = {{"total", total}, {"win", win}, {"loss", loss}};
    j["character_stats"] = perCharacter;
    return j;
}

// Lists the lots of one ARK type that still hold something, oldest purchase first. A lot whose
// expiry equals `now` already counts as expired.
Json ArkLots(SqlSession& s, int64_t userId, int type, int64_t now) {
    Json list = Json::array();
    for (const auto& row :
         s.Query("SELECT purchased_at, expired_at, quantity FROM ark_lots WHERE user_id = ? AND "
                 "ark_type = ? AND expired_at > ? AND quantity > 0 ORDER BY purchased_at, id",
                 {userId, int64_t{type}, now}))
        list.push_back({{"purchased_at", IsoTime(row.Int(0))},
                        {"expired_at", IsoTime(row.Int(1))},
                        {"quantity", row.Real(2)},
                        {"ark_type", type}});
    return list;
}

} // namespace

void RegisterProfileRoutes(Router& router, ServerContext& ctx) {
    RouteOptions body;
    body.jsonBody = true;
    // Bytes of the whole request body, which Router::Serve checks before it parses the JSON.
    body.maxBody = 4096;

    router.Add("GET", "/users/me", {}, [&ctx](Call& call) {
        Json record;
        ctx.storage.Read(
            [&](SqlSession& s) { record = PlayerRecord(ctx, s, CurrentPlayer(ctx, s, call.UserId())); });
        return JsonReply(record);
    });

    router.Add("PUT", "/users/me", body, [&ctx](Call& call) {
        // Two limits apply: 256 bounds the bytes of the text, and ValidName then checks the
        // display width.
        std::string name = call.Text("display_name", 256);
        if (!ValidName(name, ctx.rules.maxDisplayNameWidth))
            Fail(400, {"名前は全角10文字（半角20文字）までで入力してください。",
                       "A name takes up to 20 half-width (10 full-width) characters."});
        Json record;
        ctx.storage.Write([&](SqlSession& s) {
            // Saving a name also ends the first-login state. The record is built after the update
            // in the same transaction, so the reply shows the new name.
            s.Execute("UPDATE users SET display_name = ?, first_login = 0, updated_at = ? WHERE id = ?",
                      {name, ctx.clock.Now(), call.UserId()});
            record = PlayerRecord(ctx, s, RefreshPlayer(ctx, s, call.UserId()));
        });
        return JsonReply(record);
    });

    RouteOptions iconBody = body;
    // Base64 turns 3 bytes into 4 characters, so 3 MiB of body leaves room for a picture of a
    // little under 2.25 MiB.
    iconBody.maxBody = 3 * 1024 * 1024;
    // The limit is captured by value because iconBody is gone once registration returns. As the
    // text cannot be longer than its body, the body limit is the one that decides.
    router.Add("PUT", "/users/icon", iconBody, [&ctx, limit = iconBody.maxBody](Call& call) {
        std::string text = call.Text("icon", limit);
        auto bytes = DecodeBase64(text);
        if (!bytes) Fail(400, {"アイコンの形式が正しくありません。", "The icon is not Base64."});
        std::string png, why;
        if (!NormalizeIconUpload(*bytes, png, why))
            Fail(400, {"アイコンは1024×1024ピクセルまでのJPEGかPNGにしてください。",
                       "The icon must be a JPEG or PNG of at most 1024 × 1024 pixels (" + why + ")."});
        // The file is stored before the version goes up; the other way round, a reader could meet
        // the new version while the old picture, or none, is still on disk.
        if (!WriteFileAtomically(IconFile(ctx, call.UserId()), png)) {
            spdlog::error("cannot store the icon of account {} in {}", call.UserId(),
                          IconFile(ctx, call.UserId()).string());
            Fail(500, {"アイコンを保存できませんでした。", "The icon could not be stored."});
        }
        Json record;
        ctx.storage.Write([&](SqlSession& s) {
            s.Execute("UPDATE users SET icon_version = icon_version + 1, updated_at = ? WHERE id = ?",
                      {ctx.clock.Now(), call.UserId()});
            record = PlayerRecord(ctx, s, RefreshPlayer(ctx, s, call.UserId()));
        });
        return JsonReply(record);
    });

    router.Add("GET", R"(/users/(-?\d+)/icon)", {}, [&ctx](Call& call) {
        // Group 1 is the id in the path; group 0 would be the whole path.
        int64_t userId = call.PathId(1);
        Json j;
        ctx.storage.Read([&](SqlSession& s) {
            auto row = s.QueryOne("SELECT icon_version FROM users WHERE id = ?", {userId});
            if (!row) Fail(404, {"プレイヤーが見つかりません。", "No such player."});
            j["user_id"] = std::to_string(userId);
            j["icon_uri"] = IconUri(ctx, userId, row->Int(0));
        });
        return JsonReply(j);
    });

    RouteOptions picture;
    picture.access = Access::Anyone;
    // With api off, Serve skips the maintenance answer and the beforeApi_ hook, so pictures still
    // load during maintenance.
    picture.api = false;
    router.Add("GET", R"(/icons/(\d+)\.png)", picture, [&ctx](Call& call) {
        int64_t userId = call.PathId(1);
        std::string name;
        int64_t version = 0;
        ctx.storage.Read([&](SqlSession& s) {
            auto row = s.QueryOne("SELECT display_name, icon_version FROM users WHERE id = ?", {userId});
            if (!row) Fail(404, {"プレイヤーが見つかりません。", "No such player."});
            name = row->Text(0);
            version = row->Int(1);
        });
        Reply r;
        r.contentType = "image/png";
        // Version 0 means no upload was recorded, so the disk is not touched. The file is read
        // after the storage Read has ended, which keeps disk work out of the transaction.
        if (version > 0) {
            std::ifstream in(IconFile(ctx, userId), std::ios::binary);
            if (in) r.body.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
        }
        // Also covers a version above 0 whose file is missing or empty: the player then gets the
        // default picture instead of an error.
        if (r.body.empty()) r.body = DefaultIconPng(userId, name);
        return r;
    });

    router.Add("GET", "/users/me/profile", {}, [&ctx](Call& call) {
        Json j;
        ctx.storage.Read([&](SqlSession& s) {
            Player p = CurrentPlayer(ctx, s, call.UserId());
            // Taken once, so that the month's statistics and both ARK lists are cut at the same
            // moment.
            int64_t now = ctx.clock.Now();
            // A number here, but text in the login_data entries below; clients see the difference,
            // so keep both forms.
            j["user_id"] = p.id;
            j["icon_uri"] = IconUri(ctx, p.id, p.iconVersion);
            j["phone_number"] = p.phoneNumber.empty() ? Json(nullptr) : Json(p.phoneNumber);
            j["stats_total"] = StatsJson(s, p.id, 0);
            j["stats_this_month"] = StatsJson(s, p.id, GameMonthStart(now));
            Json logins = Json::array();
            for (const auto& row :
                 s.Query("SELECT social_name, username FROM logins WHERE user_id = ? ORDER BY id", {p.id}))
                logins.push_back({{"user_id", std::to_string(p.id)},
                                  {"username", row.Text(1)},
                                  {"social_name", row.Text(0)}});
            j["login_data"] = logins;
            Json history = Json::array();
            for (const auto& row :
                 s.Query("SELECT s.begin_at, s.end_at, e.final_ranking, e.rank_points, s.id FROM "
                         "season_entries e "
                         "JOIN seasons s ON s.id = e.season_id WHERE e.user_id = ? AND s.calculated = 1 "
                         "ORDER BY s.begin_at DESC",
                         {p.id}))
                history.push_back({{"season_id", row.Int(4)},
                                   {"begin_date", IsoTime(row.Int(0))},
                                   {"end_date", IsoTime(row.Int(1))},
                                   {"ranking", row.Int(2)},
                                   {"rank_points", row.Int(3)}});
            j["season_history"] = history;
            j["expiration_history"] = {{"paid_ark", ArkLots(s, p.id, kPaidArk, now)},
                                       {"free_ark", ArkLots(s, p.id, kFreeArk, now)}};
        });
        return JsonReply(j);
    });

    router.Add("PUT", "/users/me/settings", body, [&ctx](Call& call) {
        // Has treats a null as absent, so {"lang": null} alone is refused like an empty object.
        bool hasLang = call.Has("lang"), hasDeck = call.Has("default_deck");
        if (!hasLang && !hasDeck)
            Fail(400,
                 {"「lang」か「default_deck」を指定してください。", "Give \"lang\" or \"default_deck\"."});
        std::string lang;
        if (hasLang) {
            lang = call.Text("lang", 8);
            if (lang != "ja" && lang != "en")
                Fail(400, {"言語は ja か en です。", "The language is ja or en."});
        }
        int64_t deck = hasDeck ? call.Int("default_deck") : 0;
        Json j;
        ctx.storage.Write([&](SqlSession& s) {
            if (hasDeck) {
                // Checking the owner in the same transaction as the update keeps the deck from
                // disappearing in between. The check comes before both updates, so a refusal has
                // changed nothing.
                if (s.QueryInt("SELECT COUNT(*) FROM decks WHERE id = ? AND user_id = ?",
                               {deck, call.UserId()}) == 0)
                    Fail(404, {"デッキが見つかりません。", "No such deck."});
                s.Execute("UPDATE users SET default_deck = ? WHERE id = ?", {deck, call.UserId()});
            }
            if (hasLang) s.Execute("UPDATE users SET lang = ? WHERE id = ?", {lang, call.UserId()});
            // Read back after the updates, so the reply gives both settings even when the request
            // named one.
            Player p = LoadPlayer(s, call.UserId());
            j["lang"] = p.lang;
            j["default_deck"] = p.defaultDeck;
        });
        return JsonReply(j);
    });
}

} // namespace Tallowmere::Server
