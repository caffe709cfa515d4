// Every layout the game ships, built from its compiled form and by walking its JSON, gives the same tree:
// the same nodes with the same properties, the same behaviours in the same order, the same log lines.
#include "battleflow/BattleFlowBehaviours.h"
#include "battleflow/PopupResult.h"
#include "platform/Skeleton.h"
#include "platform/Templates.h"
#include "platform/Text.h"
#include "platform/Widgets.h"
#include "screens/collection/CollectionScreens.h"
#include "screens/economy/EconomyBehaviours.h"
#include "screens/home/HomeBehaviours.h"
#include "screens/ranking/RankingScene.h"
#include "shell/ShellBehaviours.h"
#include "support/TestSupport.h"

#include <fmt/format.h>
#include <typeinfo>

using namespace Tallowmere;
using namespace Tallowmere::Platform;
using Tallowmere::Testing::HeadlessTest;

namespace {

std::string V(Vec2 v) {
    return fmt::format("({}, {})", v.x, v.y);
}
std::string C(Color c) {
    return fmt::format("({}, {}, {}, {})", c.r, c.g, c.b, c.a);
}

// What a layout can set on a node, one line per node, children indented.
void Dump(const Node& n, int depth, std::string& out) {
    std::string s = fmt::format(
        "{:{}}{} '{}' active={} anchors={}-{} pivot={} size={} pos=({}, {}, {}) scale={} "
        "rot={} color={} group={}/{}/{}/{} sort={}/{} raycast={} clip={}",
        "", depth * 2, NodeKindName(n.Kind()), n.Name(), n.ActiveSelf(), V(n.AnchorMin()), V(n.AnchorMax()),
        V(n.Pivot()), V(n.SizeDelta()), n.AnchoredPosition().x, n.AnchoredPosition().y,
        n.AnchoredPosition().z, V(n.Scale()), n.Rotation(), C(n.GetColor()), n.HasGroup(), n.GroupAlpha(),
        n.GroupInteractable(), n.GroupBlocksRaycasts(), n.OverridesSorting(), n.SortingOrder(),
        n.RaycastTarget(), n.ClipsChildren());
    if (auto* t = dynamic_cast<const Text*>(&n))
        s += fmt::format(" text='{}' labelled={} data={} font={} spacing={} rich={} bold={} align={} wrap={}",
                         t->GetText(), t->Label() != nullptr, t->IsData(), t->FontSize(),
                         t->Style().lineSpacing, t->Style().richText, t->Style().bold,
                         static_cast<int>(t->Align()), t->Wrap());
    if (auto* i = dynamic_cast<const Image*>(&n)) {
        auto sl = i->GetSlice();
        s += fmt::format(" picture='{}' fill={}/{}/{} aspect={} slice={},{},{},{}", i->GetSprite().key,
                         static_cast<int>(i->GetFillMethod()), i->FillAmount(), i->FillReversed(),
                         i->PreserveAspect(), sl.left, sl.right, sl.top, sl.bottom);
    }
    if (auto* b = dynamic_cast<const Button*>(&n)) s += fmt::format(" interactable={}", b->Interactable());
    if (auto* t = dynamic_cast<const Toggle*>(&n)) s += fmt::format(" on={}", t->IsOn());
    if (auto* sl = dynamic_cast<const Slider*>(&n))
        s += fmt::format(" range={}-{} whole={} value={}", sl->minValue, sl->maxValue, sl->wholeNumbers,
                         sl->Value());
    if (auto* d = dynamic_cast<const Dropdown*>(&n))
        s += fmt::format(" options={} value={}", fmt::join(d->options, "|"), d->Value());
    if (auto* f = dynamic_cast<const InputField*>(&n))
        s += fmt::format(" limit={} content={} interactable={} text='{}'", f->characterLimit,
                         static_cast<int>(f->contentType), f->interactable, f->GetText());
    if (auto* v = dynamic_cast<const ScrollView*>(&n))
        s += fmt::format(" h={} v={} sensitivity={} inertia={}", v->horizontal, v->vertical,
                         v->scrollSensitivity, v->inertia);
    if (auto* p = dynamic_cast<const ParticleEmitter*>(&n))
        s += fmt::format(" particles={} {} {} {} {} {}-{} {}-{} {}-{} {} {} {} {} '{}' {} {}", p->rate,
                         p->burst, p->duration, p->looping, p->lifetime, p->speedMin, p->speedMax,
                         p->angleMin, p->angleMax, p->startSize, p->endSize, C(p->startColor), C(p->endColor),
                         V(p->gravity), V(p->velocityOverLifetime), p->picture, p->playOnAwake, p->seed);
    if (auto* k = dynamic_cast<const SkeletonNode*>(&n))
        s += fmt::format(" skeleton={}", k->Data() != nullptr);
    for (auto& b : n.Behaviours())
        s += fmt::format(" +{}", typeid(*b).name());
    out += s + "\n";
    for (auto& c : n.Children())
        Dump(*c, depth + 1, out);
}

struct Built {
    std::string dump, log;
};

class TemplateBuildTest : public HeadlessTest {
protected:
    void SetUp() override {
        RegisterShellBehaviours();
        RegisterBattleFlowBehaviours();
        RegisterHomeBehaviours();
        RegisterCollectionBehaviours();
        RegisterEconomyBehaviours();
        RegisterRankingBehaviours();
        RegisterResultBehaviours();
        // The boot screen's behaviour belongs to the program itself: both ways report it alike.
        ExpectError("unknown behaviour 'BootScene'");
    }

    Built BuildOne(const std::string& name, bool compiled) {
        size_t before = LogLines().Records().size();
        const nlohmann::json& layout = *Templates::Layout(name);
        auto node = compiled ? Templates::Build(layout, name) : Templates::BuildWalkingJson(layout, name);
        Built b;
        if (node) Dump(*node, 0, b.dump);
        const auto& lines = LogLines().Records();
        for (size_t i = before; i < lines.size(); ++i)
            b.log += lines[i].text + "\n";
        return b;
    }
};

} // namespace

TEST_F(TemplateBuildTest, EveryShippedLayoutGivesTheSameTreeBothWays) {
    auto names = Templates::Names();
    ASSERT_GT(names.size(), 50u);
    int compared = 0;
    for (const auto& name : names) {
        SCOPED_TRACE(name);
        Built walked = BuildOne(name, false);
        // Twice compiled: the first build compiles, the second uses what the first left.
        for (int round = 0; round < 2; ++round) {
            Built compiled = BuildOne(name, true);
            EXPECT_EQ(compiled.dump, walked.dump);
            EXPECT_EQ(compiled.log, walked.log);
        }
        ++compared;
    }
    EXPECT_EQ(compared, static_cast<int>(names.size()));
}
