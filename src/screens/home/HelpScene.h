#pragma once
// The help screen: the help entries of the master data in the player's language as categories of
// questions that fold and unfold, and a search field that keeps the entries holding what is typed
// (blanks left out; katakana and hiragana alike).
#include "platform/Widgets.h"
#include "screens/home/HelpItems.h"
#include "shell/SceneUtils.h"

#include <map>
#include <string>
#include <vector>

namespace Tallowmere {

class HelpScene : public SceneUtils {
public:
    static constexpr const char* cSceneName = "HelpScene";

    struct Cache {
        std::string Text; // the entry's searchable text, in hiragana
        HelpItem* Item = nullptr;
    };

    Platform::Node* Content = nullptr; // holds the categories
    Platform::InputField* SearchInputField = nullptr;
    std::vector<Cache> CacheList;
    std::map<std::string, HelpCategoryItem*> CategoryItemList;

    void Awake() override;
    void Start() override;
    void OnLanguageChanged() override;

    void UpdateItems(const std::string& searchText);
    void ClearSearchForm();
    bool IsSelectInputField() const;
    void ChangeScene(const std::string& name);
    // Every katakana letter (U+30A1 to U+30F6) as its hiragana (0x60 lower); all else as it is.
    static std::string ToHiragana(std::string_view s);
    // The search text with line feeds, carriage returns, tabs, backspaces, blanks and ideographic blanks
    // taken out.
    static std::string CleanSearch(std::string_view s);
    // The categories in order, with their entries, of a help list: ordered by CategoryOrder (stable),
    // grouped by name in the order of each group's first entry, only entries with a question and an
    // answer, ordered by Order; empty groups left out.
    static std::vector<std::pair<std::string, std::vector<HelpData>>>
    Group(const std::vector<HelpDetail>& help);

private:
    void Build();
    void SearchChanged(const std::string& text);
    // Categories in the order built (CategoryItemList is by name).
    std::vector<HelpCategoryItem*> _categories;
};

} // namespace Tallowmere
