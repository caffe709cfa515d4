/*
 * Lets the player pick a language from toggle rows and applies it once the server has accepted it.
 * Start builds the rows from the master data and marks the player's current language; Choose then
 * keeps SelectedLang and the toggles in step. OK sends SelectedLang, and only the success path
 * calls SetLanguage, reports to callback_ok and hides the popup.
 */
#include "shell/PopupSelectLang.h"

#include "api/ProfileRequest.h"
#include "masterdata/DataManager.h"
#include "platform/Templates.h"
#include "shell/core/GameManager.h"
#include "shell/core/PopupCommon.h"
#include "shell/core/PopupLoading.h"
#include "shell/core/WhileAlive.h"

namespace Tallowmere {

using namespace Platform;

PopupSelectLang* PopupSelectLang::Create(Node* parent) {
    return CreateFromTemplate<PopupSelectLang>(cTemplate, parent);
}

void PopupSelectLang::Awake() {
    BasePopup::Awake();
    Content = Require("Content");
    Item = Require<Toggle>("Item");
    if (auto* ok = Optional<Button>("OKButton"))
        ok->onClick.Add(WhileAlive(this, [](PopupSelectLang& p) { p.OK(); }));
    // Closing without a choice keeps the language.
    if (auto* ng = Optional<Button>("NGButton"))
        ng->onClick.Add(WhileAlive(this, [](PopupSelectLang& p) {
            if (p._isShow && !p._sending) p.Hide(WhileAlive(&p, [](PopupSelectLang& q) { q.Remove(); }));
        }));
}

void PopupSelectLang::Start() {
    BasePopup::Start();
    // Set before the early return below, so OK has the current language to send even when no rows
    // can be built.
    SelectedLang = GameManager::Ensure().MyUserData.Lang;
    if (!Content || !Item) return;
    Item->SetActive(false);
    std::vector<SingleWord> languages;
    if (auto* dm = DataManager::Instance())
        for (const Word& w : dm->Words())
            if (w.Name == "language_name") {
                languages = w.Data;
                break;
            }
    for (const SingleWord& language : languages) {
        Node* row = Templates::Create(cRowTemplate, Content);
        // A row that could not be created, or whose root is not a Toggle, is skipped and gets no
        // entry in _rows.
        auto* toggle = dynamic_cast<Toggle*>(row);
        if (!toggle) continue;
        toggle->SetName("Lang_" + language.Lang);
        if (auto* label = toggle->FindDeep<Text>("Label")) label->SetText(language.Text);
        toggle->SetIsOnWithoutNotify(language.Lang == SelectedLang);
        // The handler takes its own copy, because the languages list is gone once Start returns.
        std::string lang = language.Lang;
        // One row is always on: pressing the chosen row again keeps it.
        toggle->onValueChanged.Add(WhileAlive(this, [lang](PopupSelectLang& p, bool) { p.Choose(lang); }));
        _rows.emplace_back(lang, toggle);
    }
}

// Sets each toggle again, without events so that Choose is not called in turn. With "ja" on,
// pressing "en" turns "ja" off; pressing "en" again would switch it off, but it is put back on
// here.
void PopupSelectLang::Choose(const std::string& lang) {
    SelectedLang = lang;
    for (auto& [l, toggle] : _rows)
        toggle->SetIsOnWithoutNotify(l == lang);
}

void PopupSelectLang::Show(std::function<void()> event) {
    callback_ok = std::move(event);
    BasePopup::Show(nullptr);
}

void PopupSelectLang::OK() {
    if (_sending || !_isShow) return;
    _sending = true;
    // Copied so that a row pressed during the request cannot change which language is applied
    // afterwards.
    std::string lang = SelectedLang;
    LoadingHandle loading = LoadingHandle::Open();
    auto changed = WhileAlive(this, [lang](PopupSelectLang& p) {
        // The language changes before the callback runs, so the opener already sees the new one.
        GameManager::Ensure().SetLanguage(lang);
        auto done = p.callback_ok;
        if (done) done();
        p.Hide(WhileAlive(&p, [](PopupSelectLang& q) { q.Remove(); }));
    });
    // A refusal ends this popup: the notice's button removes it. _sending stays set, so OK and
    // NGButton do nothing in the meantime.
    auto refused = WhileAlive(this, [](PopupSelectLang& p, const std::string&) {
        if (auto* popup = PopupCommon::Create())
            popup->Show(LocalText::Word("common_err"), LocalText::Word("common_errormsg"),
                        LocalText::Word("common_ok"), WhileAlive(&p, [](PopupSelectLang& q) { q.Remove(); }));
    });
    ProfileRequest::SendLanguageSetting(lang, loading.Then(changed), loading.Then(refused));
}

} // namespace Tallowmere
