// Layout templates (assets/ui, schema in assets/ui/README.md) as a modder or a broken install can leave
// them: one layout object, registered beside the shipped ones (so it may nest them, or itself), built from
// its compiled form and by walking its JSON. Both give the same tree and the same log lines, and neither
// crashes or runs away (a layout that nests itself, a list of a million rows).
#include "FuzzSupport.h"
#include "battleflow/BattleFlowBehaviours.h"
#include "battleflow/PopupResult.h"
#include "net/Log.h"
#include "platform/App.h"
#include "platform/Templates.h"
#include "screens/collection/CollectionScreens.h"
#include "screens/home/HomeBehaviours.h"
#include "screens/ranking/RankingScene.h"
#include "shell/ShellBehaviours.h"
#include "support/NodeDump.h"

#include <cstddef>
#include <cstdint>
#include <nlohmann/json.hpp>
#include <string>

using namespace Tallowmere;
using namespace Tallowmere::Platform;
using Fuzz::Require;

namespace {

struct Built {
    std::string dump, log;
};

Built BuildOne(const nlohmann::json& layout, bool compiled) {
    Log::Capture capture;
    auto node =
        compiled ? Templates::Build(layout, "FuzzLayout") : Templates::BuildWalkingJson(layout, "FuzzLayout");
    Built b;
    if (node) Testing::DumpNodeTree(*node, 0, b.dump);
    for (const auto& line : capture.Records())
        b.log += line.text + "\n";
    return b;
}

void SetUpOnce() {
    static bool done = [] {
        Fuzz::HeadlessApp();
        RegisterShellBehaviours();
        RegisterBattleFlowBehaviours();
        RegisterHomeBehaviours();
        RegisterCollectionBehaviours();
        RegisterRankingBehaviours();
        RegisterResultBehaviours();
        Templates::LoadDefaults();
        return true;
    }();
    (void)done;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    SetUpOnce();
    auto layout = nlohmann::json::parse(data, data + size, nullptr, false);
    if (layout.is_discarded() || !layout.is_object()) return 0;
    Templates::Add("FuzzLayout", layout);
    const nlohmann::json& registered = *Templates::Layout("FuzzLayout");
    Built walked = BuildOne(registered, false);
    for (int round = 0; round < 2; ++round) { // the first compiles, the second uses the compiled form
        Built compiled = BuildOne(registered, true);
        Require(compiled.dump == walked.dump, "the compiled layout builds another tree",
                compiled.dump + "\n----\n" + walked.dump);
        Require(compiled.log == walked.log, "the compiled layout logs other lines",
                compiled.log + "\n----\n" + walked.log);
    }
    return 0;
}
