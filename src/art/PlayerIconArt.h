#pragma once
// The icon of a player who has none: a disc in a colour picked by the user id, with the first letter or
// digit of the name (else a digit of the id). The server hands it out for players without an icon; the
// client draws the same one when a player's icon cannot be fetched.
#include "art/Canvas.h"

#include <cstdint>
#include <string_view>

namespace Tallowmere::Art {

constexpr int cPlayerIconSize = 128;

Canvas DrawDefaultPlayerIcon(int64_t userId, std::string_view displayName);

} // namespace Tallowmere::Art
