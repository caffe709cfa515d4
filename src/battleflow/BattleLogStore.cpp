/*
 * Keeps each battle log as a JSON file in one folder, without an index: the names carry the time,
 * so sorting them gives the age. Save writes a file and then removes the oldest ones, List parses
 * the files anew at each call to build its summaries, and Read gives the raw text of one. A failed
 * write or read ends in a log line and an empty or shorter result.
 */
#include "battleflow/BattleLogStore.h"

#include "platform/App.h"
#include "platform/Storage.h"
#include "shell/core/CommonUtils.h"
#include "shell/core/TimeUtil.h"

#include <algorithm>
#include <cstdlib>
#include <fmt/format.h>
#include <system_error>

namespace Tallowmere {

namespace fs = std::filesystem;

namespace {
// Used both to build the names and to filter the folder, so files with other names are neither
// listed nor removed.
constexpr const char* kPrefix = "battle_";

// The stored log files, oldest first (their names sort by time).
std::vector<fs::path> Files(const fs::path& folder) {
    std::vector<fs::path> out;
    // Errors go into ec instead of being thrown, so a folder that does not exist yet gives an
    // empty list.
    std::error_code ec;
    for (auto it = fs::directory_iterator(folder, ec); !ec && it != fs::directory_iterator();
         it.increment(ec)) {
        const fs::path& p = it->path();
        const std::string name = p.filename().string();
        if (it->is_regular_file(ec) && name.rfind(kPrefix, 0) == 0 && p.extension() == ".json")
            out.push_back(p);
    }
    // A directory gives its entries in no set order, while Save removes from the front and List
    // walks from the back.
    std::sort(out.begin(), out.end());
    return out;
}

// A member of another type counts as missing, because get would throw on it.
std::string TextOf(const nlohmann::json& j, const char* key) {
    auto it = j.find(key);
    return it != j.end() && it->is_string() ? it->get<std::string>() : std::string();
}

int32_t IntOf(const nlohmann::json& j, const char* key, int32_t fallback) {
    auto it = j.find(key);
    return it != j.end() && it->is_number_integer() ? it->get<int32_t>() : fallback;
}
} // namespace

fs::path BattleLogStore::Folder() {
    // Without a running App (its teardown) there is no data folder to keep logs in.
    return Platform::App::HasCurrent() ? Platform::App::Current().DataDir() / "battle_logs" : fs::path();
}

std::optional<fs::path> BattleLogStore::Save(const nlohmann::json& document) {
    const fs::path folder = Folder();
    if (folder.empty()) return std::nullopt;
    std::error_code ec;
    fs::create_directories(folder, ec);
    if (ec) {
        CommonUtils::LogErrorFormat("the battle log folder {} cannot be made: {}", folder.string(),
                                    ec.message());
        return std::nullopt;
    }
    const std::string stamp = TimeUtil::FormatUtc(TimeUtil::Now(), "yyyyMMdd_HHmmss");
    // A counter of fixed width, one above the newest of the same second, keeps those in order too.
    auto name = [&](int n) { return folder / fmt::format("{}{}_{:03}.json", kPrefix, stamp, n); };
    // With _000 and _001 already there for this second, n becomes 2 and the new file ends in _002.
    int n = 0;
    for (const fs::path& existing : Files(folder)) {
        const std::string base = existing.stem().string(), prefix = kPrefix + stamp + "_";
        if (base.rfind(prefix, 0) == 0) n = std::max(n, std::atoi(base.c_str() + prefix.size()) + 1);
    }
    // The counter stops at 999 because a fourth digit would break the order: _1000 sorts before
    // _999.
    const fs::path file = name(std::min(n, 999));
    // Written without indentation. Bytes that are not valid UTF-8, in a name for example, are
    // replaced; by default dump would throw on them.
    if (!Platform::WriteFileAtomically(
            file, document.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace))) {
        CommonUtils::LogErrorFormat("the battle log {} cannot be written", file.string());
        return std::nullopt;
    }
    // Listed again so that the new file counts too. With 22 files, indexes 0 and 1 are removed.
    // The sum in the condition avoids size() - kKept, which would wrap around with fewer than 20
    // files.
    std::vector<fs::path> files = Files(folder);
    for (size_t i = 0; i + kKept < files.size(); ++i) {
        fs::remove(files[i], ec);
        if (ec)
            CommonUtils::LogWarningFormat("the old battle log {} stays: {}", files[i].string(), ec.message());
    }
    return file;
}

std::vector<BattleLogStore::StoredLog> BattleLogStore::List() {
    std::vector<StoredLog> out;
    if (Folder().empty()) return out;
    std::vector<fs::path> files = Files(Folder());
    for (auto it = files.rbegin(); it != files.rend(); ++it) {
        auto text = Platform::ReadFile(*it);
        // An unreadable file becomes a null value and a malformed one a discarded value; neither
        // is an object, so the one test below catches both.
        auto doc = text ? nlohmann::json::parse(*text, nullptr, false) : nlohmann::json();
        const nlohmann::json* replay = doc.is_object() && doc.contains("replay") ? &doc["replay"] : nullptr;
        if (!replay || !replay->is_object()) {
            CommonUtils::LogWarningFormat("the battle log {} is not one", it->string());
            continue;
        }
        StoredLog log;
        log.file = *it;
        log.startedAt = TextOf(*replay, "started_at");
        if (auto e = replay->find("enemy"); e != replay->end() && e->is_object())
            log.opponent = TextOf(*e, "name");
        // Without a "final" object the result keeps its default of 3.
        if (auto f = replay->find("final"); f != replay->end() && f->is_object())
            log.result = IntOf(*f, "result", 3);
        log.frames = IntOf(*replay, "frames", 0);
        out.push_back(std::move(log));
    }
    return out;
}

std::optional<std::string> BattleLogStore::Read(const fs::path& file) {
    auto text = Platform::ReadFile(file);
    if (!text) CommonUtils::LogWarningFormat("the battle log {} cannot be read", file.string());
    return text;
}

} // namespace Tallowmere
