#pragma once
// What the player owns, as the card, deck and character answers carry it, and the containers the screens
// keep: the collection and deck records with the conversions between one entry per card and one entry
// per copy, the serial-numbered copies that can be sent, the sending and history records, and the
// player's characters with their levels.
#include "net/Json.h"
#include "shell/core/TimeUtil.h"

#include <cstdint>
#include <string>
#include <vector>

namespace Tallowmere {

// One card of the collection (Quantity copies owned, or in a deck); ItemNew: not yet looked at.
struct st_SingleCard {
    int32_t CardId = 0;
    int32_t Quantity = 0;
    bool ItemNew = false;
    bool operator==(const st_SingleCard&) const = default;
};

// One copy of a card in a deck; a deck's cards travel as one entry per copy, in deck order.
struct st_SingleDeckCard {
    int32_t CardId = 0;
    bool operator==(const st_SingleDeckCard&) const = default;
};

// A deck, with the numbers of its attack, support and special cards.
struct st_SingleDeck {
    int32_t DeckId = 0;
    std::string DeckName;
    int32_t CharacterId = 0;
    int32_t Type_Attack = 0;
    int32_t Type_Support = 0;
    int32_t Type_Special = 0;
    bool operator==(const st_SingleDeck&) const = default;
};

// One entry per copy → one entry per card, in order of first appearance (ItemNew false).
std::vector<st_SingleCard> ConvertSingleDeckCardToSingleCard(const std::vector<st_SingleDeckCard>& cards);
// One entry per card → Quantity copies of each, entry after entry.
std::vector<st_SingleDeckCard> ConvertSingleCardToSingleDeckCard(const std::vector<st_SingleCard>& cards);

// ---- request bodies ----

struct SendSelectedDeckParams {
    int32_t default_deck = 0;
    TM_FIELDS(SendSelectedDeckParams, default_deck)
};

struct SendCardTypes {
    int32_t attack = 0;
    int32_t support = 0;
    int32_t special = 0;
    TM_FIELDS(SendCardTypes, attack, support, special)
};

struct SendDeckParams {
    int32_t character_id = 0;
    std::string deck_name;
    std::vector<int32_t> cards; // the card id of every copy, in deck order
    SendCardTypes types;
    TM_FIELDS(SendDeckParams, character_id, deck_name, cards, types)
};
// The body of a new or changed deck (a new deck's id is the server's to give).
SendDeckParams MakeSendDeckParams(const st_SingleDeck& deck, const std::vector<st_SingleDeckCard>& cards);

struct GetSendCardParams {
    int64_t target_id = 0;
    TM_FIELDS(GetSendCardParams, target_id)
};

// ---- answers ----

// One serial-numbered copy that can be sent.
struct st_singleSerial {
    int64_t unique_id = 0;
    int64_t serial_number = 0;
    int32_t card_id = 0;
    TM_FIELDS(st_singleSerial, unique_id, serial_number, card_id)
    bool operator==(const st_singleSerial&) const = default;
};

// The sendable copies in answer order.
class CardSerialNumbers {
public:
    void Add(const st_singleSerial& single) { serials_.push_back(single); }
    // The copies of that card, in list order (a new list).
    std::vector<st_singleSerial> GetSerials(int32_t card_id) const;
    const std::vector<st_singleSerial>& All() const { return serials_; }
    size_t Count() const { return serials_.size(); }

private:
    std::vector<st_singleSerial> serials_;
};

struct GetSendCardARKData {
    int32_t card_id = 0;
    double paid_ark = 0;
    double free_ark = 0;
    double send_fee = 0;
    TM_FIELDS(GetSendCardARKData, card_id, paid_ark, free_ark, send_fee)
};

struct GetSendCardUserData {
    int64_t user_id = 0;
    std::string display_name;
    std::string icon_uri;
    TM_FIELDS(GetSendCardUserData, user_id, display_name, icon_uri)
};

struct GetSendCardResponse {
    GetSendCardARKData card_data;
    GetSendCardUserData user;
    TM_FIELDS(GetSendCardResponse, card_data, user)
};

enum class HistoryCategory : int32_t { SEND_HISTORY = 0, RECEIVE_HISTORY = 1 };

struct st_CardHistroyTarget {
    int64_t user_id = 0;
    std::string icon_uri;
    std::string display_name;
};

// One sent or received copy.
struct st_CardHistroy {
    int64_t history_id = 0;
    int64_t user_id = 0;
    int32_t card_id = 0;
    TimePoint created_at{};
    st_CardHistroyTarget target;
};

// One of the player's characters; level is worked out from the experience with the level table.
struct SingleCharacter {
    int32_t character_id = 0;
    int32_t experience = 0;
    int32_t level = 0;
};

// The player's characters in answer order.
class CharacterContainer {
public:
    void SetSingleCharacter(const SingleCharacter& single) { characters_.push_back(single); }
    // The first entry with that id; a record with character_id -1 (and a log line) when there is none.
    SingleCharacter GetCharacter(int32_t CharacterId) const;
    const std::vector<SingleCharacter>& All() const { return characters_; }
    size_t Count() const { return characters_.size(); }

private:
    std::vector<SingleCharacter> characters_;
};

// ---- decoding of the answers (numbers also accepted as numeric texts where the answers allow it) ----
namespace CardAnswers {
Platform::Result<std::vector<st_SingleCard>> CardList(std::string_view body);
Platform::Result<std::vector<st_SingleDeck>> DeckList(std::string_view body);
Platform::Result<std::vector<st_SingleDeckCard>> DeckCardList(std::string_view body);
Platform::Result<CardSerialNumbers> SerialList(std::string_view body);
Platform::Result<std::vector<st_CardHistroy>> HistoryList(std::string_view body);
// Levels from the master data's level table (DataManager::GetCharacterLevel).
Platform::Result<CharacterContainer> CharacterList(std::string_view body);
} // namespace CardAnswers

} // namespace Tallowmere
