#pragma once
// The deck choice before a battle: the player's decks as tiles, two to a row; a press on a tile selects
// it, OK saves the choice as the player's deck and reports it. Without a cancel handler there is no
// cancel button. Load failures offer to load again.
#include "platform/Text.h"
#include "platform/Widgets.h"
#include "screens/widgets/DeckInfo.h"
#include "shell/core/BasePopup.h"

#include <functional>
#include <map>
#include <vector>

namespace Tallowmere {

class PopupSelectDeck : public BasePopup {
public:
    static constexpr const char* cTemplate = "PopupSelectDeck";
    static constexpr float cRowPitch = 180;

    Platform::Node* Loading = nullptr;
    Platform::ScrollView* DeckListContainer = nullptr;
    Platform::Button* Button_OK = nullptr;
    Platform::Button* Button_Cancel = nullptr;
    std::function<void(const DeckView&)> callback_changed;
    std::function<void()> callback_canceled;
    std::vector<DeckView> DeckList;
    int32_t SelectedNewDeckId = 0;

    static PopupSelectDeck* Create(Platform::Node* parent = nullptr);
    void Awake() override;
    void Show(std::function<void(const DeckView&)> onChanged, std::function<void()> onCanceled);
    void LoadDeckList();
    void Select(int32_t deckId);
    void OK();
    void Cancel();
    const std::vector<DeckInfo*>& Tiles() const { return _tiles; }
    bool Busy() const { return Loading && Loading->ActiveSelf(); }

private:
    void Draw();
    void SetBusy(bool busy);
    void Close(bool runCancel);
    std::map<int32_t, int32_t> _characters; // character id -> level
    std::vector<DeckInfo*> _tiles;
    bool _closing = false;
};

} // namespace Tallowmere
