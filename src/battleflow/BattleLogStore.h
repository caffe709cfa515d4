#pragma once
// The battle logs kept on this device: the folder "battle_logs" of the data folder holds the log
// documents of the last 20 online battles (entries, state mismatches and the replay recording), one file
// each, named "battle_<UTC yyyyMMdd_HHmmss>_<nnn>.json" so that their names sort by time. Saving a new one
// removes the oldest beyond 20. Every call works on the main thread and reports failures to the log.
#include <cstdint>
#include <filesystem>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

namespace Tallowmere {

class BattleLogStore {
public:
    static constexpr size_t kKept = 20;

    struct StoredLog {
        std::filesystem::path file;
        std::string startedAt; // "yyyy/MM/dd HH:mm:ss" (UTC)
        std::string opponent;  // the opponent's name
        int32_t result = 3;    // EResult; 3 when the battle did not end
        int32_t frames = 0;
    };

    // The folder in the current App's data folder.
    static std::filesystem::path Folder();
    // Writes the document as a new stored log and removes the oldest beyond kKept; the file, or nullopt
    // (with an error line) when it could not be written.
    static std::optional<std::filesystem::path> Save(const nlohmann::json& document);
    // The stored logs, newest first; files that cannot be read are left out (with a warning).
    static std::vector<StoredLog> List();
    static std::optional<std::string> Read(const std::filesystem::path& file);
};

} // namespace Tallowmere
