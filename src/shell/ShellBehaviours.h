#pragma once
// Start-up of the shell: the behaviour types of its screens and popups (and those of the layers under it)
// registered under their class names, and the GameManager's hooks for its popups and screen changes.
namespace Tallowmere {

// "InitialScene", "RootScene", "PopupInput", "PopupUpdate", "PopupRegisterMail", "PopupResetPassword",
// the common popups, BaseButton and LocalizeText. Safe to call more than once.
void RegisterShellBehaviours();

// The GameManager's messages (sign-out, maintenance) show as common popups drawn above loading popups,
// and its screen changes fade out. Needs a running App; safe to call more than once.
void InstallShellHooks();

} // namespace Tallowmere
