/*
 * Joins cards with their texts, reads rank objects key by key and parses list documents through
 * the master-document reader. JoinCards takes parsed lists, such as FromJson gives for CardDto and
 * CardWordDto, and fills the two dictionaries that CardDetail::Name and Description later search.
 * List and join errors come back as a failed Result; rank problems go to an optional string while
 * the readable fields are still filled.
 */
#include "masterdata/CatalogueRecords.h"

#include "masterdata/DataManager.h"
#include "masterdata/MasterReader.h"
#include "shell/core/CommonUtils.h"

#include <algorithm>
#include <fmt/format.h>
#include <utility>

namespace Tallowmere {

CARD_CATEGORY CardCategoryOf(CARD_TYPE type) {
    switch (type) {
    case CARD_TYPE::ATTACK_STRAIGHT:
    case CARD_TYPE::ATTACK_SHORT:
    case CARD_TYPE::ATTACK_WAVE:
    case CARD_TYPE::ATTACK_TRAP:
    case CARD_TYPE::ATTACK_THROW:
    case CARD_TYPE::ATTACK_SPECIAL:
        return CARD_CATEGORY::ATTACK;
    case CARD_TYPE::SUPPORT_RECOVER:
    case CARD_TYPE::SUPPORT_STRENGH:
    case CARD_TYPE::SUPPORT_DEFENCE:
        return CARD_CATEGORY::SUPPORT;
    case CARD_TYPE::SPECIAL_PUT:
    case CARD_TYPE::SPECIAL_SPECIAL:
        return CARD_CATEGORY::SPECIAL;
    }
    // Card types travel as plain integers, so a value without an enumerator, such as the 0 of a
    // default CardDto, matches no case and ends up here.
    CommonUtils::LogError("missig CARD_TYPE");
    return CARD_CATEGORY::SPECIAL;
}

std::string PlayerLanguage() {
    const DataManager* dm = DataManager::Instance();
    return dm ? dm->Language() : Platform::Labels::Language();
}

namespace {
// An absent language and a stored empty text look the same to the caller: both give an empty
// string.
std::string Entry(const LanguageTexts& dic, std::string_view lang) {
    auto it = dic.find(lang);
    return it == dic.end() ? std::string() : it->second;
}
} // namespace

std::string CardDetail::Name(std::string_view lang) const {
    return Entry(NameDic, lang);
}

std::string CardDetail::Description(std::string_view lang) const {
    return Entry(DescriptionDic, lang);
}

// ---- rank objects ----

namespace {
template <class J>
void ReadRank(const J& rank, RankDetail& out, std::string* error) {
    // Keeps only the first problem and relies on the caller passing an empty string: text already
    // in it would hide what is found here.
    auto fail = [&](std::string why) {
        if (error && error->empty()) *error = std::move(why);
    };
    if (!rank.is_object()) {
        fail("a rank is not an object");
        return;
    }
    auto integer = [&](const char* key, int32_t& field) {
        auto it = rank.find(key);
        if (it == rank.end()) return fail(fmt::format("{}: missing", key));
        // Whole floats count as integers too: 100.0 is read as 100, while 100.5 truncates to 100,
        // compares unequal and is reported.
        if (it->is_number_integer()) {
            // Narrowing wraps instead of failing: 4294967297 becomes 1.
            field = static_cast<int32_t>(it->template get<int64_t>());
        } else if (it->is_number_float() &&
                   it->template get<double>() ==
                       static_cast<double>(static_cast<int64_t>(it->template get<double>()))) {
            field = static_cast<int32_t>(static_cast<int64_t>(it->template get<double>()));
        } else {
            fail(fmt::format("{}: expected an integer", key));
        }
    };
    // Each field is read on its own, so a problem in one does not stop those after it.
    integer("rank_id", out.RankId);
    // A name that is not a string is kept as its JSON text, so the number 7 becomes "7".
    if (auto it = rank.find("rank_name"); it == rank.end())
        fail("rank_name: missing");
    else
        out.Name = it->is_string() ? it->template get<std::string>() : it->dump();
    integer("rank_up_points", out.PromotionPoint);
    integer("derank_points", out.PelegationPoint);
    integer("lower_max", out.MatchingUpperRank1);
    integer("lower_min", out.MatchingLowerRank1);
    integer("upper_max", out.MatchingUpperRank2);
    integer("upper_min", out.MatchingLowerRank2);
}
} // namespace

RankDetail::RankDetail(const nlohmann::json& rank, std::string* error) {
    ReadRank(rank, *this, error);
}

RankDetail::RankDetail(const nlohmann::ordered_json& rank, std::string* error) {
    ReadRank(rank, *this, error);
}

// ---- list documents ----

namespace JsonHelper {
template <class T>
Platform::Result<std::vector<T>> FromJson(std::string_view json) {
    return MasterReader::ReadList<T>(json);
}
// The template body is visible only in this source, so other sources can link FromJson only for
// the record types listed here.
template Platform::Result<std::vector<CardDto>> FromJson<CardDto>(std::string_view);
template Platform::Result<std::vector<CardWordDto>> FromJson<CardWordDto>(std::string_view);
template Platform::Result<std::vector<NewsDetail>> FromJson<NewsDetail>(std::string_view);
template Platform::Result<std::vector<HelpDetail>> FromJson<HelpDetail>(std::string_view);
template Platform::Result<std::vector<Word>> FromJson<Word>(std::string_view);
template Platform::Result<std::vector<AttackDetail>> FromJson<AttackDetail>(std::string_view);
template Platform::Result<std::vector<DebuffDetail>> FromJson<DebuffDetail>(std::string_view);
template Platform::Result<std::vector<ObjectDetail>> FromJson<ObjectDetail>(std::string_view);
} // namespace JsonHelper

// ---- the card join ----

Platform::Result<std::vector<CardDetail>> JoinCards(const std::vector<CardDto>& cards,
                                                    std::vector<CardWordDto> words) {
    using Joined = Platform::Result<std::vector<CardDetail>>;
    // The entries by id, each id's in document order, so the join keeps the order of a nested scan.
    std::vector<std::pair<int32_t, uint32_t>> byId(words.size());
    for (size_t i = 0; i < words.size(); ++i)
        byId[i] = {words[i].Id, static_cast<uint32_t>(i)};
    // Pairs compare by id, then by index, so equal ids keep document order without a stable sort:
    // ids 7, 3, 7 become (3, 1), (7, 0), (7, 2).
    std::sort(byId.begin(), byId.end());
    auto textsOf = [&](int32_t id) {
        // The comparison looks at ids only, so the 0 in the probe plays no part; an id without
        // texts gives an empty range.
        return std::equal_range(byId.begin(), byId.end(), std::pair<int32_t, uint32_t>{id, 0},
                                [](const auto& a, const auto& b) { return a.first < b.first; });
    };

    // An entry's texts are copied for all but the last card that uses them, and moved for that one.
    std::vector<uint32_t> usesLeft(words.size(), 0);
    // Has to finish before the join starts, since moving depends on knowing the last use. Two
    // cards with CardId 7 give each entry of id 7 a count of 2: the first card copies, the second
    // moves.
    for (const CardDto& card : cards)
        for (auto [it, end] = textsOf(card.CardId); it != end; ++it)
            ++usesLeft[it->second];

    std::vector<CardDetail> joined;
    joined.reserve(cards.size());
    for (const CardDto& card : cards) {
        for (auto [it, end] = textsOf(card.CardId); it != end; ++it) {
            uint32_t w = it->second;
            // This reference holds only until the next emplace_back, which may reallocate when
            // cards have several entries.
            CardDetail& detail = joined.emplace_back();
            detail.CardId = card.CardId;
            detail.AttackId = card.AttackId;
            detail.Cost = card.Cost;
            detail.CardType = card.CardType;
            detail.Thumb = card.Thumb;
            detail.ThumbLarge = card.ThumbLarge;
            detail.Rarity = card.Rarity;
            detail.Attribute = card.Attribute;
            detail.Limited = card.Limited;
            bool last = --usesLeft[w] == 0;
            auto& data = words[w].Data;
            detail.NameDic.reserve(data.size());
            detail.DescriptionDic.reserve(data.size());
            for (size_t k = 0; k < data.size(); ++k) {
                SingleWord& text = data[k];
                auto name = detail.NameDic.try_emplace(text.Lang);
                // Lang is the key of both dictionaries and part of the message, so it is not moved
                // out like the texts. Failing here drops the cards joined so far.
                if (!name.second)
                    return Joined::Fail(
                        fmt::format("Items[{}].Data[{}].Lang: the texts of card {} hold \"{}\" twice", w, k,
                                    card.CardId, text.Lang));
                auto& description = detail.DescriptionDic[text.Lang];
                if (last) {
                    name.first->second = std::move(text.Name);
                    description = std::move(text.Description);
                } else {
                    name.first->second = text.Name;
                    description = text.Description;
                }
            }
        }
    }
    return joined;
}

} // namespace Tallowmere
