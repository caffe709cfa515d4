/*
 * Enters the concrete popup types and their button in the behaviour registry; PopupCommonBase is
 * left out because its OK() and NG() are pure virtual, so no object of it can be made.
 */
#include "shell/core/PopupBehaviours.h"

#include "platform/Templates.h"
#include "shell/core/BaseButton.h"
#include "shell/core/PopupCommon.h"
#include "shell/core/PopupLoading.h"

namespace Tallowmere {

void RegisterPopupBehaviours() {
    using Platform::RegisterBehaviour;
    RegisterBehaviour<PopupCommon>("PopupCommon");
    RegisterBehaviour<PopupCommonCheckBox>("PopupCommonCheckBox");
    RegisterBehaviour<PopupCommonConfirm>("PopupCommonConfirm");
    RegisterBehaviour<PopupCommonImage>("PopupCommonImage");
    RegisterBehaviour<PopupLoading>("PopupLoading");
    RegisterBehaviour<BaseButton>("BaseButton");
}

} // namespace Tallowmere
