/*
 * Steps coroutines parked on a wait and ends those whose owner goes away. A suspending task leaves
 * an entry in the current scheduler, and a later Step resumes it or keeps it parked. Two shared
 * flags, one per frame and one per root task, let Step drop entries whose coroutine was destroyed
 * or cancelled. Frames cancelled while a task runs wait in a list until FlushDeferred.
 */
#include "net/Task.h"

#include "net/Log.h"

#include <algorithm>
#include <stdexcept>

namespace Tallowmere::Platform {

namespace detail {

PromiseBase::~PromiseBase() {
    *alive = false;
    if (scope) scope->Forget(scopeId);
}

// Reached for detached root tasks; an awaited task's exception is rethrown in its parent by
// await_resume instead.
void PromiseBase::ReportUnhandled() noexcept {
    if (!exception) return;
    try {
        std::rethrow_exception(exception);
    } catch (const std::exception& e) {
        Log::Errorf("task failed: {}", e.what());
    } catch (...) {
        Log::Error("task failed with an unknown exception");
    }
}

} // namespace detail

namespace {
Scheduler* g_current = nullptr;
}

Scheduler::Scheduler() {
    if (!g_current) g_current = this;
}

Scheduler::~Scheduler() {
    FlushDeferred();
    if (g_current == this) g_current = nullptr;
}

Scheduler& Scheduler::Current() {
    if (!g_current) {
        // Tasks need a frame loop; a program that has none yet gets a scheduler that nobody steps.
        static Scheduler fallback;
        // The constructor does this on the first call only; after a SetCurrent(nullptr) the static
        // already exists and must be set again.
        g_current = &fallback;
    }
    return *g_current;
}

void Scheduler::SetCurrent(Scheduler* s) {
    g_current = s;
}

void Scheduler::Park(std::coroutine_handle<> h, detail::PromiseBase& p, Wait kind, double until,
                     std::function<bool()> pred, std::shared_ptr<bool> signal) {
    parked_.push_back({h, p.alive, p.chain, kind, frame_, until, std::move(pred), std::move(signal)});
}

bool Scheduler::Ready(const Entry& e) const {
    if (e.frame >= frame_) return false; // never in the frame in which it suspended
    switch (e.kind) {
    case Wait::NextFrame:
        return true;
    case Wait::Until:
        // The tolerance absorbs rounding: ten steps of 0.1 add up to just under 1.0, and a wait
        // until 1.0 still ends there, not a frame later.
        return time_ + 1e-9 >= e.until;
    case Wait::Predicate:
        return e.pred();
    case Wait::Signal:
        return *e.signal;
    }
    return true;
}

void Scheduler::Step(uint64_t frame, double time) {
    frame_ = frame;
    time_ = time;
    std::vector<Entry> current;
    // Resumed tasks may park again, so the loop walks its own list while parked_ collects the new
    // entries.
    current.swap(parked_);
    std::vector<Entry> keep;
    keep.reserve(current.size());
    for (auto& e : current) {
        // Checked before Ready, because a predicate may refer to locals of a frame that is gone.
        if (!*e.alive || (e.chain && !*e.chain)) continue;
        if (!Ready(e)) {
            keep.push_back(std::move(e));
            continue;
        }
        Resume(e.h);
    }
    // Entries parked while stepping come after the ones that were already waiting.
    keep.insert(keep.end(), std::make_move_iterator(parked_.begin()), std::make_move_iterator(parked_.end()));
    parked_.swap(keep);
}

void Scheduler::Resume(std::coroutine_handle<> h) {
    // A count, not a flag: a running task can start another through TaskScope::Run, which nests.
    ++depth_;
    h.resume();
    --depth_;
}

void Scheduler::DeferDestroy(std::coroutine_handle<> h) {
    deferred_.push_back(h);
}

void Scheduler::FlushDeferred() {
    while (!deferred_.empty()) {
        // Destroying a frame runs destructors that may defer more frames, hence the moved list and
        // the outer loop.
        auto list = std::move(deferred_);
        deferred_.clear();
        for (auto h : list)
            h.destroy();
    }
}

void TaskScope::Forget(uint64_t id) {
    roots_.erase(std::remove_if(roots_.begin(), roots_.end(), [id](const Root& r) { return r.id == id; }),
                 roots_.end());
}

void TaskScope::CancelAll() {
    auto roots = std::move(roots_);
    roots_.clear();
    auto& scheduler = Scheduler::Current();
    for (auto& r : roots) {
        // A deferred frame can outlive this scope, so its promise must not call Forget on it.
        r.p->scope = nullptr;
        if (r.p->chain) *r.p->chain = false;
        if (scheduler.InTask()) {
            scheduler.DeferDestroy(r.h);
        } else {
            r.h.destroy();
        }
    }
}

namespace {
Task<> Delayed(double seconds, std::function<void()> action) {
    co_await WaitSeconds(seconds);
    action();
}
} // namespace

void TaskScope::RunDelayed(double seconds, std::function<void()> action) {
    Run(Delayed(seconds, std::move(action)));
}

} // namespace Tallowmere::Platform
