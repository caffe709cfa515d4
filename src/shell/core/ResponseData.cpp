/*
 * Turns an answer whose body did not decode into an error answer that keeps the status, so
 * ResponseCode can be 200 while Error is true.
 */
#include "shell/core/ResponseData.h"

#include "shell/core/CommonUtils.h"

namespace Tallowmere {

ResponseData DecodeFailure(const ResponseData& answer, std::string_view why) {
    CommonUtils::LogErrorFormat("応答を読み取れません (HTTP {}): {}", answer.ResponseCode, why);
    ResponseData failure;
    failure.Error = true;
    failure.Response = "応答を読み取れませんでした。(" + std::string(why) + ")";
    failure.ResponseCode = answer.ResponseCode;
    return failure;
}

} // namespace Tallowmere
