#pragma once
// The battle log viewer, a developer screen (open it with "--start BattleLogScene"): the last battles
// this device kept ("ScrollView_Stored", one "StoredLogContent" row each: date, opponent, result), or a
// log pasted into "InputField_Json" and read with "Button_Read"; the entries of the chosen log are listed
// in "ScrollView_Logs" (one "LogViewerContent" row per entry: date, title, detail; the title red for
// this client's entries and blue for the opponent's; the turn ends at which the two clients' states
// differed follow), and a log with a replay recording plays back on the replay field (ReplayViewer). A
// text that is not a log shows the error popup and leaves the list empty.
//
// The replay needs the battle master data; the screen loads it from the file store when the run has not
// loaded it yet, and opens what was chosen meanwhile once it is there.
#include "battleflow/BattleLogger.h"
#include "battleflow/ReplayViewer.h"
#include "platform/Behaviour.h"

#include <filesystem>
#include <optional>
#include <string>

namespace Tallowmere {

class BattleLogScene : public Platform::Behaviour {
public:
    void Awake() override;
    void Update() override;
    void OnDestroy() override;
    void ValueChanged(const std::string& text) { json_ = text; }
    // Clears the list, reads the kept text and lists its entries; plays its replay when it has one.
    void SetJson();
    // Opens a stored log as if its text had been pasted and read.
    void OpenStored(const std::filesystem::path& file);
    // Lists the stored logs again.
    void RefreshStored();
    void ChangeScene(const std::string& SceneName);
    size_t RowCount() const;
    size_t StoredCount() const;
    const BattleLogger& Logger() const { return logger_; }
    ReplayViewer& Viewer() { return viewer_; }

private:
    void Read(const std::string& text);
    void AddRow(const BattleLogger::SingleLog& log);
    void AddMismatchRow(const BattleLogger::StateMismatch& mismatch);
    void OpenReplay(const nlohmann::json& replay);
    void LoadMasterData();
    std::string json_;
    BattleLogger logger_;
    ReplayViewer viewer_;
    Platform::Node* content_ = nullptr;
    Platform::Node* stored_ = nullptr;
    Platform::Node* noStored_ = nullptr;
    bool masterLoading_ = false;
    std::optional<nlohmann::json> pendingReplay_;
};

void RegisterBattleLogScene();

} // namespace Tallowmere
