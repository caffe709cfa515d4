// ProfileRequest: the player record and the profile page decoded from answers (the language rule, absent
// and null keys, the ARK lots), and every operation against a real HTTP server on 127.0.0.1 (its method,
// path, body and credentials, what each success handler receives, errors and undecodable answers).
#include "api/ProfileRequest.h"

#include "shell/core/GameManager.h"
#include "support/TestSupport.h"

#include <nlohmann/json.hpp>

using namespace Tallowmere;
using namespace Tallowmere::Platform;
using nlohmann::json;
using Tallowmere::Testing::HeadlessTest;
using Tallowmere::Testing::TestHttpServer;

namespace {

// A complete, valid record, built anew on each call so that a test can change its copy without
// touching the others. The gacha points exceed 2147483647, the largest signed 32-bit value, so a
// narrower signed field would show up as a wrong number.
json PlayerRecord() {
    return json::parse(R"({
        "first_login": true, "display_name": "ろうそく", "user_id": "100042", "icon_uri": "",
        "default_deck": 7, "lang": "ja",
        "play_points": {"battle_points": 3, "max_battle_points": 5,
                        "battle_points_recharge_from": "2024-01-31T23:40:00Z"},
        "matchmaking_points": {"rank_id": 4, "rank_points": 120, "ranking": 17},
        "draw_points": {"gacha_points": 3000000000, "paid_ark": 12.5, "free_ark": 1000},
        "limits": {"experience": true, "free_gacha": false}})");
}

// A valid profile that carries the special cases along: a null phone number, a login user_id given
// as a number, a season without dates, dates with a +09:00 offset, and paid lots listed with the
// newer purchase first. Tests that rely on these details break if the values are tidied up.
json Profile() {
    return json::parse(R"({
        "user_id": 100042, "icon_uri": "https://127.0.0.1/icons/100042.png", "phone_number": null,
        "stats_total": {"total": {"total": 10, "win": 6, "loss": 4},
                        "character_stats": [{"character_id": 2, "total": 10, "win": 6, "loss": 4}]},
        "stats_this_month": {"total": {"total": 1, "win": 1, "loss": 0}, "character_stats": []},
        "login_data": [{"user_id": 100042, "username": "a@example.com", "social_name": "game"}],
        "season_history": [{"begin_date": "2024-01-01T00:00:00+09:00", "end_date": "2024-01-29T00:00:00+09:00",
                            "ranking": 3, "rank_points": 410}, {"ranking": 9, "rank_points": 20}],
        "expiration_history": {
            "paid_ark": [{"purchased_at": "2024-01-20T10:00:00", "expired_at": "2024-07-18T10:00:00",
                          "quantity": 120, "ark_type": 2},
                         {"purchased_at": "2023-12-01T08:00:00", "expired_at": "2024-05-29T08:00:00",
                          "quantity": 0.5, "ark_type": 2}],
            "free_ark": [{"purchased_at": "2024-01-05T12:00:00", "expired_at": "2024-01-31T23:59:59",
                          "quantity": 1000, "ark_type": 1}]}})");
}

// No HTTP server is involved here: the tests hand JSON texts straight to the decoders.
class ProfileDecodingTest : public HeadlessTest {};

} // namespace

TEST_F(ProfileDecodingTest, APlayerRecordFillsEveryField) {
    auto user = ProfileRequest::GetUserDataFromRawString(PlayerRecord().dump());
    ASSERT_TRUE(user) << user.Error();
    EXPECT_TRUE(user->FirstLogin);
    EXPECT_EQ(user->UserName, "ろうそく");
    EXPECT_EQ(user->UserId, "100042");
    EXPECT_EQ(user->SelectedDeckId, 7);
    EXPECT_EQ(user->BattlePoint, 3);
    EXPECT_EQ(user->MaxBattlePoint, 5);
    // Parse returns something that must be dereferenced; that is fine here because the text is a
    // valid time, the same one the record carries.
    EXPECT_EQ(user->BattlePointRechargeFrom, *TimeUtil::Parse("2024-01-31T23:40:00Z"));
    EXPECT_EQ(user->CurrentRankId, 4);
    EXPECT_EQ(user->CurrentRankPoint, 120);
    EXPECT_EQ(user->Ranking, 17);
    EXPECT_EQ(user->GachaPoints, 3000000000u);
    // The ark amounts are compared as floats with a small tolerance, unlike the whole-number
    // fields around them.
    EXPECT_FLOAT_EQ(user->PaidArk, 12.5f);
    EXPECT_FLOAT_EQ(user->FreeArk, 1000.f);
    EXPECT_TRUE(user->ExpLimit);
    EXPECT_FALSE(user->GachaLimit);
    EXPECT_FALSE(user->Icon.picture) << "the icon is downloaded separately";
}

// Only a missing key falls back to the minimum date. A key that is present but unreadable, such as
// "soon" in the table further down, is an error instead.
TEST_F(ProfileDecodingTest, ARecordWithoutRechargeTimeKeepsTheMinimumDate) {
    json record = PlayerRecord();
    record["play_points"].erase("battle_points_recharge_from");
    auto user = ProfileRequest::GetUserDataFromRawString(record.dump());
    ASSERT_TRUE(user) << user.Error();
    EXPECT_EQ(user->BattlePointRechargeFrom, TimeUtil::MinValue());
}

// The order of the rows matters: the one with no choice has to come first, because nothing in the
// loop takes back a language once it has been chosen.
TEST_F(ProfileDecodingTest, ALanguageChosenOnTheDeviceWinsOverTheServersOne) {
    struct Case {
        const char* chosen; // "": none chosen on this device yet
        const char* answer;
        const char* expected;
    } cases[] = {{"", "en", "en"}, {"en", "ja", "en"}, {"ja", "en", "ja"}};
    for (const Case& c : cases) {
        // Tests the first character, so the row that stands for no choice leaves GameManager
        // untouched and the server's language is taken.
        if (*c.chosen) GameManager::Ensure().UseLanguageForRun(c.chosen);
        json record = PlayerRecord();
        record["lang"] = c.answer;
        auto user = ProfileRequest::GetUserDataFromRawString(record.dump());
        ASSERT_TRUE(user) << user.Error();
        EXPECT_EQ(user->Lang, c.expected) << "chosen " << c.chosen << ", answer " << c.answer;
    }
}

// Each row damages one thing in an otherwise valid record, and the error must contain the name of
// the key concerned. Numbers are read strictly here: a default_deck of "7" as text is refused, not
// converted.
TEST_F(ProfileDecodingTest, ARecordThatCannotBeReadIsAnErrorNamingThePlace) {
    struct Case {
        const char* what;
        std::function<void(json&)> spoil;
        const char* named;
    } cases[] = {
        {"no play points", [](json& j) { j.erase("play_points"); }, "play_points"},
        {"no matchmaking points", [](json& j) { j.erase("matchmaking_points"); }, "matchmaking_points"},
        {"no draw points", [](json& j) { j.erase("draw_points"); }, "draw_points"},
        {"no limits", [](json& j) { j.erase("limits"); }, "limits"},
        {"a text for a number", [](json& j) { j["default_deck"] = "7"; }, "default_deck"},
        {"a recharge time that is no time",
         [](json& j) { j["play_points"]["battle_points_recharge_from"] = "soon"; },
         "battle_points_recharge_from"},
    };
    for (const Case& c : cases) {
        // A fresh record for each row keeps the damage from adding up; otherwise the error could
        // name the key of an earlier row.
        json record = PlayerRecord();
        c.spoil(record);
        auto user = ProfileRequest::GetUserDataFromRawString(record.dump());
        ASSERT_FALSE(user) << c.what;
        // Looks for the key anywhere in the message, so the wording around it may change freely.
        EXPECT_NE(user.Error().find(c.named), std::string::npos) << c.what << ": " << user.Error();
    }
    // Text that is not JSON at all must also come back as a failed result; an exception escaping
    // the decoder would fail the test.
    EXPECT_FALSE(ProfileRequest::GetUserDataFromRawString("<html>"));
}

TEST_F(ProfileDecodingTest, AProfileDecodesWithItsAbsentAndNullKeys) {
    auto profile = ProfileRequest::DecodeProfile(Profile().dump());
    ASSERT_TRUE(profile) << profile.Error();
    EXPECT_EQ(profile->user_id, 100042);
    EXPECT_EQ(profile->icon_uri, "https://127.0.0.1/icons/100042.png");
    EXPECT_EQ(profile->phone_number, "") << "null";
    // The overall total has no character_id key and gets -1, while the entries of character_stats
    // carry a real id, such as 2 in the check below.
    EXPECT_EQ(profile->stats_total.total.character_id, -1) << "the overall total names no character";
    EXPECT_EQ(profile->stats_total.total.win, 6);
    ASSERT_EQ(profile->stats_total.character_stats.size(), 1u);
    EXPECT_EQ(profile->stats_total.character_stats[0].character_id, 2);
    EXPECT_EQ(profile->stats_this_month.total.total, 1);
    ASSERT_EQ(profile->login_data.size(), 1u);
    EXPECT_EQ(profile->login_data[0].user_id, "100042") << "a number in its text form";
    EXPECT_EQ(profile->login_data[0].social_name, "game");
    ASSERT_EQ(profile->season_history.size(), 2u);
    // Midnight at +09:00 is 15:00 UTC of the day before, so this comparison holds only if the
    // offset in the text is applied.
    EXPECT_EQ(profile->season_history[0].begin_date, *TimeUtil::Parse("2023-12-31T15:00:00Z"));
    EXPECT_EQ(profile->season_history[0].rank_points, 410);
    // The second season has no dates at all; it is kept in the list with the minimum date instead
    // of making the profile fail.
    EXPECT_EQ(profile->season_history[1].begin_date, TimeUtil::MinValue());

    // The first part covered a phone number that is null; here the key is gone altogether, and so
    // is the icon's. Both forms must give the same result.
    json noPhone = Profile();
    noPhone.erase("phone_number");
    noPhone.erase("icon_uri");
    auto bare = ProfileRequest::DecodeProfile(noPhone.dump());
    ASSERT_TRUE(bare) << bare.Error();
    EXPECT_EQ(bare->phone_number, "");
    EXPECT_EQ(bare->icon_uri, "");
}

// Two orders are checked: Details() gives the paid list and then the free one, each as it came in
// the answer, while GetAll() gives one sequence sorted by purchase time.
TEST_F(ProfileDecodingTest, ArkLotsComePaidFirstAndSortByPurchase) {
    auto profile = ProfileRequest::DecodeProfile(Profile().dump());
    ASSERT_TRUE(profile) << profile.Error();
    ARKDetailContainer& lots = profile->expiration_history;
    ASSERT_EQ(lots.Details().size(), 3u);
    EXPECT_EQ(lots.Details()[0].ark_type, ARKType::PAID_ARK);
    EXPECT_EQ(lots.Details()[1].ark_type, ARKType::PAID_ARK);
    EXPECT_EQ(lots.Details()[2].ark_type, ARKType::FREE_ARK);
    // The 0.5 lot is the older of the two paid ones yet stands second, as in the answer, which
    // shows that Details() is not sorted by purchase.
    EXPECT_FLOAT_EQ(lots.Details()[1].quantity, 0.5f);
    // The free lot expires before both paid ones, so its time is the nearest although it stands
    // last in Details(). The result is a text with slashes, not a date value.
    EXPECT_EQ(lots.GetNearestExpiredDate(), "2024/01/31 23:59:59");

    const auto& all = lots.GetAll();
    // The quantity serves as each lot's mark, since all three differ. The 0.5 lot was bought
    // first, then the 1000 one, then the 120 one, so the free lot has to land between the two paid
    // ones.
    std::vector<float> quantities;
    for (const ARKDetail& d : all)
        quantities.push_back(d.quantity);
    EXPECT_EQ(quantities, (std::vector<float>{0.5f, 1000.f, 120.f})) << "oldest purchase first";

    EXPECT_EQ(ARKDetailContainer().GetNearestExpiredDate(), "");
    // With the paid list null, only the single free lot is left, so a count of 1 also shows that
    // the null did not stop the free list from being read.
    json nullLists = Profile();
    nullLists["expiration_history"]["paid_ark"] = nullptr;
    auto onlyFree = ProfileRequest::DecodeProfile(nullLists.dump());
    ASSERT_TRUE(onlyFree) << onlyFree.Error();
    EXPECT_EQ(onlyFree->expiration_history.Details().size(), 1u) << "a null list is skipped";
}

// Separates what may be missing from what may not: a phone number or a season's dates can be
// absent, but the user id, the monthly statistics and the win and loss counts cannot. One bad date
// in a single lot makes the whole profile fail.
TEST_F(ProfileDecodingTest, AProfileThatCannotBeReadIsAnError) {
    struct Case {
        const char* what;
        std::function<void(json&)> spoil;
    } cases[] = {
        {"login_data not a list", [](json& j) { j["login_data"] = json::object(); }},
        {"season_history not a list", [](json& j) { j["season_history"] = "none"; }},
        {"a statistics entry without win", [](json& j) { j["stats_total"]["total"].erase("win"); }},
        {"a character entry without loss",
         [](json& j) { j["stats_total"]["character_stats"][0].erase("loss"); }},
        {"no user id", [](json& j) { j.erase("user_id"); }},
        {"no monthly statistics", [](json& j) { j.erase("stats_this_month"); }},
        {"a lot with a bad date",
         [](json& j) { j["expiration_history"]["free_ark"][0]["expired_at"] = "later"; }},
    };
    for (const Case& c : cases) {
        // Rebuilt for each row, so that every failure comes from that row's damage alone.
        json profile = Profile();
        c.spoil(profile);
        EXPECT_FALSE(ProfileRequest::DecodeProfile(profile.dump())) << c.what;
    }
    EXPECT_FALSE(ProfileRequest::DecodeRegistrationList(R"({"user_id": "1"})")) << "not a list";
    // The number 5 becomes the text "5", and the second entry shows that user_id alone is enough
    // for a registration to be accepted.
    auto list = ProfileRequest::DecodeRegistrationList(
        R"([{"user_id": 5, "social_name": "game", "username": "a@example.com"}, {"user_id": "6"}])");
    ASSERT_TRUE(list) << list.Error();
    ASSERT_EQ(list->size(), 2u);
    EXPECT_EQ((*list)[0].user_id, "5");
    EXPECT_EQ((*list)[1].username, "");
}

// ---- over HTTP ----

namespace {

// Runs a local HTTP server that logs each request and answers from a table keyed by method and
// path. The handlers run on the server's side while the test runs its own loop, so the table and
// the log are touched only under the mutex.
class ProfileRequestTest : public HeadlessTest {
protected:
    // The routes are registered before the server starts, because httplib does not guard its route
    // list against requests being served. The base address is taken after the start and set after
    // the settings are reset, since the reset would wipe it.
    void SetUp() override {
        auto& s = server.Server();
        auto answer = [this](const httplib::Request& req, httplib::Response& res) {
            std::lock_guard<std::mutex> lock(mutex);
            // Logged before the answer is looked up, so requests without a prepared answer are
            // recorded too. A missing Authorization header is logged as an empty text, which is
            // how the tests recognise a call sent without credentials.
            seen.push_back({req.method, req.path, req.body, req.get_header_value("Authorization")});
            // The key is the method, a space and the path, for example "POST /login"; it must
            // match the text passed to Answer exactly.
            auto it = answers.find(req.method + " " + req.path);
            // A call with no prepared answer gets status 200 and an empty object, which is enough
            // for operations whose success handler needs nothing from the body.
            if (it == answers.end()) {
                res.status = 200;
                res.set_content("{}", "application/json");
                return;
            }
            res.status = it->second.first;
            res.set_content(it->second.second, "application/json");
        };
        // httplib keeps routes per method, so the catch-all pattern has to be registered once for
        // each method the client uses.
        s.Get(".*", answer);
        s.Post(".*", answer);
        s.Put(".*", answer);
        s.Delete(".*", answer);
        server.Start();
        GameManager::Settings() = ClientSettings{};
        GameManager::Settings().baseURI = server.Url();
        // Stored under the name the client reads its token from; calls that need a signed-in
        // player then carry "Bearer token-1".
        App().Credentials().Set(GameManager::tokenName, "token-1");
    }
    // The settings are shared by the whole process, so they are put back to defaults; otherwise a
    // later test could still point at this test's server.
    void TearDown() override {
        GameManager::Settings() = ClientSettings{};
        HeadlessTest::TearDown();
    }
    // Prepares the answer for one call such as "GET /users/me"; a second call with the same key
    // replaces the first. It has to run before the request is sent, or the default answer goes
    // out.
    void Answer(const std::string& call, int status, const std::string& body) {
        std::lock_guard<std::mutex> lock(mutex);
        answers[call] = {status, body};
    }
    struct Seen {
        std::string method, path, body, authorization;
    };
    // Returns a copy taken under the lock, so the caller can go through it while further requests
    // are being logged.
    std::vector<Seen> Requests() {
        std::lock_guard<std::mutex> lock(mutex);
        return seen;
    }
    TestHttpServer server;
    std::mutex mutex;
    std::map<std::string, std::pair<int, std::string>> answers;
    std::vector<Seen> seen;
};

// The returned handler keeps a reference to the caller's optional, which therefore has to outlive
// the request. If the handler ran twice, the later data would replace the earlier.
ResponseCallback Record(std::optional<ResponseData>& out) {
    return [&out](const ResponseData& r) { out = r; };
}

} // namespace

// Bodies are compared as exact text, so the order of the keys counts as well as their values. The
// two phone rows share method and path and differ only in the body: request is true with no code
// when asking for one, and false with the code when sending it.
TEST_F(ProfileRequestTest, EveryOperationSendsItsMethodPathBodyAndCredentials) {
    int done = 0;
    auto count = [&done] { ++done; };
    auto countText = [&done](const std::string&) { ++done; };
    // Records a failure without ending the test; done then stays where it was, and the wait in the
    // loop is what stops the run.
    auto fail = [](const ResponseData& r) { ADD_FAILURE() << r.Response; };
    struct Case {
        const char* method;
        const char* path;
        const char* body; // nullptr: none
        bool authed;
        // Wraps each operation with its own arguments and handlers, so that the loop can start all
        // of them alike. The language setting needs its own error handler because it passes a
        // plain text, not a ResponseData.
        std::function<void()> call;
    } cases[] = {
        {"PUT", "/users/me", R"({"display_name":"灯"})", true,
         [&] { ProfileRequest::PutUserSelf("灯", count, fail); }},
        {"PUT", "/users/me/settings", R"({"lang":"en"})", true,
         [&] { ProfileRequest::SendLanguageSetting("en", count, [](const std::string&) {}); }},
        {"DELETE", "/logout", nullptr, true, [&] { ProfileRequest::Logout(count, fail); }},
        {"POST", "/register/game", R"({"email":"a@example.com","password":"pw"})", false,
         [&] { ProfileRequest::RegisterWithMail("a@example.com", "pw", countText, fail); }},
        {"POST", "/users/me/registration/mail", R"({"email":"a@example.com","password":"pw"})", true,
         [&] { ProfileRequest::ConnectWithMail("a@example.com", "pw", countText, fail); }},
        {"POST", "/login/forgot/password", R"({"email":"a@example.com"})", false,
         [&] { ProfileRequest::RequestPasswordReset("a@example.com", count, fail); }},
        {"POST", "/login/forgot/check", R"({"token":"12345678","password":"new"})", false,
         [&] { ProfileRequest::CheckPasswordReset("12345678", "new", count, fail); }},
        {"PUT", "/users/me/email", R"({"email":"b@example.com"})", true,
         [&] { ProfileRequest::ChangeMail("b@example.com", countText, fail); }},
        {"PUT", "/users/me/password", R"({"current_password":"old","new_password":"new"})", true,
         [&] { ProfileRequest::PasswordChange("old", "new", count, fail); }},
        {"POST", "/users/me/profile/phone", R"({"phone_number":"+819012345678","request":true,"code":""})",
         true, [&] { ProfileRequest::RequestSMSCode("+819012345678", count, fail); }},
        {"POST", "/users/me/profile/phone",
         R"({"phone_number":"+819012345678","request":false,"code":"4321"})", true,
         [&] { ProfileRequest::SendSMSCode("+819012345678", "4321", count, fail); }},
    };
    // One call at a time: the next starts only after the handler of the previous one has run, so
    // the last logged request belongs to the current row.
    for (const Case& c : cases) {
        size_t before = Requests().size();
        int expected = done + 1;
        c.call();
        ASSERT_TRUE(RunUntil([&] { return done == expected; })) << c.method << " " << c.path;
        auto requests = Requests();
        // Exactly one more request than before: a repeated or additional call to the server would
        // fail here.
        ASSERT_EQ(requests.size(), before + 1) << c.path;
        // Refers into the local copy made above; taking it straight from Requests() would leave a
        // reference into a destroyed temporary.
        const auto& r = requests.back();
        EXPECT_EQ(r.method, c.method) << c.path;
        EXPECT_EQ(r.path, c.path);
        EXPECT_EQ(r.body, c.body ? c.body : "") << c.path;
        // The token is stored during the whole test, so the rows without credentials show that
        // registering and resetting a password leave it out deliberately and not for want of one.
        EXPECT_EQ(r.authorization, c.authed ? "Bearer token-1" : "") << c.path;
    }
}

// All four operations are started without waiting in between, so the answers are prepared first
// and each result goes into its own variable, whatever order they arrive in.
TEST_F(ProfileRequestTest, SuccessHandlersReceiveWhatTheAnswerGives) {
    Answer("POST /register/game", 201, R"({"user_id": "100042"})");
    Answer("POST /login", 200, R"({"access_token": "tok", "expires": 86400, "token_type": "Bearer"})");
    Answer("GET /users/me/registration", 200,
           R"([{"user_id": "1", "social_name": "game", "username": "m"}])");
    Answer("GET /users/me/profile", 200, Profile().dump());

    std::string code;
    // The handler gets the HTTP status as text, here "201", not the user_id from the body. The
    // error handlers in this test are left empty, so a failure shows as the wait below running
    // out.
    ProfileRequest::RegisterWithMail("a@example.com", "pw", [&](const std::string& c) { code = c; }, {});
    std::optional<ProfileRequest::LoginResponse> login;
    ProfileRequest::LoginWithMail("a@example.com", "pw", [&](ProfileRequest::LoginResponse r) { login = r; },
                                  {});
    std::vector<ProfileRequest::RegistrationResponse> logins;
    ProfileRequest::GetRegistrationList([&](auto list) { logins = std::move(list); }, {});
    std::optional<ProfileRequest::ProfileResponse> profile;
    ProfileRequest::GetProfile([&](ProfileRequest::ProfileResponse p) { profile = std::move(p); }, {});
    // An empty list would look like one that has not arrived, so this wait relies on the prepared
    // registration list having an entry. The handlers write to locals by reference, so all four
    // must be done before the test moves on.
    ASSERT_TRUE(RunUntil([&] { return !code.empty() && login && !logins.empty() && profile; }));
    EXPECT_EQ(code, "201");
    EXPECT_EQ(login->access_token, "tok");
    EXPECT_EQ(login->expires, 86400);
    EXPECT_EQ(login->token_type, "Bearer");
    EXPECT_EQ(logins[0].username, "m");
    EXPECT_EQ(profile->expiration_history.Details().size(), 3u);
    EXPECT_EQ(App().Credentials().Get(GameManager::tokenName), "token-1") << "signing in stores nothing";
}

TEST_F(ProfileRequestTest, ThePlayerRecordArrivesEvenWhenItsIconCannotBeDownloaded) {
    json record = PlayerRecord();
    // Nothing listens there; the record still arrives, without a picture.
    record["icon_uri"] = "http://127.0.0.1:1/icons/100042.png";
    Answer("GET /users/me", 200, record.dump());
    std::optional<UserData> user;
    // The failed download must not be reported as an error of the request: the error handler here
    // fails the test if it runs.
    ProfileRequest::GetUserSelf([&](UserData u) { user = std::move(u); },
                                [](const ResponseData& r) { ADD_FAILURE() << r.Response; });
    ASSERT_TRUE(RunUntil([&] { return user.has_value(); }));
    EXPECT_EQ(user->IconUri, "http://127.0.0.1:1/icons/100042.png");
    EXPECT_FALSE(user->Icon.picture);
    EXPECT_EQ(GameManager::Ensure().MyUserData.UserId, "") << "callers install the record";
}

// Covers two kinds of failure side by side: the server refusing with a 4xx status and a message,
// and answers with status 200 whose content cannot be decoded.
TEST_F(ProfileRequestTest, ErrorsAndUndecodableAnswersReachTheErrorHandler) {
    Answer("POST /login", 401, R"({"message": "メールアドレスまたはパスワードが違います。"})");
    json badProfile = Profile();
    badProfile["login_data"] = json::object();
    Answer("GET /users/me/profile", 200, badProfile.dump());
    Answer("GET /users/me", 200, R"({"display_name": "no nested objects"})");
    Answer("PUT /users/me/settings", 400, R"({"message": "言語は ja か en です。"})");
    ExpectError("応答を読み取れません");
    ExpectError("HTTP/1.1 401 Unauthorized");
    ExpectError("HTTP/1.1 400 Bad Request");

    std::optional<ResponseData> login, profile, me;
    std::string languageError;
    // The four requests overlap, and each success handler fails the test, so a refused or
    // unreadable answer cannot slip through as a success.
    ProfileRequest::LoginWithMail(
        "a@example.com", "bad", [](auto) { ADD_FAILURE(); }, Record(login));
    ProfileRequest::GetProfile([](auto) { ADD_FAILURE(); }, Record(profile));
    ProfileRequest::GetUserSelf([](auto) { ADD_FAILURE(); }, Record(me));
    // This error handler receives only the server's message as text, so no status code can be
    // checked for it.
    ProfileRequest::SendLanguageSetting(
        "xx", [] { ADD_FAILURE(); }, [&](const std::string& m) { languageError = m; });
    ASSERT_TRUE(RunUntil([&] { return login && profile && me && !languageError.empty(); }));
    EXPECT_TRUE(login->Error);
    EXPECT_EQ(login->ResponseCode, 401);
    // The handler gets the message taken out of the JSON body, ready to show, and not the body
    // itself.
    EXPECT_EQ(login->Response, "メールアドレスまたはパスワードが違います。");
    EXPECT_TRUE(profile->Error);
    // The status stays 200 because the transfer itself succeeded; Error is what marks the answer
    // as failed, so callers cannot judge by the code alone.
    EXPECT_EQ(profile->ResponseCode, 200);
    EXPECT_NE(profile->Response.find("login_data"), std::string::npos) << profile->Response;
    EXPECT_TRUE(me->Error);
    EXPECT_EQ(languageError, "言語は ja か en です。");
}
