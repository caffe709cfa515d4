#pragma once
// Log channels of the whole program. Debug lines are written only in debug builds (or when
// SetDebugEnabled(true) is called); warnings and errors always. Tests capture lines with Log::Capture.
#include <fmt/format.h>
#include <string>
#include <string_view>
#include <vector>

namespace Tallowmere::Platform::Log {

enum class Level { Debug, Info, Warning, Error };

void Write(Level level, std::string_view text);
bool DebugEnabled();
void SetDebugEnabled(bool enabled);
inline void Debug(std::string_view text) {
    Write(Level::Debug, text);
}
inline void Info(std::string_view text) {
    Write(Level::Info, text);
}
inline void Warning(std::string_view text) {
    Write(Level::Warning, text);
}
inline void Error(std::string_view text) {
    Write(Level::Error, text);
}

template <class... A>
void Debugf(fmt::format_string<A...> f, A&&... a) {
    if (DebugEnabled()) Write(Level::Debug, fmt::format(f, std::forward<A>(a)...));
}
template <class... A>
void Warningf(fmt::format_string<A...> f, A&&... a) {
    Write(Level::Warning, fmt::format(f, std::forward<A>(a)...));
}
template <class... A>
void Errorf(fmt::format_string<A...> f, A&&... a) {
    Write(Level::Error, fmt::format(f, std::forward<A>(a)...));
}
template <class... A>
void Infof(fmt::format_string<A...> f, A&&... a) {
    Write(Level::Info, fmt::format(f, std::forward<A>(a)...));
}

// Lowest level written to the console (captures always see every level that is enabled).
void SetConsoleLevel(Level level);
// Whether lines reach the console at all (tools that own their output turn it off; captures still see
// every line).
void SetConsoleEnabled(bool enabled);

struct Record {
    Level level;
    std::string text;
};

// Collects every line written while it exists (nested captures each see all lines).
class Capture {
public:
    Capture();
    ~Capture();
    Capture(const Capture&) = delete;
    Capture& operator=(const Capture&) = delete;

    const std::vector<Record>& Records() const { return records_; }
    std::vector<Record> Take();
    bool Contains(Level level, std::string_view part) const;
    size_t Count(Level level) const;
    void Clear() { records_.clear(); }

private:
    friend void Write(Level, std::string_view);
    std::vector<Record> records_;
};

} // namespace Tallowmere::Platform::Log
