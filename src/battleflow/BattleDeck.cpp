#include "battleflow/BattleDeck.h"

#include "api/CharacterRequest.h"
#include "api/UserCardRequest.h"
#include "platform/Random.h"

namespace Tallowmere {

void ShuffleDeck(std::vector<st_SingleDeckCard>& deck) {
    const int count = static_cast<int>(deck.size());
    auto& random = Platform::BaseRandom::Global();
    for (int i = 0; i < count; ++i) {
        int j = random.Range(0, count);
        std::swap(deck[static_cast<size_t>(i)], deck[static_cast<size_t>(j)]);
    }
}

void LoadBattleDeck(int32_t SelectedDeckId, std::weak_ptr<void> owner,
                    std::function<void(BattleDeckLoad)> onLoaded,
                    std::function<void(const std::string&)> onError) {
    auto fail = [owner, onError](const std::string& text) {
        if (!owner.expired()) onError(text);
    };
    UserCardRequest::GetDeckListFromApi(
        [=](std::vector<st_SingleDeck> decks) {
            if (owner.expired()) return;
            auto load = std::make_shared<BattleDeckLoad>();
            for (const auto& deck : decks)
                if (deck.DeckId == SelectedDeckId) {
                    load->CharaId = deck.CharacterId;
                    break;
                }
            UserCardRequest::GetDeckCardListFromApi(
                SelectedDeckId,
                [=](std::vector<st_SingleDeckCard> cards) {
                    if (owner.expired()) return;
                    load->Cards = std::move(cards);
                    CharacterRequest::GetCharacters(
                        [=](CharacterContainer characters) {
                            if (owner.expired()) return;
                            load->CharaLv = characters.GetCharacter(load->CharaId).level;
                            onLoaded(std::move(*load));
                        },
                        [fail](const ResponseData& answer) { fail(answer.Response); });
                },
                fail);
        },
        fail);
}

} // namespace Tallowmere
