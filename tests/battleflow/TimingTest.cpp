// The frame-rate counter (warm-up, samples, summary and text) and the frame-rate warning after a battle:
// when it is due, the popup on the real layout, and the box that silences it for the day.
#include "BattleFlowFixture.h"
#include "battleflow/FPSCounter.h"
#include "battleflow/FrameRateWarning.h"
#include "platform/Clock.h"
#include "platform/Node.h"
#include "platform/Widgets.h"
#include "shell/core/PopupBehaviours.h"
#include "shell/core/PopupCommon.h"

using namespace Tallowmere;
using namespace Tallowmere::Testing;

namespace {

constexpr float kDt64 = 1.f / 64; // dyadic: the timers land exactly on their limits

// Steps the counter `frames` frames of dt at that time scale.
FPSCounter::FPSLog StepCounter(FPSCounter& counter, int frames, float dt = kDt64, float timeScale = 1) {
    for (int i = 0; i < frames; ++i)
        counter.Step(dt, timeScale);
    return counter.GetLog();
}

// The frames of the warm-up: the 320th frame of 1/64 s ends it and already counts.
constexpr int kWarmUp = 319;

} // namespace

TEST(FPSCounterTest, NoSampleIsTakenDuringTheWarmUpAndTheFirstHalfSecondAfterIt) {
    FPSCounter counter;
    FPSCounter::FPSLog log = StepCounter(counter, kWarmUp + 31); // 5.47 s
    EXPECT_EQ(log.max, -1);
    EXPECT_EQ(log.min, -1);
    EXPECT_EQ(log.average, -1);
    EXPECT_EQ(counter.SampleCount(), 0);
    StepCounter(counter, 1);
    EXPECT_EQ(counter.SampleCount(), 1);
}

TEST(FPSCounterTest, SamplesAverageTheRateOfTheirFramesAndTheSummaryKeepsTheExtremes) {
    FPSCounter counter;
    StepCounter(counter, kWarmUp);
    StepCounter(counter, 64);           // two samples at 64
    StepCounter(counter, 32, 1.f / 32); // two at 32
    FPSCounter::FPSLog log = counter.GetLog();
    EXPECT_EQ(counter.SampleCount(), 4);
    EXPECT_FLOAT_EQ(log.max, 64);
    EXPECT_FLOAT_EQ(log.min, 32);
    EXPECT_FLOAT_EQ(log.average, 48);
    EXPECT_FLOAT_EQ(counter.LastSample(), 32);
}

TEST(FPSCounterTest, TheTimeScaleCountsAndFramesOfNoTimeAreSkipped) {
    FPSCounter counter;
    StepCounter(counter, kWarmUp);
    StepCounter(counter, 10, 0);
    StepCounter(counter, 32, kDt64, 0.5f);
    EXPECT_EQ(counter.SampleCount(), 1);
    EXPECT_FLOAT_EQ(counter.GetLog().average, 32);
}

TEST(FPSCounterTest, TheTextShowsTheSampleWithTwoDecimalsAndTheTarget) {
    EXPECT_EQ(FPSCounter::FormatText(58.734f, 60), "58.73/60 FPS");
    EXPECT_EQ(FPSCounter::FormatText(0, 30), "0.00/30 FPS");
}

TEST(FrameRateWarningTest, TheWarningIsDueBelowTheThresholdUnlessSilencedToday) {
    struct Case {
        float average, warning;
        int target, suppressed, today;
        bool due;
    };
    const std::vector<Case> cases = {
        {44.9f, 0.75f, 60, 0, 20260401, true},  // below 45
        {45.0f, 0.75f, 60, 0, 20260401, false}, // not below
        {59.0f, 0.75f, 30, 0, 20260401, false}, // a 30 fps target expects 22.5
        {20.0f, 0.75f, 30, 0, 20260401, true},
        {-1.0f, 0.75f, 60, 0, 20260401, true},         // no sample at all
        {10.0f, 0.75f, 60, 20260401, 20260401, false}, // silenced today
        {10.0f, 0.75f, 60, 20260331, 20260401, true},  // silenced yesterday
        {10.0f, 0.75f, 60, 20270101, 20260401, false}, // a later date stands too
    };
    for (const Case& c : cases)
        EXPECT_EQ(FrameRateWarning::IsDue(c.average, c.warning, c.target, c.suppressed, c.today), c.due)
            << c.average << " " << c.target << " " << c.suppressed;
}

class FrameRateWarningPopupTest : public BattleFlowFixture {
protected:
    void SetUp() override {
        BattleFlowFixture::SetUp();
        RegisterPopupBehaviours();
    }
    PopupCommonCheckBox* Popup() { return App().Root().GetBehaviourInChildren<PopupCommonCheckBox>(); }
};

TEST_F(FrameRateWarningPopupTest, TheDateIsTheLocalOne) {
    EXPECT_EQ(FrameRateWarning::Today(), 20260401) << "12:00 UTC is 21:00 in Japan";
    Platform::Clock::Advance(std::chrono::hours(3));
    EXPECT_EQ(FrameRateWarning::Today(), 20260402);
}

TEST_F(FrameRateWarningPopupTest, ABattleTooShortForASampleShowsTheWarningOnceAndTheTickedBoxSilencesToday) {
    client = MakeClient();
    Scene().CheckFPSWarning();
    PopupCommonCheckBox* popup = Popup();
    ASSERT_NE(popup, nullptr) << "a battle without samples averages -1";
    EXPECT_EQ(popup->Text_Title->GetText(), "fps_warning_title")
        << "the word key until the word table is there";
    auto* label = dynamic_cast<Platform::Text*>(popup->CheckBox->FindDeep("Label"));
    ASSERT_NE(label, nullptr);
    EXPECT_EQ(label->GetText(), "今日は表示しない");

    popup->CheckBox->SetIsOn(true);
    popup->OK();
    Step(60);
    EXPECT_EQ(App().Preferences().GetInt(FrameRateWarning::cPrefKey), 20260401);
    EXPECT_EQ(Popup(), nullptr);

    Scene().CheckFPSWarning();
    Step();
    EXPECT_EQ(Popup(), nullptr) << "at most once per battle screen";
    EXPECT_FALSE(FrameRateWarning::ShowIfDue({}, 0.75f)) << "silenced for today";
}

TEST_F(FrameRateWarningPopupTest, ClosingWithoutTheBoxKeepsTheWarning) {
    ASSERT_TRUE(FrameRateWarning::ShowIfDue({}, 0.75f));
    ASSERT_NE(Popup(), nullptr);
    Popup()->OK();
    Step(60);
    EXPECT_FALSE(App().Preferences().HasKey(FrameRateWarning::cPrefKey));
    FPSCounter::FPSLog fast;
    fast.average = 59;
    EXPECT_FALSE(FrameRateWarning::ShowIfDue(fast, 0.75f)) << "a fast battle shows nothing";
    EXPECT_TRUE(FrameRateWarning::ShowIfDue({}, 0.75f));
}
