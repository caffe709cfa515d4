#pragma once
// Base64 (RFC 4648, the standard alphabet with "=" padding), for binary data sent inside JSON texts.
#include <string>
#include <string_view>

namespace Tallowmere::Platform {

std::string Base64Encode(std::string_view bytes);

} // namespace Tallowmere::Platform
