#pragma once
// The frame-rate counter of the battle screen: after 5 seconds of warm-up it takes a sample every half
// second (the mean of time scale ÷ frame time over the sample's frames) and keeps the highest, the lowest
// and the mean of the samples; the summary is reported with the battle result. Its text, when it has
// one, reads "58.73/60 FPS" (the last sample, then the player's target frame rate).
//
// A behaviour: Update steps it with the frame's time. A frame of no time (a paused clock) is skipped.
#include "platform/Behaviour.h"

namespace Tallowmere::Platform {
class Text;
}

namespace Tallowmere {

class FPSCounter : public Platform::Behaviour {
public:
    struct FPSLog {
        float max = -1;
        float min = -1;
        float average = -1;
    };

    void Awake() override;
    void Update() override;

    // One frame of deltaTime seconds at that time scale.
    void Step(float deltaTime, float timeScale);
    // max and min are -1 before the first sample; average is -1 while the samples' total or count is 0.
    FPSLog GetLog() const;
    // "58.73/60 FPS" for the last sample and the target rate.
    static std::string FormatText(float fps, int targetFrameRate);

    float LastSample() const { return m_fps; }
    int SampleCount() const { return static_cast<int>(_count); }

    // The text element showing the rate: the node's own Text, else a child "Text_FPS"; may be absent.
    Platform::Text* FPSText = nullptr;

    float m_updateInterval = 0.5f;
    float m_initialTime = 5.0f;

private:
    float m_accum = 0;
    int m_frames = 0;
    float m_timeleft = 0.5f; // set to m_updateInterval when the counter wakes
    float m_fps = 0;
    float _max = -1;
    float _min = -1;
    float _total = 0;
    float _count = 0;
};

} // namespace Tallowmere
