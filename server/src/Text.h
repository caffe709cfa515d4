#pragma once
// Checks of the texts players send: UTF-8, display width, names, mail addresses, phone numbers.
#include <string>
#include <string_view>

namespace Tallowmere::Server {

bool ValidUtf8(std::string_view s);
// Number of code points (for valid UTF-8).
size_t CodePoints(std::string_view s);
// The client's display width: half-width katakana and characters U+0001 to U+007E count 1, others 2.
size_t DisplayWidth(std::string_view s);
// True when the text holds a control character (C0, DEL or C1).
bool HasControl(std::string_view s);
// Blanks (ASCII and the ideographic space) trimmed from both ends.
std::string Trim(std::string_view s);

// A name shown to players: valid UTF-8, no control characters, not blank, width at most `maxWidth`.
bool ValidName(std::string_view s, size_t maxWidth);
// Mail addresses are compared in lower case.
std::string NormalizeMail(std::string_view s);
bool ValidMail(std::string_view s);
// "+" followed by 8 to 15 digits.
bool ValidPhone(std::string_view s);

} // namespace Tallowmere::Server
