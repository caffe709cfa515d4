#pragma once
// Registers the behaviour types of the popup framework under their class names, so that layouts attach
// them: "PopupCommon", "PopupCommonCheckBox", "PopupCommonConfirm", "PopupCommonImage", "PopupLoading",
// "BaseButton". Safe to call more than once.
namespace Tallowmere {
void RegisterPopupBehaviours();
}
