/*
 * Starts requests on the current App's network client and, for pictures, puts decoding between the
 * answer and the caller's handlers. GetPicture's own handler fills a PictureResponse that the
 * returned PictureCall shares and reads.
 */
#include "platform/Http.h"

#include "platform/App.h"

namespace Tallowmere::Platform {

HttpCall Http::Send(const std::string& method, const std::string& url, const std::string* body,
                    const HttpHeaders& headers) {
    return App::Current().Network().Start(method, url, body, headers);
}

PictureCall Http::GetPicture(const std::string& url) {
    HttpCall call = App::Current().Network().Start("GET", url, nullptr, {});
    auto result = std::make_shared<PictureResponse>();
    // The first handler: every later one, and an awaiting task, sees the decoded answer.
    call.OnComplete([result](const HttpResponse& answer) {
        static_cast<HttpResponse&>(*result) = answer;
        // A failed request keeps its own error text, and its body is not decoded.
        if (result->error) return;
        std::string why;
        result->picture = Picture::Decode(answer.body, &why);
        if (!result->picture) {
            result->error = true;
            result->errorText = "not a picture: " + why;
        }
    });
    return PictureCall(std::move(call), std::move(result));
}

const PictureResponse& PictureCall::Response() const {
    // Gives a reference that stays valid for an empty or unfinished call.
    static const PictureResponse empty;
    return result_ && call_.Done() ? *result_ : empty;
}

void PictureCall::OnComplete(std::function<void(const PictureResponse&)> fn) const {
    if (!fn || !result_) return;
    // The handler shares ownership of the result, so it may outlive this PictureCall.
    call_.OnComplete([result = result_, fn = std::move(fn)](const HttpResponse&) { fn(*result); });
}

} // namespace Tallowmere::Platform
