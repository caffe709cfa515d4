// The card views on their real layouts: the tile's count, limit colours, "new" mark and badges, the large
// view's attack value rules, the detail popup's send button and count, and the serial list's numbers.
#include "battle/BattleBehaviours.h"
#include "masterdata/DataManager.h"
#include "platform/Scenes.h"
#include "platform/Templates.h"
#include "platform/Text.h"
#include "platform/Widgets.h"
#include "screens/widgets/BaseListView.h"
#include "screens/widgets/CardBadges.h"
#include "screens/widgets/CardPopups.h"
#include "screens/widgets/CardThumb.h"
#include "screens/widgets/SharedWidgets.h"
#include "shell/core/BaseButton.h"
#include "shell/core/PopupBehaviours.h"
#include "support/TestSupport.h"

#include <fstream>
#include <sstream>

using namespace Tallowmere;
using namespace Tallowmere::Platform;
using Tallowmere::Testing::HeadlessTest;

namespace {

// Cost and picture names are the same for each card, so the tests can expect "3" and "card_1"
// whatever the id. The id does go into the Japanese name: card 2 reads "カード2".
CardDetail Card(int32_t id, int32_t attackId, CARD_RARITY rarity, CARD_ATTRIBUTE attribute, CARD_TYPE type,
                bool limited = false) {
    CardDetail c;
    c.CardId = id;
    c.AttackId = attackId;
    c.Cost = 3;
    c.CardType = type;
    c.Thumb = "card_1";
    c.ThumbLarge = "card_1_l";
    c.Rarity = rarity;
    c.Attribute = attribute;
    c.Limited = limited;
    c.NameDic = {{"ja", "カード" + std::to_string(id)}, {"en", "Card"}};
    c.DescriptionDic = {{"ja", "説明"}};
    return c;
}

// An objectId of -1 stands for no object. The timeline and source position are given by name, and
// SetUp loads the real tables that hold such names.
AttackDetail Attack(int32_t id, int32_t damage, ATTACK_TYPE type, int32_t objectId = -1) {
    AttackDetail a;
    a.AttackId = id;
    a.Damage = damage;
    a.Type = type;
    a.ObjectId = objectId;
    a.Timeline = "TL_Normal";
    a.SourcePos = "SP_Self";
    return a;
}

// Each test of this fixture starts from the same small set of cards, attacks and objects and from
// an empty screen. The expected texts, icons and colours are worked out from that set, so changing
// one card shifts the results of several tests; a new case is easier to add under a new id.
class CardViewsTest : public HeadlessTest {
protected:
    // The behaviours are registered before a test creates its first template, because the tests
    // then look for them on the new nodes. A failed ASSERT leaves SetUp early, and GoogleTest then
    // skips the test body, so the null screen is not used.
    void SetUp() override {
        RegisterPopupBehaviours();
        RegisterBattleBehaviours();
        RegisterSharedWidgetBehaviours();
        DataManager& data = DataManager::Ensure();
        // Card 2 is the only limited one. Card 5 names attack 99, which is left out of the attacks
        // below on purpose. Card 6 carries a rarity, attribute and type for which the badges have
        // no icon.
        data.SetCardDetails({
            Card(1, 10, CARD_RARITY::BRONZE, CARD_ATTRIBUTE::RED, CARD_TYPE::ATTACK_STRAIGHT),
            Card(2, 20, CARD_RARITY::SILVER, CARD_ATTRIBUTE::NONE, CARD_TYPE::SUPPORT_RECOVER, true),
            Card(3, 30, CARD_RARITY::LEGEND, CARD_ATTRIBUTE::BLACK, CARD_TYPE::SPECIAL_PUT),
            Card(4, 40, CARD_RARITY::GOLD, CARD_ATTRIBUTE::GREEN, CARD_TYPE::SUPPORT_STRENGH),
            Card(5, 99, CARD_RARITY::PLATINUM, CARD_ATTRIBUTE::WHITE, CARD_TYPE::ATTACK_WAVE),
            Card(6, 60, static_cast<CARD_RARITY>(7), static_cast<CARD_ATTRIBUTE>(0),
                 static_cast<CARD_TYPE>(0)),
        });
        // A card reaches its value through its attack id, and for an object through one step more:
        // card 3 has attack 30, which has no damage but names object 7, and that object's attack
        // 31 deals 50. Card 6 goes by attack 60 to object 8, whose attack id is -1, so it ends
        // without a value.
        data.SetAttacks({Attack(10, 40, ATTACK_TYPE::ATTACK), Attack(20, 30, ATTACK_TYPE::RECOVER),
                         Attack(30, 0, ATTACK_TYPE::OBJECT, 7), Attack(31, 50, ATTACK_TYPE::ATTACK),
                         Attack(40, 0, ATTACK_TYPE::POWERUP), Attack(60, 0, ATTACK_TYPE::OBJECT, 8)});
        // The attack preview of the detail plays the real patterns.
        ASSERT_TRUE(data.SetTimelinesMasterFromJson(Testing::ReadMaster("Timelines")));
        ASSERT_TRUE(data.SetSourcePosMasterFromJson(Testing::ReadMaster("SourcePos")));
        ObjectDetail wall;
        wall.ObjectId = 7;
        wall.AttackId = 31;
        ObjectDetail box;
        box.ObjectId = 8;
        box.AttackId = -1;
        data.SetObjects({wall, box});
        Templates::Add("CardViewsScreen", nlohmann::json::parse(R"({"kind": "Node", "anchor": "stretch"})"));
        screen = Scenes::Load("CardViewsScreen", LoadMode::Single);
    }
    template <class T>
    T* Make(const std::string& name) {
        // The new node goes under the screen. The result is null both when the template cannot be
        // created and when its root lacks the behaviour, so one ASSERT_NE in a test covers both.
        Node* n = Templates::Create(name, screen);
        return n ? n->GetBehaviour<T>() : nullptr;
    }
    // The text is searched for at any depth. A missing node gives "<missing>", so the comparison
    // fails with a readable value instead of crashing on a null pointer.
    static std::string TextOf(Node* root, const char* name) {
        auto* t = root->FindDeep<Text>(name);
        return t ? t->GetText() : "<missing>";
    }
    Node* screen = nullptr;
};

// One tile goes through all the steps, so their order matters: the mark set while it shows card 2
// is checked again after the change to card 1, and the reset at the end starts from a selected
// tile that shows card 1.
TEST_F(CardViewsTest, ATileShowsItsCardCountBadgesAndMarks) {
    auto* tile = Make<CardThumb>("CardThumb");
    ASSERT_NE(tile, nullptr);
    Node& n = tile->GetNode();
    EXPECT_FALSE(tile->LimitBg->ActiveSelf()); // hidden when the tile is made

    tile->SetCard(2, 3);
    EXPECT_EQ(TextOf(&n, "Text_Quantity"), "x3");
    EXPECT_EQ(TextOf(&n, "Text_Name"), "カード2");
    EXPECT_EQ(TextOf(&n, "Text_Cost"), "3");
    EXPECT_EQ(tile->Thumb->GetSprite().key, "Images/Cards/card_1");
    EXPECT_TRUE(tile->Limited->ActiveSelf());
    EXPECT_EQ(tile->Rarity->ShownIcon(), 1);    // silver
    EXPECT_EQ(tile->Attribute->ShownIcon(), 0); // NONE shows icon 0
    EXPECT_EQ(tile->Type->ShownIcon(), 5);      // the entry of SUPPORT_RECOVER
    EXPECT_EQ(tile->CardId(), 2);

    tile->SetNew(true);
    EXPECT_TRUE(tile->GetNew());
    EXPECT_TRUE(tile->Text_New->ActiveSelf());
    tile->SetCard(1); // hides the mark, keeps the state
    EXPECT_FALSE(tile->Text_New->ActiveSelf());
    EXPECT_TRUE(tile->GetNew());
    EXPECT_FALSE(tile->Limited->ActiveSelf());
    tile->SetSelected(true);
    EXPECT_TRUE(tile->IsSelected());
    EXPECT_TRUE(tile->Selected->ActiveSelf());
    EXPECT_FALSE(tile->IsDisabled());

    // After the reset nothing of card 1 may be left: the picture becomes the empty one, and the
    // cost with its background and the attribute badge are hidden.
    tile->ResetCard();
    EXPECT_EQ(tile->Thumb->GetSprite().key, "Images/Cards/card_empty");
    EXPECT_FALSE(tile->Text_Cost->ActiveSelf());
    EXPECT_FALSE(tile->CostBg->ActiveSelf());
    EXPECT_FALSE(tile->Attribute->GetNode().ActiveSelf());
}

// The limit counts as reached when the current number is equal to it or above it. 3 of 4 keeps the
// colour, 4 of 4 and 5 of 4 turn red, and 0 of 0 is red too because 0 is not below 0.
TEST_F(CardViewsTest, ALimitReachedTurnsRedAndBelowItKeepsItsColour) {
    struct Case {
        int current, limit;
        const char* text;
        bool red;
    } cases[] = {{4, 4, "4/4", true}, {3, 4, "3/4", false}, {5, 4, "5/4", true}, {0, 0, "0/0", true}};
    for (const Case& c : cases) {
        // Each case gets a new tile; on a shared one the red of the 4/4 case would be read as the
        // starting colour of the 3/4 case.
        auto* tile = Make<CardThumb>("CardThumb");
        Color before = tile->Text_Limit->GetColor();
        tile->SetCardWithLimit(1, c.current, c.limit);
        EXPECT_EQ(tile->Text_Limit->GetText(), c.text);
        EXPECT_TRUE(tile->LimitBg->ActiveSelf());
        Color after = tile->Text_Limit->GetColor();
        if (c.red)
            EXPECT_EQ(after, CardThumb::cLimitReached) << c.text;
        else
            EXPECT_EQ(after, before) << c.text;
    }
}

TEST_F(CardViewsTest, BadgesShowAtMostOneIconAndNoneForUnknownValues) {
    // The tile is shared by all cases, so each card must also clear the icons of the one before.
    // Card 6 stands last for that reason to matter: it has to remove the three icons that card 5
    // showed.
    auto* tile = Make<CardThumb>("CardThumb");
    struct Case {
        int32_t card;
        int rarity, attribute, type; // icons shown, -1 for none
    } cases[] = {
        {1, 0, 1, 0}, {3, 4, 5, 8}, {4, 2, 3, 6}, {5, 3, 4, 2}, {6, -1, -1, -1},
    };
    for (const Case& c : cases) {
        tile->SetCard(c.card);
        EXPECT_EQ(tile->Rarity->ShownIcon(), c.rarity) << c.card;
        EXPECT_EQ(tile->Attribute->ShownIcon(), c.attribute) << c.card;
        EXPECT_EQ(tile->Type->ShownIcon(), c.type) << c.card;
        // The badge's own node follows the icon: it is active while one is shown and inactive when
        // the value has none.
        EXPECT_EQ(tile->Rarity->GetNode().ActiveSelf(), c.rarity >= 0) << c.card;
    }
    tile->Rarity->Hide();
    EXPECT_EQ(tile->Rarity->ShownIcon(), -1);
    EXPECT_FALSE(tile->Rarity->GetNode().ActiveSelf());
}

// An attack or a recovery shows its own damage, an object shows the damage of the attack it leads
// to, and a value of zero or a missing link gives an empty text. Only the recovery has a colour of
// its own.
TEST_F(CardViewsTest, TheLargeViewShowsTheAttackValueByItsRules) {
    struct Case {
        const char* what;
        int32_t card;
        const char* text;
        Color color;
    } cases[] = {
        {"an attack", 1, "40", CardThumbLarge::cDamageColor},
        {"a recovery of 30", 2, "30", CardThumbLarge::cRecoverColor},
        {"an object whose attack deals 50", 3, "50", CardThumbLarge::cDamageColor},
        {"a status card without damage", 4, "", CardThumbLarge::cDamageColor},
        {"an object without an attack", 6, "", CardThumbLarge::cDamageColor},
    };
    // The same view is filled again for each case, so the empty text of card 4 also proves that
    // the "50" of card 3 was cleared.
    auto* view = Make<CardThumbLarge>("CardThumbLarge");
    ASSERT_NE(view, nullptr);
    for (const Case& c : cases) {
        CardDetail card = DataManager::Ensure().GetCardDetailData(c.card);
        view->Init(card, 2);
        EXPECT_EQ(view->TextAttack->GetText(), c.text) << c.what;
        EXPECT_EQ(view->TextAttack->GetColor(), c.color) << c.what;
        EXPECT_EQ(view->Thumb->GetSprite().key, "Images/Cards/card_1_l");
    }
    // A card whose attack is missing from the master data shows nothing.
    ExpectError("AttackDataが見つかりません");
    view->Init(DataManager::Ensure().GetCardDetailData(5));
    EXPECT_EQ(view->TextAttack->GetText(), "");
}

// The send button passes through its states in order: hidden after Create, visible but not usable
// after ShowSendButton, and usable once SetSerialNumbers has brought a copy to send. The card id
// is -1 until Show gives the popup a card.
TEST_F(CardViewsTest, TheDetailsSendButtonIsHiddenUsableOrShownDisabled) {
    auto* popup = PopupCardDetail::Create(screen);
    ASSERT_NE(popup, nullptr);
    Node* send = &popup->SendIngameButton->GetNode();
    auto* button = popup->SendIngameButton->GetButton();
    EXPECT_FALSE(send->ActiveSelf());
    EXPECT_EQ(popup->CardId(), -1);

    popup->Show(DataManager::Ensure().GetCardDetailData(3), 4, nullptr);
    EXPECT_EQ(popup->CardId(), 3);
    // The card view was filled although it woke only when the popup was shown.
    EXPECT_EQ(popup->Thumb->TextName->GetText(), "カード3");
    EXPECT_EQ(popup->Thumb->TextAttack->GetText(), "50");
    EXPECT_EQ(popup->Thumb->Thumb->GetSprite().key, "Images/Cards/card_1_l");
    // The badge's node is itself the image, so its sprite can be read by a cast. Card 3 is LEGEND,
    // shown as icon 4 on the tile and as the sprite ending in 5 here.
    auto* rarity = dynamic_cast<Image*>(&popup->Thumb->CardRare->GetNode());
    EXPECT_EQ(rarity->GetSprite().key, "Images/UI/badge_rarity_5");
    EXPECT_EQ(popup->TextQuantity->Parent(), popup->QuantityObj);
    EXPECT_TRUE(popup->QuantityObj->ActiveSelf());
    EXPECT_EQ(popup->TextQuantity->GetText(), "4");
    ASSERT_NE(popup->AnimView, nullptr);
    popup->ShowSendButton();
    EXPECT_TRUE(send->ActiveSelf());
    EXPECT_FALSE(button->Interactable());
    popup->SetSerialNumbers({{31, 7, 3}});
    EXPECT_TRUE(send->ActiveSelf());
    EXPECT_TRUE(button->Interactable());

    // Without a count the count display is hidden.
    auto* other = PopupCardDetail::Create(screen);
    other->Show(DataManager::Ensure().GetCardDetailData(1), nullptr);
    EXPECT_FALSE(other->QuantityObj->ActiveSelf());
}

// The refresh callback is set on the detail but runs when the serial list closes, so the detail
// has to hand it on before it goes.
TEST_F(CardViewsTest, SendingFromTheDetailOpensTheSerialListAndItsCloseRefreshes) {
    auto* popup = PopupCardDetail::Create(screen);
    popup->Show(DataManager::Ensure().GetCardDetailData(3), 2, nullptr);
    // The middle number of each entry is the serial. The rows keep this order, so 7, 123 and
    // 123456 appear as "00007", "00123" and "123456".
    popup->SetSerialNumbers({{31, 7, 3}, {32, 123, 3}, {33, 123456, 3}});
    int refreshed = 0;
    popup->SetRefreshListCallback([&] { ++refreshed; });
    Frames(20);
    // The detail is destroyed during the frames after the click. A Ref turns null then, while the
    // plain popup pointer would dangle and must not be used any more.
    Ref<Node> detail(&popup->GetNode());
    popup->SendIngameButton->GetButton()->Click();
    Frames(20);
    auto* list = screen->GetBehaviourInChildren<PopupCardSerialList>();
    ASSERT_NE(list, nullptr);
    EXPECT_TRUE(list->IsShow());
    EXPECT_EQ(detail.Get(), nullptr); // the detail hides and goes as the list opens
    auto rows = list->ListContainer->Rows();
    ASSERT_EQ(rows.size(), 3u);
    std::vector<std::string> shown;
    for (Node* row : rows) {
        shown.push_back(TextOf(row, "Text_Serial"));
        EXPECT_TRUE(row->FindDeep("Button_Send")->ActiveSelf()); // each copy can be sent
    }
    EXPECT_EQ(shown, (std::vector<std::string>{"00007", "00123", "123456"}));
    EXPECT_FALSE(list->Sample->ActiveSelf());

    list->OK();
    EXPECT_EQ(refreshed, 0); // after the hide clip
    // The callback and the removal of the list both wait for the hide clip, so the frames have to
    // run before either can be checked.
    Frames(20);
    EXPECT_EQ(refreshed, 1);
    EXPECT_EQ(screen->GetBehaviourInChildren<PopupCardSerialList>(), nullptr);
}

// Short serials are padded with zeros to five digits and longer ones are kept whole: 123 becomes
// "00123", while 123456 is not cut. The formatting is static, so the test needs no screen or
// master data.
TEST(SerialFormatTest, SerialsHaveAtLeastFiveDigits) {
    struct Case {
        int64_t serial;
        const char* text;
    } cases[] = {{7, "00007"}, {123, "00123"}, {0, "00000"}, {99999, "99999"}, {123456, "123456"}};
    for (const Case& c : cases)
        EXPECT_EQ(PopupCardSerialList::FormatSerial(c.serial), c.text);
}

} // namespace
