#pragma once
// HTTP through the current App's client (net/Http.h), whose completions run in the frame loop's network
// phase, and picture downloads decoded to RGBA.
//
//   HttpResponse r = co_await Http::Send("POST", url, body, {{"Content-Type", "application/json"}});
//   PictureResponse p = co_await Http::GetPicture(url);   // p.picture is null on an error
#include "net/Http.h"
#include "platform/Picture.h"

#include <functional>
#include <memory>
#include <string>

namespace Tallowmere::Platform {

// A picture download's answer: an error too when the body is not a picture.
struct PictureResponse : HttpResponse {
    std::shared_ptr<Picture> picture;
};

// A picture download under way; decoded once, when the answer arrives, before any handler runs.
class PictureCall {
public:
    PictureCall() = default;
    PictureCall(HttpCall call, std::shared_ptr<PictureResponse> result)
        : call_(std::move(call)), result_(std::move(result)) {}
    bool Valid() const { return call_.Valid(); }
    bool Done() const { return call_.Done(); }
    const PictureResponse& Response() const;
    void OnComplete(std::function<void(const PictureResponse&)> fn) const;
    void Abort() const { call_.Abort(); }

    struct Awaiter {
        HttpCall::Awaiter inner;
        std::shared_ptr<PictureResponse> result;
        bool await_ready() const noexcept { return inner.await_ready(); }
        template <class P>
        void await_suspend(std::coroutine_handle<P> h) {
            inner.await_suspend(h);
        }
        PictureResponse await_resume() const { return result ? *result : PictureResponse{}; }
    };
    Awaiter operator co_await() const { return {call_.operator co_await(), result_}; }

private:
    HttpCall call_;
    std::shared_ptr<PictureResponse> result_;
};

class Http {
public:
    static HttpCall Send(const std::string& method, const std::string& url, const std::string* body = nullptr,
                         const HttpHeaders& headers = {});
    static HttpCall Send(const std::string& method, const std::string& url, const std::string& body,
                         const HttpHeaders& headers = {}) {
        return Send(method, url, &body, headers);
    }
    static HttpCall Get(const std::string& url, const HttpHeaders& headers = {}) {
        return Send("GET", url, nullptr, headers);
    }
    // Fetches and decodes a picture.
    static PictureCall GetPicture(const std::string& url);
};

} // namespace Tallowmere::Platform
