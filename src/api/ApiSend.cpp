/*
 * Sends an authenticated request as a global task and reports only whether it succeeded.
 */
#include "api/ApiSend.h"

namespace Tallowmere::ApiSend {

GlobalTask Done(const char* method, std::string path, std::optional<std::string> body,
                std::function<void()> onSuccess, ResponseCallback onError) {
    // The handler owns both callbacks, so they outlive this call; an empty one is skipped.
    auto handle = [onSuccess = std::move(onSuccess),
                   onError = std::move(onError)](const ResponseData& answer) {
        if (answer.Error) {
            if (onError) onError(answer);
        } else if (onSuccess) {
            onSuccess();
        }
    };
    return GameManager::RunGlobalTask(
        WebRequest::AuthedRequest(method, std::move(path), std::move(body), handle));
}

} // namespace Tallowmere::ApiSend
