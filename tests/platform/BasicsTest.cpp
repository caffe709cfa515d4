// Small platform pieces: the seedable generator, the settable clock, text layout and the headless audio.
#include "platform/Audio.h"
#include "platform/Clock.h"
#include "platform/Random.h"
#include "platform/Text.h"
#include "support/TestSupport.h"
#include "support/WavFixture.h"

#include <fstream>
#include <set>

using namespace Tallowmere::Platform;
using Tallowmere::Testing::HeadlessTest;
using Tallowmere::Testing::TempDir;

TEST(BaseRandom, SameSeedSameSequenceAndRangesHold) {
    BaseRandom a, b;
    a.Seed(1234);
    b.Seed(1234);
    std::set<int> seen;
    for (int i = 0; i < 1000; ++i) {
        int x = a.Range(0, 6);
        EXPECT_EQ(x, b.Range(0, 6));
        EXPECT_GE(x, 0);
        EXPECT_LT(x, 6);
        seen.insert(x);
        float f = a.Range(-1.f, 1.f);
        b.Range(-1.f, 1.f);
        EXPECT_GE(f, -1.f);
        EXPECT_LE(f, 1.f);
    }
    EXPECT_EQ(seen.size(), 6u);
    EXPECT_EQ(a.Range(5, 5), 5);
}

TEST(Clock, FixedClockAdvancesAndConvertsToLocalDates) {
    Clock::SetFixedUnixMillis(1798729199500LL); // 2026-12-31 14:59:59.500 UTC
    Clock::SetLocalOffsetSeconds(9 * 3600);
    DateTime local = Clock::LocalNow();
    EXPECT_EQ(local, (DateTime{2026, 12, 31, 23, 59, 59, 500, 4}));
    Clock::Advance(std::chrono::milliseconds(600));
    local = Clock::LocalNow();
    EXPECT_EQ(local.year, 2027);
    EXPECT_EQ(local.month, 1);
    EXPECT_EQ(local.day, 1);
    EXPECT_EQ(local.millisecond, 100);
    EXPECT_EQ(Clock::UnixSeconds(), 1798729200);
    EXPECT_EQ(Clock::FromLocal(local), Clock::UtcNow());
    Clock::UseSystem();
    Clock::SetLocalOffsetSeconds(std::nullopt);
}

TEST(TextLayout, WrapsAtBlanksAndBetweenJapaneseCharacters) {
    ApproximateTextMetrics m;
    TextStyle style;
    style.fontSize = 20; // half-width 11, full-width 20
    auto latin = LayoutText("aaaa bbbb cccc", style, 100, m);
    ASSERT_EQ(latin.lines.size(), 2u);
    EXPECT_EQ(latin.lines[0].runs[0].text, "aaaa bbbb");
    EXPECT_EQ(latin.lines[1].runs[0].text, "cccc");
    auto japanese = LayoutText("あいうえおかき", style, 100, m);
    ASSERT_EQ(japanese.lines.size(), 2u);
    EXPECT_EQ(japanese.lines[0].runs[0].text, "あいうえお");
    EXPECT_FLOAT_EQ(japanese.height, 2 * 25);
    auto feeds = LayoutText("a\nb", style, 0, m);
    EXPECT_EQ(feeds.lines.size(), 2u);
}

// Japanese punctuation stays with its word: no line starts with closing punctuation, a small kana or a
// prolonged-sound mark, and none ends with an opening bracket; the break moves back to the last place
// that keeps the rule.
TEST(TextLayout, LineBreaksKeepJapanesePunctuationWithItsWord) {
    ApproximateTextMetrics m;
    TextStyle style;
    style.fontSize = 20; // full-width 20: five to a line of 100
    struct Case {
        const char* text;
        std::vector<std::string> lines;
    };
    const Case cases[] = {
        {"あいうえお。かき", {"あいうえ", "お。かき"}},         // "。" would start the second line
        {"あいうえお、かき", {"あいうえ", "お、かき"}},         // so would "、"
        {"あいうえ「かき」", {"あいうえ", "「かき」"}},         // "「" would end the first line
        {"あいう（え）おか", {"あいう", "（え）おか"}},         // "（" stays with "え", "）" too
        {"あいうえおっと", {"あいうえ", "おっと"}},             // a small kana does not start a line
        {"あいうえおーと", {"あいうえ", "おーと"}},             // nor does the prolonged-sound mark
        {"あいうえお!かき", {"あいうえ", "お!かき"}},           // a half-width "!" after Japanese
        {"あいうえおかきくけこ", {"あいうえお", "かきくけこ"}}, // nothing to keep: the plain break
        {"。。。。。。。", {"。。。。。", "。。"}}, // no place keeps the rule: cut where it overflows
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        auto r = LayoutText(c.text, style, 100, m);
        std::vector<std::string> lines;
        for (auto& line : r.lines) {
            std::string text;
            for (auto& run : line.runs)
                text += run.text;
            lines.push_back(text);
        }
        EXPECT_EQ(lines, c.lines);
    }
}

TEST(TextLayout, RichTextChangesSizeAndColourAndLeavesOtherTagsAlone) {
    ApproximateTextMetrics m;
    TextStyle style;
    auto r = LayoutText("a<size=40>B</size><color=#FF0000>c</color><x>", style, 0, m);
    ASSERT_EQ(r.lines.size(), 1u);
    auto& runs = r.lines[0].runs;
    ASSERT_EQ(runs.size(), 4u);
    EXPECT_EQ(runs[1].fontSize, 40);
    EXPECT_EQ(runs[2].color, (Color{1, 0, 0, 1}));
    EXPECT_EQ(runs[3].text, "<x>");
    EXPECT_FLOAT_EQ(r.lines[0].ascent, 40);
    EXPECT_EQ(StripRichText("<size=10>hi</size>"), "hi");
}

TEST(Audio, HeadlessSourcesKeepTimeAndRecordEveryStart) {
    TempDir dir;
    Tallowmere::Testing::WriteSilentWav(dir / "Audio/SE/beep.wav", 0.5f);
    Tallowmere::Testing::WriteSilentWav(dir / "Audio/SE/boop.wav", 0.25f);
    Audio audio(nullptr);
    audio.AddRoot(dir.Path());
    auto& clips = audio.LoadFolder("Audio/SE");
    ASSERT_EQ(clips.size(), 2u);
    EXPECT_EQ(clips[0].name, "beep");
    EXPECT_FLOAT_EQ(clips[0].length, 0.5f);
    auto& src = audio.CreateSource();
    src.SetClip(&clips[0]);
    src.Play();
    for (int f = 1; f <= 29; ++f)
        audio.Step(f, 1.f / 60);
    EXPECT_TRUE(src.IsPlaying());
    for (int f = 30; f <= 32; ++f)
        audio.Step(f, 1.f / 60);
    EXPECT_FALSE(src.IsPlaying());
    src.loop = true;
    src.Play();
    for (int f = 0; f < 100; ++f)
        audio.Step(40 + f, 1.f / 60);
    EXPECT_TRUE(src.IsPlaying());
    ASSERT_EQ(audio.Played().size(), 2u);
    EXPECT_EQ(audio.Played()[1].clip, "beep");
    EXPECT_TRUE(audio.Played()[1].loop);
}
