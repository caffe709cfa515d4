#pragma once
// Marks a behaviour whose node is a popup. Automation paths may start at an open popup by its name, and
// tree dumps list open popups beside the loaded screens; the popup base of the shell carries this tag.
namespace Tallowmere::Platform::Automation {

class PopupTag {
public:
    virtual ~PopupTag() = default;
};

} // namespace Tallowmere::Platform::Automation
