#pragma once
// A showcase of the common popups, opened with --start BootScene: the title in both scripts and
// buttons that open each common popup, with the answer shown below them (also a target for automation).
#include "platform/Behaviour.h"
#include "platform/Text.h"

#include <string>

namespace Tallowmere::Client {

class BootScene : public Platform::Behaviour {
public:
    void Awake() override;
    void ShowMessage();
    void ShowQuestion();
    void ShowCheckBox();
    void ShowConfirm();
    void ShowImage();
    void ShowLoading();

private:
    void Answer(const std::string& text);
    Platform::Text* Text_Result = nullptr;
};

void RegisterBootScene();

} // namespace Tallowmere::Client
