/*
 * Shows the help list as folding categories and filters it by what is typed. Build groups the
 * records, creates the category nodes and caches each entry's words in hiragana. Typing goes
 * through SearchChanged, which cleans and converts the text, to UpdateItems, which shows or hides
 * entries and hands each category its number of matches. The cache and both category lists hold
 * plain pointers into the created nodes, so Build renews them together.
 */
#include "screens/home/HelpScene.h"

#include "masterdata/DataManager.h"
#include "platform/App.h"
#include "platform/Templates.h"
#include "shell/core/FadeManager.h"
#include "shell/core/WhileAlive.h"

#include <algorithm>

namespace Tallowmere {

using namespace Platform;

// Cached words and typed text both pass through here, so either script finds the other: U+30AB
// becomes U+304B. The long vowel mark U+30FC lies outside the range and stays.
std::string HelpScene::ToHiragana(std::string_view s) {
    std::u32string chars = DecodeUtf8(s);
    for (char32_t& c : chars)
        if (c >= 0x30A1 && c <= 0x30F6) c -= 0x60;
    return EncodeUtf8(chars);
}

std::string HelpScene::CleanSearch(std::string_view s) {
    std::u32string out;
    for (char32_t c : DecodeUtf8(s))
        if (c != U'\n' && c != U'\r' && c != U'\t' && c != U'\b' && c != U' ' && c != 0x3000)
            out.push_back(c);
    return EncodeUtf8(out);
}

std::vector<std::pair<std::string, std::vector<HelpData>>>
HelpScene::Group(const std::vector<HelpDetail>& help) {
    // Sorting works on a copy, so the caller's list keeps its order.
    std::vector<HelpDetail> ordered = help;
    std::stable_sort(ordered.begin(), ordered.end(), [](const HelpDetail& a, const HelpDetail& b) {
        return a.CategoryOrder < b.CategoryOrder;
    });
    std::vector<std::pair<std::string, std::vector<HelpDetail>>> groups;
    for (const HelpDetail& h : ordered) {
        // Entries join the first group of their name even if their CategoryOrder differs: A with
        // 0, B with 1 and A with 2 give A with two entries, then B.
        auto it = std::find_if(groups.begin(), groups.end(),
                               [&](const auto& g) { return g.first == h.CategoryName; });
        if (it == groups.end()) it = groups.insert(groups.end(), {h.CategoryName, {}});
        it->second.push_back(h);
    }
    std::vector<std::pair<std::string, std::vector<HelpData>>> out;
    for (auto& [name, entries] : groups) {
        std::vector<HelpDetail> kept;
        for (const HelpDetail& h : entries)
            if (!h.Summary.empty() && !h.Description.empty()) kept.push_back(h);
        std::stable_sort(kept.begin(), kept.end(),
                         [](const HelpDetail& a, const HelpDetail& b) { return a.Order < b.Order; });
        if (kept.empty()) continue;
        std::vector<HelpData> data;
        for (const HelpDetail& h : kept)
            data.push_back({h.CategoryName, h.Summary, h.Description, h.Images});
        out.emplace_back(name, std::move(data));
    }
    return out;
}

void HelpScene::Awake() {
    SceneUtils::Awake();
    Content = Require("Content");
    SearchInputField = Require<InputField>("SearchInputField");
    if (auto* back = Optional<Button>("Button_Back"))
        back->onClick.Add(WhileAlive(this, [](HelpScene& s) { s.ChangeScene("HomeScene"); }));
    if (auto* clear = Optional<Button>("Button_Clear"))
        clear->onClick.Add(WhileAlive(this, [](HelpScene& s) { s.ClearSearchForm(); }));
}

void HelpScene::Start() {
    Build();
    FadeManager::FadeIn();
}

void HelpScene::OnLanguageChanged() {
    // The entries of the other language are other entries.
    Build();
}

// Runs at the start and on each language change. Without help data the screen is left with empty
// lists.
void HelpScene::Build() {
    for (HelpCategoryItem* c : _categories)
        c->GetNode().Destroy();
    _categories.clear();
    CategoryItemList.clear();
    CacheList.clear();
    const std::vector<HelpDetail>* help = DataManager::Ensure().GetHelpData();
    if (!Content || !help) return;
    int index = 0;
    for (auto& [name, entries] : Group(*help)) {
        Node* node = Templates::Create(HelpCategoryItem::cTemplate, Content);
        auto* category = node ? node->GetBehaviour<HelpCategoryItem>() : nullptr;
        if (!category) continue;
        node->SetName("Category_" + std::to_string(index++));
        for (HelpItem* item : category->SetCategory(name, entries))
            CacheList.push_back({ToHiragana(item->GetAllWords()), item});
        CategoryItemList[name] = category;
        _categories.push_back(category);
    }
    if (SearchInputField) {
        // Build can run again on the same field; without clearing, each run would add one more
        // handler.
        SearchInputField->onValueChanged.Clear();
        SearchInputField->onValueChanged.Add(
            WhileAlive(this, [](HelpScene& s, const std::string& text) { s.SearchChanged(text); }));
        // Text already in the field filters the new entries straight away.
        if (!SearchInputField->GetText().empty()) SearchChanged(SearchInputField->GetText());
    }
}

void HelpScene::SearchChanged(const std::string& text) {
    std::string cleaned = CleanSearch(text);
    // Written back without notifying, so the correction does not start a second search.
    if (SearchInputField && cleaned != text) SearchInputField->SetTextWithoutNotify(cleaned);
    UpdateItems(ToHiragana(cleaned));
}

// Expects text already in hiragana, like the cache; empty text matches every entry.
void HelpScene::UpdateItems(const std::string& searchText) {
    std::map<HelpCategoryItem*, int> counts;
    // Starting every category at 0 lets those without a match reach UpdateItemNumber too and be
    // hidden.
    for (HelpCategoryItem* c : _categories)
        counts[c] = 0;
    std::map<std::string, HelpCategoryItem*>& byName = CategoryItemList;
    for (const Cache& cache : CacheList) {
        bool hit = searchText.empty() || cache.Text.find(searchText) != std::string::npos;
        cache.Item->SetActive(hit);
        if (hit)
            if (auto it = byName.find(cache.Item->GetCategoryName()); it != byName.end())
                ++counts[it->second];
    }
    // With no search text and the field not selected, the categories fold; while the player is in
    // the field, those with matches unfold.
    bool forceClose = searchText.empty() && !IsSelectInputField();
    for (HelpCategoryItem* c : _categories)
        c->UpdateItemNumber(counts[c], forceClose);
}

void HelpScene::ClearSearchForm() {
    // Set without notifying, so the list is updated once, by the call below.
    if (SearchInputField) SearchInputField->SetTextWithoutNotify("");
    UpdateItems("");
}

bool HelpScene::IsSelectInputField() const {
    return SearchInputField && App::Current().Events().Selected() == SearchInputField;
}

void HelpScene::ChangeScene(const std::string& name) {
    ChangeHomeScene(name);
}

} // namespace Tallowmere
