/*
 * Wraps libsodium for random tokens and codes, password hashes, Base64 and keyed hashes.
 * InitCrypto must succeed before the rest is used. The gate does no hashing itself: a caller takes
 * a slot, hashes or verifies, then gives the slot back.
 */
#include "Crypto.h"

#include <algorithm>
#include <fcntl.h>
#include <fstream>
#include <sodium.h>
#include <sys/stat.h>
#include <unistd.h>

namespace Tallowmere::Server {

bool InitCrypto() {
    // sodium_init returns 1 when already initialised, so repeated calls succeed.
    return sodium_init() >= 0;
}

std::string RandomToken() {
    unsigned char bytes[32];
    randombytes_buf(bytes, sizeof bytes);
    // The length includes the terminating zero: 43 characters plus 1.
    char out[sodium_base64_ENCODED_LEN(32, sodium_base64_VARIANT_URLSAFE_NO_PADDING)];
    sodium_bin2base64(out, sizeof out, bytes, sizeof bytes, sodium_base64_VARIANT_URLSAFE_NO_PADDING);
    return out;
}

// Kept as text so that leading zeros survive, as in 004217.
std::string RandomDigits(int count) {
    std::string s;
    for (int i = 0; i < count; ++i)
        s.push_back(static_cast<char>('0' + randombytes_uniform(10)));
    return s;
}

uint32_t RandomBelow(uint32_t bound) {
    return bound <= 1 ? 0 : randombytes_uniform(bound);
}

// The result carries its own salt and limits, so VerifyPassword needs no cost. It is empty when
// hashing fails, typically for lack of memory, and must not be stored then.
std::string HashPassword(std::string_view password, PasswordHashCost cost) {
    char out[crypto_pwhash_STRBYTES];
    unsigned long long ops =
        cost == PasswordHashCost::Minimum ? crypto_pwhash_OPSLIMIT_MIN : crypto_pwhash_OPSLIMIT_INTERACTIVE;
    size_t mem =
        cost == PasswordHashCost::Minimum ? crypto_pwhash_MEMLIMIT_MIN : crypto_pwhash_MEMLIMIT_INTERACTIVE;
    if (crypto_pwhash_str_alg(out, password.data(), password.size(), ops, mem,
                              crypto_pwhash_ALG_ARGON2ID13) != 0)
        return {};
    return out;
}

bool VerifyPassword(const std::string& hash, std::string_view password) {
    if (hash.empty()) return false;
    return crypto_pwhash_str_verify(hash.c_str(), password.data(), password.size()) == 0;
}

// Each true result needs exactly one Leave; after false there is no slot to give back.
bool PasswordHashGate::Enter(std::chrono::milliseconds wait) {
    std::unique_lock lock(mutex_);
    if (!freed_.wait_for(lock, wait, [&] { return taken_ < slots_; })) return false;
    peak_ = std::max(peak_, ++taken_);
    return true;
}

void PasswordHashGate::Leave() {
    {
        std::lock_guard lock(mutex_);
        --taken_;
    }
    freed_.notify_one();
}

int PasswordHashGate::Peak() const {
    std::lock_guard lock(mutex_);
    return peak_;
}

std::optional<std::string> DecodeBase64(std::string_view text) {
    if (text.rfind("data:", 0) == 0) {
        auto comma = text.find(',');
        if (comma == std::string_view::npos) return std::nullopt;
        text.remove_prefix(comma + 1);
    }
    bool urlSafe = text.find_first_of("-_") != std::string_view::npos;
    // Rounded up to be large enough: 10 characters give room for 9 bytes and decode to at most 7.
    std::string out(text.size() / 4 * 3 + 3, '\0');
    size_t len = 0;
    const char* end = nullptr;
    int variant = urlSafe ? sodium_base64_VARIANT_URLSAFE : sodium_base64_VARIANT_ORIGINAL;
    if (sodium_base642bin(reinterpret_cast<unsigned char*>(out.data()), out.size(), text.data(), text.size(),
                          " \t\r\n", &len, &end, variant) != 0)
        return std::nullopt;
    // Given an end pointer, libsodium reports success even when it stops at a foreign character,
    // so leftover text has to be caught here.
    if (end != text.data() + text.size()) return std::nullopt;
    out.resize(len);
    return out;
}

bool ServerKey::LoadOrCreate(const std::filesystem::path& file, std::string& error) {
    std::ifstream in(file, std::ios::binary);
    if (in) {
        std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        if (bytes.size() == crypto_auth_hmacsha256_KEYBYTES) {
            key_ = bytes;
            return true;
        }
        error =
            "the key file " + file.string() + " is damaged; remove it to make a new one (signs everyone out)";
        return false;
    }
    std::string bytes(crypto_auth_hmacsha256_KEYBYTES, '\0');
    crypto_auth_hmacsha256_keygen(reinterpret_cast<unsigned char*>(bytes.data()));
    // O_EXCL refuses an existing file, so a key that could not be opened for reading is not
    // overwritten, and of two processes starting together only one creates it.
    int fd = ::open(file.c_str(), O_WRONLY | O_CREAT | O_EXCL, 0600);
    if (fd < 0) {
        error = "cannot create the key file " + file.string();
        return false;
    }
    bool ok = ::write(fd, bytes.data(), bytes.size()) == static_cast<ssize_t>(bytes.size());
    // close stands first so that it runs even after a failed write.
    ok = ::close(fd) == 0 && ok;
    if (!ok) {
        error = "cannot write the key file " + file.string();
        return false;
    }
    key_ = bytes;
    return true;
}

// Needs a successful LoadOrCreate first; until then key_ is empty.
std::string ServerKey::Mac(std::string_view text) const {
    unsigned char mac[crypto_auth_hmacsha256_BYTES];
    crypto_auth_hmacsha256_state st;
    crypto_auth_hmacsha256_init(&st, reinterpret_cast<const unsigned char*>(key_.data()), key_.size());
    crypto_auth_hmacsha256_update(&st, reinterpret_cast<const unsigned char*>(text.data()), text.size());
    crypto_auth_hmacsha256_final(&st, mac);
    char hex[crypto_auth_hmacsha256_BYTES * 2 + 1];
    sodium_bin2hex(hex, sizeof hex, mac, sizeof mac);
    return hex;
}

} // namespace Tallowmere::Server
