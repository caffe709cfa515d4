// One frame of a busy battle field, headless: 8 live attacks (4 of each side, penetrating card attacks of
// the sample content, created anew when one ends), 6 field objects, 4 particle effects, both fighters
// carrying 3 status effects. Measured: the battle's own work in a frame (the behaviours of the field's
// tree; budget 20 µs), the field's step alone, and the whole headless frame with the engine's phases,
// next to the frame of a quiet field for comparison.
#include "battle/BaseObject.h"
#include "battle/BattleBehaviours.h"
#include "battle/BattleEffects.h"
#include "battle/BattleScene.h"
#include "battle/EnemyChara.h"
#include "battle/FieldManager.h"
#include "battle/MyChara.h"
#include "battle/StateDigest.h"
#include "masterdata/BattleMasterData.h"
#include "net/Log.h"
#include "platform/App.h"
#include "platform/Templates.h"
#include "shell/core/Xorshift.h"

#include <algorithm>
#include <benchmark/benchmark.h>
#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <sstream>

using namespace Tallowmere;

namespace {

std::string ReadMaster(const char* name) {
    std::ifstream in(std::filesystem::path(TM_MASTER_DIR) / name, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

class QuietScene : public IBattleScene {
public:
    BattleMasterData master;
    st_LevelData player1, player2;
    GameModeType GetGameMode() const override { return GameModeType::PvP; }
    const st_LevelData& GetPlayer1Params() const override { return player1; }
    const st_LevelData& GetPlayer2Params() const override { return player2; }
    const BattleMasterData& GetMasterData() const override { return master; }
    int32_t GetBuffPoint() const override { return 0; }
    void RaiseCharaMove(PanelPos, PanelPos) override {}
    void RaiseHPChange(int32_t, int32_t) override {}
    void NormalAttack(int32_t, int32_t) override {}
    void ChargeAttack(int32_t, int32_t) override {}
    void RaiseCardAttack(int32_t, int32_t) override {}
    void RaiseDebuffAdd(int32_t) override {}
    void RaiseDebuffRemove(DEBUFF_TYPE) override {}
    void RaiseAreaChange(int32_t, int32_t, EChangeAreaType) override {}
    void RaiseAttack(int32_t, int32_t, int32_t, CARD_ATTRIBUTE, int32_t) override {}
    void RaiseAttackEvent(int32_t, int32_t, int32_t, CARD_ATTRIBUTE, int32_t) override {}
    void RaiseCreateObject(int32_t, int32_t, int32_t, CARD_ATTRIBUTE, int32_t) override {}
    void RaiseObjectHPChange(int32_t, int32_t, int32_t) override {}
    void RaiseDestroyObject(int32_t, int32_t) override {}
};

// The sample content, with objects that neither expire nor break while the benchmark runs.
bool LoadMaster(BattleMasterData& master) {
    bool ok = master.SetAttacksMasterFromJson(ReadMaster("Attacks")) &&
              master.SetTimelinesMasterFromJson(ReadMaster("Timelines")) &&
              master.SetSourcePosMasterFromJson(ReadMaster("SourcePos")) &&
              master.SetDebuffMasterFromJson(ReadMaster("Debuff")) &&
              master.SetObjectMasterFromJson(ReadMaster("Object")) &&
              master.SetCharacterMasterFromJson(ReadMaster("Character")) &&
              master.SetCommonMasterFromJson(ReadMaster("Common"));
    auto objects = master.Objects();
    for (auto& o : objects) {
        o.LifeTime = 0;
        o.HP = 1000000000;
    }
    master.SetObjects(std::move(objects));
    return ok;
}

class BusyField {
public:
    explicit BusyField(bool busy = true) : app_(Config()) {
        RegisterBattleBehaviours();
        if (!LoadMaster(scene_.master)) Platform::Log::Error("bench: the sample master data cannot be read");
        scene_.player1 = scene_.master.GetCharacterParams(1, 10);
        scene_.player2 = scene_.master.GetCharacterParams(2, 10);
        Platform::Node* node = Platform::Templates::Create("BattleField", &app_.Root());
        field = node->GetBehaviour<FieldManager>();
        field->Init(scene_);
        field->SetRandomXor(&random_);
        // The hits' own effects stay out: the load's effects are the four emitters below, and the
        // benchmarks that step only the battle's behaviours never run the frame end that removes nodes.
        field->SetEffects(&noEffects_);
        for (BaseChara* fighter :
             {static_cast<BaseChara*>(field->PlayerChara1), static_cast<BaseChara*>(field->PlayerChara2)}) {
            fighter->GetNode().SetActive(true);
            fighter->SetMaxHP(600);
            if (!busy) continue;
            // a slow burn, confusion and a card bonus, none running out
            for (int id : {1, 7, 12}) {
                DebuffDetail d = scene_.master.GetDebuff(id);
                d.Time = 0;
                d.RecoverPercent = 0;
                d.Damage = d.Type == DEBUFF_TYPE::DEBUFF_BURN ? 1 : d.Damage;
                fighter->AddDebuff(d);
            }
        }
        // walls, a keg and platforms on both halves
        const struct {
            bool enemy;
            int x, y, kind;
        } objects[] = {{false, 1, 0, 1}, {false, 2, 2, 1}, {false, 1, 2, 3},
                       {true, 4, 0, 1},  {true, 3, 2, 9},  {true, 4, 2, 3}};
        busy_ = busy;
        if (!busy) {
            for (int n = 0; n < 120; ++n)
                Step();
            return;
        }
        for (const auto& o : objects)
            field->CreateObject(o.enemy, o.x, o.y, o.kind, CARD_ATTRIBUTE::NONE, 0);
        for (int n = 0; n < 4; ++n) {
            auto effect = Platform::Templates::Build({{"name", "Effect"},
                                                      {"kind", "Particles"},
                                                      {"rate", 40},
                                                      {"looping", true},
                                                      {"lifetime", 0.5},
                                                      {"speed", {1, 2}},
                                                      {"picture", "Images/Common/circle_soft"},
                                                      {"playOnAwake", true}},
                                                     "Effect");
            node->AddChild(effect);
        }
        KeepAttacksLive();
        for (int n = 0; n < 120; ++n)
            Step();
    }

    void Step() {
        if (busy_) KeepAttacksLive();
        app_.Step(1.0 / 60);
        if (field->PlayerChara1->GetHP() < 200) field->PlayerChara1->SetMaxHP(600);
    }

    // 4 own and 4 opponent's attacks: a new one replaces every one that ended.
    void KeepAttacksLive() {
        static const int kOwn[] = {104, 115, 131, 2}, kTheirs[] = {107, 141, 125, 122};
        int own = 0, theirs = 0;
        for (const auto& a : field->AttackObjects)
            ++(a.reverse ? theirs : own);
        for (; own < 4; ++own)
            field->CreateAttackObject(0, 1, kOwn[next_++ % 4], false, CARD_ATTRIBUTE::RED, 0);
        for (; theirs < 4; ++theirs)
            field->CreateAttackObject(0, 1, kTheirs[next_++ % 4], true, CARD_ATTRIBUTE::BLUE, 0);
    }

    // The behaviours' phase of a frame for the field's tree: fighters, panels, the field, objects.
    // (The tree's behaviours do not change while the benchmark runs: objects neither break nor expire.)
    void StepBehaviours() {
        KeepAttacksLive();
        if (behaviours_.empty()) {
            field->GetNode().GetBehavioursInChildren(behaviours_);
            std::sort(behaviours_.begin(), behaviours_.end(),
                      [](auto* l, auto* r) { return l->CreationOrder() < r->CreationOrder(); });
        }
        for (Platform::Behaviour* b : behaviours_)
            if (b->started && b->IsActiveAndEnabled()) b->Update();
        if (field->PlayerChara1->GetHP() < 200) field->PlayerChara1->SetMaxHP(600);
    }

    FieldManager* field = nullptr;

private:
    std::vector<Platform::Behaviour*> behaviours_;
    static Platform::AppConfig Config() {
        Platform::AppConfig config;
        config.dataDir = std::filesystem::temp_directory_path() / "tallowmere-bench-battle";
        config.secretService = false;
        return config;
    }
    IBattleEffects noEffects_; // outlives the field
    Platform::App app_;
    QuietScene scene_;
    Xorshift random_{uint64_t{1}};
    size_t next_ = 0;
    bool busy_ = true;
};

void BM_BusyFieldFrame(benchmark::State& state) {
    BusyField busy;
    for (auto _ : state)
        busy.Step();
    state.counters["attacks"] = static_cast<double>(busy.field->AttackObjects.size());
    state.counters["objects"] =
        static_cast<double>(busy.field->OwnObjects.size() + busy.field->EnemyObjects.size());
}
BENCHMARK(BM_BusyFieldFrame)->Unit(benchmark::kMicrosecond)->Repetitions(5)->ReportAggregatesOnly(true);

// The same frame of a quiet field (fighters only): what the frame costs without the battle's load.
void BM_QuietFieldFrame(benchmark::State& state) {
    BusyField quiet(false);
    for (auto _ : state)
        quiet.Step();
}
BENCHMARK(BM_QuietFieldFrame)->Unit(benchmark::kMicrosecond)->Repetitions(5)->ReportAggregatesOnly(true);

// The battle's own work in a frame of the busy field: the Update of the fighters, panels, field (attacks,
// panel timers, launches) and objects, without the engine's phases (tasks, animators, layout).
void BM_BusyFieldSimulation(benchmark::State& state) {
    BusyField busy;
    for (auto _ : state)
        busy.StepBehaviours();
}
BENCHMARK(BM_BusyFieldSimulation)->Unit(benchmark::kMicrosecond)->Repetitions(5)->ReportAggregatesOnly(true);

// The field's own step alone.
void BM_BusyFieldStep(benchmark::State& state) {
    BusyField busy;
    for (auto _ : state) {
        busy.KeepAttacksLive();
        busy.field->Update();
    }
}
BENCHMARK(BM_BusyFieldStep)->Unit(benchmark::kMicrosecond)->Repetitions(5)->ReportAggregatesOnly(true);

// The state digest of both sides of the busy field, as a turn end makes it (no allocation; compare with
// the frame above: it is made once a turn, not once a frame).
void BM_BusyFieldStateDigest(benchmark::State& state) {
    BusyField busy;
    for (auto _ : state)
        benchmark::DoNotOptimize(FieldStateDigest(*busy.field));
}
BENCHMARK(BM_BusyFieldStateDigest)->Unit(benchmark::kNanosecond)->Repetitions(5)->ReportAggregatesOnly(true);

} // namespace

BENCHMARK_MAIN();
