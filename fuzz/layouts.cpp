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
    bool made = false;
    std::string dump, log;
};

// A build that fails (a value of the wrong type) leaves no tree; the compiled form finds such a value when
// it compiles, the walker only when it reaches the node, so what each logged before it differs: only the
// failure itself is compared then.
Built BuildOne(const nlohmann::json& layout, bool compiled) {
    Log::Capture capture;
    auto node =
        compiled ? Templates::Build(layout, "FuzzLayout") : Templates::BuildWalkingJson(layout, "FuzzLayout");
    Built b;
    b.made = node != nullptr;
    if (node) Testing::DumpNodeTree(*node, 0, b.dump);
    const auto& lines = capture.Records();
    for (size_t i = node || lines.empty() ? 0 : lines.size() - 1; i < lines.size(); ++i)
        b.log += lines[i].text + "\n";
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
        Require(compiled.made == walked.made, "only one way of building the layout fails");
        Require(compiled.dump == walked.dump, "the compiled layout builds another tree",
                compiled.dump + "\n----\n" + walked.dump);
        Require(compiled.log == walked.log, "the compiled layout logs other lines",
                compiled.log + "\n----\n" + walked.log);
    }
    return 0;
}
