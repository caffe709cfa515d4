// The real font's metrics for layout, the browser opener's guard, and sound through SDL_mixer (the dummy
// audio driver): a source plays while its sound lasts, with its volume, mute and stop.
#include "SdlTestSupport.h"
#include "platform/sdl/SdlAudio.h"
#include "support/WavFixture.h"

#include <SDL_mixer.h>
#include <SDL_ttf.h>

using namespace Tallowmere;
using namespace Tallowmere::Platform;
using Tallowmere::Testing::TempDir;
using Tallowmere::Testing::WindowTest;

TEST_F(WindowTest, TextIsMeasuredWithTheRealFont) {
    Open();
    TextMetrics& m = App::Metrics();
    EXPECT_GT(m.Advance(U'W', 40, false), 1.8f * m.Advance(U'i', 40, false));
    // Full-width characters take one em, so the advance is about the font size itself.
    EXPECT_NEAR(m.Advance(U'あ', 100, false), 100, 3);
    EXPECT_NEAR(m.Advance(U'漢', 50, false), 50, 2);
    // Advances must grow in proportion to the size; rounding them to whole pixels would break the
    // tight tolerance.
    EXPECT_NEAR(m.Advance(U'A', 48, false), 2 * m.Advance(U'A', 24, false), 0.01);

    // The advances add up to what the font itself measures for a word.
    TTF_Font* font = TTF_OpenFontIndex(Backend().FontPath().c_str(), 64, 0);
    ASSERT_NE(font, nullptr);
    int w = 0, h = 0;
    TTF_SizeUTF8(font, "Tallowmere", &w, &h);
    TTF_CloseFont(font);
    float sum = 0;
    for (char32_t c : std::u32string(U"Tallowmere"))
        sum += m.Advance(c, 64, false);
    // The font reports a whole number of pixels for the word, so the sum may differ by 3 percent:
    // 9 pixels for a width of 300.
    EXPECT_NEAR(sum, static_cast<float>(w), w * 0.03f);
}

TEST_F(WindowTest, OnlyWebAndMailAddressesGoToTheBrowser) {
    Open();
    for (const char* url :
         {"file:///etc/passwd", "javascript:alert(1)", "/usr/bin/xterm", "smb://host/share"}) {
        SCOPED_TRACE(url);
        // Cleared for each address, so that the message found below belongs to this one and not to
        // the one before.
        log_.Clear();
        Backend().OpenUrl(url);
        EXPECT_TRUE(log_.Contains(Log::Level::Error, "only http, https and mailto addresses"));
    }
    // The errors were expected; left in the log, they would make WindowTest::TearDown fail the
    // test.
    log_.Clear();
}

namespace {

class MixerBackend : public PlatformBackend {
public:
    // The App gets the device, and the test keeps a plain pointer to ask for channels. The outcome
    // is copied into opened and error, which SetUp reads once the App is built.
    std::unique_ptr<AudioDevice> CreateAudioDevice() override {
        auto device = std::make_unique<Sdl::MixerAudioDevice>();
        opened = device->Ok();
        error = device->Error();
        mixer = device.get();
        return device;
    }
    bool opened = false;
    std::string error;
    Sdl::MixerAudioDevice* mixer = nullptr;
};

class MixerTest : public Tallowmere::Testing::HeadlessTest {
protected:
    void SetUp() override {
        ::setenv("SDL_AUDIODRIVER", "dummy", 1);
        // The short sound can run out within a test, while the long one lasts well beyond the few
        // frames a test steps.
        Testing::WriteSilentWav(assets / "Audio/SE/short.wav", 0.1f);
        Testing::WriteSilentWav(assets / "Audio/SE/long.wav", 30.f);
        auto b = std::make_unique<MixerBackend>();
        backend = b.get();
        auto config = BaseConfig();
        config.assetRoots = {assets.Path()};
        app = std::make_unique<Platform::App>(config, std::move(b));
        if (!backend->opened) GTEST_SKIP() << "no audio output: " << backend->error;
        for (auto& clip : app->Sound().LoadFolder("Audio/SE"))
            clips[clip.name] = &clip;
    }
    void TearDown() override {
        // Destroys the backend as well, so backend must not be used after this.
        app.reset();
        HeadlessTest::TearDown();
    }
    int Channel(const AudioSource& s) { return backend->mixer->ChannelOf(s); }
    TempDir assets;
    MixerBackend* backend = nullptr;
    std::unique_ptr<Platform::App> app;
    std::map<std::string, const AudioClip*> clips;
};

} // namespace

TEST_F(MixerTest, ASourcePlaysUntilItsSoundHasRunOut) {
    auto& source = app->Sound().CreateSource();
    source.SetClip(clips["short"]);
    source.Play();
    app->Step(1.0 / 60);
    // Has to hold before the next check: for channel -1, Mix_Playing counts the playing channels
    // of the whole mixer instead of asking about one.
    ASSERT_GE(Channel(source), 0);
    EXPECT_TRUE(Mix_Playing(Channel(source)));
    EXPECT_TRUE(source.IsPlaying());
    // The dummy driver plays in real time: wait for the end, five seconds at most.
    EXPECT_TRUE(app->RunUntil([&] { return !source.IsPlaying(); }, 5));
    EXPECT_FALSE(Mix_Playing(Channel(source)));
}

TEST_F(MixerTest, VolumeMuteAndStopReachTheChannel) {
    auto& source = app->Sound().CreateSource();
    source.SetClip(clips["long"]);
    source.loop = true;
    source.volume = 0.5f;
    source.Play();
    app->Step(1.0 / 60);
    int channel = Channel(source);
    // A volume of -1 only reads the current value. Half of MIX_MAX_VOLUME (128) is 64.
    EXPECT_EQ(Mix_Volume(channel, -1), MIX_MAX_VOLUME / 2);
    source.mute = true;
    // Changes to a source are looked for on the channel only after a step, so each one here is
    // followed by its own.
    app->Step(1.0 / 60);
    EXPECT_EQ(Mix_Volume(channel, -1), 0);
    EXPECT_TRUE(Mix_Playing(channel)) << "muted, not stopped";
    source.Stop();
    app->Step(1.0 / 60);
    EXPECT_FALSE(Mix_Playing(channel));

    auto& other = app->Sound().CreateSource();
    other.SetClip(clips["short"]);
    other.Play();
    app->Step(1.0 / 60);
    EXPECT_NE(Channel(other), channel) << "every source has a channel of its own";
}
