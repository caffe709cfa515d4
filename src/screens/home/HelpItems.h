#pragma once
// The parts of the help screen: a category (HelpCategoryItem) that folds and unfolds the questions it
// holds, and a question (HelpItem) that folds and unfolds its answer. Heights follow a preferred height
// on the part's body ("Element"): -1 is open (as tall as its content), 0 closed; a change is animated
// linearly over AnimationDuration seconds.
//
// An answer is text with clickable links (the pattern RegexUrl) and pictures where "<img>" marks them;
// pictures are picture keys of the game ("Images/Help/...") or addresses to download, fetched the first
// time the question is opened.
#include "masterdata/CatalogueRecords.h"
#include "platform/Layout.h"
#include "platform/Text.h"
#include "platform/Widgets.h"

#include <deque>
#include <functional>
#include <string>
#include <vector>

namespace Tallowmere {

// One entry as shown.
struct HelpData {
    std::string Category;
    std::string Summary;
    std::string Description;
    std::string Images; // one address per line
};

// A part whose body's height is animated between closed (0) and open (-1, sized by its content).
class FoldingPart : public Platform::Behaviour {
public:
    Platform::LayoutElement* Element = nullptr;
    float defaultHeight = -1;
    float AnimationDuration = 0.2f;

    bool IsOpen() const;
    // The height of what the body holds.
    float ContentHeight() const;
    void LateUpdate() override;

protected:
    void BindBody(); // finds "Body" (the clipped part) and "Content" (what it holds)
    void SetPreferred(float height);
    // From start to end over AnimationDuration, then the final value; then done, if any.
    void Animate(float start, float end, float finalValue, std::function<void()> done = {});
    bool Animating() const { return _animating; }

    Platform::Node* Body = nullptr;
    Platform::Node* BodyContent = nullptr;

private:
    bool _animating = false;
    float _from = 0, _to = 0, _final = 0, _time = 0;
    std::function<void()> _done;
};

class HelpItem : public FoldingPart {
public:
    static constexpr const char* cTemplate = "HelpItem";
    // Web addresses, a port allowed after the host.
    static constexpr const char* RegexUrl = R"(http(s)?://([\w\-]+\.)+[\w\-]+(:\d+)?(/[\w\- ./?%&=]*)?)";

    Platform::Text* Summary = nullptr;
    Platform::Text* Description = nullptr;
    HelpData saveHelpDate;
    std::deque<std::pair<Platform::Image*, std::string>> imageLoader;

    void Awake() override;
    void SetContent(const HelpData& data);
    void Switch();
    void SwitchImmediate();
    void CloseImmediate();
    std::string GetAllWords() const;
    void SetActive(bool b);
    std::string GetCategoryName() const { return saveHelpDate.Category; }
    // The texts of the answer in order (the Description part, or its copies around the pictures).
    std::vector<Platform::Text*> AnswerTexts() const;
    std::vector<Platform::Image*> AnswerPictures() const;

private:
    void AddText(const std::string& text);
    void LoadPictures();
    bool _loading = false;
};

class HelpCategoryItem : public FoldingPart {
public:
    static constexpr const char* cTemplate = "HelpCategoryItem";
    static constexpr float cEntryPitch = 65, cPadding = 15;

    Platform::Text* Label = nullptr;
    Platform::Node* Content = nullptr;

    void Awake() override;
    std::vector<HelpItem*> SetCategory(const std::string& label, const std::vector<HelpData>& entries);
    void Switch();
    void UpdateItemNumber(int count, bool forceClose);
    const std::vector<HelpItem*>& Items() const { return _items; }

private:
    std::vector<HelpItem*> _items;
};

} // namespace Tallowmere
