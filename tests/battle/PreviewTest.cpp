// The target preview of the field (ShowTarget) and the looping attack preview (AttackAnimationView): the
// panels they mark for relative, absolute and front-column patterns, what they leave out, how the preview
// plays frame by frame with its strike-wait markers, object attacks with their objects' own attacks,
// random strikes drawn from the preview's seeded generator, the pause before it repeats, and stopping.
#include "EffectFixture.h"
#include "battle/AttackAnimationView.h"
#include "platform/Node.h"
#include "platform/Templates.h"

#include <map>

using namespace Tallowmere;
using namespace Tallowmere::Testing;
using Platform::Node;
using Cells = std::set<std::pair<int, int>>;

namespace {

class PreviewTest : public EffectFixture {
protected:
    AttackAnimationView* MakeView() {
        Node* node = Platform::Templates::Create("AttackAnimationView", &App().Root());
        EXPECT_NE(node, nullptr);
        if (!node) return nullptr;
        auto* view = node->GetBehaviour<AttackAnimationView>();
        view->SetMasterData(&scene.master);
        return view;
    }
    static Cells Shown(const AttackAnimationView& view,
                       Node* (AttackAnimationView::*marker)(int32_t, int32_t) const) {
        Cells out;
        for (int x = 0; x < 6; ++x)
            for (int y = 0; y < 3; ++y)
                if (Node* n = (view.*marker)(x, y); n && n->ActiveSelf()) out.insert({x, y});
        return out;
    }
    static Cells Attacked(const AttackAnimationView& v) {
        return Shown(v, &AttackAnimationView::GetAttackMarker);
    }
    static Cells Trapped(const AttackAnimationView& v) {
        return Shown(v, &AttackAnimationView::GetTrapMarker);
    }
    static Cells Waiting(const AttackAnimationView& v) {
        return Shown(v, &AttackAnimationView::GetWaitMarker);
    }
    static Cells Targeted(const AttackAnimationView& view) {
        Cells out;
        for (int x = 0; x < 6; ++x)
            for (int y = 0; y < 3; ++y)
                for (const Node* t : view.GetTargets())
                    if (t->Parent() == view.GetPanel(x, y)) out.insert({x, y});
        return out;
    }
    // The first panels an Init lights: steps past the lead-in's first frame, then until attack markers show.
    std::optional<Cells> Strike(const AttackAnimationView& view, int limit = 200) {
        StepExact();
        for (int n = 0; n < limit; ++n) {
            if (!Attacked(view).empty()) return Attacked(view);
            StepExact();
        }
        return std::nullopt;
    }
    // Steps until the attack markers change; the new set, or nullopt when nothing changed.
    std::optional<Cells> NextAttacked(const AttackAnimationView& view, int limit = 200) {
        Cells now = Attacked(view);
        for (int n = 0; n < limit; ++n) {
            StepExact();
            if (Attacked(view) != now) return Attacked(view);
        }
        return std::nullopt;
    }
};

} // namespace

// ShowTarget marks the panels of frame 0 of the hit timeline mapped from the launch cells around the
// fighter; it is never mirrored, drops what lies off the field and clears the markers first. A front-column
// card (its launch-point timeline LeftmostEnemyField) is mapped from its launch cell as it lies, and then
// every marker moves onto the leftmost column holding an opponent panel, in its row: one column whatever
// the pattern's width, cells that fell off the field stay dropped, and a reversed steal is no exception.
TEST_F(PreviewTest, TheFieldMarksWhereTheSelectedCardAims) {
    StartField();
    const Cells front3{{3, 0}, {3, 1}, {3, 2}}, front4{{4, 0}, {4, 1}, {4, 2}},
        front2{{2, 0}, {2, 1}, {2, 2}};
    const struct Case {
        const char* what;
        int attack;
        PanelPos fighter;
        std::vector<PanelPos> ownedByUs;   // panels of the opponent's area that we hold
        std::vector<PanelPos> ownedByThem; // panels of our area that the opponent holds
        Cells marked;
    } cases[] = {
        // anchor (0, 1), rows [01 / 11] from (1, 1): (2, 2), (1, 1), (2, 1)
        {"relative", EffectAttacks::Shape, {1, 1}, {}, {}, {{2, 2}, {1, 1}, {2, 1}}},
        {"relative, following the fighter", EffectAttacks::Shape, {0, 0}, {}, {}, {{1, 1}, {0, 0}, {1, 0}}},
        {"absolute", EffectAttacks::Fixed, {2, 1}, {}, {}, {{0, 0}, {5, 2}}},
        {"never mirrored, off the field dropped", EffectAttacks::FarReach, {1, 1}, {}, {}, {{4, 1}, {5, 1}}},
        {"front: one column", EffectAttacks::Front, {0, 1}, {}, {}, front3},
        {"front: one column, wherever the fighter stands", EffectAttacks::Front, {2, 0}, {}, {}, front3},
        {"front: two columns become one", EffectAttacks::FrontWide, {0, 1}, {}, {}, front3},
        {"front: three columns become one", EffectAttacks::FrontTriple, {0, 1}, {}, {}, front3},
        // From the launch cell (0, 1): (0, 2) stays; (-2, 1) and (-1, 0) are off the field before the move.
        {"front: a pattern reaching left keeps only the cells on the field",
         EffectAttacks::FrontMirror,
         {0, 1},
         {},
         {},
         {{3, 2}}},
        {"front: part of the opponent's front column taken, the column stays",
         EffectAttacks::FrontTriple,
         {0, 1},
         {{3, 0}},
         {},
         front3},
        {"front: the opponent's front column taken whole",
         EffectAttacks::FrontTriple,
         {0, 1},
         {{3, 0}, {3, 1}, {3, 2}},
         {},
         front4},
        {"front: a pattern reaching left behind the moved front",
         EffectAttacks::FrontMirror,
         {0, 1},
         {{3, 0}, {3, 1}, {3, 2}},
         {},
         {{4, 2}}},
        {"front: the opponent holding one of our panels", EffectAttacks::Front, {0, 1}, {}, {{2, 1}}, front2},
        {"reversed steal: the opponent's front column too", EffectAttacks::GiveAway, {0, 1}, {}, {}, front3},
        {"reversed steal, the opponent's front moved back",
         EffectAttacks::GiveAway,
         {0, 1},
         {},
         {{2, 0}},
         front2},
        {"AREA_STEAL_FRONT_REVERSE shows nothing", EffectAttacks::Phantom, {1, 1}, {}, {}, {}},
    };
    for (const auto& c : cases) {
        for (int x = 0; x < 6; ++x)
            for (int y = 0; y < 3; ++y)
                field->SetFieldDefaultOwner(x, y);
        for (PanelPos p : c.ownedByUs)
            Panel(p.x, p.y).SetFieldOwner(FIELD_OWNER::OWN, EFFECT_CHANGE::NONE);
        for (PanelPos p : c.ownedByThem)
            Panel(p.x, p.y).SetFieldOwner(FIELD_OWNER::ENEMY, EFFECT_CHANGE::NONE);
        field->ShowTarget(EffectAttacks::Fixed, {0, 0}); // something to clear first
        field->ShowTarget(c.attack, c.fighter);
        EXPECT_EQ(MarkedPanels(), c.marked) << c.what;
    }
    field->ShowTarget(EffectAttacks::Shape, {1, 1});
    field->ShowTarget(-1, {1, 1});
    EXPECT_TRUE(MarkedPanels().empty()) << "-1 only hides";

    ExpectError("9999");
    field->ShowTarget(EffectAttacks::Shape, {1, 1});
    field->ShowTarget(9999, {1, 1});
    EXPECT_TRUE(MarkedPanels().empty()) << "an attack absent from the master data shows nothing";
}

// The view has a panel node per cell, each with its hidden attack, object and strike-wait markers (the
// wait marker beneath the others).
TEST_F(PreviewTest, EveryPreviewPanelHasItsMarkers) {
    AttackAnimationView* view = MakeView();
    ASSERT_NE(view, nullptr);
    for (int x = 0; x < 6; ++x)
        for (int y = 0; y < 3; ++y) {
            Node* panel = view->GetPanel(x, y);
            ASSERT_NE(panel, nullptr);
            EXPECT_EQ(panel->Name(), "Field_" + std::to_string(y) + "_" + std::to_string(x));
            for (Node* marker :
                 {view->GetAttackMarker(x, y), view->GetTrapMarker(x, y), view->GetWaitMarker(x, y)}) {
                ASSERT_NE(marker, nullptr);
                EXPECT_EQ(marker->Parent(), panel);
                EXPECT_FALSE(marker->ActiveSelf());
            }
            EXPECT_EQ(panel->Child(0), view->GetWaitMarker(x, y));
            EXPECT_NE(view->GetWaitMarker(x, y)->Find("Body"), nullptr);
        }
    EXPECT_FALSE(view->IsRunning());
}

// Init puts target markers on frame 0's panels mapped from (0, 1); for a front-column launch they all
// stand on column 3 of their rows (a reversed steal too), while the pattern itself plays from the launch
// column (2 for a reversed steal, 3 otherwise); an AREA_STEAL_FRONT_REVERSE attack has no target markers
// but plays its pattern.
TEST_F(PreviewTest, ThePreviewMarksItsTargetsAndPlaysTheAttack) {
    AttackAnimationView* view = MakeView();
    ASSERT_NE(view, nullptr);
    const Cells column3{{3, 0}, {3, 1}, {3, 2}};
    const struct Case {
        const char* what;
        int attack;
        Cells targets;
        Cells firstStrike;
    } cases[] = {
        {"relative from (0, 1)", EffectAttacks::Shape, {{1, 2}, {0, 1}, {1, 1}}, {{1, 2}, {0, 1}, {1, 1}}},
        {"front column", EffectAttacks::Front, column3, column3},
        {"front, two columns: marked on one",
         EffectAttacks::FrontWide,
         column3,
         {{3, 0}, {3, 1}, {3, 2}, {4, 0}, {4, 1}, {4, 2}}},
        {"front, three columns: marked on one",
         EffectAttacks::FrontTriple,
         column3,
         {{3, 0}, {3, 1}, {3, 2}, {4, 0}, {4, 1}, {4, 2}, {5, 0}, {5, 1}, {5, 2}}},
        {"front, reaching left: only what lies on the grid from (0, 1)",
         EffectAttacks::FrontMirror,
         {{3, 2}},
         {{3, 2}, {1, 1}, {2, 0}}},
        {"reversed steal: marked on column 3, played from column 2",
         EffectAttacks::GiveAway,
         column3,
         {{2, 0}, {2, 1}, {2, 2}}},
        {"no targets, the pattern still plays", EffectAttacks::Phantom, {}, {{1, 2}, {0, 1}, {1, 1}}},
    };
    for (const auto& c : cases) {
        view->Init(c.attack);
        EXPECT_TRUE(view->IsRunning()) << c.what;
        EXPECT_EQ(Targeted(*view), c.targets) << c.what;
        EXPECT_EQ(view->GetTargets().size(), c.targets.size()) << c.what << ": one marker per panel";
        for (const Node* t : view->GetTargets())
            EXPECT_EQ(t->Parent()->Child(0), t) << c.what << ": a target marker is its panel's first child";
        auto strike = Strike(*view);
        ASSERT_TRUE(strike) << c.what;
        EXPECT_EQ(*strike, c.firstStrike) << c.what;
    }
    // A new Init replaces the target markers.
    view->Init(EffectAttacks::Fixed);
    StepExact();
    EXPECT_EQ(Targeted(*view), (Cells{{0, 0}, {5, 2}}));
    EXPECT_EQ(view->GetTargets().size(), 2u);
}

// Frame by frame: the lead-in grows the wait markers of frame 1's panels, frame 1 lights its panels for
// its step time while the wait markers grow toward frame 2, and so on; the preview attack then ends.
TEST_F(PreviewTest, ThePreviewStepsThroughTheHitTimeline) {
    AttackAnimationView* view = MakeView();
    ASSERT_NE(view, nullptr);
    view->Init(EffectAttacks::Walk); // from (0, 1): (1, 1), (2, 1), (3, 1), 0.25 s each after the lead-in
    StepExact(8);
    ASSERT_EQ(view->GetAttackObjs().size(), 1u);
    EXPECT_TRUE(Attacked(*view).empty()) << "the lead-in strikes nothing";
    EXPECT_EQ(Waiting(*view), (Cells{{1, 1}}));
    EXPECT_NEAR(view->GetWaitMarker(1, 1)->Find("Body")->Scale().x, 7.0 / 16, 1e-5)
        << "7 frames of 1/64 s into a 0.25 s lead-in";
    const Cells strikes[] = {{{1, 1}}, {{2, 1}}, {{3, 1}}};
    for (size_t f = 0; f < 3; ++f) {
        double before = App().Time().time;
        auto strike = NextAttacked(*view);
        ASSERT_TRUE(strike) << "frame " << f + 1;
        EXPECT_EQ(*strike, strikes[f]) << "frame " << f + 1;
        if (f > 0) {
            EXPECT_NEAR(App().Time().time - before, 0.25, 1e-9) << "frame " << f + 1 << " lasts its step";
        }
        StepExact();
        EXPECT_EQ(Waiting(*view), f + 1 < 3 ? strikes[f + 1] : Cells{}) << "frame " << f + 1;
    }
    auto after = NextAttacked(*view);
    ASSERT_TRUE(after);
    EXPECT_TRUE(after->empty());
    EXPECT_TRUE(view->GetAttackObjs().empty());
}

// A random hit timeline in the preview: one panel per frame, always on the opponent's half for
// ONLY_ENEMY, drawn from a generator seeded with the whole seconds of the fixed-step time.
TEST_F(PreviewTest, RandomStrikesComeFromTheSeededGenerator) {
    AttackAnimationView* view = MakeView();
    ASSERT_NE(view, nullptr);
    std::set<std::vector<std::pair<int, int>>> patterns;
    for (double seconds : {7.75, 8.0, 41.5, 123.25}) {
        App().Time().fixedTime = seconds;
        view->Init(EffectAttacks::Storm);
        StepExact();
        ASSERT_EQ(view->GetAttackObjs().size(), 1u);
        const st_Timeline& fixed = view->GetAttackObjs()[0].FixedTimeline;

        Xorshift expected{static_cast<int32_t>(seconds)};
        st_Timeline reference = FixRandomFrames(
            scene.master.GetTimeline("E_Storm"), {0, 1}, false, FieldExtent{},
            [](PanelPos p) { return p.x >= 3; },
            [&](int32_t count) { return expected.RandomRange(0, count); });
        std::vector<std::pair<int, int>> picked;
        for (size_t f = 1; f < fixed.Frames.size(); ++f) {
            EXPECT_EQ(fixed.Frames[f].Positions, reference.Frames[f].Positions) << seconds << " frame " << f;
            int set = 0;
            for (int i = 0; i < 3; ++i)
                for (int j = 0; j < 6; ++j)
                    if (fixed.Frames[f].Positions[static_cast<size_t>(i)][static_cast<size_t>(j)] == 1) {
                        ++set;
                        EXPECT_GE(j, 3) << seconds << " frame " << f;
                        picked.push_back({j, i});
                    }
            EXPECT_EQ(set, 1) << seconds << " frame " << f;
        }
        EXPECT_EQ(fixed.Frames[0].Positions, scene.master.GetTimeline("E_Storm").Frames[0].Positions)
            << "the lead-in stays as it is";
        patterns.insert(picked);
    }
    EXPECT_GT(patterns.size(), 1u) << "other seconds draw other panels";
}

// An object-creating attack whose object has an attack: object markers on the struck panels, then one
// step time later the object's own attack plays from there. An object without an attack shows attack
// markers.
TEST_F(PreviewTest, ObjectsShowAsObjectsAndLaunchTheirOwnAttack) {
    AttackAnimationView* view = MakeView();
    ASSERT_NE(view, nullptr);
    view->Init(EffectAttacks::PlaceBomb); // the bomb lands two panels ahead of (0, 1)
    int frames = 0;
    while (Trapped(*view).empty() && frames++ < 100)
        StepExact();
    EXPECT_EQ(Trapped(*view), (Cells{{2, 1}}));
    EXPECT_TRUE(Attacked(*view).empty());
    // After one step time (0.125 s) the bomb's blast starts on its panel.
    int sinceTrap = 0;
    auto blastLive = [&] {
        for (const auto& a : view->GetAttackObjs())
            if (a.attackId == EffectAttacks::Blast) return true;
        return false;
    };
    while (!blastLive() && sinceTrap++ < 100)
        StepExact();
    EXPECT_NEAR(sinceTrap * kExact, 0.125, 2 * kExact);
    StepExact(8); // the rest of the bomb's frame: no second blast
    int blasts = 0;
    for (const auto& a : view->GetAttackObjs())
        if (a.attackId == EffectAttacks::Blast) {
            ++blasts;
            EXPECT_EQ(a.startPosition, (PanelPos{2, 1}));
        }
    EXPECT_EQ(blasts, 1) << "one object, one attack of its own";
    auto blast = NextAttacked(*view);
    ASSERT_TRUE(blast);
    EXPECT_EQ(*blast, (Cells{{1, 0}, {2, 0}, {3, 0}, {1, 1}, {2, 1}, {3, 1}, {1, 2}, {2, 2}, {3, 2}}));

    view->Init(EffectAttacks::PlaceWall);
    auto wall = Strike(*view);
    ASSERT_TRUE(wall);
    EXPECT_EQ(*wall, (Cells{{1, 1}}));
    EXPECT_TRUE(Trapped(*view).empty());
}

// After the last launch frame and the last preview attack the preview waits more than 2 s and starts over;
// a launch-point timeline of two frames launches twice.
TEST_F(PreviewTest, ThePreviewRepeatsAfterItsPause) {
    AttackAnimationView* view = MakeView();
    ASSERT_NE(view, nullptr);
    view->Init(EffectAttacks::Volley);
    std::vector<double> launches;
    size_t live = 0;
    for (int n = 0; n < 64 * 6; ++n) {
        StepExact();
        if (view->GetAttackObjs().size() > live) launches.push_back(App().Time().time);
        live = view->GetAttackObjs().size();
    }
    ASSERT_GE(launches.size(), 4u);
    EXPECT_NEAR(launches[1] - launches[0], 0.25, 2 * kExact) << "the second launch frame";
    // The pause runs from the last launch frame (the last preview attack ended long before).
    double pause = launches[2] - launches[1];
    EXPECT_GT(pause, 2.0);
    EXPECT_LT(pause, 2.0 + 4 * kExact);
    EXPECT_NEAR(launches[3] - launches[2], 0.25, 2 * kExact) << "and the round plays again";
}

// Init(-1) stops the preview and hides its markers; a new Init drops what the previous one had pending.
TEST_F(PreviewTest, StoppingHidesTheMarkersAndDropsWhatWasPending) {
    AttackAnimationView* view = MakeView();
    ASSERT_NE(view, nullptr);
    view->Init(EffectAttacks::Shape);
    ASSERT_TRUE(Strike(*view));
    StepExact(10);
    view->Init(-1);
    EXPECT_FALSE(view->IsRunning());
    EXPECT_TRUE(Attacked(*view).empty());
    EXPECT_TRUE(Trapped(*view).empty());
    EXPECT_TRUE(Waiting(*view).empty());
    EXPECT_TRUE(view->GetTargets().empty());
    StepExact(200);
    EXPECT_TRUE(Attacked(*view).empty()) << "nothing plays until the next Init";

    // The bomb is about to launch its blast when another card is focused: the blast never shows.
    view->Init(EffectAttacks::PlaceBomb);
    int frames = 0;
    while (Trapped(*view).empty() && frames++ < 100)
        StepExact();
    ASSERT_FALSE(Trapped(*view).empty());
    view->Init(EffectAttacks::Fixed);
    for (int n = 0; n < 40; ++n) {
        StepExact();
        for (const auto& a : view->GetAttackObjs())
            ASSERT_NE(a.attackId, EffectAttacks::Blast);
    }

    ExpectError("9999");
    view->Init(9999);
    EXPECT_TRUE(view->IsRunning());
    StepExact(10);
    EXPECT_TRUE(view->GetTargets().empty());
    EXPECT_TRUE(view->GetAttackObjs().empty()) << "an attack absent from the master data plays nothing";
}
