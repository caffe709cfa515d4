// DataManager against a real HTTP server on 127.0.0.1 that plays the master-data file store (the sample
// documents of data/master) and the API server: the version check, the full load with its progress and
// order, failed and unreadable documents, the rank table, the one instance, and the hooks it installs.
#include "masterdata/DataManager.h"
#include "platform/Node.h"
#include "shell/core/CommonUtils.h"
#include "shell/core/GameManager.h"
#include "shell/core/WebRequest.h"
#include "support/TestSupport.h"

#include <algorithm>
#include <fstream>
#include <map>
#include <mutex>
#include <sstream>

using namespace Tallowmere;
using namespace Tallowmere::Platform;
using Tallowmere::Testing::HeadlessTest;
using Tallowmere::Testing::SourceDir;
using Tallowmere::Testing::TestHttpServer;

namespace {

// These names serve both as file names in data/master and as the last part of the request path.
// There are fourteen; a full load fetches all but "Version", which makes the thirteen counted
// below.
const char* const kDocuments[] = {"Version", "Common",    "News",      "Cards",  "CardWord",
                                  "Attacks", "Timelines", "SourcePos", "Debuff", "Character",
                                  "Object",  "Help_ja",   "Help_en",   "Word"};

// Reads the file as raw bytes, so the served text equals the file on every platform. A missing
// file gives an empty text and no error here; it would show up later as an unreadable document.
std::string SampleDocument(const std::string& name) {
    std::ifstream in(SourceDir() / "data" / "master" / name, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// Serves each document and the rank table from answers the tests can swap between loads. The
// server's handlers run on its worker threads while the test runs on its own, so documents and
// ranks are read and changed under the mutex.
class DataManagerLoadTest : public HeadlessTest {
protected:
    struct Answer {
        int status = 200;
        std::string body;
    };

    void SetUp() override {
        ServeSampleSet();
        auto& s = server.Server();
        // A load opens a connection per document and keeps it open; more workers than connections keep a
        // second load from waiting for a worker to time out.
        s.new_task_queue = [] { return new httplib::ThreadPool(32); };
        // The captured name selects the answer, with its status and body. A name the map does not
        // hold gets a 404, so a request for an unknown document appears as a failed load.
        s.Get(R"(/public/(\w+))", [this](const httplib::Request& req, httplib::Response& res) {
            std::lock_guard<std::mutex> lock(mutex);
            auto it = documents.find(req.matches[1].str());
            if (it == documents.end()) {
                res.status = 404;
                return;
            }
            res.status = it->second.status;
            res.set_content(it->second.body, "application/json");
        });
        // The version check asks this path first and goes on to the document only if the answer is
        // good; tests set apiStatus to make it refuse.
        s.Get("/", [this](const httplib::Request&, httplib::Response& res) {
            std::lock_guard<std::mutex> lock(mutex);
            res.status = apiStatus;
            res.set_content("ok", "text/plain");
        });
        s.Get(WebRequest::RankList, [this](const httplib::Request&, httplib::Response& res) {
            std::lock_guard<std::mutex> lock(mutex);
            res.status = ranks.status;
            res.set_content(ranks.body, "application/json");
        });
        server.Start();
        GameManager::Settings() = ClientSettings{};
        // Both addresses lead to the same server, so the connection check, the documents and the
        // rank table all end up in one request list. Requested() picks out the documents by their
        // path.
        GameManager::Settings().baseURI = server.Url();
        GameManager::Settings().masterDataURI = server.Url();
    }
    void TearDown() override {
        // The settings are reached through a static call and outlive the test, so they go back to
        // their defaults; otherwise later tests would keep the address of a server that is gone.
        GameManager::Settings() = ClientSettings{};
        HeadlessTest::TearDown();
    }

    // Every document as in data/master again, and a fresh count of the requests seen.
    void ServeSampleSet() {
        std::lock_guard<std::mutex> lock(mutex);
        for (const char* name : kDocuments)
            documents[name] = {200, SampleDocument(name)};
        // The server's request list keeps growing during a test. Remembering its length here lets
        // Requested() start behind the requests of earlier loads.
        requestMark = server.Requests().size();
    }
    void Serve(const std::string& name, int status, std::string body) {
        std::lock_guard<std::mutex> lock(mutex);
        documents[name] = {status, std::move(body)};
    }
    void ServeRanks(int status, std::string body) {
        std::lock_guard<std::mutex> lock(mutex);
        ranks = {status, std::move(body)};
    }
    // The documents the store asked for since the sample set was last served, in the order the requests
    // arrived.
    std::vector<std::string> Requested() {
        std::vector<std::string> names;
        auto seen = server.Requests();
        // Only paths below "/public/" count, and the 8 characters of that prefix are cut off:
        // "/public/Help_ja" becomes "Help_ja". Connection checks and rank requests are left out.
        for (size_t i = requestMark; i < seen.size(); ++i)
            if (seen[i].path.rfind("/public/", 0) == 0) names.push_back(seen[i].path.substr(8));
        return names;
    }
    static bool Has(const std::vector<std::string>& list, const std::string& name) {
        return std::find(list.begin(), list.end(), name) != list.end();
    }

    struct Load {
        std::vector<int> progress;
        std::vector<std::string> errors;
    };
    // Runs a full load until it completes or until `errors` documents have failed and nothing is in
    // flight any more.
    Load FullLoad(size_t errors = 0) {
        // The handlers write into this local, so the function may return only once no request is
        // in flight. That is why the condition below looks at the network first.
        Load load;
        DataManager::Ensure().GetMasterData([&](int n) { load.progress.push_back(n); },
                                            [&](const std::string& e) { load.errors.push_back(e); });
        auto settled = [&] {
            if (App().Network().InFlight() > 0) return false;
            // An idle network alone is not enough, as a load can still have its last steps to
            // take. A good load must also have reported the full count, and a failing one at least
            // the number of errors the caller named.
            return errors == 0
                       ? !load.progress.empty() && load.progress.back() == DataManager::totalMasterCount
                       : load.errors.size() >= errors;
        };
        EXPECT_TRUE(RunUntil(settled));
        // A surplus progress step or a second error would arrive in these frames and end up in the
        // returned lists, where the exact comparisons of the tests catch it.
        Frames(3); // nothing further arrives
        EXPECT_EQ(App().Network().InFlight(), 0u);
        return load;
    }

    // Collects the calls of both handlers in lists rather than flags, so a check that reported
    // twice, or reported both an error and a result, would be noticed.
    struct Check {
        std::vector<std::string> errors;
        std::vector<bool> completed;
    };
    Check VersionCheck() {
        Check check;
        DataManager::Ensure().GetMasterVersion([&](const std::string& e) { check.errors.push_back(e); },
                                               [&](bool changed) { check.completed.push_back(changed); });
        EXPECT_TRUE(RunUntil([&] { return check.errors.size() + check.completed.size() > 0; }));
        Frames(3);
        return check;
    }

    TestHttpServer server;
    std::mutex mutex;
    std::map<std::string, Answer> documents;
    // Index into the server's request list at which the current round begins; set by
    // ServeSampleSet().
    size_t requestMark = 0;
    int apiStatus = 200;
    Answer ranks{200, "{}"};
};

// The progress a load should report, starting with the 0 that comes before any document:
// Counting(3) is 0, 1, 2, 3. A full load therefore makes fourteen calls for thirteen documents.
std::vector<int> Counting(int upTo) {
    std::vector<int> v;
    for (int i = 0; i <= upTo; ++i)
        v.push_back(i);
    return v;
}

} // namespace

TEST_F(DataManagerLoadTest, TheVersionCheckReportsAChangeOnlyOnce) {
    auto& dm = DataManager::Ensure();
    // -1 stands for no version known yet. It differs from the served one, which is why the first
    // check reports a change.
    EXPECT_EQ(dm.masterVersion, -1);
    auto first = VersionCheck();
    EXPECT_TRUE(first.errors.empty());
    EXPECT_EQ(first.completed, std::vector<bool>{true}) << "always a change on the first check of a run";
    EXPECT_EQ(dm.masterVersion, 2027010401);
    // The version is taken at once, reloaded or not.
    EXPECT_EQ(VersionCheck().completed, std::vector<bool>{false});

    // The new number is smaller than the one held (2025070101 against 2027010401) and still counts
    // as a change: the versions are compared for being different, not for being newer.
    Serve("Version", 200, R"({"UpdateDate": 2025070101})");
    EXPECT_EQ(VersionCheck().completed, std::vector<bool>{true});
    EXPECT_EQ(dm.masterVersion, 2025070101);
    EXPECT_EQ(VersionCheck().completed, std::vector<bool>{false});
}

// Three ways to fail, each of which must call the error handler once, leave the completion handler
// alone and keep the number held. In the first case the document itself is fine, so only the
// refused connection check can stop the version from becoming 1.
TEST_F(DataManagerLoadTest, AVersionCheckThatFailsReportsWhyAndKeepsTheVersion) {
    ExpectError("HTTP/1.1 500"); // the request layer's line for the refused connection check
    ExpectError("Version を読み取れません");
    struct Case {
        const char* what;
        int apiStatus;
        int versionStatus;
        const char* versionBody;
        const char* error;
    } cases[] = {
        {"the API server refuses", 500, 200, R"({"UpdateDate": 1})", "サーバーとの接続に失敗しました。"},
        {"the document is missing", 200, 404, "", "ロードに失敗しました。(Version)\nHTTP/1.1 404 Not Found"},
        {"the document is no object", 200, 200, "[1]",
         "ロードに失敗しました。(Version)\ndocument: expected an object"},
    };
    auto& dm = DataManager::Ensure();
    // A value that is neither the initial -1 nor the served 1 shows both a reset and a wrongly
    // accepted document.
    dm.masterVersion = 5;
    for (const Case& c : cases) {
        apiStatus = c.apiStatus;
        Serve("Version", c.versionStatus, c.versionBody);
        auto check = VersionCheck();
        EXPECT_EQ(check.errors, std::vector<std::string>{c.error}) << c.what;
        EXPECT_TRUE(check.completed.empty()) << c.what;
        EXPECT_EQ(dm.masterVersion, 5) << c.what;
    }
    // The connection check comes first: a refused one never asks for the document.
    auto requested = Requested();
    // Three checks ran, but the first was refused at the connection, so the document was asked for
    // only by the other two.
    EXPECT_EQ(std::count(requested.begin(), requested.end(), "Version"), 2);
}

TEST_F(DataManagerLoadTest, AFullLoadCountsThirteenDocumentsAndFillsTheStore) {
    auto load = FullLoad();
    EXPECT_EQ(load.progress, Counting(13));
    EXPECT_TRUE(load.errors.empty());
    auto requested = Requested();
    // One request per counted document: nothing is fetched twice, and the texts of the cards are a
    // request of their own.
    EXPECT_EQ(requested.size(), 13u);
    EXPECT_FALSE(Has(requested, "Version")) << "the version check is a call of its own";
    for (auto& r : server.Requests()) {
        if (r.path.rfind("/public/", 0) == 0) {
            EXPECT_EQ(r.method, "GET") << r.path;
        }
    }

    auto& dm = DataManager::Ensure();
    CardDetail flame = dm.GetCardDetailData(1);
    EXPECT_EQ(flame.Name(), "炎の矢");
    EXPECT_EQ(flame.AttackId, 101);
    EXPECT_EQ(flame.CardType, CARD_TYPE::ATTACK_STRAIGHT);
    EXPECT_EQ(flame.Rarity, CARD_RARITY::BRONZE);
    EXPECT_EQ(flame.Attribute, CARD_ATTRIBUTE::RED);
    EXPECT_EQ(flame.Thumb, "card_1");
    EXPECT_EQ(dm.CardDetails().size(), 69u);
    EXPECT_EQ(dm.GetAttackData(101).Timeline, "TL_Straight");
    st_Timeline straight = dm.GetTimeline("TL_Straight");
    ASSERT_FALSE(straight.Frames.empty());
    EXPECT_FALSE(straight.Frames[0].Positions.empty()) << "grids are built for the copy handed out";
    EXPECT_EQ(dm.GetCharacterDataCount(), 5);
    EXPECT_EQ(dm.GetCharacterMaxLevel(1), 30);
    EXPECT_TRUE(dm.HasCommonParams());
    EXPECT_EQ(dm.CommonParams.MaxTurnCount, 5);
    EXPECT_EQ(dm.GetWordData("language_name"), "日本語");
    ASSERT_NE(dm.GetHelpData(), nullptr);
    EXPECT_FALSE(dm.GetHelpData()->empty());
    // The news list is filtered by language when it is handed out, so the same stored list gives
    // "ja" entries here and "en" entries after SetLanguage("en") below, without another load.
    for (const NewsDetail& n : dm.GetNewsDetails())
        EXPECT_EQ(n.Lang, "ja");

    // The game's language decides every localized answer, unless the store is given one of its own.
    Platform::Labels::SetLanguageSource([] { return std::string("en"); });
    EXPECT_EQ(dm.GetWordData("language_name"), "English") << "the store follows the game's language";
    // The source is set through a static call and would stay in force for later tests. An empty
    // function removes it, and the store answers in Japanese again.
    Platform::Labels::SetLanguageSource({});
    EXPECT_EQ(dm.GetWordData("language_name"), "日本語");
    // A language set on the store itself takes effect on the next lookup, for card names and words
    // alike. The empty text further down gives the choice back to the game.
    dm.SetLanguage("en");
    EXPECT_EQ(dm.GetCardDetailData(1).Name(), "Flame Arrow");
    EXPECT_EQ(dm.GetWordData("language_name"), "English");
    for (const NewsDetail& n : dm.GetNewsDetails())
        EXPECT_EQ(n.Lang, "en");

    // The manager's popups now take their words from the table, the update check its store version.
    dm.SetLanguage("");
    auto& gm = GameManager::Ensure();
    EXPECT_EQ(gm.Word("common_maintenance"), dm.GetWordData("common_maintenance"));
    // Without a table Word() hands back the key it was given, so a result that differs from the
    // key proves that the text came from the store.
    EXPECT_NE(gm.Word("common_maintenance"), "common_maintenance");
    EXPECT_FALSE(CommonUtils::NewVersionAvailable()) << "the sample store offers this client's version";
}

// A document that fails is missing from the count, so one failure normally ends at 12. Losing the
// cards costs two steps, their own and that of their texts, which are requested only after the
// cards have arrived: 13 - 2 = 11.
TEST_F(DataManagerLoadTest, AFailedDocumentIsReportedWithItsLabelAndNotCounted) {
    struct Case {
        const char* document;
        int status;
        const char* label;
        int reached;
        bool cardWordRequested;
    } cases[] = {
        {"Word", 404, "Word", 12, true},
        {"Help_en", 500, "Help(en)", 12, true},
        {"CardWord", 404, "CardWord", 12, true}, // the cards were counted when they arrived
        {"Cards", 404, "Cards", 11, false},      // without the cards their texts are never asked for
    };
    for (const Case& c : cases) {
        // Puts the document broken by the previous case back and moves the request mark, so that
        // the check for "CardWord" sees only this round's requests.
        ServeSampleSet();
        Serve(c.document, c.status, "{}");
        auto load = FullLoad(1);
        EXPECT_EQ(load.progress, Counting(c.reached)) << c.document;
        ASSERT_EQ(load.errors.size(), 1u) << c.document;
        // The message is the label in brackets, a line break and the status line, for example
        // "(Help(en))" followed by "HTTP/1.1 500 Internal Server Error". The label differs from
        // the document name for the help texts.
        EXPECT_EQ(load.errors[0], std::string("ロードに失敗しました。(") + c.label + ")\nHTTP/1.1 " +
                                      std::to_string(c.status) +
                                      (c.status == 404 ? " Not Found" : " Internal Server Error"))
            << c.document;
        EXPECT_EQ(Has(Requested(), "CardWord"), c.cardWordRequested) << c.document;
    }
}

TEST_F(DataManagerLoadTest, WithoutTheFileStoreEveryDocumentFailsOnItsOwn) {
    GameManager::Settings().masterDataURI = "http://127.0.0.1:1"; // nothing listens there
    // Twelve of the thirteen are asked for at once and fail separately; one failure does not
    // cancel the others. The number passed in makes FullLoad wait for all of them.
    auto load = FullLoad(12);
    EXPECT_EQ(load.progress, std::vector<int>{0});
    ASSERT_EQ(load.errors.size(), 12u) << "\"CardWord\" waits for the cards and is never asked for";
    std::vector<std::string> labels;
    for (const std::string& e : load.errors) {
        const std::string lead = "ロードに失敗しました。(";
        ASSERT_EQ(e.rfind(lead, 0), 0u) << e;
        // The search is for the bracket together with the line break, because a label may hold a
        // bracket itself: in "(Help(en))" a search for the bracket alone would cut the label
        // short.
        size_t close = e.find(")\n");
        ASSERT_NE(close, std::string::npos) << e;
        labels.push_back(e.substr(lead.size(), close - lead.size()));
        EXPECT_GT(e.size(), close + 2) << "the HTTP client's error text follows: " << e;
    }
    // The requests run side by side and may fail in any order, so the labels are sorted before
    // they are compared.
    std::sort(labels.begin(), labels.end());
    EXPECT_EQ(labels,
              (std::vector<std::string>{"Attacks", "Cards", "Character", "Common", "Debuff", "Help(en)",
                                        "Help(ja)", "News", "Object", "SourcePos", "Timelines", "Word"}));
}

TEST_F(DataManagerLoadTest, AnUnreadableDocumentIsReportedLikeAFailedOneAndKeepsWhatWasStored) {
    ExpectError("を読み取れません");
    // A complete load comes first, so that each case has stored data that must survive the bad
    // document.
    ASSERT_EQ(FullLoad().progress.back(), 13);
    auto& dm = DataManager::Ensure();
    std::string cardWords = SampleDocument("CardWord");
    std::string twice = cardWords;
    // The pattern is 12 characters long. Turning the first "en" into "ja" gives card 1 two
    // Japanese texts, which the reader must refuse rather than let one of them win silently.
    twice.replace(twice.find(R"("Lang": "en")"), 12, R"("Lang": "ja")");
    // Each case holds a document, the unreadable text served for it, the exact error, the count
    // reached and a lookup that must still give the old data. In the "Debuff" case the byte
    // position counts from 0: the first list takes bytes 0 to 16, the space is 17, and the second
    // list begins at 18.
    struct Case {
        const char* document;
        std::string text;
        std::string error;
        int reached;
        std::function<bool()> kept;
    } cases[] = {
        {"Attacks", "not json", "ロードに失敗しました。(Attacks)\nItems: not JSON", 12,
         [&] { return dm.GetAttackData(101).AttackId == 101; }},
        {"Timelines", "[]", "ロードに失敗しました。(Timelines)\ndocument: expected an object", 12,
         [&] { return dm.GetTimeline("TL_Straight").Name == "TL_Straight"; }},
        {"Help_ja", R"({"Id": 1})", "ロードに失敗しました。(Help(ja))\nItems: expected a list", 12,
         [&] { return dm.GetHelpData() && !dm.GetHelpData()->empty(); }},
        {"CardWord", twice,
         "ロードに失敗しました。(CardWord)\nItems[0].Data[1].Lang: the texts of card 1 hold \"ja\" twice", 12,
         [&] { return dm.GetCardDetailData(1).Name() == "炎の矢"; }},
        {"Cards", R"([{"CardId": "one"}])",
         "ロードに失敗しました。(Cards)\nItems[0].CardId: expected an integer", 11,
         [&] { return dm.CardDetails().size() == 69; }},
        {"Debuff", R"([{"DebuffId": 1}] [])",
         "ロードに失敗しました。(Debuff)\nItems: not JSON: more text after the end of the document, at byte "
         "18",
         12, [&] { return dm.GetDebuff(1).DebuffId == 1; }},
    };
    for (const Case& c : cases) {
        // Restores the other documents, so each round has exactly one bad one and the single
        // expected error belongs to it.
        ServeSampleSet();
        Serve(c.document, 200, c.text);
        auto load = FullLoad(1);
        EXPECT_EQ(load.progress, Counting(c.reached)) << c.document;
        EXPECT_EQ(load.errors, std::vector<std::string>{c.error}) << c.document;
        EXPECT_TRUE(c.kept()) << c.document << ": the list stored before stays";
    }
}

// Two loads overlap on the same store. Each keeps its own counter; with a shared one, a handler
// would skip numbers or run past 13.
TEST_F(DataManagerLoadTest, EachLoadCountsOnItsOwn) {
    std::vector<int> first, second;
    auto& dm = DataManager::Ensure();
    dm.GetMasterData([&](int n) { first.push_back(n); }, nullptr);
    dm.GetMasterData([&](int n) { second.push_back(n); }, nullptr);
    // No frame has run since the two calls, so the 0 was reported from within GetMasterData.
    // Callers must have their state ready before they start a load.
    EXPECT_EQ(first, std::vector<int>{0}) << "0 comes at once";
    ASSERT_TRUE(RunUntil([&] { return first.back() == 13 && second.back() == 13; }));
    EXPECT_EQ(first, Counting(13));
    EXPECT_EQ(second, Counting(13));
    ASSERT_TRUE(RunUntil([&] { return App().Network().InFlight() == 0; }));
    // Either handler may be absent.
    dm.GetMasterData(nullptr, nullptr);
    // Three loads of 13 documents make 39 requests. The count is part of the condition because
    // there are no handlers to tell that the load is done, and the network may be idle for a
    // moment before the texts of the cards are asked for.
    ASSERT_TRUE(RunUntil([&] { return App().Network().InFlight() == 0 && Requested().size() == 39; }));
    // Still 69 after three loads, because each one replaces the list instead of adding to it.
    EXPECT_EQ(dm.CardDetails().size(), 69u);
}

TEST_F(DataManagerLoadTest, TheRankTableKeepsTheOrderOfTheAnswer) {
    App().Credentials().Set(GameManager::tokenName, "token-1");
    // Gold comes first although both its key and its id sort after bronze, so a reader that went
    // through a sorted map would turn the order round. Its four matching limits are all different,
    // which exposes a mix-up between the fields.
    ServeRanks(200, R"({
        "gold": {"rank_id": 3, "rank_name": "ゴールド", "rank_up_points": 300, "derank_points": 150,
                 "lower_max": 2, "lower_min": 1, "upper_max": 4, "upper_min": 3},
        "bronze": {"rank_id": 1, "rank_name": "ブロンズ", "rank_up_points": 100, "derank_points": 0,
                   "lower_max": 1, "lower_min": 0, "upper_max": 2, "upper_min": 0}})");
    auto& dm = DataManager::Ensure();
    int successes = 0;
    dm.GetRankDetailList([&] { ++successes; }, nullptr);
    ASSERT_TRUE(RunUntil([&] { return successes == 1; }));
    ASSERT_EQ(dm.GetRankCount(), 2);
    EXPECT_EQ(dm.Ranks()[0].RankId, 3) << "body order, not key order";
    EXPECT_EQ(dm.Ranks()[1].RankId, 1);
    RankDetail gold = dm.GetRankDetail(3);
    EXPECT_EQ(gold.Name, "ゴールド");
    EXPECT_EQ(gold.PromotionPoint, 300);
    EXPECT_EQ(gold.PelegationPoint, 150);
    // The "lower" pair of the answer fills the fields ending in 1 and the "upper" pair those
    // ending in 2; in each pair the maximum goes to Upper and the minimum to Lower.
    EXPECT_EQ(gold.MatchingUpperRank1, 2);
    EXPECT_EQ(gold.MatchingLowerRank1, 1);
    EXPECT_EQ(gold.MatchingUpperRank2, 4);
    EXPECT_EQ(gold.MatchingLowerRank2, 3);
    // No rank in the answer has the id 2, so the lookup gives a record with the id -1.
    EXPECT_EQ(dm.GetRankDetail(2).RankId, -1);

    auto seen = server.Requests();
    auto rankRequest =
        std::find_if(seen.begin(), seen.end(), [](auto& r) { return r.path == WebRequest::RankList; });
    ASSERT_NE(rankRequest, seen.end());
    EXPECT_EQ(rankRequest->method, "GET");
    // The rank table needs the signed-in player: the stored token must travel as a bearer token in
    // the request header.
    EXPECT_EQ(rankRequest->headers.find("Authorization")->second, "Bearer token-1");

    // A new fetch empties the table at once: lookups find nothing until the answer is in.
    dm.GetRankDetailList([&] { ++successes; }, nullptr);
    // This runs before any frame, so the table was emptied by the call itself. Code that reads
    // ranks during a refetch gets the not-found record and has to wait for the success handler.
    EXPECT_EQ(dm.GetRankCount(), 0);
    EXPECT_EQ(dm.GetRankDetail(3).RankId, -1);
    ASSERT_TRUE(RunUntil([&] { return successes == 2; }));
    EXPECT_EQ(dm.GetRankDetail(3).RankId, 3);
}

// Covers an error from the server, whose own message is passed on, and answers that arrive well
// but cannot be read. A single bad rank fails the whole table, so no partly filled list is ever
// left.
TEST_F(DataManagerLoadTest, ARankTableThatFailsReachesTheErrorHandler) {
    ExpectError("HTTP/1.1 500");
    ExpectError("ランク表を読み取れません");
    struct Case {
        const char* what;
        Answer answer;
        ResponseData expected;
    } cases[] = {
        {"an error answer",
         {500, R"({"message": "ランキングは集計中です"})"},
         {true, "ランキングは集計中です", 500}},
        {"a rank without its name",
         {200,
          R"({"a": {"rank_id": 1, "rank_up_points": 1, "derank_points": 0, "lower_max": 0, "lower_min": 0,
                         "upper_max": 0, "upper_min": 0}})"},
         {true, "ロードに失敗しました。(Rank)\nrank \"a\": rank_name: missing", 200}},
        {"a rank id that is a text",
         {200, R"({"a": {"rank_id": "1", "rank_name": "x", "rank_up_points": 1, "derank_points": 0,
                         "lower_max": 0, "lower_min": 0, "upper_max": 0, "upper_min": 0}})"},
         {true, "ロードに失敗しました。(Rank)\nrank \"a\": rank_id: expected an integer", 200}},
        {"no object", {200, "[]"}, {true, "ロードに失敗しました。(Rank)\nexpected an object of ranks", 200}},
    };
    auto& dm = DataManager::Ensure();
    for (const Case& c : cases) {
        ServeRanks(c.answer.status, c.answer.body);
        std::vector<ResponseData> errors;
        bool succeeded = false;
        dm.GetRankDetailList([&] { succeeded = true; }, [&](const ResponseData& r) { errors.push_back(r); });
        ASSERT_TRUE(RunUntil([&] { return !errors.empty(); })) << c.what;
        EXPECT_FALSE(succeeded) << c.what;
        EXPECT_EQ(errors[0].Error, c.expected.Error) << c.what;
        EXPECT_EQ(errors[0].Response, c.expected.Response) << c.what;
        // An unreadable answer keeps the code 200, since the request itself succeeded. An error
        // handler therefore cannot tell from the code alone that nothing went wrong.
        EXPECT_EQ(errors[0].ResponseCode, c.expected.ResponseCode) << c.what;
        EXPECT_EQ(dm.GetRankCount(), 0) << c.what;
    }
}

TEST_F(DataManagerLoadTest, ThereIsOneStoreAndALaterOneRemovesItself) {
    // Instance() only looks and creates nothing; Ensure() creates the store on first use and
    // returns the same one afterwards.
    EXPECT_EQ(DataManager::Instance(), nullptr);
    auto& first = DataManager::Ensure();
    EXPECT_EQ(&DataManager::Ensure(), &first);
    // The node hangs below the persistent one, not below the root where the second store is
    // created further down.
    EXPECT_TRUE(first.GetNode().IsDescendantOf(&App().Persistent()));
    EXPECT_NE(GameManager::Instance(), nullptr) << "the store needs the manager and brings it along";

    Node* extra = App().Root().Create("AnotherStore");
    extra->AddBehaviour<DataManager>();
    // The reference turns false once its node is destroyed, so the test can ask about the node
    // after the extra store has removed it. A plain pointer would dangle by then.
    Ref<Node> extraRef(extra);
    Frames(1);
    EXPECT_FALSE(extraRef);
    EXPECT_EQ(DataManager::Instance(), &first);

    // A store that goes away takes its hooks with it.
    first.GetNode().Destroy();
    Frames(1);
    EXPECT_EQ(DataManager::Instance(), nullptr);
    EXPECT_EQ(GameManager::Ensure().Word("scene_deck"), "scene_deck");
}

TEST_F(DataManagerLoadTest, HandlersNeverRunAfterTheStoreIsGone) {
    bool called = false;
    auto& dm = DataManager::Ensure();
    // The progress handler is called with 0 inside this very call, while the store is still alive,
    // so only a higher number counts as a late call.
    dm.GetMasterData([&](int n) { called = n > 0; }, [&](const std::string&) { called = true; });
    dm.GetMasterVersion([&](const std::string&) { called = true; }, [&](bool) { called = true; });
    dm.GetRankDetailList([&] { called = true; }, [&](const ResponseData&) { called = true; });
    // No frame has run since the three calls, so all of them are still open when the node is
    // destroyed.
    dm.GetNode().Destroy();
    Frames(1);
    // Waits until the open requests are done, then runs a few more frames, so a handler that was
    // merely delayed would still be caught before the final check.
    ASSERT_TRUE(RunUntil([&] { return App().Network().InFlight() == 0; }));
    Frames(5);
    EXPECT_FALSE(called);
}
