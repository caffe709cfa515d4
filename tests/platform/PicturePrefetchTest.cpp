// Pictures decoded ahead on worker threads arrive in the store as if Get had decoded them: the same
// pixels, a broken file reported once, nothing decoded twice, and a Get that comes first waits for them.
#include "net/Log.h"
#include "platform/Picture.h"
#include "support/TestSupport.h"

#include <algorithm>
#include <fmt/format.h>
#include <fstream>
#include <gtest/gtest.h>

using namespace Tallowmere::Platform;
using Tallowmere::Testing::TempDir;

namespace {

class PicturePrefetchTest : public ::testing::Test {
protected:
    void SetUp() override {
        for (int i = 0; i < 12; ++i) {
            std::vector<uint8_t> rgba(16 * 8 * 4, static_cast<uint8_t>(i * 20));
            ASSERT_TRUE(Picture::Create(16, 8, std::move(rgba))->SavePng(dir / fmt::format("p{}.png", i)));
        }
        std::ofstream(dir / "broken.png") << "not a picture";
        store.AddRoot(dir.Path());
    }
    std::vector<std::string> Keys(int n) {
        std::vector<std::string> keys;
        for (int i = 0; i < n; ++i)
            keys.push_back(fmt::format("p{}", i));
        return keys;
    }
    TempDir dir;
    PictureStore store;
    Log::Capture log;
};

} // namespace

TEST_F(PicturePrefetchTest, PrefetchedPicturesAreTheOnesGetWouldDecode) {
    auto keys = Keys(12);
    keys.push_back("p3");      // twice
    keys.push_back("missing"); // no file
    keys.push_back("broken");
    EXPECT_EQ(store.Prefetch(keys), 13u);
    while (!store.PrefetchDone()) {
    }
    for (int i = 0; i < 12; ++i) {
        auto picture = store.Get(fmt::format("p{}", i));
        ASSERT_TRUE(picture) << i;
        EXPECT_EQ(picture->width, 16);
        EXPECT_EQ(picture->height, 8);
        EXPECT_EQ(picture->rgba[5], static_cast<uint8_t>(i * 20)) << i;
        // Decoded once: the store hands out the same picture again.
        EXPECT_EQ(store.Get(fmt::format("p{}", i)), picture);
    }
    EXPECT_EQ(store.Get("broken"), nullptr);
    EXPECT_EQ(store.Get("missing"), nullptr);
    EXPECT_EQ(log.Count(Log::Level::Warning), 1u);
    EXPECT_TRUE(log.Contains(Log::Level::Warning, "broken"));
    // What is decoded already is not started again.
    EXPECT_EQ(store.Prefetch(Keys(12)), 0u);
}

TEST_F(PicturePrefetchTest, AGetBeforeThePrefetchEndsWaitsForIt) {
    store.Prefetch(Keys(12));
    auto picture = store.Get("p11");
    ASSERT_TRUE(picture);
    EXPECT_EQ(picture->rgba[0], static_cast<uint8_t>(11 * 20));
    // Dropping the decoded pictures waits for the workers too; then Get decodes afresh.
    store.Prefetch({"p0"});
    store.DropDecoded();
    EXPECT_TRUE(store.PrefetchDone());
    auto again = store.Get("p11");
    ASSERT_TRUE(again);
    EXPECT_NE(again, picture);
}

// A window that uploads pictures ahead takes them as they are decoded, a share at a time; the screen
// waiting for them goes on once all are taken, or when the window stops taking them.
TEST_F(PicturePrefetchTest, PicturesDecodedAheadWaitForTheWindowToTakeThem) {
    store.SetUploadsAhead(true);
    ASSERT_EQ(store.Prefetch(Keys(12)), 12u);
    std::vector<std::shared_ptr<Picture>> taken;
    while (taken.size() < 11) {
        auto some = store.TakePrefetched(3 * 16 * 8); // three pictures' pixels
        EXPECT_LE(some.size(), 3u);
        taken.insert(taken.end(), some.begin(), some.end());
    }
    if (taken.size() == 11) {
        EXPECT_FALSE(store.PrefetchDone()) << "one picture is still to be taken";
    }
    while (taken.size() < 12) {
        auto one = store.TakePrefetched(1); // at least one, whatever the budget
        EXPECT_LE(one.size(), 1u);
        taken.insert(taken.end(), one.begin(), one.end());
    }
    EXPECT_TRUE(store.PrefetchDone());
    // The pictures taken are the store's own, each once.
    for (int i = 0; i < 12; ++i)
        EXPECT_EQ(std::count(taken.begin(), taken.end(), store.Get(fmt::format("p{}", i))), 1) << i;
    EXPECT_TRUE(store.TakePrefetched(1 << 20).empty());

    // Nobody takes them (the window is minimised): the screen is not held for long.
    store.DropDecoded();
    ASSERT_EQ(store.Prefetch(Keys(4)), 4u);
    while (!store.PrefetchDone()) {
    }
    EXPECT_TRUE(store.Get("p0"));
    EXPECT_TRUE(store.TakePrefetched(1 << 20).empty());

    // Without a window that uploads, nothing waits.
    store.SetUploadsAhead(false);
    store.DropDecoded();
    store.Prefetch(Keys(4));
    while (!store.PrefetchDone()) {
    }
    EXPECT_TRUE(store.TakePrefetched(1 << 20).empty());
}
