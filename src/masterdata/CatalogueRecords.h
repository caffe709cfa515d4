#pragma once
// The catalogue outside battle mechanics: cards with their texts in every language, the word table,
// help and news entries, the rank table and the master-data version. Field names are the keys of the
// master documents (the rank table's keys are the API server's, see RankDetail); enumerations travel as
// integers. All records are plain values.
#include "masterdata/BattleRecords.h"
#include "masterdata/LanguageTexts.h"
#include "net/Json.h"

#include <cstdint>
#include <map>
#include <nlohmann/json.hpp>
#include <string>
#include <string_view>
#include <vector>

namespace Tallowmere {

enum class CARD_RARITY : int32_t { BRONZE = 1, SILVER = 2, GOLD = 3, PLATINUM = 4, LEGEND = 5 };

enum class CARD_TYPE : int32_t {
    ATTACK_STRAIGHT = 1,
    ATTACK_SHORT = 2,
    ATTACK_WAVE = 3,
    ATTACK_TRAP = 4,
    ATTACK_THROW = 5,
    SUPPORT_RECOVER = 6,
    SUPPORT_STRENGH = 7,
    SUPPORT_DEFENCE = 8,
    SPECIAL_PUT = 9,
    SPECIAL_SPECIAL = 10,
    ATTACK_SPECIAL = 11,
};

enum class CARD_CATEGORY : int32_t { ATTACK = 0, SUPPORT = 1, SPECIAL = 2 };

// The category of a card type; a value outside 1 to 11 logs "missig CARD_TYPE" and gives SPECIAL.
CARD_CATEGORY CardCategoryOf(CARD_TYPE type);

// The player's language as the shell set it into the store (DataManager::SetLanguage); "ja" until then and
// while no store exists.
std::string PlayerLanguage();

// One element of "Cards". Name and Description are carried by the document but never shown: the texts
// come from "CardWord".
struct CardDto {
    int32_t CardId = 0;
    int32_t AttackId = 0;
    int32_t Cost = 0;
    CARD_TYPE CardType = static_cast<CARD_TYPE>(0);
    std::string Name;
    std::string Description;
    std::string Thumb;      // picture "Images/Cards/" + Thumb
    std::string ThumbLarge; // picture "Images/Cards/" + ThumbLarge
    CARD_RARITY Rarity = static_cast<CARD_RARITY>(0);
    CARD_ATTRIBUTE Attribute = static_cast<CARD_ATTRIBUTE>(0);
    bool Limited = false;
    TM_FIELDS(CardDto, CardId, AttackId, Cost, CardType, Name, Description, Thumb, ThumbLarge, Rarity,
              Attribute, Limited)
};

// A text in one language: Name and Description in "CardWord", Text in "Word".
struct SingleWord {
    std::string Lang;
    std::string Text;
    std::string Name;
    std::string Description;
    TM_FIELDS(SingleWord, Lang, Text, Name, Description)
};

// One element of "CardWord": the texts of the card whose CardId is Id.
struct CardWordDto {
    int32_t Id = 0;
    std::vector<SingleWord> Data;
    TM_FIELDS(CardWordDto, Id, Data)
};

// A card as the rest of the client sees it, joined from "Cards" and "CardWord". CardId -1 marks the
// not-found record (everything else zero or empty).
struct CardDetail {
    int32_t CardId = 0;
    int32_t AttackId = 0;
    int32_t Cost = 0;
    CARD_TYPE CardType = static_cast<CARD_TYPE>(0);
    std::string Thumb;
    std::string ThumbLarge;
    CARD_RARITY Rarity = static_cast<CARD_RARITY>(0);
    CARD_ATTRIBUTE Attribute = static_cast<CARD_ATTRIBUTE>(0);
    bool Limited = false;
    LanguageTexts NameDic;        // language code → name
    LanguageTexts DescriptionDic; // language code → description

    // The texts in the player's language; empty when the card has none in that language (no fallback).
    std::string Name() const { return Name(PlayerLanguage()); }
    std::string Description() const { return Description(PlayerLanguage()); }
    std::string Name(std::string_view lang) const;
    std::string Description(std::string_view lang) const;
};

// One entry of the word table. Texts may hold "{0}" and "{1}".
struct Word {
    std::string Name;
    std::vector<SingleWord> Data;
    TM_FIELDS(Word, Name, Data)
};

// One help entry; its language is that of its document.
struct HelpDetail {
    int32_t Id = 0;
    std::string CategoryName;
    int32_t CategoryOrder = 0;
    std::string Summary;
    std::string Description; // "<img>" marks where a picture goes
    int32_t Order = 0;
    std::string Images; // picture names, one line per "<img>"
    TM_FIELDS(HelpDetail, Id, CategoryName, CategoryOrder, Summary, Description, Order, Images)
};

struct NewsDetail {
    int32_t NewsId = 0; // also the read flag "Flag_News_Read_" + id
    int32_t Priority = 0;
    std::string Date; // as displayed
    std::string Lang;
    std::string Title;
    std::string Url;
    TM_FIELDS(NewsDetail, NewsId, Priority, Date, Lang, Title, Url)
};

// One rank, from the API server's "/battles/ranks" answer. A default one (RankId -1) is also the
// not-found answer of the rank lookup.
struct RankDetail {
    int32_t RankId = -1;
    std::string Name;
    int32_t MatchingUpperRank1 = 0;
    int32_t MatchingLowerRank1 = 0;
    int32_t MatchingUpperRank2 = 0;
    int32_t MatchingLowerRank2 = 0;
    int32_t PromotionPoint = 0;
    int32_t PelegationPoint = 0;

    RankDetail() = default;
    // Reads one decoded rank object: "rank_id", "rank_name" (its text form), "lower_max"
    // (MatchingUpperRank1), "lower_min" (MatchingLowerRank1), "upper_max" (MatchingUpperRank2),
    // "upper_min" (MatchingLowerRank2), "rank_up_points" (PromotionPoint), "derank_points"
    // (PelegationPoint); integers are narrowed to 32 bits. A missing key or a value that is not an
    // integer leaves that field as it is and, when error is given, describes the first such problem there.
    explicit RankDetail(const nlohmann::json& rank, std::string* error = nullptr);
    explicit RankDetail(const nlohmann::ordered_json& rank, std::string* error = nullptr);
};

// The "Version" document.
struct VERSION_PARAMS {
    int32_t UpdateDate = 0; // changes whenever the master data is republished
    TM_FIELDS(VERSION_PARAMS, UpdateDate)
};

// Reading of list documents (a JSON array of records) with the master-document reader; "[]" gives an
// empty list. Errors name the place as "Items[3].Cost". Instantiated for the element records of the list
// documents: CardDto, CardWordDto, NewsDetail, HelpDetail, Word, AttackDetail, DebuffDetail, ObjectDetail.
namespace JsonHelper {
template <class T>
Platform::Result<std::vector<T>> FromJson(std::string_view json);
} // namespace JsonHelper

// The card join: for each card in document order, one CardDetail for each "CardWord" entry with its id,
// in document order. Cards without texts are left out, texts without a card are ignored. Fails, naming
// the entry, when one entry carries a language twice (the texts could not be told apart). The texts are
// moved into the cards.
Platform::Result<std::vector<CardDetail>> JoinCards(const std::vector<CardDto>& cards,
                                                    std::vector<CardWordDto> words);

} // namespace Tallowmere
