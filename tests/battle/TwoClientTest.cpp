// A battle seen from both clients: two fields in one process, the events each raises carried to the other
// by hand after every frame. Covers the bomb's life cycle (placed by the side being hit, owned and broken
// by the attacker's client) and the reset of panels changed for a side in the other side's area.
#include "AttackFixture.h"

using namespace Tallowmere;
using namespace Tallowmere::Testing;

namespace {

class TwoClientTest : public AttackFixture {
protected:
    void SetUp() override {
        AttackFixture::SetUp();
        a = MakeClient();
        b = MakeClient();
        ASSERT_TRUE(a->field && b->field);
    }
    int Exchange(int frames, const std::function<bool()>& until = {}) {
        return AttackFixture::Exchange(*a, *b, frames, until);
    }
    static bool ColumnIs(const Client& c, int x, FIELD_OWNER owner, FIELD_STATE state) {
        for (int y = 0; y < 3; ++y) {
            SingleField* p = c.field->GetSingleField(x, y);
            if (p->GetFieldOwner() != owner || p->GetFieldState() != state) return false;
        }
        return true;
    }
    std::unique_ptr<Client> a, b; // a attacks b
};

} // namespace

TEST_F(TwoClientTest, ABombIsPlacedByTheSideHitOwnedByTheAttackerAndBrokenByItsClient) {
    ASSERT_TRUE(b->me->MoveCharactor(1, 1));
    Exchange(10);
    ASSERT_EQ(a->enemy->GetPosition(), (PanelPos{4, 1}));

    a->field->AddAttackQueue(Attacks::PlaceBomb, CARD_ATTRIBUTE::NONE, 0); // onto A's (3, 1), B's (2, 1)
    ASSERT_GT(Exchange(60, [&] { return !a->field->OwnObjects.empty(); }), 0);
    // B placed it for A and raised the creation; A created it as its own
    ASSERT_EQ(b->field->EnemyObjects.size(), 1u);
    EXPECT_TRUE(b->field->OwnObjects.empty());
    BaseObject* onB = b->field->EnemyObjects[0];
    EXPECT_EQ(onB->GetPosition(), (PanelPos{2, 1}));
    EXPECT_EQ(onB->GetUniqueId(), 0);
    ASSERT_EQ(a->field->OwnObjects.size(), 1u);
    BaseObject* onA = a->field->OwnObjects[0];
    EXPECT_EQ(onA->GetPosition(), (PanelPos{3, 1}));
    EXPECT_EQ(onA->GetUniqueId(), 0);
    EXPECT_TRUE(a->field->EnemyObjects.empty());
    ASSERT_EQ(a->field->AttackObjects.size(), 1u);
    EXPECT_EQ(a->field->AttackObjects[0].damagedObjectIds, (std::vector<int32_t>{0}))
        << "A's placing attack never hits its object";
    Exchange(1);
    EXPECT_TRUE(a->field->AttackObjects.empty()) << "and, not penetrating, ends on it";

    // three seconds later A breaks it and launches the blast; B only removes its copy
    ASSERT_GT(Exchange(200, [&] { return a->field->OwnObjects.empty(); }), 150);
    EXPECT_TRUE(b->field->EnemyObjects.empty()) << "removed when A's HP change arrived";
    EXPECT_TRUE(onB->IsGone());
    ASSERT_EQ(a->field->AttackObjects.size(), 1u);
    EXPECT_EQ(a->field->AttackObjects[0].attackId, Attacks::BombBlast);
    EXPECT_FALSE(a->field->AttackObjects[0].reverse);
    ASSERT_EQ(b->field->AttackObjects.size(), 1u) << "B launched nothing from its copy";
    EXPECT_EQ(b->field->AttackObjects[0].attackId, Attacks::BombBlast);
    EXPECT_TRUE(b->field->AttackObjects[0].reverse);
    EXPECT_EQ(b->field->AttackObjects[0].startPosition, (PanelPos{3, 1})) << "in A's view";

    // the blast around B's (2, 1) hits B's fighter on (1, 1); B raises its HP and A follows
    ASSERT_GT(Exchange(30, [&] { return b->me->GetHP() < 100; }), 0);
    EXPECT_EQ(b->me->GetHP(), 30);
    Exchange(1);
    EXPECT_EQ(a->enemy->GetHP(), 30);
    EXPECT_EQ(a->me->GetHP(), 100);
}

// A reversed steal hands the attacker's own front column to the side being hit: the victim's client
// changes it and both clients time it, so the panels return after FieldResetTime_Steal on both.
TEST_F(TwoClientTest, PanelsGivenAwayByAReversedStealReturnOnBothClients) {
    a->field->AddAttackQueue(Attacks::StealReverse, CARD_ATTRIBUTE::BLACK, 0); // A's column 2
    ASSERT_GT(Exchange(60, [&] { return ColumnIs(*a, 2, FIELD_OWNER::ENEMY, FIELD_STATE::NONE); }), 0);
    EXPECT_TRUE(ColumnIs(*b, 3, FIELD_OWNER::OWN, FIELD_STATE::NONE));
    for (int y = 0; y < 3; ++y) {
        EXPECT_GT(a->field->GetFieldTime(2, y).StealTime, 4.9f) << y;
        EXPECT_GT(b->field->GetFieldTime(3, y).StealTime, 4.9f) << y;
    }
    Exchange(300); // 4.7 s
    EXPECT_TRUE(ColumnIs(*a, 2, FIELD_OWNER::ENEMY, FIELD_STATE::NONE));
    Exchange(30);
    EXPECT_TRUE(ColumnIs(*a, 2, FIELD_OWNER::OWN, FIELD_STATE::NONE));
    EXPECT_TRUE(ColumnIs(*b, 3, FIELD_OWNER::ENEMY, FIELD_STATE::NONE));
    EXPECT_TRUE(a->me->MoveCharactor(2, 1)) << "A can stand on its panel again";
}

// B takes A's front column; A breaks what is now B's front column, in A's own area. Both clients time the
// break, so the panels return to A whole.
TEST_F(TwoClientTest, ABrokenPanelOfTheOtherSidesAreaIsResetOnBothClients) {
    b->field->AddAttackQueue(Attacks::Steal, CARD_ATTRIBUTE::NONE, 0); // A's column 2
    ASSERT_GT(Exchange(60, [&] { return ColumnIs(*b, 3, FIELD_OWNER::OWN, FIELD_STATE::NONE); }), 0);
    ASSERT_TRUE(ColumnIs(*a, 2, FIELD_OWNER::ENEMY, FIELD_STATE::NONE));

    a->field->AddAttackQueue(Attacks::AreaBreak, CARD_ATTRIBUTE::NONE, 0); // launched on A's column 2
    ASSERT_GT(Exchange(60, [&] { return ColumnIs(*a, 2, FIELD_OWNER::ENEMY, FIELD_STATE::BREAK); }), 0);
    EXPECT_TRUE(ColumnIs(*b, 3, FIELD_OWNER::OWN, FIELD_STATE::BREAK));
    for (int y = 0; y < 3; ++y) {
        EXPECT_GT(a->field->GetFieldTime(2, y).BreakTime, 5.9f) << y;
        EXPECT_GT(b->field->GetFieldTime(3, y).BreakTime, 5.9f) << y;
    }
    Exchange(6 * 64);
    EXPECT_TRUE(ColumnIs(*a, 2, FIELD_OWNER::OWN, FIELD_STATE::NONE));
    EXPECT_TRUE(ColumnIs(*b, 3, FIELD_OWNER::ENEMY, FIELD_STATE::NONE));
}
