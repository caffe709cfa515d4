#pragma once
// The developer screen that reads a battle log back from pasted JSON text and lists its entries: the
// text field "InputField_Json" keeps its text on every change, the button "Button_Read" reads it, the
// list "ScrollView_Logs" shows one "LogViewerContent" row per entry (date, title, detail; the title red
// for this client's entries and blue for the opponent's). A text that is not a log document shows the
// error popup and leaves the list empty. Open it with "--start BattleLogScene".
#include "battleflow/BattleLogger.h"
#include "platform/Behaviour.h"

#include <string>

namespace Tallowmere {

class BattleLogScene : public Platform::Behaviour {
public:
    void Awake() override;
    void ValueChanged(const std::string& text) { json_ = text; }
    // Clears the list, reads the kept text and lists its entries.
    void SetJson();
    void ChangeScene(const std::string& SceneName);
    size_t RowCount() const;
    const BattleLogger& Logger() const { return logger_; }

private:
    void AddRow(const BattleLogger::SingleLog& log);
    std::string json_;
    BattleLogger logger_;
    Platform::Node* content_ = nullptr;
};

void RegisterBattleLogScene();

} // namespace Tallowmere
