// CommonUtils: version comparison, display widths, percent rolls, delayed actions, links and pictures.
#include "shell/core/CommonUtils.h"

#include "platform/Random.h"
#include "shell/core/GameManager.h"
#include "support/TestSupport.h"

using namespace Tallowmere;
using namespace Tallowmere::Platform;
using Tallowmere::Testing::HeadlessTest;
using Tallowmere::Testing::TempDir;

TEST(CommonUtilsVersionTest, ComparesPartByPart) {
    struct Case {
        const char* a;
        const char* b;
        int expected;
    };
    const Case cases[] = {
        {"1.2.10", "1.2.9", 1},  // numeric, not textual
        {"1.2.9", "1.2.10", -1}, //
        {"1.2", "1.2.0", -1},    // a missing part counts as lower
        {"1.2.0", "1.2", 1},     //
        {"1.2.3.4", "1.2.3.4", 0}, {"2.0", "1.99.99.99", 1}, {"0.1", "0.1", 0},
        {"1.02", "1.2", 0},        {"1.2.3", "1.2.3.0", -1},
    };
    for (const Case& c : cases)
        EXPECT_EQ(CommonUtils::CompareVersionString(c.a, c.b), c.expected) << c.a << " vs " << c.b;
}

TEST(CommonUtilsVersionTest, TextsThatAreNoVersionCompareEqualWithAWarning) {
    // A version has two to four parts made of digits, so one part, five parts, an empty part, a
    // sign, a letter or a trailing blank is refused, as is a part too large for 32 bits. Each text
    // is tried on both sides because either argument can be the bad one.
    const char* bad[] = {"1", "1.2.3.4.5", "", "1..2", "v1.2", "1.2a", "1.-2", "1.2 ", "99999999999.1"};
    for (const char* b : bad) {
        // A fresh capture for each text, so the warning found below was raised for this text and
        // not for an earlier one.
        Log::Capture log;
        EXPECT_EQ(CommonUtils::CompareVersionString(b, "1.0"), 0) << b;
        EXPECT_EQ(CommonUtils::CompareVersionString("1.0", b), 0) << b;
        EXPECT_TRUE(log.Contains(Log::Level::Warning, "バージョンを比較できません")) << b;
    }
}

TEST(CommonUtilsVersionTest, NewVersionAvailableComparesTheStoreWithTheClient) {
    std::string client(ClientVersion);
    EXPECT_FALSE(CommonUtils::NewVersionAvailable(client));
    EXPECT_TRUE(CommonUtils::NewVersionAvailable("999.0"));
    EXPECT_FALSE(CommonUtils::NewVersionAvailable("0.0.1"));
    {
        Log::Capture log;
        EXPECT_FALSE(CommonUtils::NewVersionAvailable("not a version")); // never blocks the player
    }

    std::string store = "999.1.2";
    // The source reads the local string by reference, so changing the string changes the next
    // answer. It has to be removed before the test returns, or the stored function would refer to
    // a dead variable.
    CommonUtils::SetStoreVersionSource([&] { return store; });
    EXPECT_TRUE(CommonUtils::NewVersionAvailable());
    store = client;
    EXPECT_FALSE(CommonUtils::NewVersionAvailable());
    CommonUtils::SetStoreVersionSource({});
    Log::Capture log;
    // Without a source there is no store version to compare: the answer is false, with exactly one
    // warning.
    EXPECT_FALSE(CommonUtils::NewVersionAvailable());
    EXPECT_EQ(log.Count(Log::Level::Warning), 1u);
}

TEST(CommonUtilsTextTest, GetByteLenCountsDisplayWidth) {
    struct Case {
        const char* text;
        int width;
    };
    // Characters from code 1 to ~ and from ｦ to ﾟ count 1, the others here count 2: 漢字ab is 2 + 2
    // + 1 + 1 = 6. A half-width sound mark is a character of its own, which brings ﾊﾟｲﾅｯﾌﾟﾙ to 8.
    // The stray byte's literal is split because "\xffa" would be read as one hex escape.
    const Case cases[] = {
        {"", 0},
        {"ab", 2},     // Latin letters: 1 each
        {"~ !", 3},    // the end of the range still counts 1
        {"あ", 2},     // hiragana
        {"ｱ", 1},      // half-width katakana
        {"ｦﾟ", 2},     // both ends of the half-width range
        {"ア", 2},     // full-width katakana
        {"漢字ab", 6}, //
        {"\t\n", 2},   // control characters inside the range count 1
        {"\x7f", 2},   // DEL lies outside the range
        {"é", 2},      // Latin-1 letters are outside too
        {"😀", 2},      // one character, whatever its encoding length
        {"\xff"
         "a",
         3},             // a stray byte counts as one wide character
        {"ﾊﾟｲﾅｯﾌﾟﾙ", 8}, //
    };
    for (const Case& c : cases)
        EXPECT_EQ(CommonUtils::GetByteLen(c.text), c.width) << c.text;
    // The length is given explicitly because a plain C string would end at the zero byte and
    // measure as empty.
    EXPECT_EQ(CommonUtils::GetByteLen(std::string_view("\0", 1)), 2); // code 0 is outside 1..~
}

class CommonUtilsAppTest : public HeadlessTest {};

TEST_F(CommonUtilsAppTest, RandomPercentAtTheEdgesNeverRolls) {
    for (int i = 0; i < 1000; ++i) {
        ASSERT_FALSE(CommonUtils::RandomPercent(0));
        ASSERT_FALSE(CommonUtils::RandomPercent(-5));
        ASSERT_TRUE(CommonUtils::RandomPercent(100));
        ASSERT_TRUE(CommonUtils::RandomPercent(250));
    }
    // The fixed seed makes the count repeatable. At 30 percent, 10000 rolls give about 3000 hits
    // with a standard deviation near 46, so a margin of 300 leaves ample room yet still catches a
    // wrong probability.
    BaseRandom::Global().Seed(7);
    int hits = 0;
    for (int i = 0; i < 10000; ++i)
        hits += CommonUtils::RandomPercent(30) ? 1 : 0;
    EXPECT_NEAR(hits, 3000, 300);
}

TEST_F(CommonUtilsAppTest, DelayMethodWaitsGameTime) {
    int calls = 0;
    // Declared after the counter and so destroyed before it, which matters because the delayed
    // actions hold the counter by reference.
    TaskScope scope;
    scope.Run(CommonUtils::DelayMethod(0.5, [&] { ++calls; }));
    Frames(29); // 29/60 s
    EXPECT_EQ(calls, 0);
    Frames(2);
    EXPECT_EQ(calls, 1);
    App().Time().timeScale = 0.5; // game time runs at half speed
    scope.Run(CommonUtils::DelayMethod(0.5, [&] { ++calls; }));
    // At half speed a frame adds 1/120 s of game time: 40 frames make 0.33 s, still short of 0.5,
    // and 62 frames make 0.52 s.
    Frames(40);
    EXPECT_EQ(calls, 1);
    Frames(22);
    EXPECT_EQ(calls, 2);
}

TEST_F(CommonUtilsAppTest, OpenLinkOpensWebAndMailAddressesOnly) {
    CommonUtils::OpenLink("https://example.net/terms");
    CommonUtils::OpenLink("HTTP://example.net/");
    CommonUtils::OpenLink("mailto:support@example.net");
    ExpectWarning("開けないアドレスです: file:///etc/passwd");
    ExpectWarning("開けないアドレスです: javascript:alert(1)");
    ExpectWarning("開けないアドレスです: C:\\Windows\\system32\\cmd.exe");
    CommonUtils::OpenLink("file:///etc/passwd");
    CommonUtils::OpenLink("javascript:alert(1)");
    CommonUtils::OpenLink("C:\\Windows\\system32\\cmd.exe");
    // A relative address is a page of the API server, never a file of this machine.
    CommonUtils::OpenLink("/usr/bin/xterm");
    EXPECT_EQ(
        App().OpenedUrls(),
        (std::vector<std::string>{"https://example.net/terms", "HTTP://example.net/",
                                  "mailto:support@example.net", GameManager::baseURI() + "/usr/bin/xterm"}));
}

TEST(CommonUtilsTest, RelativeAddressesResolveAgainstTheApiServer) {
    struct Case {
        const char* url;
        const char* base;
        const char* resolved;
    } cases[] = {
        {"/pages/terms", "http://10.0.0.5:9000", "http://10.0.0.5:9000/pages/terms"},
        {"/pages/terms", "https://api.example.net/v1", "https://api.example.net/pages/terms"},
        {"pages/terms", "https://api.example.net/v1/", "https://api.example.net/v1/pages/terms"},
        {"pages/terms", "http://10.0.0.5:9000", "http://10.0.0.5:9000/pages/terms"},
        {"//cdn.example.net/a.png", "https://api.example.net", "https://cdn.example.net/a.png"},
        {"https://other.example.net/x", "http://10.0.0.5:9000", "https://other.example.net/x"},
        {"mailto:help@example.net", "http://10.0.0.5:9000", "mailto:help@example.net"},
        {"", "http://10.0.0.5:9000", ""},
    };
    // A leading slash replaces the base's whole path, so /v1 disappears, while a path without one
    // is appended below /v1/. A leading double slash takes just the scheme from the base.
    // Addresses with their own scheme and the empty address come back as they are.
    for (const Case& c : cases)
        EXPECT_EQ(CommonUtils::ResolveAddress(c.url, c.base), c.resolved) << c.url << " on " << c.base;
}

TEST_F(CommonUtilsAppTest, GetSpriteFallsBackToTheEmptyCard) {
    TempDir assets;
    // Four pixels of four bytes each need 16 bytes. Both files hold the same picture, so the
    // sprite's key is what tells the card from its fallback.
    auto pic = Picture::Create(2, 2, std::vector<uint8_t>(16, 255));
    std::filesystem::create_directories(assets / "Images/Cards");
    ASSERT_TRUE(pic->SavePng(assets / "Images/Cards/card_001.png"));
    ASSERT_TRUE(pic->SavePng(assets / "Images/Cards/card_empty.png"));
    auto config = BaseConfig();
    config.assetRoots = {assets.Path()};
    RestartApp(config);

    EXPECT_EQ(CommonUtils::GetSprite("Images/Cards/card_001").key, "Images/Cards/card_001");
    ExpectWarning("画像ファイルが見つかりません: Images/Cards/card_999");
    EXPECT_EQ(CommonUtils::GetSprite("Images/Cards/card_999").key, "Images/Cards/card_empty");
    EXPECT_EQ(CommonUtils::GetPlatform(), "other");
}

TEST(CommonUtilsLogTest, DebugLinesOnlyWhenTheDebugChannelIsOn) {
    // The debug switch is shared by the whole process, so its value is saved here and put back at
    // the end for the tests that follow.
    bool was = Log::DebugEnabled();
    Log::Capture log;
    Log::SetDebugEnabled(false);
    CommonUtils::Log("hidden");
    CommonUtils::LogFormat("hidden {0}", 1);
    EXPECT_TRUE(log.Records().empty());
    Log::SetDebugEnabled(true);
    CommonUtils::LogFormat("shown {0}/{1}", 1, "two");
    EXPECT_TRUE(log.Contains(Log::Level::Debug, "shown 1/two"));
    CommonUtils::LogWarningFormat("w {0}", 3);
    CommonUtils::LogErrorFormat("e {0}", 4);
    EXPECT_TRUE(log.Contains(Log::Level::Warning, "w 3"));
    EXPECT_TRUE(log.Contains(Log::Level::Error, "e 4"));
    Log::SetDebugEnabled(was);
}
