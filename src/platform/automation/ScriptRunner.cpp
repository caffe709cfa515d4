/*
 * Turns a JSON script into checked steps and plays them against a running app. Parsing stops at
 * the first bad step and returns no steps at all; the steps it does return carry what their kind
 * needs. The runner then works by ticks: a tick runs steps until one asks for a frame, and the app
 * has to step before the next tick so that input takes effect and time moves on. Steps that span
 * frames keep their place in the runner's stage, start time and pointer position. The first
 * failure ends the run and keeps its reason with a dump of the tree.
 */
#include "platform/automation/ScriptRunner.h"

#include "platform/App.h"
#include "platform/Storage.h"
#include "platform/Text.h"
#include "platform/Widgets.h"
#include "platform/automation/AutomationTree.h"

#include <cctype>
#include <fmt/format.h>

namespace Tallowmere::Platform::Automation {

namespace {

struct KindName {
    const char* name;
    ScriptStep::Kind kind;
};
// A kind added here also needs its case in RunStep, its options in OptionsOf if it has any, and
// its name in ParseScript's "no step kind" message.
constexpr KindName kKinds[] = {
    {"wait_for", ScriptStep::Kind::WaitFor},
    {"click", ScriptStep::Kind::Click},
    {"long_press", ScriptStep::Kind::LongPress},
    {"drag", ScriptStep::Kind::Drag},
    {"type", ScriptStep::Kind::Type},
    {"key", ScriptStep::Kind::Key},
    {"hold", ScriptStep::Kind::Hold},
    {"wait", ScriptStep::Kind::Wait},
    {"expect_text", ScriptStep::Kind::ExpectText},
    {"expect_active", ScriptStep::Kind::ExpectActive},
    {"expect_inside", ScriptStep::Kind::ExpectInside},
    {"expect_not_covered", ScriptStep::Kind::ExpectNotCovered},
    {"dump", ScriptStep::Kind::Dump},
    {"screenshot", ScriptStep::Kind::Screenshot},
    {"pause", ScriptStep::Kind::Pause},
};

// The keys each step may carry besides its own.
std::vector<std::string> OptionsOf(ScriptStep::Kind kind) {
    switch (kind) {
    case ScriptStep::Kind::WaitFor:
    case ScriptStep::Kind::Click:
        return {"timeout"};
    case ScriptStep::Kind::LongPress:
        return {"seconds", "timeout"};
    case ScriptStep::Kind::Drag:
        return {"to", "seconds", "timeout"};
    case ScriptStep::Kind::Type:
        return {"text", "timeout"};
    case ScriptStep::Kind::Hold:
        return {"seconds"};
    case ScriptStep::Kind::ExpectText:
        return {"equals", "contains", "not_equals", "timeout"};
    case ScriptStep::Kind::ExpectActive:
        return {"is", "timeout"};
    case ScriptStep::Kind::ExpectInside:
        return {"in"};
    // These kinds take no options. With no timeout allowed, a step such as expect_not_covered is
    // judged once, on the frame it is reached.
    default:
        return {};
    }
}

// Key names as Input.h spells them, in any case ("enter" and "Enter" alike).
bool ParseKeyName(const std::string& name, Key& key) {
    if (ParseKey(name, key)) return true;
    auto lower = [](std::string_view s) {
        std::string out(s);
        // std::tolower is undefined for negative values, so each char goes through unsigned char
        // first.
        for (auto& c : out)
            c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        return out;
    };
    // Relies on the Key values running from 0 to Count without gaps.
    for (size_t i = 0; i < static_cast<size_t>(Key::Count); ++i) {
        if (lower(KeyName(static_cast<Key>(i))) == lower(name)) {
            key = static_cast<Key>(i);
            return true;
        }
    }
    return false;
}

bool NonNegativeNumber(const nlohmann::json& j) {
    // The type is tested first because get<double>() throws on a value that is not a number.
    return j.is_number() && j.get<double>() >= 0;
}

// The node at a path when it is active; nullptr and the reason otherwise.
Node* ActiveNode(const std::string& path, std::string& why) {
    Node* n = ResolvePath(path, &why);
    if (n && !n->ActiveInHierarchy()) {
        why = "the node is not active";
        return nullptr;
    }
    return n;
}

// Rounds as a dump does, so the numbers in a failure reason can be matched with the dump kept
// beside it.
std::string RectText(const Rect& r) {
    return RectJson(r).dump();
}

} // namespace

std::optional<std::vector<ScriptStep>> ParseScript(const nlohmann::json& script, std::string& error) {
    if (!script.is_array()) {
        error = "a script is a JSON array of steps";
        return std::nullopt;
    }
    std::vector<ScriptStep> steps;
    for (size_t i = 0; i < script.size(); ++i) {
        const auto& j = script[i];
        // Steps are counted from 1 in messages, and the step's own JSON is quoted so that it can
        // be found in the script.
        auto bad = [&](const std::string& why) {
            error = fmt::format("step {} {}: {}", i + 1, j.dump(), why);
            return std::nullopt;
        };
        if (!j.is_object()) return bad("a step is a JSON object");
        ScriptStep step;
        step.source = j;
        const KindName* found = nullptr;
        // The whole table is checked even after a match, so a step with both "click" and "wait" is
        // refused instead of running whichever comes first in the table.
        for (auto& k : kKinds) {
            if (!j.contains(k.name)) continue;
            if (found) return bad(fmt::format("'{}' and '{}' in one step", found->name, k.name));
            found = &k;
        }
        if (!found)
            return bad("no step kind (wait_for, click, long_press, drag, type, key, hold, wait, expect_text, "
                       "expect_active, expect_inside, expect_not_covered, dump, screenshot, pause)");
        step.kind = found->kind;
        auto options = OptionsOf(step.kind);
        // Unknown keys are errors, so a misspelt "timout" is reported when the script is parsed
        // and not silently ignored. A "comment" is allowed in every step.
        for (auto& [key, value] : j.items()) {
            if (key == found->name || key == "comment") continue;
            if (std::find(options.begin(), options.end(), key) == options.end())
                return bad(fmt::format("'{}' does not belong to a '{}' step", key, found->name));
        }
        const auto& arg = j[found->name];
        if (step.kind == ScriptStep::Kind::Pause) {
            if (!arg.is_boolean()) return bad("'pause' takes true or false");
            step.is = arg.get<bool>();
        } else if (step.kind == ScriptStep::Kind::Wait) {
            if (!NonNegativeNumber(arg)) return bad("'wait' takes a number of seconds");
            step.seconds = arg.get<double>();
        } else if (step.kind == ScriptStep::Kind::Key || step.kind == ScriptStep::Kind::Hold) {
            if (!arg.is_string() || !ParseKeyName(arg.get<std::string>(), step.key))
                return bad(
                    fmt::format("'{}' takes a key name such as \"Z\", \"Enter\" or \"Left\"", found->name));
        } else {
            if (!arg.is_string() || arg.get<std::string>().empty())
                return bad(fmt::format("'{}' takes a non-empty text", found->name));
            // For dump and screenshot this is the file to write; for the other kinds that get here
            // it is a node path.
            step.path = arg.get<std::string>();
        }
        if (j.contains("timeout")) {
            if (!NonNegativeNumber(j["timeout"])) return bad("'timeout' takes a number of seconds");
            step.timeout = j["timeout"].get<double>();
            // A timeout on an expectation makes RunStep try it again until the time is up. Other
            // kinds use the timeout directly and leave waits false.
            step.waits =
                step.kind == ScriptStep::Kind::ExpectText || step.kind == ScriptStep::Kind::ExpectActive;
        }
        // The defaults, 1 second here and 0.5 for a drag, must be set before "seconds" is read
        // below, so that a stated value replaces them.
        if (step.kind == ScriptStep::Kind::LongPress) step.seconds = 1;
        if (step.kind == ScriptStep::Kind::Drag) {
            if (!j.contains("to") || !j["to"].is_string() || j["to"].get<std::string>().empty())
                return bad("'drag' needs \"to\", the path of the node to drop on");
            // A drag keeps its drop target in text, where RunStep looks it up as a second node
            // path.
            step.text = j["to"].get<std::string>();
            step.seconds = 0.5;
        }
        if (j.contains("seconds")) {
            if (!NonNegativeNumber(j["seconds"])) return bad("'seconds' takes a number of seconds");
            step.seconds = j["seconds"].get<double>();
        } else if (step.kind == ScriptStep::Kind::Hold) {
            return bad("'hold' needs \"seconds\"");
        }
        if (step.kind == ScriptStep::Kind::Type) {
            if (!j.contains("text") || !j["text"].is_string()) return bad("'type' needs \"text\"");
            step.text = j["text"].get<std::string>();
        }
        if (step.kind == ScriptStep::Kind::ExpectText) {
            int given = 0;
            for (auto [name, compare] : {std::pair{"equals", ScriptStep::Compare::Equals},
                                         std::pair{"contains", ScriptStep::Compare::Contains},
                                         std::pair{"not_equals", ScriptStep::Compare::NotEquals}}) {
                if (!j.contains(name)) continue;
                if (!j[name].is_string()) return bad(fmt::format("'{}' takes a text", name));
                step.compare = compare;
                step.text = j[name].get<std::string>();
                // Each comparison found overwrites the one before, so the count must be exactly 1
                // for compare and text to belong to an unambiguous step.
                ++given;
            }
            if (given != 1) return bad("'expect_text' needs one of \"equals\", \"contains\", \"not_equals\"");
        }
        // Without "in" the text stays empty, which RunStep takes to mean the whole screen.
        if (step.kind == ScriptStep::Kind::ExpectInside && j.contains("in")) {
            if (!j["in"].is_string() || j["in"].get<std::string>().empty())
                return bad("'in' takes the path of the node it lies in");
            step.text = j["in"].get<std::string>();
        }
        if (step.kind == ScriptStep::Kind::ExpectActive) {
            if (!j.contains("is") || !j["is"].is_boolean())
                return bad("'expect_active' needs \"is\": true or false");
            step.is = j["is"].get<bool>();
        }
        steps.push_back(std::move(step));
    }
    return steps;
}

std::optional<std::vector<ScriptStep>> LoadScript(const std::filesystem::path& file, std::string& error) {
    auto text = ReadFile(file);
    if (!text) {
        error = "cannot read the script " + file.string();
        return std::nullopt;
    }
    // With exceptions switched off by the last argument, bad JSON comes back as a discarded value,
    // which is tested next.
    auto j = nlohmann::json::parse(*text, nullptr, false);
    if (j.is_discarded()) {
        error = "the script " + file.string() + " is not valid JSON";
        return std::nullopt;
    }
    return ParseScript(j, error);
}

ScriptRunner::ScriptRunner(App& app, std::vector<ScriptStep> steps) : app_(app), steps_(std::move(steps)) {}

// The one clock for waits, holds and timeouts, in seconds. It is the app's unscaled time, so all
// of these can be compared with each other.
double ScriptRunner::Now() const {
    return app_.Time().unscaledTime;
}

// Must be called while index_ still points at the failing step. The tree is dumped right away, so
// it shows the state that made the step fail.
ScriptRunner::Outcome ScriptRunner::Fail(const std::string& reason) {
    failure_ = fmt::format("step {} {}: {}", index_ + 1, steps_[index_].source.dump(), reason);
    failureDump_ = DumpTree();
    return Outcome::Failed;
}

void ScriptRunner::Tick() {
    // Steps that need no frame run back to back in one tick, so a row of expectations is judged
    // against the same state of the app.
    while (!finished_) {
        if (index_ >= steps_.size()) {
            finished_ = true;
            return;
        }
        // The start time is taken when a step is first reached, so its timeout does not include
        // the steps before it.
        if (!begun_) {
            begun_ = true;
            stage_ = 0;
            start_ = Now();
        }
        Outcome o = RunStep(steps_[index_]);
        // begun_ and stage_ stay as they are, so the next tick enters the same step again where it
        // left off.
        if (o == Outcome::NeedFrame) return;
        if (o == Outcome::Failed) {
            // index_ is not advanced, so it still names the step that failed.
            finished_ = true;
            return;
        }
        ++index_;
        begun_ = false;
    }
}

// Returns true when the script has ended, whether it passed or failed, and false when the frames
// ran out. With maxFrames 2 it ticks three times and steps the app twice, so the effect of the
// last frame is still seen.
bool ScriptRunner::Run(double dt, int maxFrames) {
    for (int frame = 0;; ++frame) {
        Tick();
        if (finished_) return true;
        if (frame >= maxFrames) return false;
        app_.Step(dt);
    }
}

Node* ScriptRunner::Reachable(const ScriptStep& step, std::string& why) {
    Node* n = ResolvePath(step.path, &why);
    if (!n) return nullptr;
    if (!n->ActiveInHierarchy()) {
        why = "the node is not active";
        return nullptr;
    }
    // Besides finding the node this tests what a real pointer would hit, so a press can't go
    // through a panel lying on top.
    Vec2 centre = n->WorldRect().Center();
    Node* hit = app_.Events().Raycast(app_.Root(), centre);
    if (!hit) {
        why = fmt::format("nothing at its centre ({:.0f}, {:.0f}) takes the pointer", centre.x, centre.y);
        return nullptr;
    }
    // Hitting a child, such as a button's label, or an ancestor still counts as reaching the node;
    // only an unrelated node is a cover.
    if (hit != n && !hit->IsDescendantOf(n) && !n->IsDescendantOf(hit)) {
        why = fmt::format("its centre ({:.0f}, {:.0f}) is covered by '{}'", centre.x, centre.y,
                          hit->PathFromRoot());
        return nullptr;
    }
    // Written on success only. The pointer steps read point_ after this call and not the node, so
    // no node pointer has to survive a frame.
    point_ = centre;
    return n;
}

ScriptRunner::Outcome ScriptRunner::RunStep(const ScriptStep& step) {
    using Kind = ScriptStep::Kind;
    InputState& input = app_.Input();
    double elapsed = Now() - start_;
    switch (step.kind) {
    case Kind::WaitFor: {
        std::string why;
        Node* n = ResolvePath(step.path, &why);
        // Success is tested before the timeout, so a timeout of 0 still gives one try, and a node
        // that turns up on the very last tick passes.
        if (n && n->ActiveInHierarchy()) return Outcome::Done;
        if (n) why = "the node is not active";
        if (elapsed >= step.timeout) return Fail(fmt::format("{} after {} s", why, step.timeout));
        return Outcome::NeedFrame;
    }
    case Kind::Click:
    case Kind::LongPress: {
        if (stage_ == 0) {
            std::string why;
            if (!Reachable(step, why)) {
                if (elapsed >= step.timeout) return Fail(fmt::format("{} after {} s", why, step.timeout));
                return Outcome::NeedFrame;
            }
            // Press, release and completion fall on separate ticks. The app needs a frame with the
            // pointer down before it goes up, and one more to react before the next step looks at
            // the result.
            input.TouchDown(0, point_, true);
            pressStart_ = Now();
            stage_ = 1;
            return Outcome::NeedFrame;
        }
        if (stage_ == 1) {
            // A plain click skips this wait and lets go on the next tick.
            if (step.kind == Kind::LongPress && Now() - pressStart_ < step.seconds) return Outcome::NeedFrame;
            // Released where it was pressed, even if the node has moved or gone in the meantime.
            input.TouchUp(0, point_, true);
            stage_ = 2;
            return Outcome::NeedFrame;
        }
        return Outcome::Done;
    }
    case Kind::Drag: {
        if (stage_ == 0) {
            std::string why;
            Node* to = ResolvePath(step.text, &why);
            if (to && !to->ActiveInHierarchy()) why = "the node to drop on is not active";
            // Both ends must be ready before the pointer goes down. The target only has to be
            // active, while the dragged node must also be reachable; if it is not, Reachable puts
            // its own reason in why.
            if (!to || !to->ActiveInHierarchy() || !Reachable(step, why)) {
                if (elapsed >= step.timeout) return Fail(fmt::format("{} after {} s", why, step.timeout));
                return Outcome::NeedFrame;
            }
            dragFrom_ = point_;
            // The drop point is fixed now, so a target that moves during the drag is not followed.
            dragTo_ = to->WorldRect().Center();
            input.TouchDown(0, point_, true);
            pressStart_ = Now();
            stage_ = 1;
            return Outcome::NeedFrame;
        }
        if (stage_ == 1) {
            // The pointer moves in a straight line, a step every frame, and rests on the target.
            double t = step.seconds > 0 ? (Now() - pressStart_) / step.seconds : 1;
            // Clamped so that a late frame can't overshoot: with 0.5 seconds, 0.2 after the press
            // gives 0.4 of the way, and 0.6 gives t = 1.2 but f = 1. Zero seconds goes straight to
            // the target without dividing by zero.
            float f = static_cast<float>(t < 1 ? t : 1);
            point_ = dragFrom_ + (dragTo_ - dragFrom_) * f;
            input.TouchMove(0, point_, true);
            // The release waits for the next tick, so the app has one frame with the pointer
            // resting on the target before the drop.
            if (t >= 1) stage_ = 2;
            return Outcome::NeedFrame;
        }
        if (stage_ == 2) {
            input.TouchUp(0, dragTo_, true);
            stage_ = 3;
            return Outcome::NeedFrame;
        }
        return Outcome::Done;
    }
    case Kind::Type: {
        if (stage_ == 0) {
            std::string why;
            Node* n = Reachable(step, why);
            if (!n) {
                if (elapsed >= step.timeout) return Fail(fmt::format("{} after {} s", why, step.timeout));
                return Outcome::NeedFrame;
            }
            // A node of the wrong class fails at once, since waiting would not turn it into a
            // field.
            auto* field = dynamic_cast<InputField*>(n);
            if (!field)
                return Fail(fmt::format("the node is a {}, not an input field", NodeKindName(n->Kind())));
            if (!field->Interactable()) return Fail("the input field is not interactable");
            // Focus comes first because the typed text goes into the shared input state and names
            // no field. The old content is cleared so that the step replaces it and does not add
            // to it.
            field->Focus();
            field->SetTextWithoutNotify("");
            input.TypeText(step.text);
            stage_ = 1;
            return Outcome::NeedFrame;
        }
        return Outcome::Done;
    }
    case Kind::Key:
        // The press is followed by one frame, so the next step sees what the key did.
        if (stage_ == 0) {
            input.PressKey(step.key);
            stage_ = 1;
            return Outcome::NeedFrame;
        }
        return Outcome::Done;
    case Kind::Hold:
        if (stage_ == 0) {
            input.KeyDown(step.key);
            pressStart_ = Now();
            stage_ = 1;
            return Outcome::NeedFrame;
        }
        if (stage_ == 1) {
            // The key stays down across frames, and the script does not move on until it has been
            // released, so a hold can't overlap a later step.
            if (Now() - pressStart_ < step.seconds) return Outcome::NeedFrame;
            input.KeyUp(step.key);
            stage_ = 2;
            return Outcome::NeedFrame;
        }
        return Outcome::Done;
    case Kind::Wait:
        // A wait of 0 ends within the same tick, without a frame passing.
        return elapsed >= step.seconds ? Outcome::Done : Outcome::NeedFrame;
    case Kind::ExpectText: {
        std::string why;
        Node* n = ResolvePath(step.path, &why);
        // A missing node is retried like a wrong text, but only if the step has a timeout.
        // Otherwise the reason from ResolvePath is reported at once.
        if (!n) return step.waits && elapsed < step.timeout ? Outcome::NeedFrame : Fail(why);
        std::string actual;
        if (auto* t = dynamic_cast<Text*>(n)) {
            actual = t->GetText();
        } else if (auto* f = dynamic_cast<InputField*>(n)) {
            // A password field is compared as shown: its text never reaches a script or its report.
            actual = f->DisplayText();
        } else {
            return Fail(
                fmt::format("the node is a {}, not a text or an input field", NodeKindName(n->Kind())));
        }
        // An empty text under "contains" matches whatever is shown, because find returns position
        // 0 for it.
        bool ok = step.compare == ScriptStep::Compare::Equals ? actual == step.text
                  : step.compare == ScriptStep::Compare::Contains
                      ? actual.find(step.text) != std::string::npos
                      : actual != step.text;
        if (ok) return Outcome::Done;
        if (step.waits && elapsed < step.timeout) return Outcome::NeedFrame;
        const char* verb = step.compare == ScriptStep::Compare::Equals     ? "equal"
                           : step.compare == ScriptStep::Compare::Contains ? "contain"
                                                                           : "differ from";
        // Both texts are written as JSON strings, so quotes and line breaks show up escaped and
        // the reason stays on one line.
        return Fail(fmt::format("the text is {} and does not {} {}", nlohmann::json(actual).dump(), verb,
                                nlohmann::json(step.text).dump()));
    }
    case Kind::ExpectActive: {
        std::string why;
        Node* n = ResolvePath(step.path, &why);
        // A missing node counts as inactive, so "is": false passes whether a popup was hidden or
        // removed.
        bool active = n && n->ActiveInHierarchy();
        if (active == step.is) return Outcome::Done;
        if (step.waits && elapsed < step.timeout) return Outcome::NeedFrame;
        // Reached only when the node was expected to be active, since a missing one has already
        // passed the other case; why then says which part of the path was not found.
        if (!n) return Fail(why);
        return Fail(step.is ? "the node is not active" : "the node is active");
    }
    case Kind::ExpectInside: {
        std::string why;
        // Judged on this frame without a retry. A script that has to let a layout or animation
        // settle puts a wait or wait_for step before it.
        Node* n = ActiveNode(step.path, why);
        if (!n) return Fail(why);
        Rect outer = ScreenBounds();
        std::string where = "the screen";
        if (!step.text.empty()) {
            Node* in = ActiveNode(step.text, why);
            // The prefix tells a bad container path from a bad path of the node itself.
            if (!in) return Fail("'in': " + why);
            outer = ScreenRect(*in);
            where = "'" + step.text + "'";
        }
        Rect inner = ScreenRect(*n);
        if (Inside(inner, outer)) return Outcome::Done;
        return Fail(fmt::format("its rect {} is not inside {} {}", RectText(inner), where, RectText(outer)));
    }
    case Kind::ExpectNotCovered: {
        std::string why;
        Node* n = ActiveNode(step.path, why);
        if (!n) return Fail(why);
        Vec2 centre = ScreenRect(*n).Center();
        // Checked before looking for a cover, because CoverAtCentre only considers what is drawn
        // after the node and would not notice that its own centre is clipped away.
        if (!CentreShows(*n))
            return Fail(fmt::format("its centre ({:.0f}, {:.0f}) lies outside what its clipping parents show",
                                    centre.x, centre.y));
        if (Node* cover = CoverAtCentre(*n))
            return Fail(fmt::format("its centre ({:.0f}, {:.0f}) is covered by '{}'", centre.x, centre.y,
                                    cover->PathFromRoot()));
        return Outcome::Done;
    }
    case Kind::Dump:
        // Written within the tick, so the dump shows the tree as the steps before it left it.
        if (!WriteFileAtomically(step.path, DumpTree().dump(2) + "\n"))
            return Fail("cannot write " + step.path);
        return Outcome::Done;
    case Kind::Screenshot: {
        // Without a window there is nothing to capture. The step passes and leaves a note, so the
        // same script can run headless.
        if (app_.Backend().Headless()) {
            notes_.push_back(fmt::format("step {}: screenshot {} skipped: there is no window (headless)",
                                         index_ + 1, step.path));
            return Outcome::Done;
        }
        std::string error;
        if (!app_.Backend().SaveScreenshot(step.path, error)) return Fail(error);
        return Outcome::Done;
    }
    case Kind::Pause:
        app_.SetApplicationPaused(step.is);
        return Outcome::Done;
    }
    // Not reached by a step from ParseScript, as every kind in kKinds returns from its own case.
    return Outcome::Done;
}

} // namespace Tallowmere::Platform::Automation
