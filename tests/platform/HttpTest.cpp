// HTTP over a real server on 127.0.0.1: answers, errors, headers, bodies, pictures, and completion inside
// the frame loop.
#include "platform/Http.h"

#include "platform/Picture.h"
#include "support/TestSupport.h"

using namespace Tallowmere::Platform;
using Tallowmere::Testing::HeadlessTest;
using Tallowmere::Testing::TestHttpServer;

namespace {
// Runs the HTTP client against a local server and checks what reaches the caller. SetUp registers
// the routes and then starts the server; a test starts a request, and Wait steps the frame loop
// until the call is done and hands back its response. Server handlers run on the server's thread,
// while completion handlers and awaiting tasks run in the frame loop, so a request on the app's
// client shows no result until that loop steps. The abort test has a client of its own and steps
// it by hand.
class HttpTest : public HeadlessTest {
protected:
    void SetUp() override {
        auto& s = server.Server();
        s.Get("/hello", [](const httplib::Request&, httplib::Response& res) {
            res.set_content("{\"hello\":\"世界\"}", "application/json");
        });
        // Reflects the request so a test can see what arrived: the body comes back unchanged and
        // Authorization comes back as X-Auth. The request's content type goes through the fixture
        // instead, because the answer sets its own.
        s.Post("/echo", [this](const httplib::Request& req, httplib::Response& res) {
            echoContentType = req.get_header_value("Content-Type");
            res.set_header("X-Auth", req.get_header_value("Authorization"));
            res.set_content(req.body, "application/json");
        });
        s.Put("/missing", [](const httplib::Request&, httplib::Response& res) {
            res.status = 404;
            res.set_content("{\"message\":\"no such thing\"}", "application/json");
        });
        s.Get("/picture", [](const httplib::Request&, httplib::Response& res) {
            // All 24 bytes are 200, alpha included, and PNG is lossless, so the client must read
            // exactly 200 back. The file is read in binary mode, since newline translation would
            // damage the PNG.
            auto pic = Picture::Create(3, 2, std::vector<uint8_t>(3 * 2 * 4, 200));
            auto file = std::filesystem::temp_directory_path() / "tm-http-test.png";
            pic->SavePng(file);
            std::ifstream in(file, std::ios::binary);
            std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
            res.set_content(bytes, "image/png");
        });
        // One byte at a time, for longer than the time-out of the test below in all (a type that is sent
        // uncompressed, so every byte leaves at once).
        s.Get("/trickle", [](const httplib::Request&, httplib::Response& res) {
            // The offset is the number of bytes sent so far, so the body ends after 12 bytes at
            // 250 ms each: about 3 s in all, with no long gap between two bytes.
            res.set_chunked_content_provider("application/octet-stream",
                                             [](size_t offset, httplib::DataSink& sink) {
                                                 if (offset >= 12) {
                                                     sink.done();
                                                     return true;
                                                 }
                                                 std::this_thread::sleep_for(std::chrono::milliseconds(250));
                                                 sink.write("x", 1);
                                                 return true;
                                             });
        });
        // The routes are in place before the server's thread begins to answer.
        server.Start();
    }
    // A template, so that plain and picture calls share it. A call that never finishes is only a
    // non-fatal failure here, and the test goes on with whatever Response() gives.
    template <class Call>
    auto Wait(const Call& call) {
        EXPECT_TRUE(RunUntil([&] { return call.Done(); }));
        return call.Response();
    }
    // Each test gets a fresh fixture and so its own server, which is why a test may stop it.
    TestHttpServer server;
    std::string echoContentType; // written by the server's thread before it answers
};
} // namespace

TEST_F(HttpTest, GetReturnsStatusAndUtf8Body) {
    auto r = Wait(Http::Get(server.Url("/hello")));
    EXPECT_FALSE(r.error);
    EXPECT_EQ(r.status, 200);
    EXPECT_EQ(r.body, "{\"hello\":\"世界\"}");
    // Asked for in lower case although the server sends "Content-Type": the lookup ignores case.
    EXPECT_EQ(r.Header("content-type"), "application/json");
}

TEST_F(HttpTest, PostSendsBodyAndHeaders) {
    auto r = Wait(Http::Send("POST", server.Url("/echo"), std::string("{\"a\":1}"),
                             {{"Authorization", "Bearer "}, {"Content-Type", "application/json"}}));
    EXPECT_EQ(r.body, "{\"a\":1}");
    EXPECT_EQ(r.Header("X-Auth"), "Bearer"); // the server drops the trailing blank
    EXPECT_EQ(echoContentType, "application/json");
}

TEST_F(HttpTest, ErrorStatusKeepsTheBodyAndSetsTheErrorText) {
    auto r = Wait(Http::Send("PUT", server.Url("/missing"), nullptr));
    // The transfer itself worked, but a 404 still counts as an error; the real status tells it
    // from a failed connection, which has status 0.
    EXPECT_TRUE(r.error);
    EXPECT_EQ(r.status, 404);
    EXPECT_EQ(r.errorText, "HTTP/1.1 404 Not Found");
    EXPECT_EQ(r.body, "{\"message\":\"no such thing\"}");
}

TEST_F(HttpTest, RefusedConnectionIsAnErrorWithStatusZero) {
    // Stopping the server leaves nothing listening on this port, so the connection is refused.
    int port = server.Port();
    server.Server().stop();
    auto r = Wait(Http::Get("http://127.0.0.1:" + std::to_string(port) + "/hello"));
    EXPECT_TRUE(r.error);
    EXPECT_EQ(r.status, 0);
    EXPECT_FALSE(r.errorText.empty());
}

TEST_F(HttpTest, PictureDownloadDecodesToRgba) {
    auto r = Wait(Http::GetPicture(server.Url("/picture")));
    ASSERT_FALSE(r.error) << r.errorText;
    ASSERT_NE(r.picture, nullptr);
    EXPECT_EQ(r.picture->width, 3);
    EXPECT_EQ(r.picture->height, 2);
    EXPECT_EQ(r.picture->rgba[0], 200);
    // This answer arrives with status 200 but holds JSON, so the error comes from decoding and not
    // from the transfer.
    auto bad = Wait(Http::GetPicture(server.Url("/hello")));
    EXPECT_TRUE(bad.error);
    EXPECT_EQ(bad.picture, nullptr);
}

TEST_F(HttpTest, ATaskAwaitsTheAnswerAndResumesInTheFrameLoop) {
    TaskScope scope;
    HttpResponse got;
    bool done = false;
    // The lambda captures nothing, because the temporary closure is gone after this statement
    // while the coroutine is still suspended. Parameters live on in the coroutine's frame, and url
    // is taken by value since its argument is a temporary too.
    scope.Run([](std::string url, HttpResponse& out, bool& d) -> Task<> {
        out = co_await Http::Get(url);
        d = true;
    }(server.Url("/hello"), got, done));
    EXPECT_FALSE(done);
    EXPECT_TRUE(RunUntil([&] { return done; }));
    EXPECT_EQ(got.status, 200);
}

TEST_F(HttpTest, HandlersRunOnlyWhenTheFrameLoopSteps) {
    auto call = Http::Get(server.Url("/hello"));
    int calls = 0;
    call.OnComplete([&](const HttpResponse&) { ++calls; });
    std::this_thread::sleep_for(std::chrono::milliseconds(50)); // the answer is ready on the socket
    // Still zero after the pause: the step runs the handler, not the arrival of the answer.
    EXPECT_EQ(calls, 0);
    RunUntil([&] { return call.Done(); });
    EXPECT_EQ(calls, 1);
    call.OnComplete([&](const HttpResponse&) { ++calls; }); // already done: at once
    EXPECT_EQ(calls, 2);
}

TEST_F(HttpTest, AServerThatNeverAnswersEndsTheRequestAsAFailedTransferAfterTheTimeOut) {
    Tallowmere::Testing::SilentServer silent;
    App().Network().SetTimeout(1);
    auto started = std::chrono::steady_clock::now();
    auto r = Wait(Http::Send("POST", silent.Url("/login"), std::string("{}")));
    double waited = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
    EXPECT_TRUE(r.error);
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.errorText, "no answer from the server within 1 s");
    // The lower bound leaves 0.1 s of slack for timer precision.
    EXPECT_GE(waited, 0.9) << "not before the time-out";
    // One connection only: the timed-out POST is not sent again.
    EXPECT_EQ(silent.Accepted(), 1);
}

TEST_F(HttpTest, AnAnswerThatKeepsComingIsNotCutByTheTimeOut) {
    // The trickled answer takes about 3 s, longer than this limit, yet must succeed: bytes that
    // keep arriving hold the time-out off.
    App().Network().SetTimeout(2);
    EXPECT_EQ(App().Network().Timeout(), 2);
    auto r = Wait(Http::Get(server.Url("/trickle")));
    EXPECT_FALSE(r.error) << r.errorText;
    EXPECT_EQ(r.body, std::string(12, 'x'));
    // Zero stands for the default, not for an unlimited wait.
    App().Network().SetTimeout(0);
    EXPECT_EQ(App().Network().Timeout(), HttpClient::cDefaultTimeoutSeconds);
}

// An aborted request ends at once, handle and all, without waiting for the next step of the client; its
// handlers never run, and the others go on.
TEST_F(HttpTest, AnAbortedRequestEndsAtOnce) {
    // Separate from the app's client, so the frame loop does not step it and the in-flight counts
    // cover these two requests alone.
    HttpClient http;
    int calls = 0;
    auto aborted = http.Start("GET", server.Url("/hello"), nullptr, {});
    aborted.OnComplete([&](const HttpResponse&) { ++calls; });
    auto kept = http.Start("GET", server.Url("/hello"), nullptr, {});
    EXPECT_EQ(http.InFlight(), 2u);
    aborted.Abort();
    EXPECT_EQ(http.InFlight(), 1u);
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (!kept.Done() && std::chrono::steady_clock::now() < deadline) {
        http.Wait(10);
        http.Step();
    }
    EXPECT_EQ(kept.Response().status, 200);
    // An aborted call never becomes done, so a loop that waits for Done() on it would not end.
    EXPECT_FALSE(aborted.Done());
    EXPECT_EQ(calls, 0);
    EXPECT_EQ(http.InFlight(), 0u);
}
