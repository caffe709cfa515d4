#pragma once
// The player's characters: GET "/characters", authenticated, as a global task; each character's level is
// worked out from its experience with the master data's level table. An answer that cannot be read
// reaches the error handler like a failed one.
#include "api/CardRecords.h"
#include "shell/core/ResponseData.h"

#include <functional>

namespace Tallowmere {

class CharacterRequest {
public:
    static void GetCharacters(std::function<void(CharacterContainer)> SuccessCallback,
                              ResponseCallback ErrorCallback);
};

} // namespace Tallowmere
