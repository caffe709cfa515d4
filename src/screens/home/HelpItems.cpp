/*
 * Builds help entries and the categories holding them, and folds both by animating one preferred
 * height. SetCategory creates the entries from a template, and SetContent turns each answer into
 * text copies and empty picture slots. A press or a search starts Animate, then LateUpdate moves
 * the height frame by frame and applies it to the clipped body. When an entry has finished
 * opening, its picture queue starts and works itself off one picture at a time. An opening
 * animation aims at defaultHeight, so an entry measures it again after a picture has arrived.
 */
#include "screens/home/HelpItems.h"

#include "masterdata/DataManager.h"
#include "platform/App.h"
#include "platform/Http.h"
#include "platform/LinkText.h"
#include "platform/Templates.h"
#include "shell/core/CommonUtils.h"
#include "shell/core/GameManager.h"
#include "shell/core/WhileAlive.h"

#include <algorithm>

namespace Tallowmere {

using namespace Platform;

namespace {

constexpr const char* kAnswerText = "HelpAnswerText";
constexpr const char* kImageMarker = "<img>";
// Answers may write the API server's address as "{api}" (the sample help links to its pages).
constexpr const char* kApiMarker = "{api}";
constexpr float kMaxPictureWidth = 1000;

// Empty parts are kept, so that n separators give n + 1 parts and a part's index still matches its
// picture: "A<img>" gives "A" and "". The separator must not be empty, or the search would never
// move on.
std::vector<std::string> Split(const std::string& text, const std::string& by) {
    std::vector<std::string> parts;
    size_t start = 0;
    while (true) {
        size_t at = text.find(by, start);
        parts.push_back(text.substr(start, at == std::string::npos ? std::string::npos : at - start));
        if (at == std::string::npos) break;
        start = at + by.size();
    }
    return parts;
}

Task<> NextFrameThen(std::function<void()> action) {
    co_await NextFrame();
    if (action) action();
}

} // namespace

// ---- FoldingPart ----

void FoldingPart::BindBody() {
    Body = Optional("Body");
    BodyContent = Body ? Body->Find("Content") : nullptr;
    Element = Body ? Body->GetBehaviour<LayoutElement>() : nullptr;
    if (Body) Body->SetClipsChildren(true);
}

// During an animation the answer is where it is heading, not the present height; at rest, any
// height other than 0 counts as open.
bool FoldingPart::IsOpen() const {
    if (_animating) return _final < 0;
    return Element && Element->preferredHeight != 0;
}

float FoldingPart::ContentHeight() const {
    return BodyContent ? BodyContent->Size().y : 0;
}

void FoldingPart::SetPreferred(float height) {
    if (Element) Element->preferredHeight = height;
}

// Replaces an animation still running, together with its callback. The start height is set at
// once, so an open part (-1) has a real number to shrink from.
void FoldingPart::Animate(float start, float end, float finalValue, std::function<void()> done) {
    _animating = true;
    _from = start, _to = end, _final = finalValue, _time = 0;
    _done = std::move(done);
    SetPreferred(start);
}

void FoldingPart::LateUpdate() {
    if (_animating) {
        _time += static_cast<float>(App::Current().Time().unscaledDeltaTime);
        // From 0 to 300 over 0.2 s, 0.05 s gives t = 0.25 and a height of 75. A duration of 0 ends
        // on the first update instead of dividing by zero.
        float t = AnimationDuration > 0 ? std::min(1.f, _time / AnimationDuration) : 1.f;
        SetPreferred(_from + (_to - _from) * t);
        if (t >= 1) {
            _animating = false;
            SetPreferred(_final);
            // The flag is already cleared and the callback moved out of the member, so the
            // callback may start another animation.
            if (auto done = std::move(_done)) done();
        }
    }
    // The clipped body is as tall as its preferred height; open, as its content.
    if (Body && Element)
        Body->SetHeight(Element->preferredHeight < 0 ? ContentHeight() : Element->preferredHeight);
}

// ---- HelpItem ----

void HelpItem::Awake() {
    BindBody();
    Summary = Require<Text>("Summary");
    Description = Require<Text>("Description");
    if (auto* header = Optional<Button>("Header"))
        header->onClick.Add(WhileAlive(this, [](HelpItem& i) { i.Switch(); }));
}

void HelpItem::AddText(const std::string& text) {
    Node* parent = Description ? Description->Parent() : nullptr;
    Text* t = parent ? dynamic_cast<Text*>(Templates::Create(kAnswerText, parent)) : nullptr;
    if (!t) return;
    t->SetName("Answer_" + std::to_string(parent->ChildCount()));
    auto* links = t->GetBehaviour<LinkText>();
    if (!links) links = t->AddBehaviour<LinkText>();
    links->opener = [](const std::string& url) { CommonUtils::OpenLink(url); };
    links->SetLinkedText(text, RegexUrl);
}

// The template's own Description stays hidden and only marks the place: text copies and pictures
// become its siblings, in reading order.
void HelpItem::SetContent(const HelpData& data) {
    saveHelpDate = data;
    if (Summary) Summary->SetText(data.Summary);
    std::string description = DataManager::ReplaceAll(data.Description, kApiMarker, GameManager::baseURI());
    if (Description) Description->SetActive(false);
    if (description.find(kImageMarker) != std::string::npos) {
        std::vector<std::string> segments = Split(description, kImageMarker);
        std::vector<std::string> images =
            data.Images.empty() ? std::vector<std::string>() : Split(data.Images, "\n");
        Node* parent = Description ? Description->Parent() : nullptr;
        // Text i comes before picture i: "A<img>B" with one address gives A, picture 0, B. A
        // marker without an address just splits the text, and addresses beyond the number of
        // segments are ignored.
        for (size_t i = 0; i < segments.size(); ++i) {
            if (!segments[i].empty()) AddText(segments[i]);
            if (i < images.size() && !images[i].empty() && parent) {
                auto* picture = parent->Create<Image>("Picture_" + std::to_string(i));
                picture->SetPreserveAspect(true);
                auto* element = picture->AddBehaviour<LayoutElement>();
                // A slot takes no height until its picture has arrived, so a picture that fails
                // leaves no gap of its own.
                element->preferredHeight = 0;
                imageLoader.emplace_back(picture, images[i]);
            }
        }
    } else {
        AddText(description);
    }
    // Measured once laid out, then folded.
    Tasks().Run(NextFrameThen(WhileAlive(this, [](HelpItem& i) {
        i.defaultHeight = i.ContentHeight();
        i.CloseImmediate();
    })));
}

std::vector<Text*> HelpItem::AnswerTexts() const {
    std::vector<Text*> out;
    if (Node* parent = Description ? Description->Parent() : nullptr)
        for (auto& c : parent->Children())
            if (auto* t = dynamic_cast<Text*>(c.get()); t && t != Description && !c->IsDestroyed())
                out.push_back(t);
    if (out.empty() && Description && Description->ActiveSelf()) out.push_back(Description);
    return out;
}

std::vector<Image*> HelpItem::AnswerPictures() const {
    std::vector<Image*> out;
    if (Node* parent = Description ? Description->Parent() : nullptr)
        for (auto& c : parent->Children())
            if (c->Kind() == NodeKind::Image && c->Name().rfind("Picture_", 0) == 0)
                out.push_back(static_cast<Image*>(c.get()));
    return out;
}

// Presses during an animation are ignored. Opening ends at -1, so the body then follows its
// content and can grow as pictures load. The lower bound of 0 covers a defaultHeight that is still
// -1 because nothing has been measured yet.
void HelpItem::Switch() {
    if (Animating()) return;
    if (IsOpen()) {
        Animate(defaultHeight, 0, 0);
    } else {
        Animate(0, std::max(defaultHeight, 0.f), -1, WhileAlive(this, [](HelpItem& i) { i.LoadPictures(); }));
    }
}

void HelpItem::SwitchImmediate() {
    SetPreferred(IsOpen() ? 0 : -1);
}

void HelpItem::CloseImmediate() {
    SetPreferred(0);
}

std::string HelpItem::GetAllWords() const {
    return saveHelpDate.Category + saveHelpDate.Summary + saveHelpDate.Description;
}

void HelpItem::SetActive(bool b) {
    CloseImmediate();
    GetNode().SetActive(b);
}

// Each entry leaves the queue before its picture is fetched, so a failed picture is not tried
// again. The flag keeps a second opening from starting a parallel run.
void HelpItem::LoadPictures() {
    // One after another, each once; the entry's open height follows each picture.
    if (_loading || imageLoader.empty()) return;
    _loading = true;
    // Plain variables rather than a structured binding: the lambdas below capture them.
    auto* picture = imageLoader.front().first;
    // Both values are copied out first, since pop_front destroys the queue's entry.
    const std::string address = imageLoader.front().second;
    imageLoader.pop_front();
    Ref<Image> target(picture);
    auto show = WhileAlive(this, [target](HelpItem& item, Sprite sprite) {
        // Cleared before the LoadPictures call at the end, which would otherwise return at once
        // and leave the rest of the queue unloaded.
        item._loading = false;
        Image* image = target.Get();
        if (image && sprite.picture) {
            float w = static_cast<float>(sprite.picture->width),
                  h = static_cast<float>(sprite.picture->height);
            // Wide pictures shrink to the limit and small ones are not enlarged: 2000 x 800 gets
            // 0.5 and becomes 1000 x 400, while 500 wide stays as it is. The inner bound avoids
            // dividing by a width of 0.
            float scale = std::min(1.f, kMaxPictureWidth / std::max(1.f, w));
            image->SetSprite(sprite);
            if (auto* element = image->GetBehaviour<LayoutElement>()) {
                element->minWidth = w * scale;
                element->minHeight = h * scale;
                element->preferredHeight = h * scale;
            }
            // Measured a frame later, because the layout must first take in the new picture
            // height.
            item.Tasks().Run(
                NextFrameThen(WhileAlive(&item, [](HelpItem& i) { i.defaultHeight = i.ContentHeight(); })));
        }
        item.LoadPictures();
    });
    if (address.rfind("Images/", 0) == 0) {
        // A picture of the game's own.
        if (auto pic = App::Current().Pictures().Get(address)) {
            show(Sprite{address, pic});
        } else {
            CommonUtils::LogWarningFormat("画像ファイルが見つかりません: {0}", address);
            // An empty sprite still goes through show, which clears the flag and moves on to the
            // next picture.
            show(Sprite{});
        }
        return;
    }
    Http::GetPicture(CommonUtils::ResolveAddress(address))
        .OnComplete([show, address](const PictureResponse& r) {
            if (r.error)
                CommonUtils::LogWarningFormat("ヘルプの画像を読み込めません: {} ({})", address, r.errorText);
            show(Sprite{{}, r.picture});
        });
}

// ---- HelpCategoryItem ----

void HelpCategoryItem::Awake() {
    BindBody();
    Label = Require<Text>("Label");
    Content = BodyContent;
    if (!Content) Content = Require("Content");
    if (auto* header = Optional<Button>("Header"))
        header->onClick.Add(WhileAlive(this, [](HelpCategoryItem& c) { c.Switch(); }));
}

std::vector<HelpItem*> HelpCategoryItem::SetCategory(const std::string& label,
                                                     const std::vector<HelpData>& entries) {
    if (Label) Label->SetText(label);
    _items.clear();
    for (size_t i = 0; i < entries.size() && Content; ++i) {
        Node* node = Templates::Create(HelpItem::cTemplate, Content);
        auto* item = node ? node->GetBehaviour<HelpItem>() : nullptr;
        if (!item) continue;
        node->SetName("Entry_" + std::to_string(i));
        item->SetContent(entries[i]);
        _items.push_back(item);
    }
    // An estimate with all questions folded: 4 entries give 4 * 65 + 15 = 275.
    defaultHeight = static_cast<float>(entries.size()) * cEntryPitch + cPadding;
    Tasks().Run(NextFrameThen(WhileAlive(this, [](HelpCategoryItem& c) { c.SetPreferred(0); })));
    return _items;
}

void HelpCategoryItem::Switch() {
    if (Animating()) return;
    if (IsOpen()) {
        // Opened answers make the content taller than the estimate, so the real height is taken
        // before folding; the next unfolding aims at it too.
        defaultHeight = ContentHeight();
        Animate(defaultHeight, 0, 0);
    } else {
        Animate(0, defaultHeight, -1);
    }
}

// Called after a search with the number of entries that match; a category with none is hidden and
// its heights are left alone.
void HelpCategoryItem::UpdateItemNumber(int count, bool forceClose) {
    GetNode().SetActive(count > 0);
    if (count <= 0) return;
    // Read before defaultHeight is overwritten below. An open category moves from its old full
    // height, and one caught while folding starts from where it is. With 3 matches the new target
    // is 3 * 65 + 15 = 210.
    float start = IsOpen() ? defaultHeight : std::max(0.f, Element ? Element->preferredHeight : 0.f);
    defaultHeight = static_cast<float>(count) * cEntryPitch + cPadding;
    if (forceClose) {
        SetPreferred(0);
        return;
    }
    Animate(start, defaultHeight, -1);
}

} // namespace Tallowmere
