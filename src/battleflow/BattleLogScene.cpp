/*
 * Shows battle logs as rows and hands their replay to a viewer. A text comes from the input field,
 * kept in json_ until the read button is pressed, or from a stored file; both go through Read,
 * which fills logger_, lists the entries and mismatches and then looks for a replay. OpenReplay
 * loads the recording into viewer_, or puts it in pendingReplay_ while the master data loads,
 * whose callback calls OpenReplay again. Awake has to run first, since it finds the nodes that the
 * rows are added to.
 */
#include "battleflow/BattleLogScene.h"

#include "battleflow/BattleLogStore.h"
#include "battleflow/BattleRecording.h"
#include "masterdata/DataManager.h"
#include "platform/LocalText.h"
#include "platform/Templates.h"
#include "platform/Text.h"
#include "platform/Widgets.h"
#include "shell/core/CommonUtils.h"
#include "shell/core/FadeManager.h"
#include "shell/core/GameManager.h"
#include "shell/core/PopupCommon.h"

#include <fmt/format.h>

namespace Tallowmere {

using Platform::LocalText;

namespace {

constexpr int32_t kMasterDocuments = 13;

// Values outside 0 to 2 share the last label; among them is the 3 that a stored log carries when
// its recording names no result.
LocalText ResultLabel(int32_t result) {
    switch (result) {
    case 0:
        return LocalText::Bilingual("勝ち", "Win");
    case 1:
        return LocalText::Bilingual("負け", "Loss");
    case 2:
        return LocalText::Bilingual("引き分け", "Draw");
    default:
        return LocalText::Bilingual("途中", "Left");
    }
}

// The values an entry read back carries (it has no event to describe it): those that are not 0.
std::string ValuesText(const BattleLogger::SingleLogValue& v) {
    const std::pair<const char*, int32_t> values[] = {{"x", v.x},
                                                      {"y", v.y},
                                                      {"hp", v.hp},
                                                      {"card_id", v.card_id},
                                                      {"chara_id", v.chara_id},
                                                      {"chara_lv", v.chara_lv},
                                                      {"attack_id", v.attack_id},
                                                      {"attribute", v.attribute},
                                                      {"buff", v.buff},
                                                      {"object_unique_id", v.object_unique_id},
                                                      {"debuff_id", v.debuff_id},
                                                      {"area_type", v.area_type}};
    std::string out;
    for (const auto& [name, value] : values) {
        // A real 0 looks the same as a value that was not set, so neither is shown: x 2, y 0 and
        // hp 30 give "x 2, hp 30".
        if (value == 0) continue;
        if (!out.empty()) out += ", ";
        out += fmt::format("{} {}", name, value);
    }
    return out;
}

// Takes null as well, so that callers can pass a list the layout does not have.
void ClearChildren(Platform::Node* node) {
    if (!node) return;
    for (const auto& child : node->Children())
        child->Destroy();
}

} // namespace

void BattleLogScene::Awake() {
    logger_.SetMasterData(DataManager::Instance());
    if (auto* field = Require<Platform::InputField>("InputField_Json"))
        field->onValueChanged.Add([this](const std::string& text) { ValueChanged(text); });
    if (auto* button = Require<Platform::Button>("Button_Read")) button->onClick.Add([this] { SetJson(); });
    if (auto* back = Optional<Platform::Button>("Button_Back"))
        back->onClick.Add([this] { ChangeScene("BootScene"); });
    if (auto* list = Require<Platform::ScrollView>("ScrollView_Logs")) content_ = list->Content();
    // The stored list may be missing from the layout: stored_ then stays null, RefreshStored adds
    // no rows and StoredCount gives 0.
    if (auto* list = Optional<Platform::ScrollView>("ScrollView_Stored")) stored_ = list->Content();
    noStored_ = Optional("Text_NoStored");
    viewer_.Bind(GetNode());
    RefreshStored();
}

void BattleLogScene::Update() {
    viewer_.Update();
}

void BattleLogScene::OnDestroy() {
    viewer_.Stop();
}

size_t BattleLogScene::RowCount() const {
    return content_ ? content_->ChildCount() : 0;
}

size_t BattleLogScene::StoredCount() const {
    return stored_ ? stored_->ChildCount() : 0;
}

void BattleLogScene::RefreshStored() {
    ClearChildren(stored_);
    const auto logs = BattleLogStore::List();
    // Set before the check for the list, so that the notice is right even in a layout without one.
    if (noStored_) noStored_->SetActive(logs.empty());
    if (!stored_) return;
    // The list comes newest first, so StoredLog_0 is the latest battle.
    for (size_t i = 0; i < logs.size(); ++i) {
        Platform::Node* row = Platform::Templates::Create("StoredLogContent", stored_);
        // Without the template no later row could be made either, so the whole listing ends here.
        if (!row) return;
        row->SetName(fmt::format("StoredLog_{}", i));
        if (auto* date = row->FindDeep<Platform::Text>("Text_Date")) date->SetText(logs[i].startedAt);
        if (auto* opponent = row->FindDeep<Platform::Text>("Text_Opponent"))
            opponent->SetText(logs[i].opponent.empty() ? "?" : logs[i].opponent);
        if (auto* result = row->FindDeep<Platform::Text>("Text_Result"))
            result->SetLabel(ResultLabel(logs[i].result));
        if (auto* button = row->FindDeep<Platform::Button>("Button")) {
            // The handler needs its own copy of the path, because logs is gone once this function
            // returns and the button lives on.
            const std::filesystem::path file = logs[i].file;
            button->onClick.Add([this, file] { OpenStored(file); });
        }
    }
}

// A file that cannot be read is passed on as an empty text, which is no JSON, so it ends in the
// same error popup as a bad paste.
void BattleLogScene::OpenStored(const std::filesystem::path& file) {
    auto text = BattleLogStore::Read(file);
    Read(text ? *text : std::string());
}

void BattleLogScene::SetJson() {
    Read(json_);
}

void BattleLogScene::Read(const std::string& text) {
    // The old rows go before the text is read, so a failed read does not leave the entries of
    // another battle on the screen.
    ClearChildren(content_);
    if (!logger_.ReadFromJson(text)) {
        if (PopupCommon* popup = PopupCommon::Create(&GetNode()))
            popup->Show("エラー", "ギョエ〜ッ、エラーが発生したンゴ！", "OK", {});
        return;
    }
    for (const auto& log : logger_.logs)
        AddRow(log);
    for (const auto& mismatch : logger_.StateMismatches())
        AddMismatchRow(mismatch);
    // The text is parsed a second time because the logger keeps the entries and mismatches but not
    // the replay. With exceptions turned off, a text that does not parse gives a discarded value,
    // which fails the is_object test.
    auto doc = nlohmann::json::parse(text, nullptr, false);
    if (doc.is_object() && doc.contains("replay")) {
        OpenReplay(doc["replay"]);
    } else {
        viewer_.ShowMessage(
            LocalText::Bilingual("このログには再生用の記録がありません。", "This log holds no replay.")
                .Resolve());
    }
}

void BattleLogScene::OpenReplay(const nlohmann::json& replay) {
    // Decoded before the master data is looked at, so that a broken recording is reported at once
    // and starts no load.
    auto recording = BattleRecording::FromJson(replay);
    if (!recording) {
        CommonUtils::LogWarningFormat("the replay of this log cannot be read: {}", recording.Error());
        viewer_.ShowMessage(
            LocalText::Bilingual("再生用の記録が読み取れません: ", "The replay cannot be read: ").Resolve() +
            recording.Error());
        return;
    }
    if (!GameManager::Ensure().MasterDataLoaded) {
        // The JSON is kept, not the decoded recording, because OpenReplay is called with it again
        // after the load. A recording chosen later replaces the one waiting here, so the last
        // choice is the one that opens.
        pendingReplay_ = replay;
        viewer_.ShowMessage(
            LocalText::Bilingual("マスターデータを読み込んでいます…", "Loading the master data…").Resolve());
        LoadMasterData();
        return;
    }
    std::string why;
    if (!viewer_.Load(DataManager::Ensure(), *recording, &why)) {
        CommonUtils::LogWarningFormat("the replay cannot be played: {}", why);
        viewer_.ShowMessage(
            LocalText::Bilingual("このバトルは再生できません: ", "This battle cannot be played: ").Resolve() +
            why);
    }
}

void BattleLogScene::LoadMasterData() {
    // One load serves the choices made while it runs; they just replace pendingReplay_.
    if (masterLoading_) return;
    masterLoading_ = true;
    // The load can outlast this screen. The callbacks hold a plain this, so they test the weak
    // pointer before they touch a member.
    std::weak_ptr<Behaviour> alive = weak_from_this();
    DataManager::Ensure().GetMasterData(
        [this, alive](int stored) {
            // A call with 12 stored documents changes nothing here; from 13 on the data counts as
            // loaded.
            if (alive.expired() || stored < kMasterDocuments) return;
            masterLoading_ = false;
            // Has to be set before OpenReplay is called, which would otherwise put the replay back
            // into pendingReplay_ and ask for the data again.
            GameManager::Ensure().MasterDataLoaded = true;
            if (pendingReplay_) {
                // Moved to a local and the member emptied first, because OpenReplay takes a
                // reference and can itself assign pendingReplay_.
                nlohmann::json replay = std::move(*pendingReplay_);
                pendingReplay_.reset();
                OpenReplay(replay);
            }
        },
        [this, alive](const std::string& error) {
            if (alive.expired()) return;
            // Lets the next chosen replay start a new load after a failure.
            masterLoading_ = false;
            viewer_.ShowMessage(error);
        });
}

void BattleLogScene::AddRow(const BattleLogger::SingleLog& log) {
    if (!content_) return;
    Platform::Node* row = Platform::Templates::Create("LogViewerContent", content_);
    if (!row) return;
    // One column; each row takes the template's height and 5 more.
    row->SetHeight(row->Size().y + 5);
    // Date, title and owner come from here for live and read entries alike; a missing description
    // is replaced below by the entry's bare values.
    const BattleLogger::LogDetail detail = BattleLogger::GetTypeDetail(log);
    if (auto* date = row->FindDeep<Platform::Text>("Text_Date")) date->SetText(detail.Date);
    if (auto* title = row->FindDeep<Platform::Text>("Text_Title")) {
        title->SetText(detail.Name);
        title->SetColor(detail.Owner == BattleLogger::OWNER::ME ? Platform::Color{1, 0, 0, 1}
                                                                : Platform::Color{0, 75 / 255.f, 1, 1});
    }
    if (auto* text = row->FindDeep<Platform::Text>("Text_Detail"))
        text->SetText(detail.Description.empty() ? ValuesText(log.value) : detail.Description);
}

void BattleLogScene::AddMismatchRow(const BattleLogger::StateMismatch& mismatch) {
    if (!content_) return;
    Platform::Node* row = Platform::Templates::Create("LogViewerContent", content_);
    if (!row) return;
    row->SetHeight(row->Size().y + 5);
    // An entry that carries just the time, so that GetTypeDetail writes the date in the same
    // format as in the other rows.
    BattleLogger::SingleLog entry;
    entry.time = mismatch.time;
    if (auto* date = row->FindDeep<Platform::Text>("Text_Date"))
        date->SetText(BattleLogger::GetTypeDetail(entry).Date);
    if (auto* title = row->FindDeep<Platform::Text>("Text_Title")) {
        title->SetText("STATE_MISMATCH");
        title->SetColor(Platform::Color{1, 0.7f, 0.23f, 1});
    }
    // Both digests are written as eight hex digits with leading zeros, 255 as 000000ff, so that
    // they can be compared digit by digit.
    if (auto* text = row->FindDeep<Platform::Text>("Text_Detail"))
        text->SetLabel(LocalText::Bilingual("ターン{0}終了時: 自分から見た相手 {1} / 相手の申告 {2}",
                                            "after turn {0}: the opponent's side here {1}, its own {2}")
                           .Format(std::to_string(mismatch.turn), fmt::format("{:08x}", mismatch.own),
                                   fmt::format("{:08x}", mismatch.reported)));
}

void BattleLogScene::ChangeScene(const std::string& SceneName) {
    // Ends the playback before the fade begins; OnDestroy does the same for a screen that goes
    // away without passing through here.
    viewer_.Stop();
    FadeManager::FadeOut(SceneName);
}

void RegisterBattleLogScene() {
    Platform::RegisterBehaviour<BattleLogScene>("BattleLogScene");
}

} // namespace Tallowmere
