/*
 * Measures the frame rate, shows it in a text and keeps the highest, lowest and average sample for
 * a log. Update feeds each frame to Step, which closes a sample once per interval.
 */
#include "battleflow/FPSCounter.h"

#include "platform/App.h"
#include "platform/Text.h"
#include "shell/core/GameManager.h"

#include <fmt/format.h>

namespace Tallowmere {

// A text set beforehand is kept; otherwise the node itself is used if it is a text, then the part
// "Text_FPS".
void FPSCounter::Awake() {
    m_timeleft = m_updateInterval;
    if (!FPSText) FPSText = dynamic_cast<Platform::Text*>(&GetNode());
    if (!FPSText) FPSText = Optional<Platform::Text>("Text_FPS");
}

void FPSCounter::Update() {
    const auto& time = Platform::App::Current().Time();
    Step(static_cast<float>(time.deltaTime), static_cast<float>(time.timeScale));
    if (FPSText) {
        const GameManager* manager = GameManager::Instance();
        int target = static_cast<int>(manager ? manager->CurrentFPS : FPS_TYPE::FPS_60);
        FPSText->SetText(FormatText(m_fps, target));
    }
}

void FPSCounter::Step(float deltaTime, float timeScale) {
    if (!(deltaTime > 0)) return; // a sample of an infinite rate would spoil the summary
    m_initialTime -= deltaTime;
    // Frames are ignored until the initial delay has run out, which keeps them out of the summary.
    if (m_initialTime > 0) return;
    m_timeleft -= deltaTime;
    // Sums the rates of single frames, so the sample is their mean: at time scale 1, frames of
    // 0.01 and 0.03 seconds give about 66.7, not 50.
    m_accum += timeScale / deltaTime;
    ++m_frames;
    if (m_timeleft > 0) return;
    float sample = m_accum / static_cast<float>(m_frames);
    m_fps = sample;
    m_timeleft = m_updateInterval;
    m_accum = 0;
    m_frames = 0;
    // A negative extreme means that no sample has been taken yet.
    if (_max < sample || _max < 0) _max = sample;
    if (sample < _min || _min < 0) _min = sample;
    _total += sample;
    _count += 1;
}

FPSCounter::FPSLog FPSCounter::GetLog() const {
    FPSLog log;
    log.max = _max;
    log.min = _min;
    log.average = (_total == 0 || _count == 0) ? -1.f : _total / _count;
    return log;
}

std::string FPSCounter::FormatText(float fps, int targetFrameRate) {
    return fmt::format("{:.2f}/{} FPS", fps, targetFrameRate);
}

} // namespace Tallowmere
