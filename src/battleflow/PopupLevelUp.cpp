/*
 * Fills the level-up popup from the master data of one character and plays it once. Show derives
 * the level from the total experience, reads the parameters of the levels below, at and above it,
 * and writes the texts and the bar before it starts the base popup. The end of the show clip leads
 * to Hide, which receives the caller's action.
 */
#include "battleflow/PopupLevelUp.h"

#include "battleflow/PopupResultRules.h"
#include "masterdata/DataManager.h"
#include "platform/Text.h"

#include <algorithm>
#include <fmt/format.h>

namespace Tallowmere {

using namespace Platform;

namespace {
// Returns the key of a word in the master data, not the text to display. Null for another
// attribute makes Show leave the text blank.
const char* AttributeWord(CARD_ATTRIBUTE attribute) {
    switch (attribute) {
    case CARD_ATTRIBUTE::RED:
        return "attribute_red";
    case CARD_ATTRIBUTE::BLUE:
        return "attribute_blue";
    case CARD_ATTRIBUTE::GREEN:
        return "attribute_green";
    case CARD_ATTRIBUTE::WHITE:
        return "attribute_white";
    case CARD_ATTRIBUTE::BLACK:
        return "attribute_black";
    default:
        return nullptr;
    }
}
} // namespace

void PopupLevelUp::Awake() {
    BasePopup::Awake();
    TextName = Require<Text>("TextName");
    TextAttribute = Require<Text>("TextAttribute");
    TextLv = Require<Text>("TextLv");
    TextExp = Require<Text>("TextExp");
    TextExpNext = Require<Text>("TextExpNext");
    TextHp = Require<Text>("TextHp");
    TextAtc = Require<Text>("TextAtc");
    TextAtcCharge = Require<Text>("TextAtcCharge");
    TextHpUp = Require<Text>("TextHpUp");
    TextAtcUp = Require<Text>("TextAtcUp");
    TextAtcChargeUp = Require<Text>("TextAtcChargeUp");
    ProgressBar = Require<Image>("ProgressBar");
}

std::string PopupLevelUp::RiseText(int32_t rise) {
    return rise > 0 ? fmt::format("+{}", rise) : std::string();
}

void PopupLevelUp::Show(int32_t CharaId, int32_t Exp, std::function<void()> OnHide) {
    DataManager& data = DataManager::Ensure();
    int32_t lv = data.GetCharacterLevel(CharaId, Exp);
    // Level 1 has no level before it to compare with. ShownLv and ShowCount stay untouched on this
    // path, and the action still runs so that the caller's sequence goes on.
    if (lv <= 1) {
        if (OnHide) OnHide();
        return;
    }
    ShownLv = lv;
    ++ShowCount;
    CharacterDetail chara = data.GetCharacterData(CharaId);
    int32_t maxLv = data.GetCharacterMaxLevel(CharaId);
    st_LevelData now = data.GetCharacterParams(CharaId, lv);
    st_LevelData before = data.GetCharacterParams(CharaId, lv - 1);
    // At the highest level there is no real record for lv + 1, so the uses of next below are
    // guarded by a comparison with maxLv.
    st_LevelData next = data.GetCharacterParams(CharaId, lv + 1);

    auto set = [](Text* text, const std::string& value) {
        if (text) text->SetText(value);
    };
    set(TextName, chara.CharaName);
    const char* word = AttributeWord(chara.Attribute);
    set(TextAttribute, word ? data.GetWordData(word) : "");
    set(TextLv, fmt::format("{0}<size=52>/{1}</size>", lv, maxLv));
    set(TextExp, PopupResultRules::Grouped(Exp));
    // The last level's entry stands for the level above the highest one: nothing more to gain there.
    int32_t nextExp = lv >= maxLv ? Exp : next.Exp;
    set(TextExpNext, PopupResultRules::Grouped(std::max(nextExp - Exp, 0)));
    set(TextHp, std::to_string(now.Hp));
    set(TextAtc, std::to_string(now.Atc));
    set(TextAtcCharge, std::to_string(now.AtcCharge));
    set(TextHpUp, RiseText(now.Hp - before.Hp));
    set(TextAtcUp, RiseText(now.Atc - before.Atc));
    set(TextAtcChargeUp, RiseText(now.AtcCharge - before.AtcCharge));
    // RiseText leaves the text empty when a value did not grow, and the part is then switched off.
    // It is switched on again here if a later show has a rise.
    for (Text* rise : {TextHpUp, TextAtcUp, TextAtcChargeUp})
        if (rise) rise->SetActive(!rise->GetText().empty());
    if (ProgressBar) {
        float fill = 1;
        // The bar measures progress within the level: with 100 experience at this level, 300 at
        // the next and 150 owned it fills to 50 / 200 = 0.25. It stays full at the highest level,
        // and also when the next threshold is not above this one, which avoids a division by zero.
        if (lv < maxLv && next.Exp > now.Exp)
            fill = std::clamp(static_cast<float>(Exp - now.Exp) / static_cast<float>(next.Exp - now.Exp), 0.f,
                              1.f);
        ProgressBar->SetFillAmount(fill);
    }
    // The popup may be destroyed before its clip ends. The weak pointer turns the callback into a
    // no-op then, and the caller's action does not run.
    std::weak_ptr<Behaviour> weak = weak_from_this();
    BasePopup::Show([weak, OnHide = std::move(OnHide)] {
        auto self = weak.lock();
        if (!self) return;
        static_cast<PopupLevelUp*>(self.get())->Hide(OnHide);
    });
}

} // namespace Tallowmere
