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

// The seed alone decides the sequence, so the two generators stay equal as long as both make the
// same calls in the same order.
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
        // The result is dropped but the draw must be made: it keeps b at the same place in the
        // sequence as a, so the next integer comparison holds.
        b.Range(-1.f, 1.f);
        EXPECT_GE(f, -1.f);
        EXPECT_LE(f, 1.f);
    }
    // The integer range leaves out its upper bound, so 0 to 6 yields the six values 0 to 5.
    EXPECT_EQ(seen.size(), 6u);
    // Equal bounds give that bound back, although the upper one is otherwise excluded.
    EXPECT_EQ(a.Range(5, 5), 5);
}

TEST(Clock, FixedClockAdvancesAndConvertsToLocalDates) {
    Clock::SetFixedUnixMillis(1798729199500LL); // 2026-12-31 14:59:59.500 UTC
    Clock::SetLocalOffsetSeconds(9 * 3600);
    DateTime local = Clock::LocalNow();
    EXPECT_EQ(local, (DateTime{2026, 12, 31, 23, 59, 59, 500, 4}));
    // 500 ms plus 600 ms carries into the next second, which is midnight local time: the year
    // turns and 100 ms are left over.
    Clock::Advance(std::chrono::milliseconds(600));
    local = Clock::LocalNow();
    EXPECT_EQ(local.year, 2027);
    EXPECT_EQ(local.month, 1);
    EXPECT_EQ(local.day, 1);
    EXPECT_EQ(local.millisecond, 100);
    EXPECT_EQ(Clock::UnixSeconds(), 1798729200);
    EXPECT_EQ(Clock::FromLocal(local), Clock::UtcNow());
    // The clock's settings are static and outlive the test, so both are put back for the tests
    // that follow.
    Clock::UseSystem();
    Clock::SetLocalOffsetSeconds(std::nullopt);
}

TEST(TextLayout, WrapsAtBlanksAndBetweenJapaneseCharacters) {
    ApproximateTextMetrics m;
    TextStyle style;
    style.fontSize = 20; // half-width 11, full-width 20
    // Nine characters at 11 take 99 of the 100; with " cccc" it would be 154. The blank at the
    // break belongs to neither line.
    auto latin = LayoutText("aaaa bbbb cccc", style, 100, m);
    ASSERT_EQ(latin.lines.size(), 2u);
    EXPECT_EQ(latin.lines[0].runs[0].text, "aaaa bbbb");
    EXPECT_EQ(latin.lines[1].runs[0].text, "cccc");
    // Five characters at 20 fill exactly 100, which still fits; the sixth starts a new line.
    auto japanese = LayoutText("あいうえおかき", style, 100, m);
    ASSERT_EQ(japanese.lines.size(), 2u);
    EXPECT_EQ(japanese.lines[0].runs[0].text, "あいうえお");
    EXPECT_FLOAT_EQ(japanese.height, 2 * 25);
    // A width of 0 sets no limit, so only the line feed breaks the text.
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
    // The tallest run, B at 40, sets the ascent of the whole line.
    EXPECT_FLOAT_EQ(r.lines[0].ascent, 40);
    EXPECT_EQ(StripRichText("<size=10>hi</size>"), "hi");
}

TEST(TextLayout, BodyTextGrowsByTheScaleWhereItFitsAndTitlesKeepTheirSize) {
    struct Case {
        const char* what;
        float fontSize;
        Vec2 box;
        bool wrap;
        float scale, expected; // the setting, the factor the laid-out width grows by
    } cases[] = {
        {"body text with room", 20, {1000, 100}, false, 1.5f, 1.5f},
        {"body text at 125 %", 20, {1000, 100}, false, 1.25f, 1.25f},
        {"a label in a box that holds only 125 %", 20, {155, 40}, false, 1.5f, 1.25f},
        {"a label in a box that holds only 100 %", 20, {125, 40}, false, 1.5f, 1.f},
        {"a title", 40, {1000, 100}, false, 1.5f, 1.f},
        {"a world-sized text of the field", 0.3f, {10, 10}, false, 1.5f, 1.f},
    };
    ApproximateTextMetrics m;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Text text("T", "Hello world"); // 11 characters: 121 wide at 20
        text.SetFontSize(c.fontSize);
        text.SetWrap(c.wrap);
        text.SetSize(c.box);
        SetBodyTextScale(1);
        const float base = text.Layout().width;
        SetBodyTextScale(c.scale);
        EXPECT_NEAR(text.Layout().width / base, c.expected, 1e-3);
        // What a box that follows the text grows to: the full scale of body text.
        EXPECT_NEAR(text.PreferredWidth() / base, IsBodyTextSize(c.fontSize) ? c.scale : 1.f, 1e-3);
    }
    // A wrapped description wants more lines, and rich-text sizes grow with it.
    Text description("D", "aaaa bbbb cccc <size=10>dd</size>");
    description.SetFontSize(20);
    description.SetSize({200, 30});
    SetBodyTextScale(1);
    const float oneScaleHeight = description.PreferredHeight();
    SetBodyTextScale(1.5f);
    EXPECT_GT(description.PreferredHeight(), oneScaleHeight * 1.5f) << "more lines, each 1.5 times as high";
    description.SetHeight(description.PreferredHeight());
    const TextLayoutResult grown = description.Layout();
    EXPECT_FLOAT_EQ(grown.lines.back().runs.back().fontSize, 15) << "the <size=10> run at 150 %";
    SetBodyTextScale(1);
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
    // 29 steps make about 0.483 s, short of the clip's 0.5 s. The next three steps pass the end
    // with room for float rounding.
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
    // One entry per Play call: the looped clip ran about 1.67 s, several times its length, without
    // adding more.
    ASSERT_EQ(audio.Played().size(), 2u);
    EXPECT_EQ(audio.Played()[1].clip, "beep");
    EXPECT_TRUE(audio.Played()[1].loop);
}
