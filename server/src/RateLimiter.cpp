#include "RateLimiter.h"

namespace Tallowmere::Server {

bool RateLimiter::Take(const std::string& key, int limit, int64_t window) {
    int64_t now = clock_.Now(), expired = now - window;
    int64_t changed = 0;
    storage_.Write([&](SqlSession& s) {
        // A window that has run out starts again with this attempt; otherwise the attempt counts only
        // while the window has room (no row changes when it has none).
        changed =
            s.Execute("INSERT INTO attempt_limits (key, window_start, count) VALUES (?, ?, 1) "
                      "ON CONFLICT (key) DO UPDATE SET "
                      "count = CASE WHEN attempt_limits.window_start <= ? THEN 1 "
                      "ELSE attempt_limits.count + 1 END, "
                      "window_start = CASE WHEN attempt_limits.window_start <= ? THEN excluded.window_start "
                      "ELSE attempt_limits.window_start END "
                      "WHERE attempt_limits.window_start <= ? OR attempt_limits.count < ?",
                      {key, now, expired, expired, expired, int64_t{limit}});
        // Windows long past are of no more use; a few go with every attempt so the table stays small.
        s.Execute(
            "DELETE FROM attempt_limits WHERE key IN (SELECT key FROM attempt_limits WHERE window_start < ? "
            "LIMIT 4)",
            {now - 7 * 24 * 3600});
    });
    return changed > 0;
}

void RateLimiter::Clear(const std::string& key) {
    storage_.Write([&](SqlSession& s) { s.Execute("DELETE FROM attempt_limits WHERE key = ?", {key}); });
}

void RateLimiter::Return(const std::string& key) {
    storage_.Write([&](SqlSession& s) {
        s.Execute("UPDATE attempt_limits SET count = count - 1 WHERE key = ? AND count > 0", {key});
    });
}

} // namespace Tallowmere::Server
