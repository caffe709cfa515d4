// ClientSettings: defaults for the sandbox, the config file in the data folder or named on the command
// line, and clear errors for files that cannot be used.
#include "shell/core/ClientSettings.h"

#include "platform/Storage.h"
#include "support/TestSupport.h"

using namespace Tallowmere;
using Tallowmere::Testing::TempDir;

// Loads the client's settings from temporary folders and checks either the fields or the error
// text. Load takes an optional file name and the data folder: a named file is used if given,
// otherwise tallowmere.json in the folder, otherwise the defaults. The result holds settings or an
// error, so each test checks which one it got before reading it. One unusable value makes the
// whole load fail instead of falling back to a default.
TEST(ClientSettingsTest, WithoutAFileTheDefaultsPointAtTheSandbox) {
    TempDir data;
    auto s = ClientSettings::Load(std::nullopt, data.Path());
    ASSERT_TRUE(s) << s.Error();
    EXPECT_EQ(s->baseURI, "http://127.0.0.1:8480");
    EXPECT_EQ(s->masterDataURI, "http://127.0.0.1:8480");
    EXPECT_EQ(s->relayAddress, "127.0.0.1:8490");
    EXPECT_EQ(s->relayAppId, "tallowmere-local");
    EXPECT_FALSE(s->RequirePassword);
    EXPECT_EQ(s->httpTimeoutSeconds, 30);
    // No secret is built in.
    EXPECT_EQ(s->paymentClientKey, "");
    EXPECT_EQ(s->accessPassword, "");
    // An empty source tells that no file was read.
    EXPECT_TRUE(s->source.empty());
}

TEST(ClientSettingsTest, TheDataFolderFileAndTheNamedFileAreRead) {
    TempDir data;
    // File keys and fields differ in name: "api" fills baseURI and "store" fills masterDataURI.
    ASSERT_TRUE(Platform::WriteFileAtomically(data / "tallowmere.json", R"({
        "api": "https://api.example.net/", "store": "https://files.example.net",
        "relay": "relay.example.net:9000", "app-id": "tm-prod",
        "payment-client-key": "0d5c0a5e-1111-2222-3333-444455556666",
        "require-password": true, "access-password": "letmein", "font": "/fonts/x.ttc", "http-timeout": 12.5})"));
    auto s = ClientSettings::Load(std::nullopt, data.Path());
    ASSERT_TRUE(s) << s.Error();
    EXPECT_EQ(s->baseURI, "https://api.example.net"); // no trailing slash: paths start with one
    EXPECT_EQ(s->masterDataURI, "https://files.example.net");
    EXPECT_EQ(s->relayAddress, "relay.example.net:9000");
    EXPECT_EQ(s->relayAppId, "tm-prod");
    EXPECT_EQ(s->paymentClientKey, "0d5c0a5e-1111-2222-3333-444455556666");
    EXPECT_TRUE(s->RequirePassword);
    EXPECT_EQ(s->accessPassword, "letmein");
    EXPECT_EQ(s->httpTimeoutSeconds, 12.5);
    EXPECT_EQ(s->document.value("font", ""), "/fonts/x.ttc"); // other parts read their own keys
    EXPECT_EQ(s->source, data / "tallowmere.json");

    // A named file wins over the data folder's; keys it leaves out keep their defaults.
    TempDir other;
    ASSERT_TRUE(Platform::WriteFileAtomically(other / "local.json", R"({"api": "http://10.0.0.5:8480"})"));
    // The data folder still holds the first file, and the two are not merged: relayAppId is the
    // default again, not "tm-prod", and no password is required although that file asks for one.
    auto named = ClientSettings::Load(other / "local.json", data.Path());
    ASSERT_TRUE(named) << named.Error();
    EXPECT_EQ(named->baseURI, "http://10.0.0.5:8480");
    EXPECT_EQ(named->relayAppId, "tallowmere-local");
    EXPECT_FALSE(named->RequirePassword);
}

TEST(ClientSettingsTest, UnusableFilesAreErrorsNamingFileAndKey) {
    // A file's content and a piece of text its error must contain.
    struct Case {
        const char* content;
        const char* inError;
    };
    // Each file has a single fault. Some are near misses: [1, 2] is valid JSON but not an object,
    // "host:" has the colon but no port, a timeout of 0 is a number but not above 0, and
    // require-password is a proper boolean that lacks the password it calls for.
    const Case cases[] = {
        {"{not json", "tallowmere.json"},
        {"[1, 2]", "JSON object"},
        {R"({"api": 8480})", "\"api\" must be a text"},
        {R"({"api": "127.0.0.1:8480"})", "\"api\" must start with http"},
        {R"({"store": "ftp://files"})", "\"store\" must start with http"},
        {R"({"relay": "127.0.0.1"})", "\"relay\" must be host:port"},
        {R"({"relay": "host:"})", "\"relay\" must be host:port"},
        {R"({"require-password": "yes"})", "\"require-password\" must be true or false"},
        {R"({"require-password": true})", "no \"access-password\""},
        {R"({"access-password": 1234567})", "\"access-password\" must be a text"},
        {R"({"http-timeout": "30"})", "\"http-timeout\" must be a number of seconds above 0"},
        {R"({"http-timeout": 0})", "\"http-timeout\" must be a number of seconds above 0"},
    };
    for (const Case& c : cases) {
        // A new folder for every case, so no file is left over from the one before.
        TempDir data;
        ASSERT_TRUE(Platform::WriteFileAtomically(data / "tallowmere.json", c.content));
        auto s = ClientSettings::Load(std::nullopt, data.Path());
        ASSERT_FALSE(s) << c.content;
        EXPECT_NE(s.Error().find(c.inError), std::string::npos) << c.content << " -> " << s.Error();
        // Checked for every case, so that faults in a key also say which file to correct.
        EXPECT_NE(s.Error().find("tallowmere.json"), std::string::npos) << s.Error();
    }
    TempDir data;
    // Only the file in the data folder may be absent; one that was named must exist.
    auto missing = ClientSettings::Load(data / "nowhere.json", data.Path());
    ASSERT_FALSE(missing);
    EXPECT_NE(missing.Error().find("nowhere.json"), std::string::npos);
}

TEST(ClientSettingsTest, TheAccessPasswordNeverAppearsInAnError) {
    TempDir data;
    // The password is valid and the relay is not, so the load fails while the secret is among the
    // values it has read.
    ASSERT_TRUE(Platform::WriteFileAtomically(data / "tallowmere.json",
                                              R"({"access-password": "s3cret!", "relay": "bad"})"));
    auto s = ClientSettings::Load(std::nullopt, data.Path());
    ASSERT_FALSE(s);
    EXPECT_EQ(s.Error().find("s3cret!"), std::string::npos);
}
