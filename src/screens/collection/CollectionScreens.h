#pragma once
// The card menu (CardHomeScene), the card list (CardScene) and the character list (CharacterScene).
//
// Every screen takes "sceneButtons" in its layout: {"Button_Back": "CardHomeScene", ...}, the buttons
// that move to another content screen (through ChangeHomeScene) and the screens they lead to; "@back"
// leads back where the player came from (Back()).
#include "api/CardRecords.h"
#include "platform/Behaviour.h"
#include "shell/SceneUtils.h"

#include <map>
#include <string>
#include <vector>

namespace Tallowmere::Platform {
class Image;
class Text;
class Node;
} // namespace Tallowmere::Platform

namespace Tallowmere {

class BaseListView;
class CardAttributeTypeBadge;
class CardThumb;
class PopupLoading;

// What the screens of the collection share: the configured screen buttons.
class CollectionScreen : public SceneUtils {
public:
    static constexpr const char* cBack = "@back";

    void Configure(const nlohmann::json& props) override;
    void Awake() override;
    // Moves to the named screen (ChangeHomeScene).
    virtual void ChangeScene(const std::string& SceneName);
    // The screen before this one (the home screen when there is none).
    virtual std::string BackScene() const;
    // The "@back" buttons: to BackScene().
    virtual void Back() { ChangeScene(BackScene()); }

private:
    std::map<std::string, std::string> sceneButtons_;
};

class CardHomeScene : public CollectionScreen {};

class CardScene : public CollectionScreen {
public:
    using SceneUtils::ShowErrorPopup;
    static constexpr const char* cRowTemplate = "CardListContent6";
    static constexpr int cCardsPerRow = 6;

    BaseListView* CardListContainer = nullptr;
    Platform::Node* CardDetailPopup = nullptr;
    std::vector<st_SingleCard> Cards;
    CardSerialNumbers Serials;

    void Awake() override;
    void Start() override;
    // Builds the list once the art of its cards is decoded.
    void Update() override;
    // Loads the collection, then the copies that can be sent, behind a loading popup.
    void OnGetCards();
    // Rebuilds the list from Cards.
    void RefreshList();
    // Decodes the art of Cards on worker threads (behind the loading popup), then rebuilds the list: the
    // frames of the list then show the art without decoding it.
    void RefreshListWhenArtIsReady();
    // "所有カード": retry or back to the home screen.
    void ShowErrorPopup(const std::string& msg);
    // The card detail of item `index` of Cards, opened from its tile.
    void OpenDetail(int index, CardThumb* tile);

private:
    void HideLoadingPopup();
    std::weak_ptr<Behaviour> loading_;
    bool listWaitsForArt_ = false;
};

class CharacterScene : public CollectionScreen {
public:
    using SceneUtils::ShowErrorPopup;
    static constexpr const char* cRowTemplate = "CharaListContent";
    // The time between the detail's hide clip and its redraw.
    static constexpr double cSwitchDelay = 0.2;

    BaseListView* ListContainer = nullptr;
    Platform::Node* Detail = nullptr;
    float _height = 0;
    Platform::Image* Chara = nullptr;
    Platform::Image* CharaHead = nullptr;
    Platform::Text *TextName = nullptr, *TextLv = nullptr, *TextExp = nullptr, *TextExpNext = nullptr;
    Platform::Text *TextHP = nullptr, *TextAttack = nullptr, *TextAttackCharge = nullptr;
    Platform::Text* TextDescription = nullptr;
    CardAttributeTypeBadge* Attribute = nullptr;
    Platform::Image* ProgressExpNext = nullptr;
    CharacterContainer _characters;

    void Awake() override;
    void Start() override;
    // Redraws the list (the shown character checked) and the detail of chara_id.
    void RefreshDetail(int32_t chara_id);
    // The word "scene_character": back to the home screen.
    void ShowErrorPopup(const std::string& msg);
    int32_t ShownCharacter() const { return shown_; }

    // "12,345": grouped thousands, no decimals.
    static std::string FormatN0(int64_t value);

private:
    void FitDescription();
    int32_t shown_ = -1;
};

// Registers the screens of this library and the shared widgets; safe to call twice.
void RegisterCollectionBehaviours();

} // namespace Tallowmere
