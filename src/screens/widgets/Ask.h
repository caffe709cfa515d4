#pragma once
// A request family's call awaited inside a screen's own task, so that a screen's steps read in order and
// end with the screen:
//
//   auto profile = [](auto ok, auto fail) { ProfileRequest::GetUserSelf(ok, fail); };
//   Answer<UserData> user = co_await Ask<UserData>(profile);
//   if (!user) co_return ShowError(user.error.Response);
//
// The request runs on the GameManager as every family's does; when the screen goes before the answer, its
// task is cancelled and the answer is dropped. A call that never answers (a sign-out on a refused token)
// leaves the task waiting until its owner ends. Name the start lambda before the co_await and pass the
// name (see the compiler note in net/Task.h); it is called before the first suspension.
#include "net/Task.h"
#include "shell/core/ResponseData.h"

#include <functional>
#include <memory>
#include <optional>

namespace Tallowmere {

template <class T>
struct Answer {
    std::optional<T> value;
    ResponseData error; // when value is empty: the family's error answer
    explicit operator bool() const { return value.has_value(); }
    const T& operator*() const { return *value; }
    const T* operator->() const { return &*value; }
};

// For calls whose success carries nothing.
struct DoneAnswer {
    bool ok = false;
    ResponseData error;
    explicit operator bool() const { return ok; }
};

namespace detail {
// Sends the request with start(onSuccess(result, done), onError) and waits for either handler.
template <class R, class Start, class MakeSuccess>
Platform::Task<R> Await(const Start& start, MakeSuccess makeSuccess) {
    auto result = std::make_shared<R>();
    Platform::Signal done;
    ResponseCallback fail = [result, done](const ResponseData& e) mutable {
        result->error = e;
        done.Set();
    };
    start(makeSuccess(result, done), fail);
    co_await done;
    co_return std::move(*result);
}
} // namespace detail

// start(onSuccess, onError) sends the request; onSuccess takes a const T&.
template <class T, class Start>
Platform::Task<Answer<T>> Ask(const Start& start) {
    return detail::Await<Answer<T>>(start, [](std::shared_ptr<Answer<T>> result, Platform::Signal done) {
        return std::function<void(const T&)>([result, done](const T& v) mutable {
            result->value = v;
            done.Set();
        });
    });
}

// start(onSuccess, onError) with an onSuccess that takes nothing.
template <class Start>
Platform::Task<DoneAnswer> AskDone(const Start& start) {
    return detail::Await<DoneAnswer>(start, [](std::shared_ptr<DoneAnswer> result, Platform::Signal done) {
        return std::function<void()>([result, done]() mutable {
            result->ok = true;
            done.Set();
        });
    });
}

} // namespace Tallowmere
