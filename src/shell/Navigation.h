#pragma once
// Where the client leads: the screens a player can be sent to, and one check that every screen a part
// leads to exists.
//
// A screen is a template named "...Scene" whose root carries the behaviour registered under the
// template's name (the layout "HomeScene" with the behaviour "HomeScene"). The screen libraries declare the
// screens their code leads to when they register their behaviours (Declare); the layouts declare theirs in
// the setting "sceneButtons" of a behaviour ({"Button_Back": "CardHomeScene"}; "@back" leads back and names
// none). A part whose screen is not built yet is not wired to anything, so every declared target must exist:
// the client checks it at start-up (CheckTargets), and so does the test that opens every screen.
#include <string>
#include <vector>

namespace Tallowmere::Navigation {

struct Target {
    std::string from;   // the part that leads there: "HomeScene/Nav_Deck"
    std::string screen; // the screen it leads to
};

// Whether name is a screen, as above.
bool IsScreen(const std::string& name);
// Every screen, by name.
std::vector<std::string> Screens();

// Declares that `from` leads to `screen` (the same pair twice counts once).
void Declare(const std::string& from, const std::string& screen);
// Forgets every declaration (a test's own declarations, at its end).
void ClearDeclared();
// The declared targets, then those of the layouts.
std::vector<Target> Targets();
// The targets that name no screen.
std::vector<Target> MissingTargets();
// Writes an error line for each target that names no screen; true when there is none.
bool CheckTargets();

} // namespace Tallowmere::Navigation
