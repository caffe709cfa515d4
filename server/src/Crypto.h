#pragma once
// Passwords, tokens and codes, through libsodium: argon2id password hashes, random bearer tokens and
// one-time codes that are stored only as HMAC-SHA256 under the server's own key.
#include "Config.h"

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <filesystem>
#include <mutex>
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

// A bound on the password hashes (and checks) computed at once: each takes libsodium's interactive
// memory (64 MiB), so an unbounded number of them would take unbounded memory.
class PasswordHashGate {
public:
    explicit PasswordHashGate(int slots) : slots_(slots < 1 ? 1 : slots) {}
    // Takes a slot, waiting at most `wait`; false when none came free.
    bool Enter(std::chrono::milliseconds wait);
    void Leave();
    // The most slots ever taken at once.
    int Peak() const;

private:
    mutable std::mutex mutex_;
    std::condition_variable freed_;
    int slots_, taken_ = 0, peak_ = 0;
};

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
