#pragma once
// UI automation: a script is a JSON list of steps run against the live scene graph, for the tests of
// every screen and for players' bug reports.
//
//   [{"wait_for": "HomeScene/Button_Gacha", "timeout": 5},
//    {"click": "HomeScene/Button_Gacha"},
//    {"expect_text": "PopupCommon/Text_Title", "equals": "確認"}]
//
// Steps (paths as in AutomationTree.h; S seconds; every step may carry a "comment"):
//   {"wait_for": PATH, "timeout": S}     until the node exists and is active (timeout 10 by default)
//   {"click": PATH}                      pointer down at the node's centre, up in the next frame, through the
//                                        UI event system. It first waits (up to "timeout", 10) until the node
//                                        exists, is active and nothing else covers its centre
//   {"long_press": PATH, "seconds": S}   the same, held S seconds (1 by default)
//   {"drag": PATH, "to": PATH2,          pointer down at the node's centre (waiting like click), moved in a
//    "seconds": S}                       line to the centre of PATH2 over S seconds (0.5 by default), up
//   {"type": PATH, "text": T}            selects the input field and replaces its text with T as typed by
//                                        the player (its change handler fires); waits like click
//   {"key": KEY}                         pressed for one frame (names as Input.h: "Z", "Enter", "Left", ...)
//   {"hold": KEY, "seconds": S}          held S seconds
//   {"wait": S}                          lets S seconds of frames run
//   {"expect_text": PATH, "equals": T}   also "contains" or "not_equals"; the node is a Text or an input
//   field
//   {"expect_active": PATH, "is": B}     a node that does not exist counts as inactive
//                                        both expect steps check at once; with "timeout" they wait up to
//                                        that long for it to hold (an answer of a server still under way)
//   {"expect_inside": PATH, "in": PATH2} the node's rectangle lies wholly inside PATH2's (without "in":
//                                        inside the screen); both active
//   {"expect_not_covered": PATH}         the node is active, its centre shows through its clipping
//                                        parents, and no other part that takes the pointer or is an
//                                        image at full opacity is drawn over it (its own parts and its
//                                        ancestors aside)
//   {"dump": FILE}                       the tree as JSON (AutomationTree.h)
//   {"screenshot": FILE}                 PNG of the window; skipped with a note when there is none
//   {"pause": B}                         the application goes to the background (true) or returns (false),
//                                        as a phone's home button does
//
// Time is the App's unscaled frame time, never the wall clock, so a script runs the same at any speed;
// every wait is bounded. The caller steps the App: Tick() before each frame queues the input of the
// next frame and runs every step that needs no frame.
#include "platform/Geometry.h"
#include "platform/Input.h"

#include <filesystem>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

namespace Tallowmere::Platform {
class App;
class Node;
} // namespace Tallowmere::Platform

namespace Tallowmere::Platform::Automation {

struct ScriptStep {
    enum class Kind {
        WaitFor,
        Click,
        LongPress,
        Drag,
        Type,
        Key,
        Hold,
        Wait,
        ExpectText,
        ExpectActive,
        ExpectInside,
        ExpectNotCovered,
        Dump,
        Screenshot,
        Pause
    };
    enum class Compare { Equals, Contains, NotEquals };
    Kind kind = Kind::Wait;
    std::string path; // node path, or file for dump and screenshot
    std::string text; // typed text, the text compared with, the path a drag ends on, or expect_inside's "in"
    Compare compare = Compare::Equals;
    Platform::Key key = Platform::Key::Count;
    double seconds = 0;  // hold, wait, long_press, drag
    double timeout = 10; // wait_for, and the waits before click, long_press and type
    bool waits = false;  // an expect step that was given a timeout
    bool is = true;      // expect_active; pause: to the background
    nlohmann::json source;
};

// Reads a script; nullopt with a one-line reason (naming the step) when it is not one.
std::optional<std::vector<ScriptStep>> ParseScript(const nlohmann::json& script, std::string& error);
std::optional<std::vector<ScriptStep>> LoadScript(const std::filesystem::path& file, std::string& error);

class ScriptRunner {
public:
    ScriptRunner(App& app, std::vector<ScriptStep> steps);

    // Runs the steps that need no frame and queues the input of the next frame; call before each
    // App::Step until Finished().
    void Tick();
    bool Finished() const { return finished_; }
    bool Passed() const { return finished_ && failure_.empty(); }
    // "step 3 {"click":"HomeScene/Button_X"}: ..." (empty unless a step failed).
    const std::string& Failure() const { return failure_; }
    // The tree when the step failed.
    const nlohmann::ordered_json& FailureDump() const { return failureDump_; }
    // Notes of steps that were skipped (a screenshot without a window).
    const std::vector<std::string>& Notes() const { return notes_; }
    size_t StepCount() const { return steps_.size(); }

    // Steps the App with frames of dt until the script has finished; false if maxFrames ran out first.
    bool Run(double dt = 1.0 / 60, int maxFrames = 1000000);

private:
    enum class Outcome { Done, NeedFrame, Failed };
    Outcome RunStep(const ScriptStep& step);
    Outcome Fail(const std::string& reason);
    // The node of a click, long press or typing once it can take the pointer; nullptr and the reason
    // while it cannot.
    Node* Reachable(const ScriptStep& step, std::string& why);
    double Now() const;

    App& app_;
    std::vector<ScriptStep> steps_;
    size_t index_ = 0;
    int stage_ = 0;
    bool begun_ = false;
    double start_ = 0, pressStart_ = 0;
    Vec2 point_;
    Vec2 dragFrom_, dragTo_;
    bool finished_ = false;
    std::string failure_;
    nlohmann::ordered_json failureDump_;
    std::vector<std::string> notes_;
};

} // namespace Tallowmere::Platform::Automation
