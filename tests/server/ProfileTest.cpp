// The player record, renaming, settings, the profile page and icons over real HTTP; the icon is also
// fetched the way the game client does it, over HTTPS trusting the server's certificate.
#include "Pictures.h"
#include "ServerFixture.h"
#include "platform/Http.h"

#include <fstream>
#include <sodium.h>

namespace Tallowmere::Testing {
namespace {

// Standard Base64 with padding, as text for a JSON body. sodium_base64_ENCODED_LEN counts the
// closing NUL that sodium_bin2base64 writes, so the buffer is first one character longer than the
// text: 3 bytes need 4 characters and are given 5.
std::string Base64(const std::string& bytes) {
    std::string out(sodium_base64_ENCODED_LEN(bytes.size(), sodium_base64_VARIANT_ORIGINAL), '\0');
    sodium_bin2base64(out.data(), out.size(), reinterpret_cast<const unsigned char*>(bytes.data()),
                      bytes.size(), sodium_base64_VARIANT_ORIGINAL);
    // Drops that NUL; left in, it would become part of the std::string and be sent inside the JSON
    // value.
    out.resize(out.size() - 1);
    return out;
}

// The values of a fresh account: no rename, battle or draw comes between the sign-up and the read.
// The types are checked as well as the values, so user_id has to be text while default_deck has to
// be an integer.
TEST_F(ServerTest, ThePlayerRecordCarriesEveryFieldTheClientReads) {
    std::string token = server.SignUp("record@example.com");
    json me = server.Me(token);
    EXPECT_EQ(me["first_login"], true);
    EXPECT_TRUE(me["display_name"].is_string());
    ASSERT_TRUE(me["user_id"].is_string());
    std::string https = "https://127.0.0.1:" + std::to_string(server.Api().TlsPort()) + "/";
    // rfind with position 0 can match only at the start, so a result of 0 means "begins with". The
    // port is the one the TLS listener really got, as the fixture asks for port 0.
    EXPECT_EQ(me["icon_uri"].get<std::string>().rfind(https, 0), 0u) << me["icon_uri"];
    ASSERT_TRUE(me["default_deck"].is_number_integer());
    // The deck list is an object keyed by deck id as text, so the number is turned into a string
    // for the lookup.
    EXPECT_TRUE(server.Get("/decks", token).Json().contains(std::to_string(me["default_deck"].get<int>())));
    EXPECT_EQ(me["lang"], "ja");
    EXPECT_EQ(me["play_points"]["battle_points"], 5);
    EXPECT_EQ(me["play_points"]["max_battle_points"], 5);
    EXPECT_FALSE(me["play_points"].contains("battle_points_recharge_from")); // full: nothing to wait for
    EXPECT_EQ(me["matchmaking_points"]["rank_id"], 1);
    EXPECT_EQ(me["matchmaking_points"]["rank_points"], 0);
    EXPECT_EQ(me["matchmaking_points"]["ranking"], 0);
    // Stricter than the comparison below, which 300.0 would pass as well: the parser marks a
    // number unsigned only if it is written as a whole number without a minus sign.
    EXPECT_TRUE(me["draw_points"]["gacha_points"].is_number_unsigned());
    EXPECT_EQ(me["draw_points"]["gacha_points"], 300);
    EXPECT_TRUE(me["draw_points"]["paid_ark"].is_number());
    EXPECT_EQ(me["draw_points"]["free_ark"].get<double>(), 1000.0);
    EXPECT_EQ(me["limits"]["experience"], false);
    EXPECT_EQ(me["limits"]["free_gacha"], false);
}

// A new account reports first_login as true; storing a display name is what turns it to false
// here.
TEST_F(ServerTest, RenamingEndsTheFirstLogin) {
    std::string token = server.SignUp("rename@example.com");
    Answer a = server.Put("/users/me", {{"display_name", "ろうそく職人"}}, token);
    ASSERT_EQ(a.status, 200) << a.body;
    json me = server.Me(token);
    EXPECT_EQ(me["display_name"], "ろうそく職人");
    EXPECT_EQ(me["first_login"], false);
    // Ten full-width characters fit, eleven do not.
    EXPECT_EQ(server.Put("/users/me", {{"display_name", "あいうえおかきくけこ"}}, token).status, 200);
    // The limit counts characters and not bytes: each of these takes three bytes in UTF-8, so ten
    // are 30 bytes and eleven are 33. The read below shows that the refused name did not replace
    // the one before it.
    EXPECT_EQ(server.Put("/users/me", {{"display_name", "あいうえおかきくけこさ"}}, token).status, 400);
    EXPECT_EQ(server.Me(token)["display_name"], "あいうえおかきくけこ");
}

// Language and deck are sent in separate requests and read back together, so a request that
// carries one field must leave the other as it was.
TEST_F(ServerTest, SettingsChangeTheLanguageAndTheSelectedDeck) {
    std::string token = server.SignUp("settings@example.com");
    std::string other = server.SignUp("other@example.com");
    json decks = server.Get("/decks", token).Json();
    ASSERT_GE(decks.size(), 2u);
    // A JSON object is walked in the order of its text keys, so this is the second key as text,
    // where "10" comes before "9". The size check above has to stop the test first if there is
    // only one deck, since the iterator would then be at the end.
    int second = (*std::next(decks.begin()))["deck_id"];
    EXPECT_EQ(server.Put("/users/me/settings", {{"lang", "en"}}, token).status, 200);
    EXPECT_EQ(server.Put("/users/me/settings", {{"default_deck", second}}, token).status, 200);
    json me = server.Me(token);
    EXPECT_EQ(me["lang"], "en");
    EXPECT_EQ(me["default_deck"], second);
    // Messages now come in English.
    Answer wrong = server.Put("/users/me/settings", {{"lang", "fr"}}, token);
    EXPECT_EQ(wrong.status, 400);
    // The exact English text depends on the language stored above, so this request has to come
    // after that change.
    EXPECT_EQ(wrong.Message(), "The language is ja or en.");
    // Another player's deck cannot be selected.
    int theirs = server.Me(other)["default_deck"];
    // Refused as not found, the same answer as for something that does not exist, and the deck
    // chosen before stays selected.
    EXPECT_EQ(server.Put("/users/me/settings", {{"default_deck", theirs}}, token).status, 404);
    EXPECT_EQ(server.Me(token)["default_deck"], second);
}

TEST_F(ServerTest, TheProfilePageHasStatisticsLoginsSeasonsAndArkLots) {
    std::string token = server.SignUp("profile@example.com");
    Answer a = server.Get("/users/me/profile", token);
    ASSERT_EQ(a.status, 200) << a.body;
    json p = a.Json();
    // The profile gives user_id as a number and the player record gives it as text, hence the
    // conversion before comparing.
    EXPECT_EQ(std::to_string(p["user_id"].get<int64_t>()), server.Me(token)["user_id"].get<std::string>());
    EXPECT_TRUE(p["icon_uri"].is_string());
    EXPECT_TRUE(p["phone_number"].is_null());
    for (const char* key : {"stats_total", "stats_this_month"}) {
        // The parentheses around the json value are needed: the preprocessor would otherwise take
        // the commas between the braces as separators of macro arguments.
        EXPECT_EQ(p[key]["total"], (json{{"total", 0}, {"win", 0}, {"loss", 0}})) << key;
        EXPECT_TRUE(p[key]["character_stats"].is_array()) << key;
    }
    ASSERT_EQ(p["login_data"].size(), 1u);
    EXPECT_EQ(p["login_data"][0]["social_name"], "password");
    EXPECT_EQ(p["login_data"][0]["username"], "profile@example.com");
    EXPECT_TRUE(p["season_history"].is_array());
    EXPECT_TRUE(p["expiration_history"]["paid_ark"].empty());
    // The 1000 free ARK of a new account are one lot, and no paid lot exists yet. Its purchase
    // time can be compared exactly because the fixture sets the server's clock to a fixed moment
    // and nothing here advances it.
    ASSERT_EQ(p["expiration_history"]["free_ark"].size(), 1u);
    json lot = p["expiration_history"]["free_ark"][0];
    EXPECT_EQ(lot["ark_type"], 1);
    EXPECT_EQ(lot["quantity"].get<double>(), 1000.0);
    EXPECT_EQ(lot["purchased_at"], "2026-04-01T03:00:00Z");
    EXPECT_TRUE(lot["expired_at"].is_string());
}

TEST_F(ServerTest, AnUploadedIconIsStoredAndServed) {
    std::string token = server.SignUp("icon@example.com");
    std::string png = Server::DefaultIconPng(7, "Z");
    Answer a = server.Put("/users/icon", {{"icon", Base64(png)}}, token);
    ASSERT_EQ(a.status, 200) << a.body;
    std::string uri = a.Json()["icon_uri"];
    // The address carries a version number. The player record and the lookup by id must give the
    // same text, version included.
    EXPECT_NE(uri.find("?v=1"), std::string::npos) << uri;
    EXPECT_EQ(server.Me(token)["icon_uri"], uri);
    std::string id = server.Me(token)["user_id"];
    Answer byId = server.Get("/users/" + id + "/icon", token);
    EXPECT_EQ(byId.status, 200);
    EXPECT_EQ(byId.Json()["icon_uri"], uri);
    EXPECT_EQ(server.Get("/users/999999/icon", token).status, 404);

    // The picture itself, from the plain listener too.
    Answer picture = server.Get("/icons/" + id + ".png");
    ASSERT_EQ(picture.status, 200);
    EXPECT_EQ(picture.contentType, "image/png");
    auto decoded = Platform::Picture::Decode(picture.body);
    ASSERT_TRUE(decoded);
    EXPECT_EQ(decoded->width, 128);

    // Each case fails at a different step: "@@@@" has a valid length but no Base64 characters, the
    // second decodes well but to plain text, and the third is not a JSON string at all.
    struct Bad {
        const char* what;
        json icon;
    } bad[] = {{"not Base64", "@@@@"}, {"not a picture", Base64("just some text")}, {"a number", 12}};
    for (const auto& b : bad) {
        EXPECT_EQ(server.Put("/users/icon", {{"icon", b.icon}}, token).status, 400) << b.what;
    }
    // Still the address with v=1, so the refused uploads neither replaced the picture nor raised
    // the version.
    EXPECT_EQ(server.Me(token)["icon_uri"], uri);
}

// Joins the headless app with a test server. The server is a member of the derived class, so it is
// built after the app's fixture and destroyed before it.
class IconOverTlsTest : public HeadlessTest {
protected:
    TestServer server;
};

TEST_F(IconOverTlsTest, TheClientFetchesTheIconOverHttpsTrustingTheServersCertificate) {
    std::string token = server.SignUp("tls@example.com");
    std::string uri = server.Me(token)["icon_uri"];
    ASSERT_EQ(uri.rfind("https://", 0), 0u);
    ASSERT_FALSE(server.Api().CertificateFile().empty());
    EXPECT_TRUE(std::filesystem::exists(server.DataDir() / "server.crt"));
    // Must come before the request: the client checks the server's certificate against this file
    // during the TLS handshake.
    App().Network().SetCaFile(server.Api().CertificateFile());
    auto call = Platform::Http::GetPicture(uri);
    // The request finishes in the background, so the response is read only after Done reports
    // true; a fetch that hangs fails here at the limit.
    ASSERT_TRUE(RunUntil([&] { return call.Done(); }, 20));
    ASSERT_FALSE(call.Response().error) << call.Response().errorText;
    ASSERT_TRUE(call.Response().picture);
    EXPECT_EQ(call.Response().picture->width, 128);
    EXPECT_EQ(call.Response().picture->height, 128);
}

// Two servers run one after the other on the same data directory. The inner blocks end the first
// before the second starts, and dir is declared outside them so that the files outlive both.
TEST(ServerCertificateTest, IsKeptAcrossRestarts) {
    TempDir dir;
    auto read = [](const std::string& file) {
        std::ifstream in(file);
        return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    };
    std::string first, second;
    {
        TestServer a(dir.Path());
        first = read(a.Api().CertificateFile());
    }
    {
        TestServer b(dir.Path());
        second = read(b.Api().CertificateFile());
    }
    // A file that cannot be opened reads as an empty string, and two empty strings would compare
    // equal; this check rules that out.
    EXPECT_NE(first.find("BEGIN CERTIFICATE"), std::string::npos);
    EXPECT_EQ(first, second);
}

} // namespace
} // namespace Tallowmere::Testing
