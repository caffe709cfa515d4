// The battle reports against a real HTTP server on 127.0.0.1: the bodies as the API server reads them
// (booleans as 1 or 0, the room id as decimal text with its sign, the log array), the decoded answer,
// and errors and undecodable answers reaching the error handler.
#include "api/BattlesRequest.h"

#include "shell/core/GameManager.h"
#include "support/TestSupport.h"

#include <mutex>
#include <nlohmann/json.hpp>

using namespace Tallowmere;
using namespace Tallowmere::Testing;

namespace {

// Sends battle reports to a local server and checks both ends: what arrived there and which
// handler ran here. One recorder serves both report paths, stores each parsed body and replies
// with the fixture's status and answer. A test therefore sets up its reply first, sends, steps
// frames with RunUntil until a handler has left its mark, and then reads Body(i), where i counts
// requests over both paths in order of arrival. The recorder runs on the server's thread, so the
// mutex guards the bodies.
class BattlesRequestTest : public HeadlessTest {
protected:
    // Both routes are registered before Start, so the first report already finds its handler. The
    // settings are reset first, which leaves baseURI as the one value that differs from the
    // defaults.
    void SetUp() override {
        auto record = [this](const httplib::Request& req, httplib::Response& res) {
            std::lock_guard<std::mutex> lock(mutex);
            // With exceptions turned off, a body that is no JSON is stored as a discarded value
            // and fails the later comparison, instead of throwing inside the server's handler.
            bodies.push_back(nlohmann::json::parse(req.body, nullptr, false));
            res.status = status;
            res.set_content(answer, "application/json");
        };
        server.Server().Post("/battles/begin", record);
        server.Server().Post("/battles/complete", record);
        server.Start();
        GameManager::Settings() = ClientSettings{};
        GameManager::Settings().baseURI = server.Url();
        App().Credentials().Set(GameManager::tokenName, "token-1");
    }
    void TearDown() override {
        GameManager::Settings() = ClientSettings{};
        HeadlessTest::TearDown();
    }
    nlohmann::json Body(size_t i) {
        std::lock_guard<std::mutex> lock(mutex);
        // An index past the recorded requests gives a null value instead of reading beyond the
        // vector.
        return i < bodies.size() ? bodies[i] : nlohmann::json();
    }

    TestHttpServer server;
    std::mutex mutex;
    std::vector<nlohmann::json> bodies;
    int status = 200;
    std::string answer = "{}";
};

} // namespace

TEST_F(BattlesRequestTest, TheBeginReportSendsTheOpponentAndTheRoomHashAsDecimalText) {
    // Each pass waits for its answer before the next report goes out, which ties Body(0), Body(1)
    // and Body(2) to 7, -123456 and 0.
    for (int32_t room : {7, -123456, 0}) {
        bool done = false;
        BattlesRequest::SendBattleBegin(
            "42", room, [&] { done = true; }, [](const ResponseData&) { FAIL(); });
        ASSERT_TRUE(RunUntil([&] { return done; }));
    }
    // Comparing the whole object also proves that no third key is sent.
    EXPECT_EQ(Body(0), (nlohmann::json{{"opponent_id", "42"}, {"room_id", "7"}}));
    EXPECT_EQ(Body(1)["room_id"], "-123456");
    EXPECT_EQ(Body(2)["room_id"], "0");
}

TEST_F(BattlesRequestTest, TheCompleteReportSendsIntegersTheSummaryAndTheLogAndDecodesTheAnswer) {
    answer = R"({"ranked_results":{"before_match":{"rank_id":3,"rank_points":95,"ranking":12},)"
             R"("results":{"rank_id":4,"rank_points":103,"ranking":9},)"
             R"("rewards":[{"reward_type":3,"quantity":30,"reward_id":0,"name":"stones","icon_uri":""}]},)"
             R"("character":{"character_id":2,"user_id":5,"level_before":1,"level_after":2,)"
             R"("experience_before":90,"experience_after":190,"change":100,"daily_limit":true},)"
             R"("gacha":{"before":100,"change":30,"after":130,"limit":false}})";
    nlohmann::json logs = nlohmann::json::array(
        {{{"time", 1.5}, {"type", "CHARA_MOVE"}, {"owner", "me"}, {"value", {{"x", 2}, {"y", 1}}}}});
    std::optional<BattlesRequest::BattleCompleteResponse> got;
    // 0.125 and 58.5f have exact binary forms, so they survive the way through JSON text
    // unchanged. The braces fill the frame rates in the order max, min, average.
    BattlesRequest::SendBattleComplete(
        true, true, true, 0.125, {60, 30, 58.5f}, logs,
        [&](const BattlesRequest::BattleCompleteResponse& r) { got = r; },
        [](const ResponseData&) { FAIL(); });
    ASSERT_TRUE(RunUntil([&] { return got.has_value(); }));
    const nlohmann::json body = Body(0);
    EXPECT_EQ(body["valid"], 1);
    EXPECT_EQ(body["disconnected"], 1);
    EXPECT_EQ(body["victory"], 1);
    // nlohmann::json compares integers and floating-point numbers by value, so 1.0 would pass the
    // comparison with 1 above; this check rules it out as well.
    EXPECT_TRUE(body["valid"].is_number_integer()) << "integers, not booleans";
    EXPECT_DOUBLE_EQ(body["delay_time"].get<double>(), 0.125);
    EXPECT_EQ(body["fps_log"], (nlohmann::json{{"max", 60.0}, {"min", 30.0}, {"average", 58.5}}));
    EXPECT_EQ(body["logs"], logs);
    std::vector<std::string> keys;
    for (auto it = body.begin(); it != body.end(); ++it)
        keys.push_back(it.key());
    // The six keys are the ones checked above: valid, disconnected, victory, delay_time, fps_log
    // and logs.
    EXPECT_EQ(keys.size(), 6u);

    EXPECT_EQ(got->ranked_results.before_match.rank_points, 95);
    EXPECT_EQ(got->ranked_results.results.rank_id, 4);
    ASSERT_EQ(got->ranked_results.rewards.size(), 1u);
    EXPECT_EQ(got->ranked_results.rewards[0].quantity, 30);
    EXPECT_EQ(got->character.experience_after, 190u);
    EXPECT_TRUE(got->character.daily_limit);
    EXPECT_EQ(got->gacha.after, 130u);
}

TEST_F(BattlesRequestTest, ErrorsAndUndecodableAnswersReachTheErrorHandler) {
    const struct {
        int status;
        const char* body;
        bool expectError;
    } cases[] = {
        {409, R"({"message":"There is no battle to report."})", true},
        {200, R"({"gacha":"lots"})", true},
        {200, "not json", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.body);
        status = c.status;
        answer = c.body;
        ExpectError(c.status == 409 ? "409" : "応答を読み取れません");
        std::optional<ResponseData> error;
        bool success = false;
        BattlesRequest::SendBattleComplete(
            false, false, false, 0, {}, nlohmann::json::array(), [&](const auto&) { success = true; },
            [&](const ResponseData& r) { error = r; });
        // Waiting for either handler lets a wrong success end the wait at once and be reported by
        // the next check, not as a timeout.
        ASSERT_TRUE(RunUntil([&] { return error.has_value() || success; }));
        EXPECT_FALSE(success);
        ASSERT_TRUE(error.has_value());
        EXPECT_TRUE(error->Error);
        if (c.status == 409) {
            EXPECT_EQ(error->Response, "There is no battle to report.");
        }
    }
}
