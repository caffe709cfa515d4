#pragma once
// What the simulator's two runs share (a scenario script, a replay): the fixed clock, the run's own data
// folder and console, reading the master documents, the state line and the report of the game's
// warnings.
#include "masterdata/BattleMasterData.h"
#include "net/Log.h"

#include <cstdint>
#include <filesystem>
#include <nlohmann/json.hpp>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

namespace Tallowmere {
class BaseChara;
class BaseObject;
class FieldManager;
} // namespace Tallowmere

namespace Tallowmere::Sim {

namespace fs = std::filesystem;
using Json = nlohmann::ordered_json;

// The clock of every run starts at 2026-01-01 00:00:00 UTC and moves with the frames, so that a run
// gives the same lines every time.
inline constexpr int64_t kStartMillis = 1767225600000LL;

// One output line.
std::string Line(const Json& j);
// The state of the field: both fighters, the panels, the objects of both lists (README.md).
Json FighterJson(const BaseChara& fighter);
Json ObjectsJson(const std::vector<BaseObject*>& objects);
Json StateJson(const FieldManager& field);

std::optional<std::string> ReadFile(const fs::path& file, std::string& error);
// The battle documents of the folder into the store; false with the reason.
bool LoadMaster(const fs::path& dir, BattleMasterData& master, std::string& error);

// A data folder of its own for the run's App, removed afterwards.
class RunDataDir {
public:
    RunDataDir();
    ~RunDataDir();
    const fs::path& Path() const { return path_; }

private:
    fs::path path_;
};

// Console logging off while the run owns stderr; the clock back to the system's afterwards.
class RunEnvironment {
public:
    RunEnvironment();
    ~RunEnvironment();
};

// The warnings and errors of the run, each once with its count, in the order they first came.
void ReportLog(const std::vector<Platform::Log::Record>& records, std::ostream& err);

} // namespace Tallowmere::Sim
