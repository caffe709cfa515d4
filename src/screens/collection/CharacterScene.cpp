/*
 * Shows the list of characters beside the detail of one of them: picture, level, experience,
 * strength values and description. Start fetches the player's characters into _characters and then
 * calls RefreshDetail with character 1. RefreshDetail rebuilds both halves, combining master data
 * with the player's record, and a tap on another row plays a hide clip and calls it again after a
 * short delay. The detail panel's height follows the description, using the remainder that Start
 * measures in _height, so Start must run before the first RefreshDetail.
 */
#include "api/CharacterRequest.h"
#include "masterdata/DataManager.h"
#include "platform/Animator.h"
#include "platform/Templates.h"
#include "platform/Text.h"
#include "platform/Widgets.h"
#include "screens/collection/CollectionScreens.h"
#include "screens/widgets/BaseListView.h"
#include "screens/widgets/CardBadges.h"
#include "screens/widgets/ClickEvent.h"
#include "shell/core/CommonUtils.h"
#include "shell/core/PopupCommon.h"
#include "shell/core/PopupLoading.h"

#include <fmt/format.h>
#include <nlohmann/json.hpp>

namespace Tallowmere {

using namespace Platform;

namespace {
// Gives null once the behaviour is gone. The cast is unchecked, and the pointer is meant for
// immediate use because the lock ends on return.
template <class T>
T* Self(const std::weak_ptr<Behaviour>& weak) {
    auto self = weak.lock();
    return self ? static_cast<T*>(self.get()) : nullptr;
}
} // namespace

// Copies the digits from the left and puts a comma wherever a multiple of three digits remains.
// The sign is taken off first and put back at the end, so it does not count as a digit.
std::string CharacterScene::FormatN0(int64_t value) {
    std::string digits = std::to_string(value < 0 ? -value : value);
    std::string out;
    int n = static_cast<int>(digits.size());
    for (int i = 0; i < n; ++i) {
        out += digits[static_cast<size_t>(i)];
        // For 12345, left is 4 after the "1" and 3 after the "2", so the comma follows the "2" and
        // the result is "12,345". The test for left > 0 prevents a comma after the last digit.
        int left = n - 1 - i;
        if (left > 0 && left % 3 == 0) out += ',';
    }
    return value < 0 ? fmt::format("-{}", out) : out;
}

// A lookup may leave its pointer null, which is why the later methods test each widget before
// using it.
void CharacterScene::Awake() {
    CollectionScreen::Awake();
    if (Node* n = Require("ListContainer")) ListContainer = n->GetBehaviour<BaseListView>();
    Detail = Require("Detail");
    Chara = Require<Image>("Chara");
    CharaHead = Require<Image>("CharaHead");
    TextName = Require<Text>("TextName");
    TextLv = Require<Text>("TextLv");
    TextExp = Require<Text>("TextExp");
    TextExpNext = Require<Text>("TextExpNext");
    TextHP = Require<Text>("TextHP");
    TextAttack = Require<Text>("TextAttack");
    TextAttackCharge = Require<Text>("TextAttackCharge");
    TextDescription = Require<Text>("TextDescription");
    if (Node* n = Require("Attribute")) Attribute = n->GetBehaviour<CardAttributeTypeBadge>();
    ProgressExpNext = Require<Image>("ProgressExpNext");
}

// Must run after each change of the text, since the preferred height depends on the words now in
// it.
void CharacterScene::FitDescription() {
    if (TextDescription) TextDescription->SetHeight(TextDescription->PreferredHeight());
}

void CharacterScene::Start() {
    FitDescription();
    // The height of the panel without its description. With a panel of 900 and a description of
    // 200 this is 700, and a later description of 260 makes the panel 960. The description is
    // fitted first so that its real height is subtracted.
    if (Detail && TextDescription) _height = Detail->Size().y - TextDescription->Size().y;
    // The list shows every character at once: it does not scroll.
    if (ListContainer)
        if (ScrollView* view = ListContainer->View()) view->vertical = view->horizontal = false;

    PopupLoading* loading = PopupLoading::Create();
    if (loading) loading->Show(1.f);
    // The callbacks hold the popup separately from the screen, so it is hidden even when the
    // screen has gone before the answer comes.
    std::weak_ptr<Behaviour> weakLoading = loading ? loading->weak_from_this() : std::weak_ptr<Behaviour>();
    std::weak_ptr<Behaviour> weak = weak_from_this();
    CharacterRequest::GetCharacters(
        [weak, weakLoading](CharacterContainer characters) {
            if (auto* l = Self<PopupLoading>(weakLoading)) l->Hide();
            auto* self = Self<CharacterScene>(weak);
            if (!self) return;
            self->_characters = std::move(characters);
            // Character ids start at 1, so this shows the first row. The list is built here too,
            // so it stays unbuilt until the request succeeds.
            self->RefreshDetail(1);
        },
        [weak, weakLoading](const ResponseData& error) {
            if (auto* l = Self<PopupLoading>(weakLoading)) l->Hide();
            if (auto* self = Self<CharacterScene>(weak)) self->ShowErrorPopup(error.Response);
        });
}

void CharacterScene::RefreshDetail(int32_t chara_id) {
    DataManager& data = DataManager::Ensure();
    // Recorded before anything is drawn, so ShownCharacter already gives the new id while the rows
    // are built.
    shown_ = chara_id;

    // ---- the list: every character of the master data, whatever the player owns ----
    if (ListContainer) {
        ListContainer->ClearAllContent();
        std::weak_ptr<Behaviour> weak = weak_from_this();
        // One character per row, with 5 units of space added to the template's height.
        ListContainer->AddContents(cRowTemplate, data.GetCharacterDataCount(),
                                   BaseListView::TemplateSize(cRowTemplate).y + 5, 1,
                                   [&data, chara_id, weak](int index, Node* cell) {
                                       // Rows count from 0 and ids from 1, so row 0 is character
                                       // 1. This relies on the master data's ids running without
                                       // gaps up to the count.
                                       int32_t id = index + 1;
                                       CharacterDetail chara = data.GetCharacterData(id);
                                       if (auto* image = dynamic_cast<Image*>(cell->FindPath("Mask/Image")))
                                           image->SetSprite(CommonUtils::GetSprite(fmt::format(
                                               "Images/Characters/Deck_Chara_{}", chara.ResourceId)));
                                       if (Node* check = cell->FindDeep("Check"))
                                           check->SetActive(id == chara_id);
                                       // The row already shown gets no tap handler, so tapping it
                                       // does not replay the switch.
                                       if (id == chara_id) return;
                                       auto* press = cell->GetBehaviour<ClickEvent>();
                                       if (!press) return;
                                       press->m_shortPress.Add([weak, id] {
                                           auto* self = Self<CharacterScene>(weak);
                                           if (!self) return;
                                           Animator* animator = self->GetNode().GetBehaviour<Animator>();
                                           if (animator) animator->Play("Hide");
                                           // The redraw waits for the hide clip, so the old
                                           // character is not swapped while still in view. The
                                           // screen is looked up again because it may be gone by
                                           // then.
                                           self->Tasks().RunDelayed(cSwitchDelay, [weak, id] {
                                               auto* me = Self<CharacterScene>(weak);
                                               if (!me) return;
                                               me->RefreshDetail(id);
                                               if (Animator* a = me->GetNode().GetBehaviour<Animator>())
                                                   a->Play("Show");
                                           });
                                       });
                                   });
    }

    // ---- the detail ----
    CharacterDetail chara = data.GetCharacterData(chara_id);
    std::string resource = std::to_string(chara.ResourceId);
    if (Chara)
        Chara->SetSprite(CommonUtils::GetSprite(fmt::format("Images/Characters/Home_Chara_{}", resource)));
    if (CharaHead)
        CharaHead->SetSprite(
            CommonUtils::GetSprite(fmt::format("Images/Characters/Home_Chara_{}_Head", resource)));
    if (TextName) TextName->SetText(chara.CharaName);
    if (Attribute) Attribute->SetCardType(chara.Attribute);

    // A character the player does not own shows experience 0 and level 0 (the first level's values).
    SingleCharacter mine = _characters.GetCharacter(chara_id);
    int32_t E = mine.experience, L = mine.level;
    // The level cap comes from the master data, so it is known for characters the player does not
    // own as well.
    int32_t M = data.GetCharacterMaxLevel(chara_id);
    st_LevelData C = data.GetCharacterParams(chara_id, L);
    // The next level's row gives the experience goal; the current row C gives the start of the bar
    // and the strength values.
    st_LevelData N = data.GetCharacterParams(chara_id, L + 1);
    if (TextLv) TextLv->SetText(fmt::format("{}<size=52>/{}</size>", L, M));
    if (TextExp) TextExp->SetText(FormatN0(E));
    // The remaining experience, held at 0 when the player is past the goal. Widening to 64 bits
    // before subtracting keeps the difference from overflowing.
    if (TextExpNext) TextExpNext->SetText(FormatN0(std::max<int64_t>(0, int64_t{N.Exp} - E)));
    if (ProgressExpNext) {
        float fill = 1;
        // At the maximum level the bar is simply full, without using the next level's goal.
        if (L != M) {
            // Level 0 (not owned) has no span to the next level: the bar stays empty.
            int32_t span = N.Exp - C.Exp;
            // The share of the way between two levels, not of the total. With levels at 100 and
            // 300 and experience 150, it is 50 / 200 = 0.25. The test on span also avoids dividing
            // by zero.
            fill = span > 0 ? static_cast<float>(E - C.Exp) / static_cast<float>(span) : 0.f;
        }
        ProgressExpNext->SetFillAmount(fill);
    }
    if (TextHP) TextHP->SetText(std::to_string(C.Hp));
    if (TextAttack) TextAttack->SetText(std::to_string(C.Atc));
    if (TextAttackCharge) TextAttackCharge->SetText(std::to_string(C.AtcCharge));
    // The character record holds one description; the word table may give it in the player's language.
    if (TextDescription)
        TextDescription->SetText(
            data.FindWordData(data.Language(), fmt::format("chara_description_{}", chara_id))
                .value_or(chara.Description));
    // The new text must be fitted before its height is added to the panel on the next line.
    FitDescription();
    if (Detail && TextDescription) Detail->SetHeight(_height + TextDescription->Size().y);
}

// Offers no retry: OK leaves for the home screen, since without the player's records there is no
// detail to show.
void CharacterScene::ShowErrorPopup(const std::string& msg) {
    PopupCommon* popup = PopupCommon::Create();
    if (!popup) return;
    std::weak_ptr<Behaviour> weak = weak_from_this();
    popup->Show(Word("scene_character"), Word("common_errormsg") + "\n" + msg, "OK", [weak] {
        if (auto* self = Self<CharacterScene>(weak)) self->ChangeHomeScene(cHomeScene);
    });
}

} // namespace Tallowmere
