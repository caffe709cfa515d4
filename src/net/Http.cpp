/*
 * Runs HTTP requests side by side on one libcurl multi handle, without threads of its own. Start
 * sets up a transfer and returns a call object that shares its HttpState; the transfer advances
 * only while Step is called, with Wait as an optional pause between steps. The curl callbacks fill
 * the response in that state, and Step then settles the result, frees the handle and runs the
 * completion handlers on its caller's thread.
 */
#include "net/Http.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <curl/curl.h>
#include <map>

namespace Tallowmere::Platform {

struct HttpTransfers;

struct HttpState {
    HttpTransfers* owner = nullptr; // while the transfer runs
    HttpResponse response;
    bool done = false;
    bool aborted = false;
    // Set by Step together with done. It is a separate shared object, so an awaiter can hold it
    // without the whole state.
    std::shared_ptr<bool> flag = std::make_shared<bool>(false);
    std::vector<std::function<void(const HttpResponse&)>> handlers;
    std::string statusLine;
    // curl does not copy the body it is given, so these bytes must stay unchanged until the
    // transfer ends.
    std::string requestBody;
    CURL* easy = nullptr;
    curl_slist* headerList = nullptr;
    char errorBuffer[CURL_ERROR_SIZE] = {0};
    long timeoutSeconds = 0;
};

// Compares names without regard to case; the first match wins. A missing header and an empty one
// both give an empty string.
std::string HttpResponse::Header(const std::string& name) const {
    auto lower = [](std::string s) {
        std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return std::tolower(c); });
        return s;
    };
    std::string want = lower(name);
    for (auto& [k, v] : headers)
        if (lower(k) == want) return v;
    return {};
}

bool HttpCall::Done() const {
    return state_ && state_->done;
}

const HttpResponse& HttpCall::Response() const {
    static const HttpResponse empty;
    return state_ ? state_->response : empty;
}

// A handler added after completion runs at once, inside this call; an earlier one waits for Step.
void HttpCall::OnComplete(std::function<void(const HttpResponse&)> fn) const {
    if (!state_ || !fn) return;
    if (state_->done) {
        fn(state_->response);
        return;
    }
    state_->handlers.push_back(std::move(fn));
}

// The running transfers of one client.
struct HttpTransfers {
    CURLM* multi = nullptr;
    std::map<CURL*, std::shared_ptr<HttpState>> running;

    // Ends a transfer and frees its handle (and its connection, when unfinished).
    void Drop(HttpState& s) {
        CURL* easy = s.easy;
        if (!easy) return;
        curl_multi_remove_handle(multi, easy);
        curl_easy_cleanup(easy);
        curl_slist_free_all(s.headerList);
        s.headerList = nullptr;
        s.easy = nullptr;
        s.owner = nullptr;
        running.erase(easy); // s may be gone from here on
    }
};

// Leaves done false and runs no handlers; a finished call is not affected.
void HttpCall::Abort() const {
    if (!state_ || state_->done) return;
    state_->aborted = true;
    // At once: a client that is not stepped again (no other request running) must not keep the socket.
    if (state_->owner) state_->owner->Drop(*state_);
}

bool HttpCall::Awaiter::await_ready() const noexcept {
    return !state || state->done;
}
HttpResponse HttpCall::Awaiter::await_resume() const {
    return state ? state->response : HttpResponse{};
}
HttpCall::Awaiter HttpCall::operator co_await() const {
    // A call without state gets a flag that is already true, so nothing waits on it.
    return {state_, state_ ? state_->flag : std::make_shared<bool>(true)};
}

struct HttpClient::Impl : HttpTransfers {};

namespace {
struct CurlGlobal {
    CurlGlobal() { curl_global_init(CURL_GLOBAL_DEFAULT); }
    ~CurlGlobal() { curl_global_cleanup(); }
};

// curl fails the transfer if the returned count differs from the bytes it passed in.
size_t OnBody(char* data, size_t size, size_t n, void* user) {
    auto* s = static_cast<HttpState*>(user);
    s->response.body.append(data, size * n);
    return size * n;
}

// Receives one header line per call. "Content-Type: text/html" is stored as "Content-Type" and
// "text/html"; the blank line that ends the headers has no colon and is skipped.
size_t OnHeader(char* data, size_t size, size_t n, void* user) {
    auto* s = static_cast<HttpState*>(user);
    std::string line(data, size * n);
    while (!line.empty() && (line.back() == '\r' || line.back() == '\n'))
        line.pop_back();
    if (line.rfind("HTTP/", 0) == 0) {
        s->statusLine = line; // a redirect or 100-continue starts a new set
        s->response.headers.clear();
    } else if (auto colon = line.find(':'); colon != std::string::npos) {
        std::string value = line.substr(colon + 1);
        value.erase(0, value.find_first_not_of(' '));
        s->response.headers.emplace_back(line.substr(0, colon), value);
    }
    return size * n;
}
} // namespace

HttpClient::HttpClient() : impl_(std::make_unique<Impl>()) {
    // Set up once, by the first client, before any multi handle exists.
    static CurlGlobal global;
    impl_->multi = curl_multi_init();
}

HttpClient::~HttpClient() {
    // Each Drop erases its entry, which ends the loop, and clears owner, so a call that outlives
    // the client cannot reach it through Abort. Handlers of unfinished calls do not run.
    while (!impl_->running.empty())
        impl_->Drop(*impl_->running.begin()->second);
    curl_multi_cleanup(impl_->multi);
}

size_t HttpClient::InFlight() const {
    return impl_->running.size();
}

// Blocks for up to ms milliseconds or until a socket has activity. With nothing running it returns
// immediately, without a pause.
void HttpClient::Wait(int ms) {
    if (impl_->running.empty()) return;
    int fds = 0;
    curl_multi_poll(impl_->multi, nullptr, 0, ms, &fds);
}

HttpCall HttpClient::Start(const std::string& method, const std::string& url, const std::string* body,
                           const HttpHeaders& headers) {
    auto s = std::make_shared<HttpState>();
    CURL* easy = curl_easy_init();
    s->easy = easy;
    curl_easy_setopt(easy, CURLOPT_URL, url.c_str());
    // This changes only the method word; how curl treats bodies is set by the options below.
    curl_easy_setopt(easy, CURLOPT_CUSTOMREQUEST, method.c_str());
    if (method == "GET" && !body) curl_easy_setopt(easy, CURLOPT_HTTPGET, 1L);
    if (method == "HEAD") curl_easy_setopt(easy, CURLOPT_NOBODY, 1L);
    if (body) {
        s->requestBody = *body;
        curl_easy_setopt(easy, CURLOPT_POSTFIELDS, s->requestBody.data());
        curl_easy_setopt(easy, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(s->requestBody.size()));
    } else if (method == "POST" || method == "PUT") {
        curl_easy_setopt(easy, CURLOPT_POSTFIELDS, "");
        curl_easy_setopt(easy, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(0));
    }
    for (auto& [k, v] : headers)
        s->headerList = curl_slist_append(s->headerList, (k + ": " + v).c_str());
    // curl adds "Expect: 100-continue" to larger bodies; servers answer faster without it
    s->headerList = curl_slist_append(s->headerList, "Expect:");
    curl_easy_setopt(easy, CURLOPT_HTTPHEADER, s->headerList);
    curl_easy_setopt(easy, CURLOPT_WRITEFUNCTION, OnBody);
    // curl gets a raw pointer; the entry in running keeps the state alive even if the caller
    // discards its call.
    curl_easy_setopt(easy, CURLOPT_WRITEDATA, s.get());
    curl_easy_setopt(easy, CURLOPT_HEADERFUNCTION, OnHeader);
    curl_easy_setopt(easy, CURLOPT_HEADERDATA, s.get());
    curl_easy_setopt(easy, CURLOPT_ERRORBUFFER, s->errorBuffer);
    curl_easy_setopt(easy, CURLOPT_FOLLOWLOCATION, 1L);
    curl_easy_setopt(easy, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(easy, CURLOPT_ACCEPT_ENCODING, "");
    curl_easy_setopt(easy, CURLOPT_SSL_VERIFYPEER, 1L);
    curl_easy_setopt(easy, CURLOPT_SSL_VERIFYHOST, 2L);
    if (!caFile_.empty()) curl_easy_setopt(easy, CURLOPT_CAINFO, caFile_.c_str());
    // Silence, not slowness, ends a request: under one byte a second for the whole time-out.
    s->timeoutSeconds = std::max(1L, std::lround(timeoutSeconds_));
    curl_easy_setopt(easy, CURLOPT_CONNECTTIMEOUT_MS, static_cast<long>(timeoutSeconds_ * 1000));
    curl_easy_setopt(easy, CURLOPT_LOW_SPEED_LIMIT, 1L);
    curl_easy_setopt(easy, CURLOPT_LOW_SPEED_TIME, s->timeoutSeconds);
    curl_multi_add_handle(impl_->multi, easy);
    impl_->running[easy] = s;
    s->owner = impl_.get();
    return HttpCall(s);
}

void HttpClient::Step() {
    if (impl_->running.empty()) return;
    int still = 0;
    curl_multi_perform(impl_->multi, &still);
    // Handlers wait until all messages are read, since they may start or abort requests and so
    // change running.
    std::vector<std::shared_ptr<HttpState>> finished;
    int left = 0;
    while (CURLMsg* msg = curl_multi_info_read(impl_->multi, &left)) {
        if (msg->msg != CURLMSG_DONE) continue;
        CURL* easy = msg->easy_handle;
        auto it = impl_->running.find(easy);
        if (it == impl_->running.end()) continue;
        // This copy keeps the state alive when Drop erases the map entry. The result and status
        // are also read before Drop, which frees the handle.
        auto s = it->second;
        CURLcode code = msg->data.result;
        long status = 0;
        curl_easy_getinfo(easy, CURLINFO_RESPONSE_CODE, &status);
        HttpResponse& r = s->response;
        // A transport failure reports status 0, even if a status line had already arrived.
        if (code != CURLE_OK) {
            r.status = 0;
            r.error = true;
            if (code == CURLE_OPERATION_TIMEDOUT)
                r.errorText = "no answer from the server within " + std::to_string(s->timeoutSeconds) + " s";
            else
                r.errorText = s->errorBuffer[0] ? s->errorBuffer : curl_easy_strerror(code);
        } else {
            r.status = status;
            // An HTTP error keeps its status, headers and body; a 404 has error set and the
            // server's status line as its text.
            if (status >= 400) {
                r.error = true;
                r.errorText = s->statusLine.empty() ? "HTTP error " + std::to_string(status) : s->statusLine;
            }
        }
        impl_->Drop(*s);
        finished.push_back(s);
    }
    for (auto& s : finished) {
        // A handler run earlier in this loop may have aborted this call after its transfer ended.
        if (s->aborted) continue;
        // Set before the handlers run, so one that calls OnComplete on the same call is answered
        // directly.
        s->done = true;
        *s->flag = true;
        // Moved out so that the handlers and whatever they captured are released after this round,
        // even if a handler holds its own call.
        auto handlers = std::move(s->handlers);
        for (auto& h : handlers)
            h(s->response);
    }
}

} // namespace Tallowmere::Platform
