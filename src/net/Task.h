#pragma once
// Tasks: C++20 coroutines stepped by the frame loop.
//
//   Task<> Blink(Node* n) {
//       while (true) { n->SetActive(!n->ActiveSelf()); co_await WaitSeconds(0.5); }
//   }
//   behaviour->Tasks().Run(Blink(node));
//
// Contract:
// - A Task does nothing until it is run by a TaskScope or awaited by another task (lazy start).
// - A scope owns the tasks it runs; destroying the scope (or CancelAll) destroys their coroutine frames,
//   with everything they were awaiting. When that happens while a task is running, the frames are
//   destroyed at the end of the frame instead, and never resumed again.
// - Tasks resume only in the tasks phase of the frame loop (App::Step), in the order they suspended;
//   awaiting a Task runs it at once, in the caller's phase.
// - Compiler fault (GCC 12): an object made inside the awaited expression, such as a lambda turned into a
//   std::function argument of the task being awaited (co_await Run([x] { ... })), is destroyed twice.
//   Name such arguments first and pass the names.
// - NextFrame resumes in the next frame; WaitSeconds(t) once the game time (scaled) has advanced by t,
//   at the earliest in the next frame; WaitUntil(pred) at once when pred() holds, else in the first later
//   frame where it does; a Signal once it has been set.
#include <coroutine>
#include <cstdint>
#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

namespace Tallowmere::Platform {

class TaskScope;

namespace detail {

struct PromiseBase {
    std::coroutine_handle<> continuation;
    std::shared_ptr<bool> alive = std::make_shared<bool>(true); // this frame exists
    std::shared_ptr<bool> chain;                                // the root task was not cancelled
    TaskScope* scope = nullptr;                                 // owner of a root task
    uint64_t scopeId = 0;
    bool detached = false;
    std::exception_ptr exception;

    PromiseBase() = default;
    PromiseBase(const PromiseBase&) = delete;
    ~PromiseBase();

    bool Cancelled() const { return !*alive || (chain && !*chain); }

    std::suspend_always initial_suspend() noexcept { return {}; }
    struct FinalAwaiter {
        bool await_ready() noexcept { return false; }
        template <class P>
        std::coroutine_handle<> await_suspend(std::coroutine_handle<P> h) noexcept {
            PromiseBase& p = h.promise();
            if (p.detached) {
                p.ReportUnhandled();
                h.destroy();
                return std::noop_coroutine();
            }
            if (p.continuation) return p.continuation;
            return std::noop_coroutine();
        }
        void await_resume() noexcept {}
    };
    FinalAwaiter final_suspend() noexcept { return {}; }
    void unhandled_exception() noexcept { exception = std::current_exception(); }
    void ReportUnhandled() noexcept;
};

} // namespace detail

template <class T = void>
class Task;

namespace detail {
template <class T>
struct Promise : PromiseBase {
    std::optional<T> value;
    Task<T> get_return_object() noexcept;
    template <class U>
    void return_value(U&& v) {
        value.emplace(std::forward<U>(v));
    }
};
template <>
struct Promise<void> : PromiseBase {
    Task<void> get_return_object() noexcept;
    void return_void() noexcept {}
};
} // namespace detail

template <class T>
class [[nodiscard]] Task {
public:
    using promise_type = detail::Promise<T>;
    using Handle = std::coroutine_handle<promise_type>;

    Task() = default;
    explicit Task(Handle h) : h_(h) {}
    Task(Task&& o) noexcept : h_(std::exchange(o.h_, {})) {}
    Task& operator=(Task&& o) noexcept {
        if (this != &o) {
            Reset();
            h_ = std::exchange(o.h_, {});
        }
        return *this;
    }
    Task(const Task&) = delete;
    Task& operator=(const Task&) = delete;
    ~Task() { Reset(); }

    bool Valid() const { return static_cast<bool>(h_); }
    bool Done() const { return !h_ || h_.done(); }

    // Awaiting a task starts it and resumes the caller when it has finished.
    bool await_ready() const noexcept { return !h_ || h_.done(); }
    template <class P>
    std::coroutine_handle<> await_suspend(std::coroutine_handle<P> parent) noexcept {
        auto& child = h_.promise();
        child.continuation = parent;
        detail::PromiseBase& pp = parent.promise();
        child.chain = pp.chain;
        return h_;
    }
    T await_resume() {
        auto& p = h_.promise();
        if (p.exception) std::rethrow_exception(p.exception);
        if constexpr (!std::is_void_v<T>) return std::move(*p.value);
    }

    // Hands the frame over to a scope (used by TaskScope::Run).
    Handle Release() { return std::exchange(h_, {}); }

private:
    void Reset() {
        if (h_) h_.destroy();
        h_ = {};
    }
    Handle h_;
};

namespace detail {
template <class T>
Task<T> Promise<T>::get_return_object() noexcept {
    return Task<T>(std::coroutine_handle<Promise<T>>::from_promise(*this));
}
inline Task<void> Promise<void>::get_return_object() noexcept {
    return Task<void>(std::coroutine_handle<Promise<void>>::from_promise(*this));
}
} // namespace detail

// Resumes suspended tasks once per frame. One scheduler belongs to each App; Current() is the App's.
class Scheduler {
public:
    Scheduler();
    ~Scheduler();
    Scheduler(const Scheduler&) = delete;
    Scheduler& operator=(const Scheduler&) = delete;

    static Scheduler& Current();
    static void SetCurrent(Scheduler* s);

    // The tasks phase: resumes every task whose wait is over. frame and time are the frame counter and
    // the scaled game time of the frame being run.
    void Step(uint64_t frame, double time);
    // Destroys the frames whose destruction had to wait until no task was running.
    void FlushDeferred();

    uint64_t Frame() const { return frame_; }
    double Time() const { return time_; }
    bool InTask() const { return depth_ > 0; }
    size_t ParkedCount() const { return parked_.size(); }

    // Used by the awaitables below.
    enum class Wait { NextFrame, Until, Predicate, Signal };
    void Park(std::coroutine_handle<> h, detail::PromiseBase& p, Wait kind, double until = 0,
              std::function<bool()> pred = {}, std::shared_ptr<bool> signal = {});
    void Resume(std::coroutine_handle<> h);
    void DeferDestroy(std::coroutine_handle<> h);

private:
    struct Entry {
        std::coroutine_handle<> h;
        std::shared_ptr<bool> alive, chain;
        Wait kind;
        uint64_t frame;
        double until;
        std::function<bool()> pred;
        std::shared_ptr<bool> signal;
    };
    bool Ready(const Entry& e) const;

    std::vector<Entry> parked_;
    std::vector<std::coroutine_handle<>> deferred_;
    uint64_t frame_ = 0;
    double time_ = 0;
    int depth_ = 0;
};

// Owns running tasks; their life ends with the scope's.
class TaskScope {
public:
    TaskScope() = default;
    TaskScope(const TaskScope&) = delete;
    TaskScope& operator=(const TaskScope&) = delete;
    ~TaskScope() { CancelAll(); }

    template <class T>
    void Run(Task<T> task) {
        auto h = task.Release();
        if (!h) return;
        detail::PromiseBase& p = h.promise();
        p.detached = true;
        p.scope = this;
        p.scopeId = ++nextId_;
        p.chain = std::make_shared<bool>(true);
        roots_.push_back({p.scopeId, h, &p});
        Scheduler::Current().Resume(h);
    }
    // Runs action after `seconds` of game time.
    void RunDelayed(double seconds, std::function<void()> action);
    void CancelAll();
    size_t Count() const { return roots_.size(); }

private:
    friend struct detail::PromiseBase;
    void Forget(uint64_t id);
    struct Root {
        uint64_t id;
        std::coroutine_handle<> h;
        detail::PromiseBase* p;
    };
    std::vector<Root> roots_;
    uint64_t nextId_ = 0;
};

// ---- awaitables ----

struct NextFrame {
    bool await_ready() const noexcept { return false; }
    template <class P>
    void await_suspend(std::coroutine_handle<P> h) {
        Scheduler::Current().Park(h, h.promise(), Scheduler::Wait::NextFrame);
    }
    void await_resume() const noexcept {}
};

struct WaitSeconds {
    explicit WaitSeconds(double s) : seconds(s) {}
    double seconds;
    bool await_ready() const noexcept { return false; }
    template <class P>
    void await_suspend(std::coroutine_handle<P> h) {
        auto& s = Scheduler::Current();
        s.Park(h, h.promise(), Scheduler::Wait::Until, s.Time() + seconds);
    }
    void await_resume() const noexcept {}
};

struct WaitUntil {
    explicit WaitUntil(std::function<bool()> p) : pred(std::move(p)) {}
    std::function<bool()> pred;
    bool await_ready() const { return pred(); }
    template <class P>
    void await_suspend(std::coroutine_handle<P> h) {
        Scheduler::Current().Park(h, h.promise(), Scheduler::Wait::Predicate, 0, pred);
    }
    void await_resume() const noexcept {}
};

// A one-shot flag that tasks can await; set from a completion handler (main thread).
class Signal {
public:
    Signal() : flag_(std::make_shared<bool>(false)) {}
    void Set() { *flag_ = true; }
    bool IsSet() const { return *flag_; }

    struct Awaiter {
        std::shared_ptr<bool> flag;
        bool await_ready() const noexcept { return *flag; }
        template <class P>
        void await_suspend(std::coroutine_handle<P> h) {
            Scheduler::Current().Park(h, h.promise(), Scheduler::Wait::Signal, 0, {}, flag);
        }
        void await_resume() const noexcept {}
    };
    Awaiter operator co_await() const { return {flag_}; }

private:
    std::shared_ptr<bool> flag_;
};

} // namespace Tallowmere::Platform
