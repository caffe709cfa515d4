/*
 * Serves the account side of the API: sign-up, sign-in, token renewal and sign-out, password
 * reset, and changes to a player's mail, password and phone number. RegisterAccountRoutes hangs
 * the handlers on the router, and Authenticate turns a bearer token into the caller that signed-in
 * handlers work with. The database holds keyed hashes of tokens and codes, so each presented
 * secret is hashed again and looked up or compared. Handlers that hash a password follow one
 * order: check the input, take from the limiter where the route has a limit, hash within the gate,
 * then write. Anything a storage callback hands out is set inside it, because a write may run more
 * than once.
 */
#include "Accounts.h"

#include "Collection.h"
#include "Players.h"
#include "Text.h"

#include <spdlog/spdlog.h>

namespace Tallowmere::Server {

namespace {

// The value of logins.social_name that marks a mail-and-password row. It is stored with each such
// row, so changing it would hide existing logins from the queries here.
constexpr const char* kPasswordLogin = "password";
// Sign-in attempts are counted per account and client address together (so an attacker elsewhere
// cannot lock the player out) and per client address over all accounts.
constexpr int kSignInsPerAccountAndAddress = 5, kSignInsPerAddress = 30;
// The first limits tries at a reset code per client address; the second limits wrong tries at a
// single phone code and is kept in that code's row, not in the limiter.
constexpr int kCodeFailuresPerAddress = 10, kCodeAttemptsPerCode = 5;
constexpr int kResetsPerAccountAndAddress = 5, kResetsPerAddress = 20;
// In seconds: 900 for failures, 3600 for sign-ups.
constexpr int64_t kFailureWindow = 15 * 60, kSignUpWindow = 3600;
constexpr auto kHashWait = std::chrono::milliseconds(2000);

// The same token gives the same result under the same key, which is what lets a token be found by
// equality. A change to the key or to the prefix makes all stored tokens unknown and signs
// everybody out.
std::string TokenHash(ServerContext& ctx, const std::string& token) {
    return ctx.key.Mac("token:" + token);
}

// The purpose is part of the hashed text, so a reset code and a phone code with the same digits
// have different hashes and one cannot stand in for the other.
std::string CodeHash(ServerContext& ctx, const char* purpose, const std::string& code) {
    return ctx.key.Mac(std::string(purpose) + ":" + code);
}

// Issues a new bearer token; the answer of /login and /login/refresh, keys in this order.
Json IssueToken(ServerContext& ctx, SqlSession& s, int64_t userId) {
    // The plain token exists only here and in the answer; the table gets its hash. Callers run
    // this inside a write and assign the result there, so if the write runs again, the answer
    // carries the token of the last run.
    std::string token = RandomToken();
    int64_t now = ctx.clock.Now();
    // Example: with a lifetime of 3600 and a grace of 600, a token made at 1000 expires at 4600.
    // /login/refresh takes it until 5199, and the DELETE below removes it from 5201 on, so no
    // renewable token is lost.
    int64_t expires = now + ctx.config.tokenLifetime;
    s.Execute("INSERT INTO tokens (user_id, token_hash, expires_at, created_at) VALUES (?, ?, ?, ?)",
              {userId, TokenHash(ctx, token), expires, now});
    // Tokens past any chance of renewal are of no more use.
    s.Execute("DELETE FROM tokens WHERE user_id = ? AND expires_at < ?",
              {userId, now - ctx.config.refreshGrace});
    Json j;
    j["access_token"] = token;
    j["expires"] = expires;
    j["token_type"] = "bearer";
    return j;
}

// The lower bound counts code points and the upper one bytes: six three-byte kana pass with 18
// bytes, 43 of them make 129 bytes and fail. UTF-8 is checked first, so only valid text is
// counted. /login does not use this, so an ill-formed password there is simply a wrong one.
std::string ReadPassword(const Call& call, const char* key) {
    std::string pw = call.Text(key, 1024);
    if (!ValidUtf8(pw) || HasControl(pw) || CodePoints(pw) < 6 || pw.size() > 128)
        Fail(400, {"パスワードは6〜128文字で入力してください。", "A password takes 6 to 128 characters."});
    return pw;
}

// Normalizes before checking, and returns the normalized form. Limiter keys, lookups and stored
// usernames all use that form, so a mail taken from a request by other means could miss its own
// row.
std::string ReadMail(const Call& call, const char* key) {
    std::string mail = NormalizeMail(call.Text(key, 1024));
    if (!ValidMail(mail))
        Fail(400, {"メールアドレスが正しくありません。", "That is not a valid mail address."});
    return mail;
}

// The per-address limits are all keyed on this value.
std::string ClientAddress(const Call& call) {
    return call.http.remote_addr;
}

// Runs a password hash or check within the bound on those computed at once; 503 when no slot comes free
// in time.
template <class F>
auto WithHashSlot(ServerContext& ctx, F work) {
    // Enter must succeed before the guard below exists: a call that got no slot must not give one
    // back.
    if (!ctx.hashes.Enter(kHashWait))
        Fail(503, {"サーバーが混み合っています。しばらくしてからお試しください。",
                   "The server is busy. Please try again in a moment."});
    // Gives the slot back when work returns and also when it throws; without that, each failure
    // would shrink the gate for good.
    struct Leave {
        PasswordHashGate& gate;
        ~Leave() { gate.Leave(); }
    } leave{ctx.hashes};
    // The result is computed before the guard is destroyed, so the slot covers the whole of the
    // work.
    return work();
}

// Slow by design, so call it outside storage callbacks: it would hold up the write and be repeated
// with each run of it. It shares its gate with Verify, so new hashes and checks count together
// against one bound.
std::string Hash(ServerContext& ctx, const std::string& password) {
    return WithHashSlot(ctx, [&] { return HashPassword(password, ctx.config.passwordCost); });
}

bool Verify(ServerContext& ctx, const std::string& hash, const std::string& password) {
    return WithHashSlot(ctx, [&] { return VerifyPassword(hash, password); });
}

// Marked noreturn, as is MailTaken, so a handler may call it as a plain statement and rely on
// nothing after it running.
[[noreturn]] void TooMany() {
    Fail(429, {"試行回数が多すぎます。しばらくしてからお試しください。",
               "Too many attempts. Please try again later."});
}

[[noreturn]] void MailTaken() {
    Fail(409, {"このメールアドレスは既に使われています。", "That mail address is already in use."});
}

struct LoginRow {
    int64_t userId = 0;
    std::string hash;
};

// Expects a mail already normalized by ReadMail. To keep a mail unique, call it in the same write
// as the INSERT or UPDATE that claims the mail.
std::optional<LoginRow> FindLogin(SqlSession& s, const std::string& mail) {
    auto row = s.QueryOne("SELECT user_id, secret_hash FROM logins WHERE social_name = ? AND username = ?",
                          {std::string(kPasswordLogin), mail});
    if (!row) return std::nullopt;
    return LoginRow{row->Int(0), row->Text(1)};
}

} // namespace

// Returns nothing for an unknown, revoked or expired token alike; a token is already expired at
// the very second of expires_at. The hash goes along in the Caller, so that sign-out and password
// change can tell this token from the player's others without the plain one.
std::optional<Caller> Authenticate(ServerContext& ctx, const std::string& token) {
    std::optional<Caller> who;
    std::string hash = TokenHash(ctx, token);
    ctx.storage.Read([&](SqlSession& s) {
        auto row = s.QueryOne("SELECT t.user_id, u.lang FROM tokens t JOIN users u ON u.id = t.user_id "
                              "WHERE t.token_hash = ? AND t.revoked = 0 AND t.expires_at > ?",
                              {hash, ctx.clock.Now()});
        if (row) who = Caller{row->Int(0), row->Text(1), hash};
    });
    return who;
}

// The handlers keep a reference to ctx, so ctx must outlive the router.
void RegisterAccountRoutes(Router& router, ServerContext& ctx) {
    RouteOptions open;
    open.access = Access::Anyone;
    open.jsonBody = true;
    open.maxBody = 4096;
    // Access stays at its default here, unlike in open; the handlers using these options rely on
    // call.UserId().
    RouteOptions authed;
    authed.jsonBody = true;
    authed.maxBody = 4096;
    // A hash to check against when the mail is unknown, so both answers take as long.
    static const std::string dummyHash = HashPassword("no such account", ctx.config.passwordCost);

    // Malformed input is refused before the limiter is asked, so a typing mistake does not use up
    // a sign-up. The answer holds no token: the client signs in through /login afterwards.
    router.Add("POST", "/register/game", open, [&ctx](Call& call) {
        std::string mail = ReadMail(call, "email");
        std::string password = ReadPassword(call, "password");
        // Counted before the hash, so a flood costs neither memory nor time past the limit.
        if (!ctx.limiter.Take("signup-address:" + ClientAddress(call), ctx.config.signupsPerAddress,
                              kSignUpWindow))
            TooMany();
        std::string hash = Hash(ctx, password);
        int64_t userId = 0;
        ctx.storage.Write([&](SqlSession& s) {
            // Looked up before CreatePlayer, so a taken mail leaves no player without a login
            // behind.
            if (FindLogin(s, mail)) MailTaken();
            userId = CreatePlayer(ctx, s, call.Lang());
            s.Execute("INSERT INTO logins (user_id, social_name, username, secret_hash, created_at) VALUES "
                      "(?, ?, ?, ?, ?)",
                      {userId, std::string(kPasswordLogin), mail, hash, ctx.clock.Now()});
        });
        spdlog::info("account {} registered", userId);
        return JsonReply({{"user_id", std::to_string(userId)}}, 201);
    });

    router.Add("POST", "/login", open, [&ctx](Call& call) {
        std::string mail = ReadMail(call, "email");
        std::string password = call.Text("password", 1024);
        std::string address = ClientAddress(call);
        // The address key has no mail in it, so guesses spread over many accounts still add up.
        std::string pairKey = "login:" + address + " " + mail, addressKey = "login-address:" + address;
        // Each attempt is counted before its check, in one step with the limit: of many at once, no more
        // than the limit are checked.
        if (!ctx.limiter.Take(pairKey, kSignInsPerAccountAndAddress, kFailureWindow)) TooMany();
        if (!ctx.limiter.Take(addressKey, kSignInsPerAddress, kFailureWindow)) {
            // This attempt is turned away without a password check, so it must not count against
            // the account.
            ctx.limiter.Return(pairKey);
            TooMany();
        }
        std::optional<LoginRow> login;
        ctx.storage.Read([&](SqlSession& s) { login = FindLogin(s, mail); });
        // Verify has to stand left of the &&. With login first, an unknown mail would skip the
        // hash and be told apart by its quick answer.
        bool ok = Verify(ctx, login ? login->hash : dummyHash, password) && login;
        if (!ok) Fail(401, {"メールアドレスまたはパスワードが違います。", "Wrong mail address or password."});
        // A right password wipes the failures for this account and address, but gives the address
        // back only this one try: at 12 counted, it goes to 13 and back to 12. Clearing the
        // address too would let someone sign in to an account of their own to reset the count of
        // guesses at others.
        ctx.limiter.Clear(pairKey);
        ctx.limiter.Return(addressKey);
        Json answer;
        ctx.storage.Write([&](SqlSession& s) { answer = IssueToken(ctx, s, login->userId); });
        return JsonReply(answer);
    });

    RouteOptions refresh;
    refresh.access = Access::Anyone; // an expired token is the credential here
    router.Add("POST", "/login/refresh", refresh, [&ctx](Call& call) {
        std::string token = BearerToken(call.http);
        Json answer;
        ctx.storage.Write([&](SqlSession& s) {
            int64_t now = ctx.clock.Now();
            // An expired token is still good within the grace: with expires_at 5000 and a grace of
            // 600 it is renewed at 5599 and refused at 5600. A request without a token skips the
            // query and gets the same 401.
            auto row = token.empty()
                           ? std::nullopt
                           : s.QueryOne("SELECT id, user_id FROM tokens WHERE token_hash = ? AND revoked = 0 "
                                        "AND renewed = 0 AND expires_at + ? > ?",
                                        {TokenHash(ctx, token), ctx.config.refreshGrace, now});
            if (!row) Fail(401, {"もう一度ログインしてください。", "Please sign in again."});
            // Marks the old token in the same write that issues the new one, so a token is renewed
            // once. Being revoked as well, it stops working in Authenticate at once, even if it
            // had time left.
            s.Execute("UPDATE tokens SET renewed = 1, revoked = 1 WHERE id = ?", {row->Int(0)});
            answer = IssueToken(ctx, s, row->Int(1));
        });
        return JsonReply(answer);
    });

    // Revokes the token of this request only; the player's other devices stay signed in.
    router.Add("DELETE", "/logout", {}, [&ctx](Call& call) {
        ctx.storage.Write([&](SqlSession& s) {
            s.Execute("UPDATE tokens SET revoked = 1 WHERE token_hash = ?", {call.caller.tokenHash});
        });
        return JsonReply(Json::object());
    });

    // Known and unknown addresses get the same answer, so nobody learns from it who has an account.
    router.Add("POST", "/login/forgot/password", open, [&ctx](Call& call) {
        std::string mail = ReadMail(call, "email");
        std::string address = ClientAddress(call);
        // The || stops at the first refusal, so a request over the limit of its mail is not
        // counted against the address as well.
        if (!ctx.limiter.Take("reset:" + address + " " + mail, kResetsPerAccountAndAddress, kFailureWindow) ||
            !ctx.limiter.Take("reset-address:" + address, kResetsPerAddress, kFailureWindow))
            TooMany();
        // Drawn outside the write, so the code stored by the last run is the one delivered below.
        std::string code = RandomDigits(8);
        bool known = false;
        ctx.storage.Write([&](SqlSession& s) {
            known = false; // a write may run again: nothing stays from a run before
            auto login = FindLogin(s, mail);
            if (!login) return;
            known = true;
            int64_t now = ctx.clock.Now();
            // Retires earlier reset codes, so only the newest one works.
            s.Execute(
                "UPDATE one_time_codes SET used = 1 WHERE user_id = ? AND purpose = 'reset' AND used = 0",
                {login->userId});
            s.Execute("INSERT INTO one_time_codes (user_id, purpose, code_hash, expires_at, created_at) "
                      "VALUES (?, 'reset', ?, ?, ?)",
                      {login->userId, CodeHash(ctx, "reset", code), now + ctx.rules.resetCodeLifetime, now});
        });
        // Delivered after the write, so a repeated run sends nothing twice and the code is stored
        // by the time it arrives. The lifetime is in seconds: 1800 would read as 30 minutes.
        if (known)
            ctx.mailbox.Deliver(mail, IsoTime(ctx.clock.Now()) + " password reset code: " + code +
                                          " (valid for " + std::to_string(ctx.rules.resetCodeLifetime / 60) +
                                          " minutes)");
        return JsonReply(Json::object());
    });

    router.Add("POST", "/login/forgot/check", open, [&ctx](Call& call) {
        std::string code = call.Text("token", 64);
        std::string password = ReadPassword(call, "password");
        std::string key = "reset-address:" + ClientAddress(call);
        // Every try counts; a right code gives its try back.
        if (!ctx.limiter.Take(key, kCodeFailuresPerAddress, kFailureWindow)) TooMany();
        std::string hash = Hash(ctx, password);
        bool ok = false;
        ctx.storage.Write([&](SqlSession& s) {
            ok = false;
            // The request names no account; the row found by the code's hash tells whose password
            // to set.
            auto row =
                s.QueryOne("SELECT id, user_id FROM one_time_codes WHERE purpose = 'reset' AND code_hash = ? "
                           "AND used = 0 AND expires_at > ?",
                           {CodeHash(ctx, "reset", code), ctx.clock.Now()});
            if (!row) return;
            int64_t userId = row->Int(1);
            s.Execute("UPDATE one_time_codes SET used = 1 WHERE id = ?", {row->Int(0)});
            s.Execute("UPDATE logins SET secret_hash = ? WHERE user_id = ? AND social_name = ?",
                      {hash, userId, std::string(kPasswordLogin)});
            // Signs the player out everywhere, since whoever held a token may have known the old
            // password. No new token is issued, so the player signs in with the new one.
            s.Execute("UPDATE tokens SET revoked = 1 WHERE user_id = ?", {userId});
            ok = true;
        });
        if (!ok)
            Fail(400, {"コードが正しくないか、期限が切れています。", "The code is wrong or has expired."});
        ctx.limiter.Return(key);
        return JsonReply(Json::object());
    });

    // Lists the account's logins, oldest first. An account with none gets an empty array, not an
    // error.
    router.Add("GET", "/users/me/registration", {}, [&ctx](Call& call) {
        Json list = Json::array();
        ctx.storage.Read([&](SqlSession& s) {
            for (const auto& row :
                 s.Query("SELECT social_name, username FROM logins WHERE user_id = ? ORDER BY id",
                         {call.UserId()}))
                list.push_back({{"user_id", std::to_string(call.UserId())},
                                {"social_name", row.Text(0)},
                                {"username", row.Text(1)}});
        });
        return JsonReply(list);
    });

    // Adds a mail and password to an account that has neither. Two rules are checked within the
    // write: one password login per account, and one account per mail.
    router.Add("POST", "/users/me/registration/mail", authed, [&ctx](Call& call) {
        std::string mail = ReadMail(call, "email");
        std::string hash = Hash(ctx, ReadPassword(call, "password"));
        ctx.storage.Write([&](SqlSession& s) {
            if (s.QueryInt("SELECT COUNT(*) FROM logins WHERE user_id = ? AND social_name = ?",
                           {call.UserId(), std::string(kPasswordLogin)}) > 0)
                Fail(409,
                     {"メールアドレスは登録済みです。", "A mail address is already linked to this account."});
            if (FindLogin(s, mail)) MailTaken();
            s.Execute("INSERT INTO logins (user_id, social_name, username, secret_hash, created_at) VALUES "
                      "(?, ?, ?, ?, ?)",
                      {call.UserId(), std::string(kPasswordLogin), mail, hash, ctx.clock.Now()});
        });
        return JsonReply(Json::object(), 201);
    });

    router.Add("PUT", "/users/me/email", authed, [&ctx](Call& call) {
        std::string mail = ReadMail(call, "email");
        ctx.storage.Write([&](SqlSession& s) {
            auto mine = s.QueryOne("SELECT username FROM logins WHERE user_id = ? AND social_name = ?",
                                   {call.UserId(), std::string(kPasswordLogin)});
            if (!mine)
                Fail(409,
                     {"メールアドレスが登録されていません。", "No mail address is linked to this account."});
            // Must come before FindLogin, which would find the player's own row and answer that
            // the mail is taken.
            if (mine->Text(0) == mail) return;
            if (FindLogin(s, mail)) MailTaken();
            s.Execute("UPDATE logins SET username = ? WHERE user_id = ? AND social_name = ?",
                      {mail, call.UserId(), std::string(kPasswordLogin)});
        });
        spdlog::info("mail address of account {} changed", call.UserId());
        return JsonReply(Json::object());
    });

    router.Add("PUT", "/users/me/password", authed, [&ctx](Call& call) {
        std::string current = call.Text("current_password", 1024);
        std::string next = ReadPassword(call, "new_password");
        // Counted per account rather than per address, so guesses at the current password add up
        // wherever they come from.
        std::string key = "password-user:" + std::to_string(call.UserId());
        if (!ctx.limiter.Take(key, kSignInsPerAccountAndAddress, kFailureWindow)) TooMany();
        std::string stored;
        ctx.storage.Read([&](SqlSession& s) {
            auto row = s.QueryOne("SELECT secret_hash FROM logins WHERE user_id = ? AND social_name = ?",
                                  {call.UserId(), std::string(kPasswordLogin)});
            if (!row)
                Fail(409,
                     {"メールアドレスが登録されていません。", "No mail address is linked to this account."});
            stored = row->Text(0);
        });
        // 400, not 401: the token is fine, and a 401 would sign the player out.
        if (!Verify(ctx, stored, current))
            Fail(400, {"現在のパスワードが違います。", "The current password is wrong."});
        ctx.limiter.Clear(key);
        // Takes its own slot after Verify has given one back. Nesting the two would make one
        // request hold two slots, and requests could then wait on each other.
        std::string hash = Hash(ctx, next);
        ctx.storage.Write([&](SqlSession& s) {
            s.Execute("UPDATE logins SET secret_hash = ? WHERE user_id = ? AND social_name = ?",
                      {hash, call.UserId(), std::string(kPasswordLogin)});
            // Other devices sign in again; this one keeps its token.
            s.Execute("UPDATE tokens SET revoked = 1 WHERE user_id = ? AND token_hash <> ?",
                      {call.UserId(), call.caller.tokenHash});
        });
        return JsonReply(Json::object());
    });

    // One route for two steps: with request set it sends a code to the number, without it checks
    // the code and stores the number. The client sends the same number both times.
    router.Add("POST", "/users/me/profile/phone", authed, [&ctx](Call& call) {
        std::string phone = call.Text("phone_number", 64);
        bool request = call.Flag("request");
        if (!ValidPhone(phone))
            Fail(400, {"電話番号が正しくありません。", "That is not a valid phone number."});
        if (request) {
            std::string key = "phone-user:" + std::to_string(call.UserId());
            if (!ctx.limiter.Take(key, 5, kFailureWindow)) TooMany(); // counts code requests
            std::string code = RandomDigits(6);
            ctx.storage.Write([&](SqlSession& s) {
                if (s.QueryInt("SELECT COUNT(*) FROM users WHERE phone_number = ? AND id <> ?",
                               {phone, call.UserId()}))
                    Fail(409, {"この電話番号は既に使われています。", "That phone number is already in use."});
                int64_t now = ctx.clock.Now();
                s.Execute(
                    "UPDATE one_time_codes SET used = 1 WHERE user_id = ? AND purpose = 'phone' AND used = 0",
                    {call.UserId()});
                // The number is stored as target and matched again in the second step, so a code
                // sent to one number cannot confirm another.
                s.Execute("INSERT INTO one_time_codes (user_id, purpose, target, code_hash, expires_at, "
                          "created_at) "
                          "VALUES (?, 'phone', ?, ?, ?, ?)",
                          {call.UserId(), phone, CodeHash(ctx, "phone", code),
                           now + ctx.rules.phoneCodeLifetime, now});
            });
            ctx.mailbox.Deliver(phone, IsoTime(ctx.clock.Now()) + " SMS code: " + code + " (valid for " +
                                           std::to_string(ctx.rules.phoneCodeLifetime / 60) + " minutes)");
            return JsonReply(Json::object());
        }
        // A missing code becomes an empty one and is then treated like a wrong code, which counts
        // as a try.
        std::string code = call.Has("code") ? call.Text("code", 64) : std::string();
        bool ok = false;
        ctx.storage.Write([&](SqlSession& s) {
            ok = false;
            auto row = s.QueryOne(
                "SELECT id, code_hash, attempts FROM one_time_codes WHERE user_id = ? AND "
                "purpose = 'phone' AND target = ? AND used = 0 AND expires_at > ? ORDER BY id DESC",
                {call.UserId(), phone, ctx.clock.Now()});
            if (!row) Fail(409, {"先に認証コードを請求してください。", "Please ask for a code first."});
            // Five wrong codes bring attempts to 5; the sixth try ends here even with the right
            // code and retires it. A further try finds no open code and gets the 409 above.
            if (row->Int(2) >= kCodeAttemptsPerCode) {
                s.Execute("UPDATE one_time_codes SET used = 1 WHERE id = ?", {row->Int(0)});
                return;
            }
            if (row->Text(1) != CodeHash(ctx, "phone", code)) {
                // Returns instead of failing, so that the write completes and the raised count is
                // kept; the 400 follows after it. The branch above returns for the same reason.
                s.Execute("UPDATE one_time_codes SET attempts = attempts + 1 WHERE id = ?", {row->Int(0)});
                return;
            }
            // Checked again although the first step did so: another account may have confirmed the
            // number since the code was sent.
            if (s.QueryInt("SELECT COUNT(*) FROM users WHERE phone_number = ? AND id <> ?",
                           {phone, call.UserId()}))
                Fail(409, {"この電話番号は既に使われています。", "That phone number is already in use."});
            s.Execute("UPDATE one_time_codes SET used = 1 WHERE id = ?", {row->Int(0)});
            s.Execute("UPDATE users SET phone_number = ? WHERE id = ?", {phone, call.UserId()});
            ok = true;
        });
        if (!ok) Fail(400, {"認証コードが正しくありません。", "The code is wrong."});
        return JsonReply(Json::object());
    });
}

} // namespace Tallowmere::Server
