/*
 * Connects the text field, read button and list of a log viewing screen to a BattleLogger. Edits
 * are stored in json_ without being parsed; a press of the button clears the rows, lets the logger
 * decode the stored text and builds rows from the entries. If the list is missing, content_ stays
 * null and no rows are made.
 */
#include "battleflow/BattleLogScene.h"

#include "masterdata/DataManager.h"
#include "platform/Templates.h"
#include "platform/Text.h"
#include "platform/Widgets.h"
#include "shell/core/FadeManager.h"
#include "shell/core/PopupCommon.h"

namespace Tallowmere {

void BattleLogScene::Awake() {
    logger_.SetMasterData(DataManager::Instance());
    if (auto* field = Require<Platform::InputField>("InputField_Json"))
        field->onValueChanged.Add([this](const std::string& text) { ValueChanged(text); });
    if (auto* button = Require<Platform::Button>("Button_Read")) button->onClick.Add([this] { SetJson(); });
    if (auto* back = Optional<Platform::Button>("Button_Back"))
        back->onClick.Add([this] { ChangeScene("BootScene"); });
    if (auto* list = Require<Platform::ScrollView>("ScrollView_Logs")) content_ = list->Content();
}

size_t BattleLogScene::RowCount() const {
    return content_ ? content_->ChildCount() : 0;
}

void BattleLogScene::SetJson() {
    if (content_)
        for (const auto& child : content_->Children())
            child->Destroy();
    // The old rows have been told to go before this point, so a failed read does not leave entries
    // of an earlier text on show behind the popup.
    if (!logger_.ReadFromJson(json_)) {
        if (PopupCommon* popup = PopupCommon::Create(&GetNode()))
            popup->Show("エラー", "ギョエ〜ッ、エラーが発生したンゴ！", "OK", {});
        return;
    }
    for (const auto& log : logger_.logs)
        AddRow(log);
}

void BattleLogScene::AddRow(const BattleLogger::SingleLog& log) {
    if (!content_) return;
    Platform::Node* row = Platform::Templates::Create("LogViewerContent", content_);
    if (!row) return;
    // One column; each row takes the template's height and 5 more.
    row->SetHeight(row->Size().y + 5);
    // Entries listed here were decoded from text and carry no event object, so the title is the
    // entry's type text and the detail stays empty. Parts missing from the row template are
    // skipped one by one.
    const BattleLogger::LogDetail detail = BattleLogger::GetTypeDetail(log);
    if (auto* date = row->FindDeep<Platform::Text>("Text_Date")) date->SetText(detail.Date);
    if (auto* title = row->FindDeep<Platform::Text>("Text_Title")) {
        title->SetText(detail.Name);
        title->SetColor(detail.Owner == BattleLogger::OWNER::ME ? Platform::Color{1, 0, 0, 1}
                                                                : Platform::Color{0, 75 / 255.f, 1, 1});
    }
    if (auto* text = row->FindDeep<Platform::Text>("Text_Detail")) text->SetText(detail.Description);
}

void BattleLogScene::ChangeScene(const std::string& SceneName) {
    FadeManager::FadeOut(SceneName);
}

void RegisterBattleLogScene() {
    Platform::RegisterBehaviour<BattleLogScene>("BattleLogScene");
}

} // namespace Tallowmere
