#pragma once
// The process-wide store of the master data: the version check, the download of the thirteen master
// documents, the rank table from the API server, and every lookup of master records and words.
//
// Contract:
// - One instance for the run, on the persistent node (Ensure); a later one removes itself at once and
//   the first stays registered. It is the battle-record store the battle code reads (BattleMasterData).
// - Loads are tasks of this behaviour; their handlers run on the main thread, later, and never after the
//   store is gone. Documents come from the store address (ClientSettings::masterDataURI) + "/public/" +
//   name, fetched fresh each time.
// - Each setter reads a whole document first and replaces its list only when the document could be read;
//   otherwise the list stays as it was and the failed Result names the place ("Items[3].Cost").
// - A document that cannot be read is reported like one that failed to download (the same error text
//   with the reader's message) and is not counted, so a load holding it never reaches 13.
// - Lookups answer in O(1) on average from indexes built by the setters, and find what a scan in list
//   order would find first. They hand out copies and never fail: a missing key gives the not-found record
//   of its kind and an error line in the log (the diagnostic channel; nothing reaches the player).
// - Localized lookups use the game's current language, which the shell owns (Platform::Labels); "ja"
//   until then.
#include "masterdata/BattleMasterData.h"
#include "masterdata/CatalogueRecords.h"
#include "net/Task.h"
#include "platform/Behaviour.h"
#include "platform/Labels.h"
#include "shell/core/ResponseData.h"

#include <cstdint>
#include <fmt/format.h>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

namespace Tallowmere {

class DataManager : public Platform::Behaviour, public BattleMasterData {
public:
    // The number of master documents that make a complete load.
    static constexpr int totalMasterCount = 13;

    using TextHandler = std::function<void(const std::string&)>;
    using ProgressHandler = std::function<void(int)>;

    // The registered store, or nullptr before one exists.
    static DataManager* Instance();
    // The registered store, created on the persistent node when there is none.
    static DataManager& Ensure();

    // ---- loading ----
    // The version check: the connection to the API server (GameManager::CheckConnection), then the
    // "Version" document. onCompleted(true) when its UpdateDate differs from masterVersion (which then
    // takes the new value; always so on the first check of a run). Errors: "サーバーとの接続に失敗しました。"
    // or the document's fetch error text. Either handler may be empty.
    void GetMasterVersion(TextHandler onError, std::function<void(bool)> onCompleted);
    // Downloads and stores all thirteen documents. onNext gets 0 at once, then the number of documents
    // stored so far (13: the load is complete); onError one text per document that failed. "CardWord" is
    // requested once "Cards" has arrived. Each call counts on its own.
    void GetMasterData(ProgressHandler onNext, TextHandler onError);
    // One document fetch: onCompleted with the body, or onError with "ロードに失敗しました。(" + label +
    // ")\n" + the HTTP client's error text.
    static Platform::Task<> LoadMaster(std::string label, std::string address, TextHandler onError,
                                       std::function<void(std::string)> onCompleted);
    // The address of a master document.
    static std::string MasterAddress(std::string_view name);
    // The error text of a document that failed, and of one that arrived but cannot be read.
    static std::string LoadErrorText(std::string_view label, std::string_view why);

    // The rank table: cleared at once, then filled from the authenticated GET "/battles/ranks" (one rank
    // per value of the answer object, in body order). An error answer reaches ErrorCallback unchanged; an
    // answer that cannot be read reaches it as an error whose Response is LoadErrorText("Rank", why).
    void GetRankDetailList(std::function<void()> SuccessCallback, ResponseCallback ErrorCallback);

    // ---- setters (document text); the value is the number of records stored ----
    // The card join of the two documents.
    Platform::Result<size_t> SetCardsMasterFromJson(std::string_view cardJson, std::string_view wordJson);
    Platform::Result<size_t> SetNewsMasterFromJson(std::string_view json);
    // Replaces the help list of that language only.
    Platform::Result<size_t> SetHelpMasterFromJson(std::string_view json, const std::string& lang);
    Platform::Result<size_t> SetWordMasterFromJson(std::string_view json);
    // The same with records.
    void SetCardDetails(std::vector<CardDetail> cards);
    void SetNews(std::vector<NewsDetail> news);
    void SetHelp(std::vector<HelpDetail> help, const std::string& lang);
    void SetWords(std::vector<Word> words);
    void SetRanks(std::vector<RankDetail> ranks);

    // ---- lookups ----
    // Not found: CardId -1, everything else zero or empty; logs "CardDetailが見つかりません！ {id}".
    CardDetail GetCardDetailData(int32_t CardId) const;
    // Not found: a new RankDetail (RankId -1), without a log line.
    RankDetail GetRankDetail(int32_t RankId) const;
    int32_t GetRankCount() const { return static_cast<int32_t>(_RankData.size()); }
    // The first text in that language of the first entry of that key that has one; empty (and an error
    // line) when there is none. No fallback to another language.
    std::string GetWordData(std::string_view Lang, std::string_view Name) const;
    // The same without the error line: for words a document may or may not carry.
    std::optional<std::string> FindWordData(std::string_view Lang, std::string_view Name) const;
    std::string GetWordData(std::string_view Name) const;
    // Every "{0}" replaced by Value; with two values, then every "{1}" of the result by Value2. Values are
    // texts or numbers.
    template <class V>
    std::string GetWordDataWithValue(std::string_view Name, const V& Value) const {
        return ReplaceAll(GetWordData(Name), "{0}", ValueText(Value));
    }
    template <class V1, class V2>
    std::string GetWordDataWithValue(std::string_view Name, const V1& Value1, const V2& Value2) const {
        return ReplaceAll(ReplaceAll(GetWordData(Name), "{0}", ValueText(Value1)), "{1}", ValueText(Value2));
    }
    // The help list of the player's language, or nullptr when no help document of that language was
    // stored.
    const std::vector<HelpDetail>* GetHelpData() const;
    // News of the player's language, highest Priority first. Sorts the stored list (equal priorities keep
    // their order).
    std::vector<NewsDetail> GetNewsDetails();
    // The level reached with Exp (below 0 counts as 0): the Lv of the entry before the first one whose Exp
    // exceeds it, 1 when that is the first entry, the last entry's Lv when none does. 0 and
    // "キャラクターのLv参照失敗" for a missing character or one without level entries.
    int32_t GetCharacterLevel(int32_t characterId, int32_t Exp) const;
    // The Lv of the last level entry; 0 and "キャラクター参照失敗" for a missing character or one without
    // level entries.
    int32_t GetCharacterMaxLevel(int32_t characterId) const;
    static CARD_CATEGORY GetCardCategory(CARD_TYPE type) { return CardCategoryOf(type); }

    // Every "from" in text replaced by "to" (what is put in is not searched again).
    static std::string ReplaceAll(std::string text, std::string_view from, std::string_view to);

    // ---- the player's language ----
    // The language of the texts the lookups hand out ("ja" or "en"): the game's current language (the
    // shell owns it; see Platform::Labels), unless SetLanguage fixed one (tools and tests that run the
    // master data without the shell). An empty text follows the game's language again.
    void SetLanguage(std::string lang) { language_ = std::move(lang); }
    std::string Language() const { return language_.empty() ? Platform::Labels::Language() : language_; }

    // ---- state ----
    // UpdateDate of the last "Version" seen; -1 before the first check.
    int32_t masterVersion = -1;
    bool HasWordData() const { return wordsStored_; }

    const std::vector<CardDetail>& CardDetails() const { return _CardDetailData; }
    const std::vector<NewsDetail>& News() const { return _NewsDetailData; }
    const std::vector<Word>& Words() const { return _WordData; }
    const std::vector<RankDetail>& Ranks() const { return _RankData; }

    void Awake() override;
    void OnDestroy() override;

protected:
    std::vector<NewsDetail> _NewsDetailData;
    std::vector<CardDetail> _CardDetailData;
    std::map<std::string, std::vector<HelpDetail>> _HelpDataDic;
    std::vector<Word> _WordData;
    std::vector<RankDetail> _RankData;

private:
    struct LoadState;
    static constexpr uint32_t cNoEntry = UINT32_MAX;

    template <class V>
    static std::string ValueText(const V& v) {
        if constexpr (std::is_convertible_v<const V&, std::string_view>)
            return std::string(std::string_view(v));
        else
            return fmt::format("{}", v);
    }
    // A stored document, counted and reported; an unreadable one goes to onError instead.
    void Stored(const std::shared_ptr<LoadState>& state, std::string_view label,
                const Platform::Result<size_t>& result);
    void InstallHooks();

    FirstMatchIndex<int32_t> cardIndex_, rankIndex_;
    // key → its first entry; further entries of the same key follow in list order through nextSameWord_
    FirstMatchIndex<std::string_view> wordIndex_;
    std::vector<uint32_t> nextSameWord_;
    bool wordsStored_ = false;
    bool registered_ = false;
    std::string language_; // empty: the game's language
};

// Registers the layout behaviour of the master data ("LocalizeText"); safe to call more than once. (The
// store itself is made with DataManager::Ensure on the persistent node, never from a screen's layout,
// which would end with the screen.)
void RegisterMasterDataBehaviours();

} // namespace Tallowmere
