#pragma once
// The keyboard focus mover of forms: each frame it moves the UI event system's selected control among
// the focusable controls below it (collected once, in layout order, when it is created), by Tab or by
// the arrow keys as its method says.
//
// Next / previous: nothing happens with fewer than two active controls or with nothing selected; the
// search starts at the selected control's place (before the first when it is not one of the list), wraps
// around, and takes the first active control, giving up after as many steps as there are active ones.
#include "platform/Behaviour.h"
#include "platform/Input.h"
#include "platform/Node.h"

#include <vector>

namespace Tallowmere {

class UIFocusController : public Platform::Behaviour {
public:
    enum class SelectedChangeMethod {
        ByTabKey = 0,
        ByArrowKey = 1,
        ByUpDownKeyLikeTabKey = 2,
        ByRightLeftKeyLikeTabKey = 3,
        ByReverseUpDownKeyLikeTabKey = 4,
        ByReverseRightLeftKeyLikeTabKey = 5,
    };
    SelectedChangeMethod selectedchangemethod = SelectedChangeMethod::ByTabKey;
    std::vector<Platform::NodeRef> SelectableList;

    // "method": the number or the name of the method.
    void Configure(const nlohmann::json& props) override;
    void Awake() override;
    void Update() override;

    // The six methods, each reading this frame's keys.
    void ByTabKey();
    void ByArrowKey();
    void ByUpDownKeyLikeTabKey() { NextOrPrevious(Platform::Key::Down, Platform::Key::Up); }
    void ByRightLeftKeyLikeTabKey() { NextOrPrevious(Platform::Key::Right, Platform::Key::Left); }
    void ByReverseUpDownKeyLikeTabKey() { NextOrPrevious(Platform::Key::Up, Platform::Key::Down); }
    void ByReverseRightLeftKeyLikeTabKey() { NextOrPrevious(Platform::Key::Left, Platform::Key::Right); }

    // Moves the selection one control forwards or backwards.
    void SelectNext() { Move(+1); }
    void SelectPrevious() { Move(-1); }

private:
    void NextOrPrevious(Platform::Key next, Platform::Key previous);
    void Move(int step);
    static bool Usable(const Platform::Node* n);
};

} // namespace Tallowmere
