// Battle events as the opponent's client sends them: one Events message of the relay (every event code,
// any content), applied by the battle screen's online entry to a running battle on the real field with the
// sample content, a frame stepped after each event and a second of frames after the last (attacks land,
// objects fall, effects run out). Besides nothing crashing: every content that decodes as its code's
// event encodes back to the same content.
#include "FuzzSupport.h"
#include "battle/BattleBehaviours.h"
#include "battle/EnemyChara.h"
#include "battleflow/EventTypes.h"
#include "battleflow/GameEvents.h"
#include "battleflow/GameScene.h"
#include "battleflow/IBattleServer.h"
#include "masterdata/DataManager.h"
#include "net/RelayProtocol.h"
#include "platform/App.h"
#include "platform/Node.h"
#include "shell/core/GameManager.h"
#include "shell/core/PopupBehaviours.h"
#include "shell/core/Xorshift.h"

#include <cstddef>
#include <cstdint>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <variant>

using namespace Tallowmere;
using Fuzz::Require;

namespace {

// Stands in for the relay: the room is joined and matched; what the screen raises goes nowhere.
class SilentServer : public IBattleServer {
public:
    void Init(const std::string&, const std::string&, int32_t) override {}
    void Connect() override {}
    int32_t GetRoomHash() const override { return 7; }
    void Disconnect() override { inRoom_ = false; }
    bool InRoom() const override { return inRoom_; }
    std::string GetUserId() const override { return "me-1"; }
    std::string GetEnemyId() const override { return "enemy-1"; }
    std::string GetEnemyName() const override { return "Rival"; }
    bool IsMatch() const override { return true; }
    void RaiseEvent(EEventType, const CustomEventContent&) override {}
    void SetFreeze(bool f) override { freeze_ = f; }
    bool IsFreeze() const override { return freeze_; }

private:
    bool inRoom_ = true, freeze_ = false;
};

std::string SampleDocument(const char* name) {
    std::ifstream in(std::string(TM_MASTER_DIR) + "/" + name, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

DataManager& SetUpOnce() {
    static DataManager& store = []() -> DataManager& {
        Fuzz::HeadlessApp();
        // the screen's reports go to a port where nothing listens, and fail at once
        GameManager::Settings().baseURI = "http://127.0.0.1:9";
        RegisterPopupBehaviours();
        RegisterBattleBehaviours();
        DataManager& dm = DataManager::Ensure();
        bool loaded = dm.SetAttacksMasterFromJson(SampleDocument("Attacks")) &&
                      dm.SetTimelinesMasterFromJson(SampleDocument("Timelines")) &&
                      dm.SetSourcePosMasterFromJson(SampleDocument("SourcePos")) &&
                      dm.SetDebuffMasterFromJson(SampleDocument("Debuff")) &&
                      dm.SetObjectMasterFromJson(SampleDocument("Object")) &&
                      dm.SetCharacterMasterFromJson(SampleDocument("Character")) &&
                      dm.SetCommonMasterFromJson(SampleDocument("Common")) &&
                      dm.SetCardsMasterFromJson(SampleDocument("Cards"), SampleDocument("CardWord"));
        Require(loaded, "the sample master data does not load");
        return dm;
    }();
    return store;
}

// A content that decodes as its code's event encodes back to itself (elements beyond the code's are
// ignored, so only the code's own part is compared).
void CheckRoundTrip(uint8_t code, const CustomEventContent& content) {
    if (!IsAssignedEventType(code)) return;
    auto type = static_cast<EEventType>(code);
    if (type == EEventType::TEST_PING || type == EEventType::TEST_PONG || type == EEventType::MEASURE_DELAY)
        return;
    auto event = EventCreator::CreateFrom(type, content, nullptr);
    if (!event) return;
    CustomEventContent again = event->Serialize();
    Require(again.size() <= content.size() || type == EEventType::SYSTEM_STANDBY ||
                type == EEventType::SYSTEM_TURN_END,
            "an event encodes to more than it was read from", EventTypeName(type));
    auto reread = EventCreator::CreateFrom(type, again, nullptr);
    Require(reread && reread->Serialize() == again, "an event does not read back as itself",
            EventTypeName(type));
    (void)event->ToTypeDetail();
    (void)event->ToLogValue();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    DataManager& store = SetUpOnce();
    Platform::App& app = Fuzz::HeadlessApp();
    std::string packet(1, static_cast<char>(Platform::RelayWire::Kind::Events));
    packet.append(reinterpret_cast<const char*>(data), size);
    Platform::RelayWire::Decoded decoded = Platform::RelayWire::Decode(packet);
    if (decoded.status != Platform::RelayWire::DecodeStatus::Ok) return 0;
    const auto& events = std::get<Platform::RelayWire::Events>(decoded.message).events;

    Platform::Node* node = app.Root().Create<Platform::Node>("GameScene");
    GameScene* scene = node->AddBehaviour<GameScene>();
    Xorshift random{uint64_t{1}};
    scene->SetRandomXor(&random);
    Require(scene->InitBattle(GameModeType::PvP, store), "the battle does not start");
    scene->SetBattleServer(std::make_unique<SilentServer>());
    scene->SetPlayerCharacter(1, 1);
    scene->OnJoinedRoom();
    scene->OnEvent(static_cast<uint8_t>(EEventType::INITIAL_DATA),
                   InitializeDataEvent("enemy-1", 2, 1, 0, 1, 100).Serialize());
    scene->PlayerChara2->GetNode().SetActive(true);
    scene->SetTurnStarted(true);

    for (const Platform::RelayEvent& e : events) {
        CheckRoundTrip(e.code, e.content);
        scene->OnEvent(e.code, e.content);
        app.RunFrames(1, 1.0 / 60);
    }
    app.RunFrames(30, 1.0 / 30);
    // Everything the battle left (the screen, its popups, its effects) goes before the next input.
    for (auto& child : app.Root().Children())
        if (child.get() != &app.Persistent()) child->Destroy();
    app.RunFrames(1, 1.0 / 60);
    return 0;
}
