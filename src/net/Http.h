#pragma once
// HTTP on libcurl's multi interface. Requests run while their client is stepped (the frame loop's
// network phase, or the relay's service loop); their completions (handlers and awaiting tasks) run
// there, on the stepping thread. TLS peers are always verified.
//
//   HttpClient client;
//   auto call = client.Start("POST", url, &body, {{"Content-Type", "application/json"}});
//   HttpResponse r = co_await call;            // in a task
//   call.OnComplete([](const HttpResponse& r) { ... });   // or with a handler
//
// `error` is true for a failed transfer (status 0, errorText from the client, or saying that the server
// did not answer in time) and for a status of 400 or more (errorText "HTTP/1.1 404 Not Found" style).
// Requests share no state. The client screens use goes through the App (platform/Http.h).
#include "net/Task.h"

#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace Tallowmere::Platform {

struct HttpResponse {
    long status = 0;
    bool error = false;
    std::string errorText;
    std::string body;
    std::vector<std::pair<std::string, std::string>> headers;
    std::string Header(const std::string& name) const;
};

using HttpHeaders = std::vector<std::pair<std::string, std::string>>;

struct HttpState;

class HttpCall {
public:
    HttpCall() = default;
    explicit HttpCall(std::shared_ptr<HttpState> s) : state_(std::move(s)) {}
    bool Valid() const { return static_cast<bool>(state_); }
    bool Done() const;
    const HttpResponse& Response() const;
    // Runs fn when the answer is complete (at once if it already is).
    void OnComplete(std::function<void(const HttpResponse&)> fn) const;
    // Stops the transfer; handlers are not called.
    void Abort() const;

    struct Awaiter {
        std::shared_ptr<HttpState> state;
        std::shared_ptr<bool> flag;
        bool await_ready() const noexcept;
        template <class P>
        void await_suspend(std::coroutine_handle<P> h) {
            Scheduler::Current().Park(h, h.promise(), Scheduler::Wait::Signal, 0, {}, flag);
        }
        HttpResponse await_resume() const;
    };
    Awaiter operator co_await() const;

private:
    std::shared_ptr<HttpState> state_;
};

class HttpClient {
public:
    HttpClient();
    ~HttpClient();
    HttpClient(const HttpClient&) = delete;
    HttpClient& operator=(const HttpClient&) = delete;

    HttpCall Start(const std::string& method, const std::string& url, const std::string* body,
                   const HttpHeaders& headers);
    // Runs the transfers and completes the finished ones (their handlers run here).
    void Step();
    size_t InFlight() const;
    // Waits up to ms milliseconds for activity on the transfers' sockets (never longer).
    void Wait(int ms);
    // Extra certificate authorities to trust (the sandbox server's own), besides the system's.
    void SetCaFile(const std::string& path) { caFile_ = path; }
    // A request that cannot connect, or then receives nothing, for this long ends as a failed transfer
    // (status 0, errorText saying so); a slow answer that keeps arriving is not cut. Applies to the
    // requests started afterwards; 0 or less goes back to the default.
    static constexpr double cDefaultTimeoutSeconds = 30;
    void SetTimeout(double seconds) { timeoutSeconds_ = seconds > 0 ? seconds : cDefaultTimeoutSeconds; }
    double Timeout() const { return timeoutSeconds_; }

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
    std::string caFile_;
    double timeoutSeconds_ = cDefaultTimeoutSeconds;
};

} // namespace Tallowmere::Platform
