// WebRequest against a real HTTP server on 127.0.0.1: credentials, token renewal and replay, the sign-out
// on a refused renewal, the error envelope, maintenance, icons over TLS, and the shared decoding rule.
#include "shell/core/WebRequest.h"

#include "platform/Scenes.h"
#include "platform/Templates.h"
#include "shell/core/GameManager.h"
#include "support/TestSupport.h"

#include <arpa/inet.h>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <netinet/in.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/x509v3.h>
#include <sys/socket.h>
#include <unistd.h>

using namespace Tallowmere;
using namespace Tallowmere::Platform;
using Tallowmere::Testing::HeadlessTest;
using Tallowmere::Testing::TempDir;
using Tallowmere::Testing::TestHttpServer;

namespace {

// A server that keeps the raw bytes of each request, to see exactly what the client sends (httplib trims
// header values).
class RawHttpServer {
public:
    // Port 0 lets the system pick a free port, and getsockname then reads back which one it was.
    // The socket is already listening before the thread starts, so a client may connect as soon as
    // the constructor returns; its connection waits in the queue until Serve accepts it.
    RawHttpServer() {
        fd_ = socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in addr{};
        addr.sin_family = AF_INET;
        addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        addr.sin_port = 0;
        bind(fd_, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
        listen(fd_, 8);
        socklen_t len = sizeof addr;
        getsockname(fd_, reinterpret_cast<sockaddr*>(&addr), &len);
        port_ = ntohs(addr.sin_port);
        thread_ = std::thread([this] { Serve(); });
    }
    // Serve normally blocks in accept. Shutting the listening socket down makes accept fail, which
    // ends the loop and lets join return. The join has to come before the members are destroyed,
    // because the thread uses the mutex and the request list.
    ~RawHttpServer() {
        shutdown(fd_, SHUT_RDWR);
        close(fd_);
        thread_.join();
    }
    std::string Url() const { return "http://127.0.0.1:" + std::to_string(port_); }
    // Returns a copy made under the lock, so the test can inspect it while the server thread goes
    // on adding requests.
    std::vector<std::string> Requests() {
        std::lock_guard<std::mutex> lock(mutex_);
        return requests_;
    }

private:
    void Serve() {
        while (true) {
            int c = accept(fd_, nullptr, nullptr);
            if (c < 0) return;
            std::string raw;
            char buf[4096];
            // Reads until the blank line that ends the headers and does not wait for a body. The
            // stored text therefore holds the complete headers, but a body is in it just as far as
            // it happened to arrive with them.
            while (raw.find("\r\n\r\n") == std::string::npos) {
                ssize_t n = recv(c, buf, sizeof buf, 0);
                if (n <= 0) break;
                raw.append(buf, static_cast<size_t>(n));
            }
            {
                std::lock_guard<std::mutex> lock(mutex_);
                // Stored before the answer goes out, so a test that has seen its response can rely
                // on finding the request in the list.
                requests_.push_back(raw);
            }
            const char answer[] = "HTTP/1.1 200 OK\r\nContent-Type: application/json\r\nContent-Length: 2\r\n"
                                  "Connection: close\r\n\r\n{}";
            // The length leaves out the literal's closing zero byte, which would otherwise follow
            // the two-byte body. MSG_NOSIGNAL turns a connection the client has already closed
            // into an error result instead of a signal that ends the process.
            send(c, answer, sizeof answer - 1, MSG_NOSIGNAL);
            close(c);
        }
    }
    int fd_ = -1;
    int port_ = 0;
    std::thread thread_;
    std::mutex mutex_;
    std::vector<std::string> requests_;
};

// A throw-away self-signed certificate for 127.0.0.1, written as PEM files.
void WriteSelfSignedCertificate(const std::filesystem::path& certFile, const std::filesystem::path& keyFile) {
    EVP_PKEY* key = EVP_EC_gen("P-256");
    X509* cert = X509_new();
    // X.509 counts versions from zero, so 2 means version 3, the one that allows the extensions
    // added below.
    X509_set_version(cert, 2);
    ASN1_INTEGER_set(X509_get_serialNumber(cert), 1);
    // The validity starts an hour in the past, so a small clock difference does not make the
    // certificate look not yet valid. It ends 24 hours from now.
    X509_gmtime_adj(X509_getm_notBefore(cert), -3600);
    X509_gmtime_adj(X509_getm_notAfter(cert), 24 * 3600);
    X509_set_pubkey(cert, key);
    X509_NAME* name = X509_get_subject_name(cert);
    X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_ASC, reinterpret_cast<const unsigned char*>("127.0.0.1"),
                               -1, -1, 0);
    // Issuer and subject are the same name, as a self-signed certificate requires. The extension
    // context below likewise names this certificate in both roles.
    X509_set_issuer_name(cert, name);
    X509V3_CTX ctx;
    X509V3_set_ctx_nodb(&ctx);
    X509V3_set_ctx(&ctx, cert, cert, nullptr, nullptr, 0);
    // A client that connects to a numeric address checks it against the IP entries of the
    // alternative name, so the common name alone would not do. CA:TRUE lets the same file serve as
    // the trusted root the client is given.
    for (auto [nid, value] : {std::pair{NID_subject_alt_name, "IP:127.0.0.1"},
                              std::pair{NID_basic_constraints, "critical,CA:TRUE"},
                              std::pair{NID_key_usage, "critical,digitalSignature,keyCertSign"}}) {
        X509_EXTENSION* ext = X509V3_EXT_conf_nid(nullptr, &ctx, nid, value);
        // Adding an extension stores a copy, so this function still owns the original and frees it
        // right after.
        X509_add_ext(cert, ext, -1);
        X509_EXTENSION_free(ext);
    }
    // Signing comes last because the signature covers all the fields and extensions set above; a
    // later change would invalidate it.
    X509_sign(cert, key, EVP_sha256());
    FILE* c = fopen(certFile.c_str(), "w");
    PEM_write_X509(c, cert);
    fclose(c);
    FILE* k = fopen(keyFile.c_str(), "w");
    // No cipher and no passphrase are given, so the key is written unencrypted and the server can
    // load it without asking for a password.
    PEM_write_PrivateKey(k, key, nullptr, nullptr, 0, nullptr, nullptr);
    fclose(k);
    X509_free(cert);
    EVP_PKEY_free(key);
}

std::string PngBytes(int w, int h) {
    TempDir dir;
    // Four bytes per pixel, so a 4 by 3 picture needs 48. The picture goes through a file because
    // SavePng writes to a path, and the encoded bytes are then read back for the server to send.
    auto pic = Picture::Create(w, h, std::vector<uint8_t>(static_cast<size_t>(w * h * 4), 90));
    pic->SavePng(dir / "p.png");
    return *ReadFile(dir / "p.png");
}

struct SeenCall {
    std::string method, path, authorization;
    // Kept beside the header's value because httplib returns an empty string for a missing header,
    // which would look the same as a header sent empty.
    bool hasAuthorization;
    std::string contentType, body;
};

// The request handlers run on the server's threads while the test steps frames on its own. The
// mutex therefore guards the recorded calls, the tokens, the prepared answers and the holding
// flag, and the helpers below take it for the test's side.
class WebRequestTest : public HeadlessTest {
protected:
    void SetUp() override {
        auto& s = server.Server();
        // Takes the lock and releases it again before returning. Handlers that need the mutex
        // themselves must call this first, because the mutex is not recursive and locking it twice
        // on one thread would hang.
        auto record = [this](const httplib::Request& req) {
            std::lock_guard<std::mutex> lock(mutex);
            calls.push_back({req.method, req.path, req.get_header_value("Authorization"),
                             req.has_header("Authorization"), req.get_header_value("Content-Type"),
                             req.body});
        };
        s.Get("/users/me", [this, record](const httplib::Request& req, httplib::Response& res) {
            record(req);
            std::lock_guard<std::mutex> lock(mutex);
            if (req.get_header_value("Authorization") == "Bearer " + validToken) {
                res.set_content(R"({"display_name":"ユーザー"})", "application/json");
            } else {
                res.status = 401;
                res.set_content(R"({"message":"unauthorized"})", "application/json");
            }
        });
        s.Post(WebRequest::RefreshToken, [this, record](const httplib::Request& req, httplib::Response& res) {
            record(req);
            std::lock_guard<std::mutex> lock(mutex);
            res.status = refreshStatus;
            res.set_content(refreshBody, "application/json");
            // The token in the answer's body and the token the server accepts from now on are set
            // separately. With an empty renewed token a renewal can succeed and still hand out a
            // token that the next request is refused for.
            if (refreshStatus == 200 && renewedToken.size()) validToken = renewedToken;
        });
        // Answers like "/users/me", but only once the test lets it go.
        s.Get("/held", [this, record](const httplib::Request& req, httplib::Response& res) {
            record(req);
            std::unique_lock<std::mutex> lock(mutex);
            // Waiting gives up the mutex, so the test can change the token or the flag meanwhile.
            // The ten-second limit keeps a server thread from waiting forever when a test ends
            // early.
            released.wait_for(lock, std::chrono::seconds(10), [this] { return !holding; });
            if (req.get_header_value("Authorization") == "Bearer " + validToken) {
                res.set_content("{}", "application/json");
            } else {
                res.status = 401;
                res.set_content(R"({"message":"unauthorized"})", "application/json");
            }
        });
        s.Post("/echo", [record](const httplib::Request& req, httplib::Response& res) {
            record(req);
            res.set_content(req.body, "application/json");
        });
        s.Get("/echo", [record](const httplib::Request& req, httplib::Response& res) {
            record(req);
            res.set_content(req.body, "application/json");
        });
        s.Get("/answer", [this](const httplib::Request&, httplib::Response& res) {
            std::lock_guard<std::mutex> lock(mutex);
            res.status = answerStatus;
            res.set_content(answerBody, "application/json");
        });
        s.Get("/",
              [](const httplib::Request&, httplib::Response& res) { res.set_content("ok", "text/plain"); });
        s.Get("/time", [this](const httplib::Request&, httplib::Response& res) {
            std::lock_guard<std::mutex> lock(mutex);
            res.set_content(answerBody, "text/plain");
        });
        server.Start();
        GameManager::Settings() = ClientSettings{};
        GameManager::Settings().baseURI = server.Url();
        auto& gm = GameManager::Ensure();
        gm.SetPopupPresenter([this](const MessagePopup& p) { popups.push_back(p); });
        gm.SetScreenFader([this](const std::string& name) { fades.push_back(name); });
    }
    void TearDown() override {
        // The settings are static and outlive the fixture, so they are reset here; otherwise the
        // next test would start with the address of a server that is gone.
        GameManager::Settings() = ClientSettings{};
        HeadlessTest::TearDown();
    }
    void SetToken(const std::string& t) { App().Credentials().Set(GameManager::tokenName, t); }
    std::string Token() { return App().Credentials().Get(GameManager::tokenName); }
    void Answer(int status, std::string body) {
        std::lock_guard<std::mutex> lock(mutex);
        answerStatus = status;
        answerBody = std::move(body);
    }
    void RefreshAnswers(int status, std::string body, std::string token) {
        std::lock_guard<std::mutex> lock(mutex);
        refreshStatus = status;
        refreshBody = std::move(body);
        renewedToken = std::move(token);
    }
    std::vector<SeenCall> Calls() {
        std::lock_guard<std::mutex> lock(mutex);
        return calls;
    }
    // Runs the task globally and steps frames until the handler ran once (or the server stays silent).
    ResponseData Run(Task<> task, std::vector<ResponseData>& got) {
        GameManager::RunGlobalTask(std::move(task));
        // ASSERT cannot be used in a function that returns a value, so a timeout is recorded as a
        // failure and the caller receives a default ResponseData instead of reading from an empty
        // list.
        EXPECT_TRUE(RunUntil([&] { return !got.empty(); }));
        return got.empty() ? ResponseData{} : got.back();
    }
    // Steps until no request is in flight any more (a renewal and a replay included).
    void Settle() {
        // Between an answer and the follow-up request it triggers, the number in flight can drop
        // to zero for a moment. The three frames let the waiting task resume and send that
        // request, and the second wait then covers it.
        RunUntil([&] { return App().Network().InFlight() == 0; });
        Frames(3);
        RunUntil([&] { return App().Network().InFlight() == 0; });
        Frames(3);
    }
    // The callback keeps a reference to the list, so the list has to live until the request has
    // finished.
    ResponseCallback Into(std::vector<ResponseData>& got) {
        return [&got](const ResponseData& r) { got.push_back(r); };
    }

    TestHttpServer server;
    std::mutex mutex;
    std::vector<SeenCall> calls;
    std::string validToken = "good";
    int refreshStatus = 200;
    std::string refreshBody;
    std::string renewedToken;
    int answerStatus = 200;
    std::string answerBody;
    std::vector<MessagePopup> popups;
    std::vector<std::string> fades;
    bool holding = false;
    std::condition_variable released;
};

} // namespace

TEST_F(WebRequestTest, RequestSendsJsonWithoutCredentials) {
    // A valid token is stored on purpose: the missing Authorization header then shows that Request
    // leaves the credential out, and not that there was none to send.
    SetToken("good");
    std::vector<ResponseData> got;
    auto r = Run(WebRequest::Request("POST", "/echo", std::string(R"({"email":"a@b"})"), Into(got)), got);
    EXPECT_FALSE(r.Error);
    EXPECT_EQ(r.ResponseCode, 200);
    EXPECT_EQ(r.Response, R"({"email":"a@b"})");
    // The server's handlers record what arrived before they answer.
    auto seen = Calls();
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(seen[0].contentType, "application/json");
    EXPECT_EQ(seen[0].body, R"({"email":"a@b"})");
    EXPECT_FALSE(seen[0].hasAuthorization);

    // Content-Type is set on a request without a body too.
    got.clear();
    Run(WebRequest::AuthedRequest("GET", WebRequest::UserSelf, std::nullopt, Into(got)), got);
    ASSERT_EQ(Calls().size(), 2u);
    EXPECT_EQ(Calls()[1].contentType, "application/json");
    EXPECT_EQ(Calls()[1].authorization, "Bearer good");
}

TEST_F(WebRequestTest, TheBearerHeaderCarriesTheStoredTokenOrNothingAfterTheBlank) {
    RawHttpServer raw;
    GameManager::Settings().baseURI = raw.Url();
    struct Case {
        std::optional<std::string> token;
        std::string header;
    };
    // The line breaks on both sides pin the whole header line. A deleted token and an empty one
    // look the same on the wire: "Bearer", one blank and nothing more.
    const Case cases[] = {{"tok-123", "\r\nAuthorization: Bearer tok-123\r\n"},
                          {std::nullopt, "\r\nAuthorization: Bearer \r\n"},
                          {"", "\r\nAuthorization: Bearer \r\n"}};
    size_t n = 0;
    for (const Case& c : cases) {
        if (c.token)
            SetToken(*c.token);
        else
            App().Credentials().Delete(GameManager::tokenName);
        std::vector<ResponseData> got;
        auto r = Run(WebRequest::AuthedRequest("GET", "/anything", std::nullopt, Into(got)), got);
        EXPECT_FALSE(r.Error);
        auto requests = raw.Requests();
        // The list grows by exactly one request per case. The raw server answers 200 whatever it
        // receives, so even an empty credential starts no renewal here.
        ASSERT_EQ(requests.size(), ++n);
        EXPECT_NE(requests.back().find(c.header), std::string::npos) << requests.back();
        EXPECT_NE(requests.back().find("\r\nContent-Type: application/json\r\n"), std::string::npos);
    }
}

TEST_F(WebRequestTest, AnExpiredTokenIsRenewedOnceAndTheRequestReplayed) {
    SetToken("old");
    // Blanks and another key order: the renewal reads the JSON member, not the text around it.
    RefreshAnswers(200, R"({ "token_type": "bearer", "expires": 3600, "access_token": "new" })", "new");
    std::vector<ResponseData> got;
    auto r = Run(WebRequest::AuthedRequest("GET", WebRequest::UserSelf, std::nullopt, Into(got)), got);
    // Run returns at the first response, so this waits for stragglers. Only then do the counts
    // below prove that the handler ran once and that three requests were the whole exchange.
    Settle();
    ASSERT_EQ(got.size(), 1u);
    EXPECT_FALSE(r.Error);
    EXPECT_EQ(r.ResponseCode, 200);
    EXPECT_EQ(r.Response, R"({"display_name":"ユーザー"})");
    EXPECT_EQ(Token(), "new");
    auto c = Calls();
    ASSERT_EQ(c.size(), 3u);
    EXPECT_EQ(c[0].path, "/users/me");
    EXPECT_EQ(c[0].authorization, "Bearer old");
    EXPECT_EQ(c[1].path, "/login/refresh");
    EXPECT_EQ(c[1].authorization, "Bearer old"); // the expired token is the credential
    EXPECT_EQ(c[2].path, "/users/me");
    EXPECT_EQ(c[2].authorization, "Bearer new");
    EXPECT_TRUE(popups.empty());
}

TEST_F(WebRequestTest, AReplayRefusedAgainSignsThePlayerOutOnce) {
    SetToken("old");
    // The renewal succeeds, but the empty last argument leaves the server accepting just "good".
    // The replay with "still-bad" therefore meets another 401, which is the case under test.
    RefreshAnswers(200, R"({"access_token":"still-bad","expires":3600})", "");
    int handled = 0;
    GameManager::RunGlobalTask(WebRequest::AuthedRequest("GET", WebRequest::UserSelf, std::nullopt,
                                                         [&](const ResponseData&) { ++handled; }));
    // The handler is not expected to run at all, so the popup is the sign to wait for. Settle then
    // gives a wrongly sent fourth request or a late handler call the time to show up.
    ASSERT_TRUE(RunUntil([&] { return !popups.empty(); }));
    Settle();
    EXPECT_EQ(handled, 0);
    EXPECT_EQ(Token(), "");
    ASSERT_EQ(popups.size(), 1u);
    EXPECT_EQ(popups[0].Title.Resolve(), "エラー");
    EXPECT_EQ(popups[0].Description.Resolve(), "もう一度ログインしてください。");
    auto c = Calls();
    ASSERT_EQ(c.size(), 3u); // request, one renewal, one replay: no second renewal
    EXPECT_EQ(c[2].authorization, "Bearer still-bad");
    popups[0].CallbackOK();
    EXPECT_EQ(fades, (std::vector<std::string>{"InitialScene"}));
}

TEST_F(WebRequestTest, ARefusedRenewalSignsThePlayerOutWithoutCallingTheHandler) {
    SetToken("old");
    RefreshAnswers(401, R"({"message":"expired"})", "");
    ExpectError("HTTP/1.1 401 Unauthorized");
    int handled = 0;
    GameManager::RunGlobalTask(WebRequest::AuthedRequest("GET", WebRequest::UserSelf, std::nullopt,
                                                         [&](const ResponseData&) { ++handled; }));
    ASSERT_TRUE(RunUntil([&] { return !popups.empty(); }));
    Settle();
    EXPECT_EQ(handled, 0);
    EXPECT_EQ(Token(), "");
    EXPECT_EQ(popups.size(), 1u);
    auto c = Calls();
    ASSERT_EQ(c.size(), 2u); // the 401 of the renewal itself is not renewed again
    EXPECT_EQ(c[1].path, "/login/refresh");
}

// A refusal that arrives while the player signs out, or of a token they no longer hold, is not renewed:
// the request belonged to a session that has ended (dropped) or was renewed meanwhile (sent again).
TEST_F(WebRequestTest, ARefusalOfATokenNoLongerHeldIsNotRenewed) {
    // The action runs after the server has received "old" and before it answers 401. In the first
    // two rows the request is dropped: one call, no handler. In the last row the stored token is
    // already "good", so the request goes out again with it: two calls, one handler run.
    struct Case {
        const char* name;
        std::function<void()> meanwhile;
        size_t calls;
        int handled;
    } cases[] = {
        {"signing out", [] { WebRequest::SetSigningOut(true); }, 1, 0},
        {"signed out", [this] { SetToken(""); }, 1, 0},
        {"renewed by another request", [this] { SetToken("good"); }, 2, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        {
            std::lock_guard<std::mutex> lock(mutex);
            calls.clear();
            holding = true;
        }
        SetToken("old");
        int handled = 0;
        GameManager::RunGlobalTask(
            WebRequest::AuthedRequest("GET", "/held", std::nullopt, [&](const ResponseData&) { ++handled; }));
        // The action must not run before the request has left with the old token, or the request
        // would simply carry the new state and no stale refusal would occur.
        ASSERT_TRUE(RunUntil([&] { return Calls().size() == 1; })) << "the request reached the server";
        c.meanwhile();
        {
            std::lock_guard<std::mutex> lock(mutex);
            holding = false;
        }
        // The flag is changed under the mutex before the notification, so the waiting handler
        // wakes to find it cleared. A replay finds it cleared too and is answered at once.
        released.notify_all();
        Settle();
        // The mark is static, so it is taken back here; left set, it would make the following rows
        // look like a sign-out as well.
        WebRequest::SetSigningOut(false);
        auto seen = Calls();
        ASSERT_EQ(seen.size(), c.calls);
        for (auto& call : seen)
            EXPECT_NE(call.path, WebRequest::RefreshToken);
        if (c.calls == 2) {
            EXPECT_EQ(seen[1].authorization, "Bearer good");
        }
        EXPECT_EQ(handled, c.handled);
        EXPECT_TRUE(popups.empty());
    }
}

TEST_F(WebRequestTest, A401OnTheRenewalPathReachesItsOwnHandler) {
    SetToken("old");
    RefreshAnswers(401, R"({"message":"expired"})", "");
    ExpectError("HTTP/1.1 401 Unauthorized");
    std::vector<ResponseData> got;
    // The renewal path is exempt from renewal, since answering its own 401 with another renewal
    // would never end. The refusal goes to the handler as an ordinary error, and neither the token
    // nor the screen is touched.
    auto r = Run(WebRequest::AuthedRequest("POST", WebRequest::RefreshToken, std::nullopt, Into(got)), got);
    Settle();
    EXPECT_TRUE(r.Error);
    EXPECT_EQ(r.ResponseCode, 401);
    EXPECT_EQ(r.Response, "expired");
    EXPECT_EQ(Calls().size(), 1u);
    EXPECT_TRUE(popups.empty());
    EXPECT_EQ(Token(), "old");
}

TEST_F(WebRequestTest, RefreshStoresTheAccessTokenMemberOfTheAnswer) {
    struct Case {
        std::string body;
        std::optional<std::string> stored; // nullopt: an error answer, the token stays
    };
    // The token has to be a non-empty string member of a JSON object. The escaped quote is
    // decoded, so t"4 is stored without the backslash, and the row for t5 fails because without
    // braces the text is not a JSON document.
    const Case cases[] = {
        {R"({"access_token":"t1","expires":3600})", "t1"},
        {R"({"access_token": "t2", "expires": 3600})", "t2"},
        {R"({"access_token":"t3","token_type":"bearer","expires":3600})", "t3"},
        {R"({"expires":3600,"access_token":"t\"4"})", "t\"4"},
        {R"({"expires":3600})", std::nullopt},
        {R"({"access_token":123})", std::nullopt},
        {R"({"access_token":""})", std::nullopt},
        {R"("access_token":"t5","expires":1)", std::nullopt},
        {"", std::nullopt},
    };
    ExpectError("トークンの更新の応答に access_token がありません");
    for (const Case& c : cases) {
        SetToken("old");
        RefreshAnswers(200, c.body, "");
        int succeeded = 0;
        std::vector<ResponseData> failed;
        GameManager::RunGlobalTask(WebRequest::Refresh([&] { ++succeeded; }, Into(failed)));
        ASSERT_TRUE(RunUntil([&] { return succeeded + failed.size() > 0; })) << c.body;
        if (c.stored) {
            EXPECT_EQ(succeeded, 1) << c.body;
            EXPECT_EQ(Token(), *c.stored) << c.body;
        } else {
            ASSERT_EQ(failed.size(), 1u) << c.body;
            EXPECT_TRUE(failed[0].Error);
            // The request itself went through, so the status stays 200 although the result is an
            // error. Callers have to look at the Error flag and not at the code alone.
            EXPECT_EQ(failed[0].ResponseCode, 200);
            EXPECT_EQ(failed[0].Response, WebRequest::TokenMissingMessage());
            EXPECT_EQ(Token(), "old") << c.body;
        }
    }
}

TEST_F(WebRequestTest, TheErrorEnvelopeBecomesTheMessage) {
    struct Case {
        int status;
        std::string body;
        std::string message;
    };
    const std::string clientText = "HTTP/1.1 400 Bad Request";
    // A "message" member decides alone when it is present, so null there gives the client's text
    // even beside a valid list. Without it, "messages" must be a list of strings and is joined
    // with line breaks; a single number among them rejects the whole list. An empty list is valid
    // and gives an empty message.
    const Case cases[] = {
        {400, R"({"message":"名前が長すぎます"})", "名前が長すぎます"},
        {400, R"({"messages":["一つ目","二つ目","三つ目"]})", "一つ目\n二つ目\n三つ目"},
        {400, R"({"messages":["ただ一つ"]})", "ただ一つ"},
        {400, R"({"messages":[]})", ""},
        {400, R"({"message":"m","messages":["x"]})", "m"},
        {400, "not json", clientText},
        {400, "", clientText},
        {400, R"(["message"])", clientText},
        {400, R"({"message":5})", clientText},
        {400, R"({"message":null,"messages":["x"]})", clientText},
        {400, R"({"messages":"text"})", clientText},
        {400, R"({"messages":["a",1]})", clientText},
        {400, R"({"error":"other key"})", clientText},
        {500, R"({"message":"内部エラー"})", "内部エラー"},
        {500, "<html>", "HTTP/1.1 500 Internal Server Error"},
    };
    ExpectError("HTTP/1.1 400 Bad Request");
    ExpectError("HTTP/1.1 500 Internal Server Error");
    for (const Case& c : cases) {
        Answer(c.status, c.body);
        std::vector<ResponseData> got;
        auto r = Run(WebRequest::AuthedRequest("GET", "/answer", std::nullopt, Into(got)), got);
        EXPECT_TRUE(r.Error) << c.body;
        EXPECT_EQ(r.ResponseCode, c.status) << c.body;
        EXPECT_EQ(r.Response, c.message) << c.body;
    }
    EXPECT_TRUE(popups.empty());
}

TEST_F(WebRequestTest, NoAnswerIsAnErrorWithStatusZeroAndTheClientsText) {
    // Starting a server and stopping it again yields an address on which nothing listens any more,
    // so the connection fails without depending on a fixed port number.
    TestHttpServer silent;
    silent.Start();
    GameManager::Settings().baseURI = silent.Url();
    silent.Server().stop();
    ExpectError("127.0.0.1");
    std::vector<ResponseData> got;
    auto r = Run(WebRequest::Request("GET", "/users/me", std::nullopt, Into(got)), got);
    EXPECT_TRUE(r.Error);
    EXPECT_EQ(r.ResponseCode, 0);
    EXPECT_NE(r.Response.find("127.0.0.1"), std::string::npos) << r.Response;
}

TEST_F(WebRequestTest, A403ReachesTheHandlerFirstThenOneMaintenancePopup) {
    Answer(403, R"({"message":"ただいまメンテナンス中です"})");
    ExpectError("HTTP/1.1 403 Forbidden");
    std::vector<ResponseData> got;
    std::vector<size_t> popupsSeenByHandler;
    auto handler = [&](const ResponseData& r) {
        // Notes how many popups exist at the moment the handler runs. A zero for the first call,
        // together with one popup afterwards, proves the order.
        popupsSeenByHandler.push_back(popups.size());
        got.push_back(r);
    };
    GameManager::RunGlobalTask(WebRequest::AuthedRequest("GET", "/answer", std::nullopt, handler));
    ASSERT_TRUE(RunUntil([&] { return got.size() == 1; }));
    EXPECT_EQ(popupsSeenByHandler[0], 0u);
    EXPECT_EQ(got[0].Response, "ただいまメンテナンス中です");
    EXPECT_EQ(got[0].ResponseCode, 403);
    ASSERT_EQ(popups.size(), 1u);
    EXPECT_EQ(popups[0].Description.Resolve(), "ただいまメンテナンス中です");

    // A second 403 (here on a request without credentials) while the popup is open adds none.
    GameManager::RunGlobalTask(WebRequest::Request("GET", "/answer", std::nullopt, handler));
    ASSERT_TRUE(RunUntil([&] { return got.size() == 2; }));
    EXPECT_EQ(popups.size(), 1u);
    popups[0].CallbackOK();
    EXPECT_EQ(fades, (std::vector<std::string>{"InitialScene"}));
}

TEST_F(WebRequestTest, AGetWithABodyWarnsAndStillSendsIt) {
    RawHttpServer raw;
    GameManager::Settings().baseURI = raw.Url();
    ExpectWarning("GETリクエストにパラメータは使えない");
    std::vector<ResponseData> got;
    Run(WebRequest::AuthedRequest("GET", "/echo", std::string("{\"x\":1}"), Into(got)), got);
    ASSERT_EQ(raw.Requests().size(), 1u);
    EXPECT_EQ(raw.Requests()[0].rfind("GET /echo HTTP/1.1\r\n", 0), 0u);
    // The body {"x":1} is 7 bytes long. The length header is checked in place of the body, because
    // the raw server stops reading at the end of the headers.
    EXPECT_NE(raw.Requests()[0].find("\r\nContent-Length: 7\r\n"), std::string::npos) << raw.Requests()[0];
}

TEST_F(WebRequestTest, HandlersStillRunAfterTheScreenChanged) {
    Templates::LoadDefaults(); // the stand-ins below replace the real screens
    Templates::Add("HomeScene", nlohmann::json::parse(R"({"kind": "Node"})"));
    Templates::Add("InitialScene", nlohmann::json::parse(R"({"kind": "Node"})"));
    Scenes::Load("HomeScene", LoadMode::Single);
    std::vector<ResponseData> got;
    // The manager owns this task, not the screen. The next line replaces the screen before any
    // frame has run, so the answer arrives when the screen that was open at the start is gone.
    GameManager::RunGlobalTask(WebRequest::AuthedRequest("POST", "/echo", std::string("{}"), Into(got)));
    Scenes::Load("InitialScene", LoadMode::Single);
    ASSERT_TRUE(RunUntil([&] { return !got.empty(); }));
    EXPECT_FALSE(got[0].Error);
}

TEST_F(WebRequestTest, NoTokenOrAuthorizationHeaderReachesTheLog) {
    bool debug = Log::DebugEnabled();
    Log::SetDebugEnabled(true);
    SetToken("secret-old-token");
    // The renewal makes both tokens pass through the client: the old one is refused and sent for
    // renewal, the new one is stored and used for the replay. Their common prefix lets one search
    // below find either of them.
    RefreshAnswers(200, R"({"access_token":"secret-new-token","expires":1})", "secret-new-token");
    std::vector<ResponseData> got;
    Run(WebRequest::AuthedRequest("GET", WebRequest::UserSelf, std::nullopt, Into(got)), got);
    got.clear();
    Run(WebRequest::Request("POST", "/echo", std::string(R"({"email":"a@b","password":"hunter2"})"),
                            Into(got)),
        got);
    Log::SetDebugEnabled(debug);
    for (auto& line : LogLines().Records()) {
        EXPECT_EQ(line.text.find("secret-"), std::string::npos) << line.text;
        EXPECT_EQ(line.text.find("Bearer"), std::string::npos) << line.text;
        EXPECT_EQ(line.text.find("hunter2"), std::string::npos) << line.text;
    }
}

TEST_F(WebRequestTest, CheckConnectionAndServerTime) {
    int ok = 0;
    std::vector<ResponseData> failed;
    GameManager::Ensure().CheckConnection([&] { ++ok; }, Into(failed));
    ASSERT_TRUE(RunUntil([&] { return ok + failed.size() > 0; }));
    EXPECT_EQ(ok, 1);

    struct Case {
        std::string body;
        std::optional<double> unixSeconds;
    };
    // The first three rows name nearly the same moment: 21:00 at +09:00 is 12:00 UTC. The second
    // also has JSON quotes, a line break and half a second, which must survive as .5; the third
    // has no zone and is read as local time.
    const Case cases[] = {
        {"2026-04-01T12:00:00Z", 1775044800.0},
        {"\"2026-04-01T21:00:00.5+09:00\"\n", 1775044800.5},
        {"2026-04-01 21:00:00", 1775044800.0}, // local time (the test's zone is Japan)
        {"soon", std::nullopt},
    };
    ExpectError("応答を読み取れません (HTTP 200): not a date-time: soon");
    for (const Case& c : cases) {
        Answer(200, c.body);
        std::optional<TimePoint> time;
        failed.clear();
        GameManager::Ensure().GetServerDate([&](TimePoint t) { time = t; }, Into(failed));
        ASSERT_TRUE(RunUntil([&] { return time || !failed.empty(); })) << c.body;
        if (c.unixSeconds) {
            ASSERT_TRUE(time) << c.body;
            EXPECT_DOUBLE_EQ(TimeUtil::GetUnixTime(*time), *c.unixSeconds) << c.body;
        } else {
            ASSERT_EQ(failed.size(), 1u);
            EXPECT_TRUE(failed[0].Error);
            EXPECT_EQ(failed[0].ResponseCode, 200);
            EXPECT_NE(failed[0].Response.find("soon"), std::string::npos);
        }
    }

    // A connection check that gets no answer hands the error over.
    TestHttpServer silent;
    silent.Start();
    GameManager::Settings().baseURI = silent.Url();
    silent.Server().stop();
    ExpectError("127.0.0.1");
    failed.clear();
    GameManager::Ensure().CheckConnection([&] { ++ok; }, Into(failed));
    ASSERT_TRUE(RunUntil([&] { return !failed.empty(); }));
    EXPECT_EQ(failed[0].ResponseCode, 0);
    // Still the one success from the start of the test, so the failed check did not call the
    // success handler as well.
    EXPECT_EQ(ok, 1);
}

namespace {
struct st_Sample {
    int card_id = 0;
    std::string name;
    TM_FIELDS(st_Sample, card_id, name)
};
} // namespace

TEST_F(WebRequestTest, AnUndecodableSuccessBodyReachesTheErrorHandler) {
    struct Case {
        std::string body;
        bool numericText;
        bool decodes;
    };
    // The second and third rows send the same body: the text "12" becomes 12 with numeric text
    // allowed and is an error without it. A fraction is refused for a whole-number member instead
    // of being cut to 1.
    const Case cases[] = {
        {R"({"card_id":12,"name":"炎"})", false, true},
        {R"({"card_id":"12","name":"炎"})", true, true},
        {R"({"card_id":"12","name":"炎"})", false, false},
        {R"({"card_id":1.5})", false, false},
        {"<html>oops</html>", false, false},
    };
    ExpectError("応答を読み取れません (HTTP 200)");
    for (const Case& c : cases) {
        Answer(200, c.body);
        std::vector<ResponseData> got;
        Run(WebRequest::AuthedRequest("GET", "/answer", std::nullopt, Into(got)), got);
        // The request counts as a success for all the rows because the status is 200. Whether the
        // body fits the type is decided in DecodeResponse, which then calls exactly one of the two
        // handlers.
        ASSERT_EQ(got.size(), 1u);
        std::optional<st_Sample> decoded;
        std::vector<ResponseData> errors;
        DecodeResponse<st_Sample>(
            got[0], [&](st_Sample s) { decoded = s; }, Into(errors), Json::Options{c.numericText});
        if (c.decodes) {
            ASSERT_TRUE(decoded) << c.body;
            EXPECT_EQ(decoded->card_id, 12);
            EXPECT_EQ(decoded->name, "炎");
            EXPECT_TRUE(errors.empty());
        } else {
            EXPECT_FALSE(decoded) << c.body;
            ASSERT_EQ(errors.size(), 1u) << c.body;
            EXPECT_TRUE(errors[0].Error);
            EXPECT_EQ(errors[0].ResponseCode, 200);
            EXPECT_NE(errors[0].Response.find("応答を読み取れませんでした。"), std::string::npos);
        }
    }

    // An error answer passes through unchanged; absent handlers are skipped.
    ResponseData refused{true, "もう一度", 409};
    std::vector<ResponseData> errors;
    DecodeResponse<st_Sample>(refused, std::function<void(st_Sample)>{}, Into(errors));
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_EQ(errors[0].Response, "もう一度");
    EXPECT_EQ(errors[0].ResponseCode, 409);
    // Calling an empty std::function would throw, so this line passes only if both handlers are
    // checked before use.
    DecodeResponse<st_Sample>(ResponseData{false, "{}", 200}, std::function<void(st_Sample)>{},
                              ResponseCallback{});
}

TEST_F(WebRequestTest, IconsAreFetchedOverHttpsEvenWhenTheAddressSaysHttp) {
    // The replacement covers the whole text and not just its beginning, so an address inside the
    // query is changed too.
    EXPECT_EQ(WebRequest::SecureAddress("http://cdn.example.net/a.png?from=http://x"),
              "https://cdn.example.net/a.png?from=https://x");
    EXPECT_EQ(WebRequest::SecureAddress("https://cdn.example.net/a.png"), "https://cdn.example.net/a.png");

    TempDir tls;
    WriteSelfSignedCertificate(tls / "cert.pem", tls / "key.pem");
    httplib::SSLServer secure((tls / "cert.pem").c_str(), (tls / "key.pem").c_str());
    ASSERT_TRUE(secure.is_valid());
    secure.set_keep_alive_max_count(1); // no idle connection holds up stop()
    std::string png = PngBytes(4, 3);
    // Atomic because the handler counts on the server's thread while the test reads the value on
    // its own.
    std::atomic<int> hits{0};
    secure.Get("/icons/me.png", [&](const httplib::Request&, httplib::Response& res) {
        ++hits;
        res.set_content(png, "image/png");
    });
    // Binding happens before the thread starts, so the port is known here. The loop below then
    // waits until the server really runs, for five seconds at most.
    int port = secure.bind_to_any_port("127.0.0.1");
    std::thread thread([&] { secure.listen_after_bind(); });
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (!secure.is_running() && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    // The client is given the server's own certificate as its trusted root; without it the
    // handshake with a self-signed certificate would be refused.
    App().Network().SetCaFile((tls / "cert.pem").string());

    // The address says http, but the port speaks TLS alone. A picture can arrive just when the
    // client has changed the scheme before connecting.
    std::string base = "http://127.0.0.1:" + std::to_string(port);
    std::optional<Sprite> icon;
    GameManager::RunGlobalTask(WebRequest::GetUserIcon(base + "/icons/me.png", [&](Sprite s) { icon = s; }));
    EXPECT_TRUE(RunUntil([&] { return icon.has_value(); }));
    ASSERT_TRUE(icon && icon->picture);
    EXPECT_EQ(icon->picture->width, 4);
    EXPECT_EQ(icon->picture->height, 3);
    EXPECT_EQ(hits.load(), 1);

    // A missing picture gives an empty sprite and shows nothing.
    icon.reset();
    GameManager::RunGlobalTask(
        WebRequest::GetUserIcon(base + "/icons/none.png", [&](Sprite s) { icon = s; }));
    EXPECT_TRUE(RunUntil([&] { return icon.has_value(); }));
    EXPECT_TRUE(icon && icon->Empty());
    icon.reset();
    // An empty address still calls the handler with an empty sprite, so code that waits for the
    // icon does not wait forever.
    GameManager::RunGlobalTask(WebRequest::GetUserIcon("", [&](Sprite s) { icon = s; }));
    EXPECT_TRUE(RunUntil([&] { return icon.has_value(); }));
    EXPECT_TRUE(icon->Empty());

    // Stopping makes the listening call return, which lets the join finish. Both must happen
    // before the function ends, because the server's handler refers to the local picture bytes and
    // counter.
    secure.stop();
    thread.join();
}
