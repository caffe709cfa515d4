// Preferences and credentials on disk.
#include "platform/Storage.h"

#include "support/TestSupport.h"

#include <sys/stat.h>

using namespace Tallowmere::Platform;
using Tallowmere::Testing::HeadlessTest;
using Tallowmere::Testing::TempDir;

// Checks that preferences and file-kept credentials reach the disk and come back. Saved values are
// read through another store object opened on the same directory, so what is compared has passed
// through the file and not through memory. The last test lets the running app do the writing and
// reads its data directory from outside.
TEST(Prefs, ValuesSurviveAReloadWithTheirKinds) {
    TempDir dir;
    {
        Prefs p(dir.Path());
        p.SetInt("FPS", 60);
        p.SetFloat("VolumeBGM", 0.25f);
        p.SetString("Flag_News_Read_3", "1");
        EXPECT_TRUE(p.Save());
    }
    Prefs p(dir.Path());
    EXPECT_EQ(p.GetInt("FPS"), 60);
    EXPECT_FLOAT_EQ(p.GetFloat("VolumeBGM", 1), 0.25f);
    EXPECT_EQ(p.GetString("Flag_News_Read_3"), "1");
    EXPECT_FLOAT_EQ(p.GetFloat("VolumeSE", 1), 1); // absent: the fallback
    EXPECT_EQ(p.GetInt("VolumeBGM", 7), 7);        // another kind: the fallback
    EXPECT_FALSE(std::filesystem::exists(dir / "prefs.json.tmp"));
}

TEST(Prefs, CorruptFileIsSetAsideAndReplaced) {
    TempDir dir;
    { std::ofstream(dir / "prefs.json") << "{not json"; }
    // Loading happens in the constructor, so the capture has to exist before the store does to see
    // the warning.
    Log::Capture log;
    Prefs p(dir.Path());
    EXPECT_TRUE(log.Contains(Log::Level::Warning, "is corrupt"));
    EXPECT_EQ(p.GetInt("FPS", 30), 30);
    p.SetInt("FPS", 60);
    EXPECT_TRUE(p.Save());
    EXPECT_TRUE(std::filesystem::exists(dir / "prefs.json.corrupt"));
    EXPECT_EQ(Prefs(dir.Path()).GetInt("FPS"), 60);
}

// A hand-edited file may hold numbers beyond what the store's kinds hold: an integer no int holds is a
// float, a number no float holds is left out; what was read survives the next save.
TEST(Prefs, NumbersBeyondTheKindsAreReadAsTheyCanBeKept) {
    TempDir dir;
    {
        std::ofstream(dir / "prefs.json")
            << R"({"Big": 4294967297, "Huge": 1e39, "Max": 2147483647, "Low": -2147483648})";
    }
    // The first pass reads the hand-written file, the second what the first pass saved, so a
    // number altered on writing fails in the second round.
    for (int load = 0; load < 2; ++load) {
        Prefs p(dir.Path());
        // 4294967297 is 2^32 + 1, so keeping only its low 32 bits would give 1 instead of the
        // fallback 7.
        EXPECT_EQ(p.GetInt("Big", 7), 7) << "not wrapped into an int";
        EXPECT_FLOAT_EQ(p.GetFloat("Big"), 4294967297.0f);
        EXPECT_FALSE(p.HasKey("Huge"));
        EXPECT_EQ(p.GetInt("Max"), 2147483647);
        EXPECT_EQ(p.GetInt("Low"), -2147483648);
        p.SetInt("Launches", load);
        ASSERT_TRUE(p.Save());
    }
}

TEST(Credentials, FileStoreIsReadableOnlyByTheUser) {
    TempDir dir;
    {
        auto store = CredentialStore::Open(dir.Path(), false);
        EXPECT_EQ(store->Kind(), "file");
        EXPECT_EQ(store->Get("access_token"), "");
        EXPECT_TRUE(store->Set("access_token", "tok-123"));
    }
    struct stat st {};
    ASSERT_EQ(stat((dir / "credentials.json").c_str(), &st), 0);
    // The mask drops the file type bits and leaves the permissions: 0600 is read and write for the
    // owner, nothing for group and others.
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    auto store = CredentialStore::Open(dir.Path(), false);
    EXPECT_EQ(store->Get("access_token"), "tok-123");
    EXPECT_TRUE(store->Delete("access_token"));
    EXPECT_EQ(CredentialStore::Open(dir.Path(), false)->Get("access_token"), "");
}

class PrefsInApp : public HeadlessTest {};

TEST_F(PrefsInApp, ChangesAreWrittenAtTheEndOfTheFrame) {
    App().Preferences().SetInt("ShowTutorialConfirm", 1);
    // The frame has to end before a second store can find the value in the file.
    Frames(1);
    EXPECT_EQ(Prefs(data_.Path()).GetInt("ShowTutorialConfirm"), 1);
}
