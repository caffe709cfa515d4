/*
 * Routes each log line to the live captures and then to a colored stderr logger. Write is the
 * single gate: it drops debug lines while they are disabled, records the rest in each registered
 * Capture, and consults the console switch last. The switches, the capture list and the logger are
 * shared by the whole process.
 */
#include "net/Log.h"

#include <algorithm>
#include <memory>
#include <spdlog/sinks/stdout_color_sinks.h>
#include <spdlog/spdlog.h>

namespace Tallowmere::Platform::Log {
namespace {

#if defined(TM_DEBUG_LOG)
bool g_debug = true;
#else
bool g_debug = false;
#endif
bool g_console = true;

// Built on first use, so a Capture created during static initialization still finds a constructed
// list.
std::vector<Capture*>& Captures() {
    static std::vector<Capture*> captures;
    return captures;
}

spdlog::logger& Console() {
    static std::shared_ptr<spdlog::logger> logger = [] {
        auto l = spdlog::stderr_color_mt("tallowmere");
        l->set_pattern("%H:%M:%S.%e %^%l%$ %v");
        // spdlog loggers start at info, which would swallow debug lines that Write has let
        // through.
        l->set_level(spdlog::level::debug);
        return l;
    }();
    return *logger;
}

spdlog::level::level_enum ToSpd(Level level) {
    switch (level) {
    case Level::Debug:
        return spdlog::level::debug;
    case Level::Info:
        return spdlog::level::info;
    case Level::Warning:
        return spdlog::level::warn;
    case Level::Error:
        return spdlog::level::err;
    }
    return spdlog::level::info;
}

} // namespace

bool DebugEnabled() {
    return g_debug;
}
void SetDebugEnabled(bool enabled) {
    g_debug = enabled;
}
void SetConsoleLevel(Level level) {
    Console().set_level(ToSpd(level));
}

void SetConsoleEnabled(bool enabled) {
    g_console = enabled;
}

void Write(Level level, std::string_view text) {
    if (level == Level::Debug && !g_debug) return;
    for (Capture* c : Captures())
        c->records_.push_back({level, std::string(text)});
    if (g_console) Console().log(ToSpd(level), "{}", text);
}

Capture::Capture() {
    Captures().push_back(this);
}
Capture::~Capture() {
    auto& all = Captures();
    // The list holds bare pointers, so a capture must leave it before its records are destroyed.
    all.erase(std::remove(all.begin(), all.end(), this), all.end());
}

std::vector<Record> Capture::Take() {
    std::vector<Record> out;
    // The swap empties records_, so the next Take returns only lines written since this one.
    out.swap(records_);
    return out;
}

bool Capture::Contains(Level level, std::string_view part) const {
    return std::any_of(records_.begin(), records_.end(), [&](const Record& r) {
        return r.level == level && r.text.find(part) != std::string::npos;
    });
}

size_t Capture::Count(Level level) const {
    return static_cast<size_t>(
        std::count_if(records_.begin(), records_.end(), [&](const Record& r) { return r.level == level; }));
}

} // namespace Tallowmere::Platform::Log
