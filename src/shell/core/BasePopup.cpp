/*
 * Drives a popup between shown and hidden with animation clips, and puts new popups above those
 * already open. _isShow changes at the start of Show and Hide, not at the end of the clip, so a
 * repeated call is ignored while the clip still runs. With a clip, the closing steps come from
 * OnFinishAnimation; without one, Show and Hide run them directly. In both cases the caller's
 * action runs before the after-event.
 */
#include "shell/core/BasePopup.h"

#include "net/Log.h"
#include "platform/App.h"
#include "platform/Scenes.h"
#include "platform/Templates.h"

#include <algorithm>
#include <limits>
#include <nlohmann/json.hpp>
#include <vector>

namespace Tallowmere {

using namespace Platform;

void BasePopup::Configure(const nlohmann::json& props) {
    AlwaysShow = props.value("AlwaysShow", AlwaysShow);
    FixedPosition = props.value("FixedPosition", FixedPosition);
    ShowAnimationName = props.value("ShowAnimationName", ShowAnimationName);
    HideAnimationName = props.value("HideAnimationName", HideAnimationName);
}

void BasePopup::Awake() {
    BaseAnimator::Awake();
    // An AlwaysShow popup counts as shown from the start, so Show on it does nothing, not even run
    // its action, until it has been hidden.
    _isShow = AlwaysShow;
    if (!AlwaysShow) GetNode().SetActive(false);
}

void BasePopup::Start() {
    if (FixedPosition) return;
    Node& node = GetNode();
    if (Node* parent = node.Parent()) {
        Vec2 centre = parent->LocalRect().Center();
        node.SetLocalPosition(Vec3{centre.x, centre.y, node.AnchoredPosition().z});
    }
}

void BasePopup::Show(std::function<void()> action) {
    if (_isShow) return;
    _finishShowAnimEvent = std::move(action);
    _isShow = true;
    GetNode().SetActive(true);
    m_beforeShow.Invoke();
    if (_animator && HasAnimation(ShowAnimationName)) {
        PlayAnimation(ShowAnimationName);
        // The clip's first pose at once, so the popup is never drawn in its layout pose first.
        _animator->Advance(0);
        return;
    }
    // Without the clip the show is over at once; the caller's action still runs.
    auto finish = std::move(_finishShowAnimEvent);
    // The member is cleared before the action runs, because the action may hide and show the popup
    // again and so store a new one, which a later clearing would lose.
    _finishShowAnimEvent = nullptr;
    if (finish) finish();
    m_afterShow.Invoke();
}

void BasePopup::Hide(std::function<void()> action) {
    if (!_isShow) return;
    _finishHideAnimEvent = std::move(action);
    _isShow = false;
    m_beforeHide.Invoke();
    if (_animator && HasAnimation(HideAnimationName)) {
        PlayAnimation(HideAnimationName);
        return;
    }
    auto finish = std::move(_finishHideAnimEvent);
    _finishHideAnimEvent = nullptr;
    if (finish) finish();
    m_afterHide.Invoke();
    FinishHidden();
}

void BasePopup::OnStartAnimation(const std::string&) {
    AnimationIsPlaying = true;
}

// The clip's name decides which closing steps run; a clip of any other name only clears the flag.
void BasePopup::OnFinishAnimation(const std::string& name) {
    AnimationIsPlaying = false;
    if (name == ShowAnimationName) {
        auto finish = std::move(_finishShowAnimEvent);
        _finishShowAnimEvent = nullptr;
        if (finish) finish();
        m_afterShow.Invoke();
    } else if (name == HideAnimationName) {
        auto finish = std::move(_finishHideAnimEvent);
        _finishHideAnimEvent = nullptr;
        if (finish) finish();
        m_afterHide.Invoke();
        FinishHidden();
    }
}

// The node checks cover an action or an m_afterHide listener that has called Remove.
void BasePopup::FinishHidden() {
    // A hidden popup neither draws nor takes input; an action may have shown it again already.
    if (!_isShow && NodePtr() && !GetNode().IsDestroyed()) GetNode().SetActive(false);
}

void BasePopup::Remove() {
    if (NodePtr()) GetNode().Destroy();
}

Node* BasePopup::DefaultParent() {
    auto screens = Scenes::Loaded();
    if (!screens.empty()) return screens.back();
    return &App::Current().Root();
}

Node* BasePopup::CreateNode(const std::string& name, Node* parent) {
    if (!App::HasCurrent()) {
        Log::Errorf("popup '{}' cannot open without a running App", name);
        return nullptr;
    }
    Node* node = Templates::Create(name, parent ? parent : DefaultParent());
    if (node) RaiseAboveOpenPopups(*node);
    return node;
}

void BasePopup::RaiseAboveOpenPopups(Node& node) {
    // A notice that a popup opens (its result, its error) must not hide beneath it.
    std::vector<BasePopup*> popups;
    App::Current().Root().GetBehavioursInChildren<BasePopup>(popups);
    int highest = std::numeric_limits<int>::min();
    for (BasePopup* p : popups) {
        Node& other = p->GetNode();
        // A popup still playing its hide clip is active and counts here.
        if (&other == &node || other.IsDestroyed() || !other.ActiveInHierarchy()) continue;
        highest = std::max(highest, other.EffectiveSortingOrder());
    }
    // The lowest int means that no other popup is open. With open popups at 10 and 60, a new one
    // at 0 moves to 61, while one at 60 or 70 keeps its order.
    if (highest != std::numeric_limits<int>::min() && highest > node.EffectiveSortingOrder())
        node.SetSortingOrder(highest + 1);
}

void BasePopup::ReportMissing(const std::string& name) {
    Log::Errorf("template '{}' carries no behaviour of its popup class", name);
}

} // namespace Tallowmere
