// SoundManager: one start per effect per frame, 16 channels, master volumes, mute and fades.
#include "shell/core/SoundManager.h"

#include "platform/App.h"
#include "support/TestSupport.h"
#include "support/WavFixture.h"

using namespace Tallowmere;
using namespace Tallowmere::Platform;
using Tallowmere::Testing::HeadlessTest;
using Tallowmere::Testing::TempDir;

namespace {
// SetUp() just writes the sound files. Each test then calls Start(), which restarts the app with
// the volumes that test needs.
class SoundManagerTest : public HeadlessTest {
protected:
    void SetUp() override {
        // Silent files still have a length, and the tests count on it: effects last half a second,
        // long enough to stay on their channels for a few frames, and music lasts two seconds.
        Testing::WriteSilentWav(assets / "Audio/SE/se_decide.wav", 0.5f);
        Testing::WriteSilentWav(assets / "Audio/SE/se_cancel.wav", 0.5f);
        Testing::WriteSilentWav(assets / "Audio/BGM/bgm_outgame.wav", 2.0f);
        Testing::WriteSilentWav(assets / "Audio/BGM/bgm_ingame.wav", 2.0f);
    }
    // The volumes go in through the preferences, so they must be saved before the restart, and the
    // manager is created after it. The reference is good until the app is restarted again.
    SoundManager& Start(float bgm = 1, float se = 1) {
        auto config = BaseConfig();
        config.assetRoots = {assets.Path()};
        Prefs p(data_.Path());
        p.SetFloat("VolumeBGM", bgm);
        p.SetFloat("VolumeSE", se);
        p.Save();
        RestartApp(config);
        return SoundManager::Ensure();
    }
    TempDir assets;
};
} // namespace

TEST_F(SoundManagerTest, TheSameEffectThreeTimesInOneFrameStartsOnce) {
    auto& sm = Start();
    // Repeats within the frame return the channel of the first start, not null, so a caller can't
    // take a merged start for a failed one. Played() holds the single real start.
    auto* a = sm.PlaySe("se_decide");
    auto* b = sm.PlaySe("se_decide");
    auto* c = sm.PlaySe("se_decide");
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(a, b);
    EXPECT_EQ(b, c);
    EXPECT_EQ(App().Sound().Played().size(), 1u);
    Frames(1);
    // The first effect lasts half a second and is still running one frame later, so its channel
    // isn't free yet.
    EXPECT_NE(sm.PlaySe("se_decide"), a); // a new frame: a second channel
}

TEST_F(SoundManagerTest, ASeventeenthEffectIsDropped) {
    auto& sm = Start();
    // A frame passes between starts so that none are merged. Sixteen frames at 60 per second are
    // about 0.27 s, less than the 0.5 s of the files, so each channel is still busy when the
    // seventeenth call comes.
    for (int i = 0; i < SoundManager::cNumChannel; ++i) {
        EXPECT_NE(sm.PlaySe(i % 2 ? "se_decide" : "se_cancel"), nullptr) << i;
        Frames(1);
    }
    EXPECT_EQ(sm.PlaySe("se_decide"), nullptr);
}

TEST_F(SoundManagerTest, UnknownEffectWarnsAndGivesNothing) {
    auto& sm = Start();
    ExpectWarning("サウンドファイルが見つかりません！: se_missing");
    EXPECT_EQ(sm.PlaySe("se_missing"), nullptr);
    EXPECT_EQ(sm.PlaySe(""), nullptr);
}

TEST_F(SoundManagerTest, MusicAlreadyPlayingIsNotRestarted) {
    auto& sm = Start();
    auto* h = sm.PlayBgm("bgm_outgame");
    // About half a second at 60 frames per second, hence the lower bound of 0.4 for the position.
    Frames(30);
    float t = sm.BgmSource().Time();
    EXPECT_GT(t, 0.4f);
    // Asking for the running piece gives the same handle and leaves the position alone. A
    // different piece takes over the source and begins at 0.
    EXPECT_EQ(sm.PlayBgm("bgm_outgame"), h);
    EXPECT_FLOAT_EQ(sm.BgmSource().Time(), t);
    EXPECT_EQ(App().Sound().Played().size(), 1u);
    sm.PlayBgm("bgm_ingame");
    EXPECT_FLOAT_EQ(sm.BgmSource().Time(), 0);
    EXPECT_EQ(sm.PlayBgm(99), nullptr);
}

TEST_F(SoundManagerTest, ZeroEffectVolumeStartsNothingAndZeroMusicVolumeRunsSilently) {
    auto& sm = Start(0, 0);
    // With both master volumes at 0 the two kinds differ: an effect is not started and gives null,
    // while music does run, at volume 0.
    EXPECT_EQ(sm.PlaySe("se_decide"), nullptr);
    sm.PlayBgm("bgm_outgame");
    Frames(1);
    EXPECT_TRUE(sm.IsBgmPlaying());
    EXPECT_FLOAT_EQ(sm.BgmSource().volume, 0);
}

TEST_F(SoundManagerTest, MuteSilencesWithoutStopping) {
    auto& sm = Start();
    sm.PlayBgm("bgm_outgame");
    sm.PlaySe("se_decide");
    // Read back one frame later, since the manager's update has to carry the flag to the sources.
    // Both sounds go on playing while muted.
    sm.volume.mute = true;
    Frames(1);
    EXPECT_TRUE(sm.BgmSource().mute);
    EXPECT_TRUE(sm.IsBgmPlaying());
    EXPECT_TRUE(sm.SeSource(0).mute);
    EXPECT_TRUE(sm.SeSource(0).IsPlaying());
}

TEST_F(SoundManagerTest, FadeInReachesExactlyOneAtItsSpeed) {
    auto& sm = Start(0.5f);
    auto* h = sm.PlayBgm("bgm_outgame");
    h->volume = 0;
    // The speed is volume per second. 150 frames are 2.5 s, so the handle rises from 0 to 0.2 *
    // 2.5 = 0.5, and the source gets that times the master volume of 0.5, which is 0.25.
    h->fadeSpeed = 0.2f;
    h->FadeIn();
    Frames(150); // 2.5 s
    EXPECT_NEAR(h->volume, 0.5f, 0.02f);
    EXPECT_NEAR(sm.BgmSource().volume, 0.25f, 0.01f);
    // Together 310 frames, more than the 300 (5 s) a full rise takes. Without a limit the value
    // would be about 1.03, so the exact 1 shows that it is clamped.
    Frames(160);
    EXPECT_FLOAT_EQ(h->volume, 1);
    h->FadeOut();
    // Again more than the 300 frames a full fall takes, so the volume must stop at 0. The test has
    // by now outlasted the two-second file, so the music must also be looping.
    Frames(400);
    EXPECT_FLOAT_EQ(h->volume, 0);
    EXPECT_TRUE(sm.IsBgmPlaying()); // a fade never stops the sound
}

TEST_F(SoundManagerTest, ALaterManagerReloadsTheVolumesAndRemovesItself) {
    auto& first = Start(0.3f, 0.4f);
    // Written to the preferences and not to the first manager, so the new value can reach the
    // first one just through the start of the second.
    App().Preferences().SetFloat("VolumeSE", 0.9f);
    Node* second = App().Root().Create("AnotherManager");
    second->AddBehaviour<SoundManager>();
    EXPECT_EQ(SoundManager::Instance(), &first);
    EXPECT_FLOAT_EQ(first.MasterSEVolume, 0.9f);
    // The second manager's node is gone after the next frame, so the test looks for it only then.
    Frames(1);
    EXPECT_EQ(App().Root().Find("AnotherManager"), nullptr);
}
