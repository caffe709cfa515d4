// What the server serves besides the API: master documents, pages, the banner, the connection check and
// the time; maintenance mode; and starting without (or with broken) master documents.
#include "MasterData.h"
#include "ServerFixture.h"
#include "platform/Picture.h"

#include <fstream>

namespace Tallowmere::Testing {
namespace {

// Opens the file in binary so that no newline is translated and a served body can be compared byte
// for byte. A file that cannot be opened gives an empty string, not an error.
std::string Read(const std::filesystem::path& file) {
    std::ifstream in(file, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

TEST_F(ServerTest, EveryMasterDocumentIsServedAndNothingElse) {
    // The list drives the loop below, so a shortened list would quietly check less. The fixed
    // count stops that, and has to be changed together with the list.
    ASSERT_EQ(Server::MasterData::DocumentNames().size(), 14u);
    for (const std::string& name : Server::MasterData::DocumentNames()) {
        Answer a = server.Get("/public/" + name);
        EXPECT_EQ(a.status, 200) << name;
        // Comparing with the raw bytes of the file means the document must be passed on as it is,
        // not parsed and written out again with other spacing or key order.
        EXPECT_EQ(a.body, Read(FixtureMaster() / name)) << name;
        EXPECT_NE(a.contentType.find("application/json"), std::string::npos) << name;
    }
    // The refused paths cover an unknown name, the parent folder written plainly and
    // percent-encoded (%2e%2e%2f is ../), an added extension, no name, a lower-case name and a
    // doubled slash. A request without an answer has status 0 and so fails here too.
    for (const char* path :
         {"/public/Secrets", "/public/../CMakeLists.txt", "/public/%2e%2e%2fCMakeLists.txt",
          "/public/Cards.json", "/public/", "/public/cards", "/public//etc/passwd"}) {
        Answer a = server.Get(path);
        EXPECT_EQ(a.status, 404) << path;
        EXPECT_FALSE(a.Message().empty()) << path;
    }
}

TEST_F(ServerTest, ThePagesOfTheCommonLinksAreServedInBothLanguages) {
    for (const char* page :
         {"terms", "privacy", "company", "law", "auction-rules", "rank-battle", "banner", "store", "chat"}) {
        Answer a = server.Get(std::string("/pages/") + page);
        EXPECT_EQ(a.status, 200) << page;
        EXPECT_NE(a.contentType.find("text/html"), std::string::npos) << page;
        EXPECT_NE(a.body.find("lang=\"ja\""), std::string::npos) << page;
        EXPECT_NE(a.body.find("lang=\"en\""), std::string::npos) << page;
    }
    EXPECT_EQ(server.Get("/pages/nothing").status, 404);
    Answer banner = server.Get("/pages/banner.png");
    ASSERT_EQ(banner.status, 200);
    EXPECT_EQ(banner.contentType, "image/png");
    auto picture = Platform::Picture::Decode(banner.body);
    // Has to be an ASSERT, because the size checks dereference the picture.
    ASSERT_TRUE(picture);
    EXPECT_EQ(picture->width, 1024);
    EXPECT_EQ(picture->height, 256);
}

TEST_F(ServerTest, TheConnectionCheckAndTheTimeNeedNoSignIn) {
    // The client checks the connection before anyone signs in, with an empty bearer token.
    Answer root = server.Send("GET", "/", "", "", {{"Authorization", "Bearer "}});
    EXPECT_EQ(root.status, 200);
    Answer time = server.Get("/time");
    EXPECT_EQ(time.status, 200);
    EXPECT_EQ(time.body, "2026-04-01T03:00:00Z");
    // The clock moves only when told to, which is why the time can be compared exactly. 61 seconds
    // also carries into the minutes: 03:00:00 becomes 03:01:01.
    server.Clock().Advance(61);
    EXPECT_EQ(server.Get("/time").body, "2026-04-01T03:01:01Z");
}

TEST(MaintenanceTest, EveryApiAnswerIs403WithTheMessageWhileFilesAreStillServed) {
    const std::string message = "ただいまメンテナンス中です。";
    TestServer server([&](Server::ServerConfig& c, Server::GameRules&) { c.maintenance = message; });
    for (auto [method, path] :
         std::vector<std::pair<std::string, std::string>>{{"GET", "/"},
                                                          {"GET", "/time"},
                                                          {"GET", "/users/me"},
                                                          {"POST", "/login"},
                                                          {"POST", "/register/game"},
                                                          {"GET", "/battles/ranks"},
                                                          {"POST", "/battles/matching/free"}}) {
        // No token is sent, not even for /users/me, so maintenance has to be answered ahead of the
        // sign-in check. Comparing the message tells this 403 from one given for another reason,
        // and shows that the Japanese text comes through JSON intact.
        Answer a = server.Send(method, path, "{}");
        EXPECT_EQ(a.status, 403) << path;
        EXPECT_EQ(a.Message(), message) << path;
    }
    EXPECT_EQ(server.Get("/public/Version").status, 200);
    EXPECT_EQ(server.Get("/pages/terms").status, 200);

    // Switched off while running, the API answers again.
    server.Api().SetMaintenance("");
    EXPECT_EQ(server.Get("/").status, 200);
    EXPECT_FALSE(server.SignUp("after@example.com").empty());
}

TEST(MasterDocumentsTest, TheServerStartsWithoutThemAndWarns) {
    TempDir empty;
    // The folder named here is never created, so the server meets a missing directory and not
    // merely an empty one.
    TestServer server(
        [&](Server::ServerConfig& c, Server::GameRules&) { c.masterDir = empty.Path() / "missing"; });
    ASSERT_FALSE(server.Api().MasterWarnings().empty());
    EXPECT_NE(server.Log().find("missing"), std::string::npos);
    std::string token = server.SignUp("bare@example.com");
    EXPECT_TRUE(server.Get("/cards", token).Json().empty());
    EXPECT_TRUE(server.Get("/decks", token).Json().empty());
    EXPECT_EQ(server.Get("/public/Cards").status, 404);
    // A null json is sent by Post as an empty body, not as the text "null".
    EXPECT_EQ(server.Post("/battles/matching/free", nullptr, token).status, 409); // no deck to fight with
}

TEST(MasterDocumentsTest, AnUnreadableDocumentIsWarnedAboutAndTheRestStillCounts) {
    TempDir dir;
    // The test damages a copy, so the fixture folder shared with the other tests stays whole.
    std::filesystem::copy(FixtureMaster(), dir.Path());
    { std::ofstream(dir / "Character") << "{\"Characters\": [ broken"; }
    // The stream that overwrote Character was a temporary and is already closed, so the cut-off
    // text is on disk before the server reads the folder.
    TestServer server([&](Server::ServerConfig& c, Server::GameRules&) { c.masterDir = dir.Path(); });
    bool warned = false;
    for (const auto& w : server.Api().MasterWarnings())
        warned |= w.find("Character") != std::string::npos;
    EXPECT_TRUE(warned);
    std::string token = server.SignUp("half@example.com");
    EXPECT_FALSE(server.Get("/cards", token).Json().empty()); // the cards were read
    EXPECT_TRUE(server.Get("/characters", token).Json().empty());
    // The broken file is still served as it is: the client reports it on its side.
    EXPECT_EQ(server.Get("/public/Character").status, 200);
}

TEST_F(ServerTest, TheRankTableHasTwentyRanksInOrder) {
    std::string token = server.SignUp("ranks@example.com");
    Answer a = server.Get("/battles/ranks", token);
    ASSERT_EQ(a.status, 200);
    json ranks = a.Json();
    ASSERT_EQ(ranks.size(), 20u);
    // The client reads the values in the order of the body.
    std::string body = a.body;
    // Order is checked on the raw text because the parsed object sorts its keys as strings: "1",
    // "10", "11" and so on, with "2" only after "19".
    size_t last = 0;
    for (int id = 1; id <= 20; ++id) {
        // The comma ends the number. Without it, the search for rank 1 would also match rank 10,
        // and rank 2 would match rank 20.
        size_t at = body.find("\"rank_id\":" + std::to_string(id) + ",");
        ASSERT_NE(at, std::string::npos) << id;
        EXPECT_GT(at, last) << id;
        last = at;
        const json& r = ranks[std::to_string(id)];
        for (const char* key : {"rank_id", "rank_up_points", "derank_points", "lower_max", "lower_min",
                                "upper_max", "upper_min"})
            EXPECT_TRUE(r[key].is_number_integer()) << id << " " << key;
        EXPECT_TRUE(r["rank_name"].is_string());
        EXPECT_FALSE(r["rank_name_ja"].get<std::string>().empty());
        EXPECT_FALSE(r["rank_name_en"].get<std::string>().empty());
    }
    // Without a lang parameter rank_name holds the Japanese name; lang=en switches that one field
    // to English, while both named variants are present either way.
    EXPECT_EQ(ranks["1"]["rank_name"], ranks["1"]["rank_name_ja"]);
    EXPECT_EQ(server.Get("/battles/ranks?lang=en", token).Json()["1"]["rank_name"],
              ranks["1"]["rank_name_en"]);
}

} // namespace
} // namespace Tallowmere::Testing
