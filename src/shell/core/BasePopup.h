#pragma once
// The base of every popup: shows and hides its node through the clips "Show" and "Hide" of its animator
// and runs the caller's action when that clip ends.
//
// Life: on creation the popup is hidden (its node inactive) unless AlwaysShow; on its first frame it is
// moved to the centre of its parent unless FixedPosition. Show(action) and Hide(action) are ignored when
// the popup already is in that state. After the Hide clip the node goes inactive again; message popups
// remove themselves then. Without the clip, Show and Hide finish at once.
#include "platform/Widgets.h"
#include "platform/automation/PopupTag.h"
#include "shell/core/BaseAnimator.h"

#include <functional>
#include <string>

namespace Tallowmere {

class BasePopup : public BaseAnimator, public Platform::Automation::PopupTag {
public:
    // Configured on the layout.
    bool AlwaysShow = false;
    bool FixedPosition = false;
    std::string ShowAnimationName = "Show";
    std::string HideAnimationName = "Hide";

    // Run before showing, before hiding, after the show clip and after the hide clip.
    Platform::Event<> m_beforeShow, m_beforeHide, m_afterShow, m_afterHide;

    // Between a clip's start and end notifications.
    bool AnimationIsPlaying = false;

    void Configure(const nlohmann::json& props) override;
    // The creation step; derived popups extend it and call it first.
    void Awake() override;
    // The first-frame step; derived popups extend it and call it first.
    void Start() override;
    virtual void Show(std::function<void()> action);
    virtual void Hide(std::function<void()> action);
    void OnStartAnimation(const std::string& name) override;
    void OnFinishAnimation(const std::string& name) override;

    bool IsShow() const { return _isShow; }
    // Removes the popup's node at the end of the frame.
    void Remove();

    // Where popups open when the caller names no parent: the newest loaded screen, else the screen root.
    static Platform::Node* DefaultParent();
    // A popup opens above every popup already showing: its drawing layer is raised past theirs when it is
    // lower (CreateFromTemplate does this).
    static void RaiseAboveOpenPopups(Platform::Node& node);

protected:
    // Makes a popup from the template `name` under parent (DefaultParent() when null) and returns its
    // behaviour T; nullptr, with an error in the log, when the template or the behaviour is missing.
    template <class T>
    static T* CreateFromTemplate(const std::string& name, Platform::Node* parent);

    std::function<void()> _finishShowAnimEvent, _finishHideAnimEvent;
    bool _isShow = false;

private:
    static Platform::Node* CreateNode(const std::string& name, Platform::Node* parent);
    static void ReportMissing(const std::string& name);
    void FinishHidden();
};

template <class T>
T* BasePopup::CreateFromTemplate(const std::string& name, Platform::Node* parent) {
    Platform::Node* node = CreateNode(name, parent);
    if (!node) return nullptr;
    T* popup = node->GetBehaviour<T>();
    if (!popup) ReportMissing(name);
    return popup;
}

} // namespace Tallowmere
