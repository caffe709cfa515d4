// The state digest of one side: two clients that have exchanged every event compute the same digest of
// each side (each in its own view), every piece of a side's authority state changes it, its timers do
// not, and computing it allocates nothing.
#include "battle/StateDigest.h"

#include "AttackFixture.h"
#include "battle/EnemyChara.h"
#include "battle/FieldManager.h"
#include "battle/MyChara.h"
#include "battle/SingleField.h"

#include <atomic>
#include <cstdlib>
#include <new>

using namespace Tallowmere;
using namespace Tallowmere::Testing;

// Allocations of this test binary, counted while `countAllocations` is set.
namespace {
std::atomic<bool> countAllocations{false};
std::atomic<int> allocations{0};
} // namespace

void* operator new(std::size_t size) {
    if (countAllocations) ++allocations;
    if (void* p = std::malloc(size ? size : 1)) return p;
    throw std::bad_alloc();
}
void operator delete(void* p) noexcept {
    std::free(p);
}
void operator delete(void* p, std::size_t) noexcept {
    std::free(p);
}
// The library's temporary buffers come through the nothrow form: it must allocate as the others do, or
// AddressSanitizer sees its blocks freed by a delete that does not match their new.
void* operator new(std::size_t size, const std::nothrow_t&) noexcept {
    if (countAllocations) ++allocations;
    return std::malloc(size ? size : 1);
}
void operator delete(void* p, const std::nothrow_t&) noexcept {
    std::free(p);
}

namespace {

class StateDigestTest : public AttackFixture {
protected:
    void SetUp() override {
        AttackFixture::SetUp();
        a = MakeClient();
        b = MakeClient();
        ASSERT_TRUE(a->field && b->field);
    }
    void Exchange(int frames) {
        for (int n = 0; n < frames; ++n) {
            StepExact();
            Carry(*a, *b);
            Carry(*b, *a);
        }
    }
    // Each client's digest of each side equals the other client's digest of the same side.
    void ExpectAgreement(const char* what) {
        EXPECT_EQ(SideStateDigest(*a->field, PlayerSide::PLAYER),
                  SideStateDigest(*b->field, PlayerSide::ENEMY))
            << what << ": a's side";
        EXPECT_EQ(SideStateDigest(*b->field, PlayerSide::PLAYER),
                  SideStateDigest(*a->field, PlayerSide::ENEMY))
            << what << ": b's side";
    }
    std::unique_ptr<Client> a, b;
};

} // namespace

TEST_F(StateDigestTest, TwoClientsAgreeOnBothSidesAfterEveryKindOfChange) {
    ExpectAgreement("at the start");

    ASSERT_TRUE(b->me->MoveCharactor(1, 1));
    Exchange(10);
    ExpectAgreement("a move");

    a->field->AddAttackQueue(Attacks::Shot, CARD_ATTRIBUTE::NONE, 0); // along row 1 onto b's fighter
    Exchange(200);
    ASSERT_LT(b->me->GetHP(), b->me->GetMaxHP());
    ExpectAgreement("a hit and its HP");

    ASSERT_TRUE(a->me->MoveCharactor(1, 1)); // two and three panels ahead lies b's fighter
    Exchange(10);
    a->field->AddAttackQueue(Attacks::Burning, CARD_ATTRIBUTE::NONE, 0);
    Exchange(120);
    ASSERT_TRUE(b->me->ExistDebuffType(DEBUFF_TYPE::DEBUFF_BURN));
    ExpectAgreement("a status effect");

    a->field->AddAttackQueue(Attacks::Steal, CARD_ATTRIBUTE::NONE, 0);
    Exchange(60);
    ASSERT_EQ(a->field->GetSingleField(3, 0)->GetFieldOwner(), FIELD_OWNER::OWN);
    ExpectAgreement("stolen panels");

    ASSERT_TRUE(a->me->MoveCharactor(0, 1));
    Exchange(10);
    a->field->AddAttackQueue(Attacks::PlaceBomb, CARD_ATTRIBUTE::NONE, 0);
    Exchange(30);
    ASSERT_EQ(a->field->OwnObjects.size(), 1u);
    ExpectAgreement("a placed object");
}

// Each part of a side's state moves its digest; what only one client counts with its own frames does not.
TEST_F(StateDigestTest, EveryPartOfTheSideMovesItsDigestAndTimersDoNot) {
    FieldManager& f = *a->field;
    auto digest = [&] { return SideStateDigest(f, PlayerSide::PLAYER); };
    uint32_t before = digest();
    const struct Case {
        const char* what;
        std::function<void()> change;
        bool moves;
    } cases[] = {
        {"the fighter's row", [&] { a->me->MoveCharactor(0, 0); }, true},
        {"the fighter's column", [&] { a->me->MoveCharactor(1, 0); }, true},
        {"its HP", [&] { a->me->SetHP(a->me->GetHP() - 7, -1); }, true},
        {"a status effect", [&] { a->me->AddDebuffType(DEBUFF_TYPE::DEBUFF_PALALYSIS); }, true},
        {"an own object", [&] { f.CreateOwnObject(2, 2, Objects::Wall, CARD_ATTRIBUTE::NONE, 0); }, true},
        {"the object's HP", [&] { f.OwnObjects.back()->SetHP(f.OwnObjects.back()->GetHP() - 1, -1); }, true},
        {"a panel's state", [&] { f.AreaChange(0, 2, EChangeAreaType::AREA_CRACK); }, true},
        {"a panel's owner",
         [&] { f.GetSingleField(1, 2)->SetFieldOwner(FIELD_OWNER::ENEMY, EFFECT_CHANGE::NONE); }, true},
        {"the opponent's objects", [&] { f.CreateEnemyObject(4, 2, Objects::Wall, CARD_ATTRIBUTE::NONE, 0); },
         false},
        {"the opponent's area", [&] { f.AreaChange(5, 0, EChangeAreaType::AREA_CRACK); }, false},
        {"time passing: effect and panel timers", [&] { StepExact(30); }, false},
    };
    for (const Case& c : cases) {
        c.change();
        uint32_t now = digest();
        EXPECT_EQ(now != before, c.moves) << c.what;
        before = now;
    }
    EXPECT_EQ(FieldStateDigest(f), FieldStateDigest(f)) << "the same state, the same digest";
}

TEST_F(StateDigestTest, ComputingADigestAllocatesNothing) {
    a->field->CreateOwnObject(2, 2, Objects::Wall, CARD_ATTRIBUTE::NONE, 0);
    a->me->AddDebuffType(DEBUFF_TYPE::DEBUFF_BURN);
    allocations = 0;
    countAllocations = true;
    uint32_t sum = 0;
    for (int i = 0; i < 100; ++i)
        sum += SideStateDigest(*a->field, PlayerSide::PLAYER) + FieldStateDigest(*a->field);
    countAllocations = false;
    EXPECT_EQ(allocations.load(), 0);
    EXPECT_NE(sum, 0u);
}
