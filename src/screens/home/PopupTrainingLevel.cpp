/*
 * Asks for the opponent's level with one toggle per level, which together behave as a radio group.
 * Awake binds the rows and applies the stored level; a press on a row goes through Choose, and
 * StartBattle or Back ends the popup once per Show, as done_ guards both.
 */
#include "screens/home/PopupTrainingLevel.h"

#include "shell/core/GameManager.h"
#include "shell/core/WhileAlive.h"

#include <string>

namespace Tallowmere {

using namespace Platform;

PopupTrainingLevel* PopupTrainingLevel::Create(Node* parent) {
    return CreateFromTemplate<PopupTrainingLevel>(cTemplate, parent);
}

void PopupTrainingLevel::Awake() {
    BasePopup::Awake();
    for (OpponentLevel level : kOpponentLevels) {
        auto* toggle = Require<Toggle>(std::string("Level_") + OpponentLevelName(level));
        if (!toggle) continue;
        // One row is always on: pressing the chosen row again keeps it.
        toggle->onValueChanged.Add(
            WhileAlive(this, [level](PopupTrainingLevel& p, bool) { p.Choose(level); }));
        rows_.emplace_back(level, toggle);
    }
    if (auto* ok = Optional<Button>("OKButton"))
        ok->onClick.Add(WhileAlive(this, [](PopupTrainingLevel& p) { p.StartBattle(); }));
    if (auto* ng = Optional<Button>("NGButton"))
        ng->onClick.Add(WhileAlive(this, [](PopupTrainingLevel& p) { p.Back(); }));
    // Comes after the loop, as Choose sets the toggles already in rows_.
    Choose(StoredTrainingLevel());
}

void PopupTrainingLevel::Show(std::function<void(OpponentLevel)> onStart, std::function<void()> onBack) {
    onStart_ = std::move(onStart);
    onBack_ = std::move(onBack);
    done_ = false;
    BasePopup::Show(nullptr);
}

void PopupTrainingLevel::Choose(OpponentLevel level) {
    chosen_ = level;
    // Sets the toggles without notifying; a notification would call Choose again from within
    // itself.
    for (auto& [l, toggle] : rows_)
        toggle->SetIsOnWithoutNotify(l == level);
}

void PopupTrainingLevel::StartBattle() {
    if (done_ || !_isShow) return;
    done_ = true;
    // Stored and put on the GameManager before onStart runs, so the handler already finds the
    // level there.
    StoreTrainingLevel(chosen_);
    GameManager::Ensure().TrainingLevel = chosen_;
    // The handler and the level are copied to locals because Hide may lead to Remove before the
    // handler is called.
    auto onStart = onStart_;
    const OpponentLevel level = chosen_;
    Hide(WhileAlive(this, [](PopupTrainingLevel& p) { p.Remove(); }));
    if (onStart) onStart(level);
}

void PopupTrainingLevel::Back() {
    if (done_ || !_isShow) return;
    done_ = true;
    auto back = onBack_;
    Hide(WhileAlive(this, [](PopupTrainingLevel& p) { p.Remove(); }));
    if (back) back();
}

} // namespace Tallowmere
