/*
 * Asks for the player's characters and passes the answer through CardAnswers::CharacterList, so
 * the success handler receives levels already filled in; both handlers are moved into the answer
 * lambda, which outlives this call.
 */
#include "api/CharacterRequest.h"

#include "shell/core/GameManager.h"
#include "shell/core/WebRequest.h"

namespace Tallowmere {

void CharacterRequest::GetCharacters(std::function<void(CharacterContainer)> SuccessCallback,
                                     ResponseCallback ErrorCallback) {
    ResponseCallback onAnswer = [onSuccess = std::move(SuccessCallback),
                                 onError = std::move(ErrorCallback)](const ResponseData& r) {
        DecodeResponseWith(r, CardAnswers::CharacterList, onSuccess, onError);
    };
    GameManager::RunGlobalTask(
        WebRequest::AuthedRequest("GET", WebRequest::Characters, std::nullopt, std::move(onAnswer)));
}

} // namespace Tallowmere
