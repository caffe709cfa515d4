#pragma once
// Sending the requests of the request families: authenticated, run as global tasks (their handlers still
// run after a screen change), answers decoded on the shared rule of ResponseData.h.
#include "shell/core/GameManager.h"
#include "shell/core/ResponseData.h"
#include "shell/core/WebRequest.h"

#include <functional>
#include <optional>
#include <string>

namespace Tallowmere::ApiSend {

// Sends an authenticated request (body: JSON text, or nullopt for none) and decodes its success answer
// with decode (text → Platform::Result<T>) for onSuccess.
template <class Decoder, class OnSuccess>
GlobalTask Decoded(const char* method, std::string path, std::optional<std::string> body, Decoder decode,
                   OnSuccess onSuccess, ResponseCallback onError) {
    auto handle = [decode = std::move(decode), onSuccess = std::move(onSuccess),
                   onError = std::move(onError)](const ResponseData& answer) {
        DecodeResponseWith(answer, decode, onSuccess, onError);
    };
    return GameManager::RunGlobalTask(
        WebRequest::AuthedRequest(method, std::move(path), std::move(body), handle));
}

// The same for an answer whose body is not looked at: any success is the success.
GlobalTask Done(const char* method, std::string path, std::optional<std::string> body,
                std::function<void()> onSuccess, ResponseCallback onError);

} // namespace Tallowmere::ApiSend
