/*
 * Turns a success answer whose body could not be decoded into an error answer with a message fit
 * to show.
 */
#include "shell/core/ResponseData.h"

#include "platform/LocalText.h"
#include "shell/core/CommonUtils.h"

namespace Tallowmere {

ResponseData DecodeFailure(const ResponseData& answer, std::string_view why) {
    CommonUtils::LogErrorFormat("応答を読み取れません (HTTP {}): {}", answer.ResponseCode, why);
    ResponseData failure;
    failure.Error = true;
    failure.Response = Platform::LocalText::Bilingual("応答を読み取れませんでした。({0})",
                                                      "The answer could not be read ({0}).")
                           .Format(std::string(why))
                           .Resolve();
    // The status is kept as received, so a failure can carry 200 together with Error true.
    failure.ResponseCode = answer.ResponseCode;
    return failure;
}

} // namespace Tallowmere
