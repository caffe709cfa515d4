// Every layout the game ships, built from its compiled form and by walking its JSON, gives the same tree:
// the same nodes with the same properties, the same behaviours in the same order, the same log lines.
#include "LayoutBehaviours.h"
#include "platform/Templates.h"
#include "support/NodeDump.h"
#include "support/TestSupport.h"

using namespace Tallowmere;
using namespace Tallowmere::Platform;
using Tallowmere::Testing::HeadlessTest;

namespace {

// The two results of one build that are compared: the tree as text, and the log lines written
// meanwhile.
struct Built {
    std::string dump, log;
};

class TemplateBuildTest : public HeadlessTest {
protected:
    void SetUp() override {
        Tallowmere::Testing::RegisterLayoutBehaviours();
        // The boot screen's behaviour belongs to the program itself: both ways report it alike.
        ExpectError("unknown behaviour 'BootScene'");
    }

    Built BuildOne(const std::string& name, bool compiled) {
        size_t before = LogLines().Records().size();
        const nlohmann::json& layout = *Templates::Layout(name);
        auto node = compiled ? Templates::Build(layout, name) : Templates::BuildWalkingJson(layout, name);
        Built b;
        if (node) Tallowmere::Testing::DumpNodeTree(*node, 0, b.dump);
        const auto& lines = LogLines().Records();
        for (size_t i = before; i < lines.size(); ++i)
            b.log += lines[i].text + "\n";
        return b;
    }
};

} // namespace

TEST_F(TemplateBuildTest, EveryShippedLayoutGivesTheSameTreeBothWays) {
    auto names = Templates::Names();
    // Guards the loop below: with no layouts loaded it would compare nothing and pass.
    ASSERT_GT(names.size(), 50u);
    int compared = 0;
    for (const auto& name : names) {
        SCOPED_TRACE(name);
        // The walk over the JSON is the reference, built once and held against both compiled
        // rounds.
        Built walked = BuildOne(name, false);
        // Twice compiled: the first build compiles, the second uses what the first left.
        for (int round = 0; round < 2; ++round) {
            Built compiled = BuildOne(name, true);
            // Non-fatal checks let the loop go on, so a single run names every layout that
            // differs.
            EXPECT_EQ(compiled.dump, walked.dump);
            EXPECT_EQ(compiled.log, walked.log);
        }
        ++compared;
    }
    EXPECT_EQ(compared, static_cast<int>(names.size()));
}
