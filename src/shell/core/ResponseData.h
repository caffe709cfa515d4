#pragma once
// What every API handler receives, and the decoding rule that every request family shares: an answer
// whose success body does not decode reaches the family's error handler (Error true, a readable
// Response, the answer's status), so no screen waits for a handler that never runs.
#include "net/Json.h"

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>

namespace Tallowmere {

struct ResponseData {
    bool Error = false;       // the transfer failed or the status is 400 or above
    std::string Response;     // the body on success, else the decoded error message
    int64_t ResponseCode = 0; // the HTTP status; 0 when no answer arrived
};

using ResponseCallback = std::function<void(const ResponseData&)>;

// The error answer for a success body that could not be read (logs the reason, never the body).
ResponseData DecodeFailure(const ResponseData& answer, std::string_view why);

namespace detail {
template <class F>
bool EmptyHandler(const F& f) {
    if constexpr (std::is_pointer_v<F>)
        return f == nullptr;
    else if constexpr (requires { f.target_type(); })
        return !f; // std::function
    else
        return false;
}
} // namespace detail

// Decodes an answer with decode (text → Platform::Result<T>): success calls onSuccess(T), an error
// answer reaches onError unchanged, an undecodable body reaches onError as DecodeFailure.
template <class Decoder, class OnSuccess, class OnError>
void DecodeResponseWith(const ResponseData& answer, Decoder&& decode, OnSuccess&& onSuccess,
                        OnError&& onError) {
    if (answer.Error) {
        if (!detail::EmptyHandler(onError)) onError(answer);
        return;
    }
    auto result = decode(std::string_view(answer.Response));
    if (!result) {
        ResponseData failure = DecodeFailure(answer, result.Error());
        if (!detail::EmptyHandler(onError)) onError(failure);
        return;
    }
    if (!detail::EmptyHandler(onSuccess)) onSuccess(std::move(result).Value());
}

// The same with the typed JSON reader for a TM_FIELDS record (options.numericText where a family
// accepts numbers written as texts).
template <class T, class OnSuccess, class OnError>
void DecodeResponse(const ResponseData& answer, OnSuccess&& onSuccess, OnError&& onError,
                    Platform::Json::Options options = {}) {
    DecodeResponseWith(
        answer, [&](std::string_view text) { return Platform::Json::Decode<T>(text, options); },
        std::forward<OnSuccess>(onSuccess), std::forward<OnError>(onError));
}

} // namespace Tallowmere
