#pragma once
// Passwords, tokens and codes, through libsodium: argon2id password hashes, random bearer tokens and
// one-time codes that are stored only as HMAC-SHA256 under the server's own key.
#include "Config.h"

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace Tallowmere::Server {

bool InitCrypto();

// 32 random bytes, Base64 URL-safe without padding (43 characters, never a quote or a comma).
std::string RandomToken();
// `count` random decimal digits.
std::string RandomDigits(int count);
// A uniform random number in [0, bound) (0 when bound is 0 or 1).
uint32_t RandomBelow(uint32_t bound);

std::string HashPassword(std::string_view password, PasswordHashCost cost);
bool VerifyPassword(const std::string& hash, std::string_view password);

// Standard or URL-safe Base64 (blanks and line ends ignored, a "data:...;base64," prefix accepted).
std::optional<std::string> DecodeBase64(std::string_view text);

// The server's key for HMACs, kept in a 0600 file of the data folder (made at first start).
class ServerKey {
public:
    bool LoadOrCreate(const std::filesystem::path& file, std::string& error);
    // Lowercase hex of HMAC-SHA256(key, text).
    std::string Mac(std::string_view text) const;

private:
    std::string key_;
};

} // namespace Tallowmere::Server
