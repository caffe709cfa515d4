/*
 * Turns battle reports into JSON text, posts them and routes each answer to one of two handlers.
 * The flag-by-flag SendBattleComplete only fills a BattleCompleteParams for the struct overload,
 * which encodes it and has the answer decoded. The body text is built and the handlers copied
 * before a send returns, so the caller's arguments need not outlive the call.
 */
#include "api/BattlesRequest.h"

#include "shell/core/GameManager.h"
#include "shell/core/WebRequest.h"

namespace Tallowmere {

std::string BattlesRequest::EncodeBattleBegin(const std::string& opponent_id, int32_t roomHash) {
    // The hash travels as JSON text, not as a number, and keeps its sign: -5 becomes "-5".
    battleBeginParams params{opponent_id, std::to_string(roomHash)};
    return Platform::Json::Encode(params);
}

std::string BattlesRequest::EncodeBattleComplete(const BattleCompleteParams& params) {
    // Written in key order: "valid", "disconnected", "victory", "delay_time", "fps_log", "logs".
    nlohmann::ordered_json body;
    // ordered_json keeps insertion order where plain nlohmann::json sorts its keys, so moving one
    // of these assignments changes the text sent.
    body["valid"] = params.valid;
    body["disconnected"] = params.disconnected;
    body["victory"] = params.victory;
    body["delay_time"] = params.delay_time;
    // Encode returns text; parsing it again nests fps_log as an object instead of a quoted string.
    body["fps_log"] = nlohmann::ordered_json::parse(Platform::Json::Encode(params.fps_log));
    // Logs that are not an array, such as null, are sent as an empty list.
    body["logs"] = params.logs.is_array() ? nlohmann::ordered_json::parse(params.logs.dump())
                                          : nlohmann::ordered_json::array();
    // The test is on presence, not value: a result of 0 is still written, while an unset one
    // leaves its key out.
    if (params.result) body["result"] = *params.result;
    if (params.desync_count) body["desync_count"] = *params.desync_count;
    return body.dump();
}

GlobalTask BattlesRequest::SendBattleBegin(const std::string& opponent_id, int32_t room_id,
                                           std::function<void()> SuccessCallback,
                                           ResponseCallback ErrorCallback) {
    return GameManager::RunGlobalTask(
        WebRequest::AuthedRequest("POST", BattleBegin, EncodeBattleBegin(opponent_id, room_id),
                                  [SuccessCallback, ErrorCallback](const ResponseData& answer) {
                                      // Calling an empty std::function throws, so either handler
                                      // may be left out only because of these tests.
                                      if (answer.Error) {
                                          if (ErrorCallback) ErrorCallback(answer);
                                          return;
                                      }
                                      if (SuccessCallback) SuccessCallback();
                                  }));
}

GlobalTask
BattlesRequest::SendBattleComplete(bool valid, bool disconnected, bool victory, double delay_time,
                                   const FpsLogParams& fps_log, const nlohmann::json& logs,
                                   std::function<void(const BattleCompleteResponse&)> SuccessCallback,
                                   ResponseCallback ErrorCallback) {
    // result and desync_count stay unset on this path, so its body ends with "logs".
    BattleCompleteParams params;
    params.valid = valid ? 1 : 0;
    params.disconnected = disconnected ? 1 : 0;
    params.victory = victory ? 1 : 0;
    params.delay_time = delay_time;
    params.fps_log = fps_log;
    params.logs = logs;
    return SendBattleComplete(params, std::move(SuccessCallback), std::move(ErrorCallback));
}

GlobalTask
BattlesRequest::SendBattleComplete(const BattleCompleteParams& params,
                                   std::function<void(const BattleCompleteResponse&)> SuccessCallback,
                                   ResponseCallback ErrorCallback) {
    return GameManager::RunGlobalTask(WebRequest::AuthedRequest(
        "POST", BattleComplete, EncodeBattleComplete(params),
        [SuccessCallback, ErrorCallback](const ResponseData& answer) {
            DecodeResponse<BattleCompleteResponse>(answer, SuccessCallback, ErrorCallback);
        }));
}

} // namespace Tallowmere
