/*
 * Downloads the master documents, turns each into a list that replaces the old one whole, and
 * answers lookups from those lists. GetMasterData starts one task per document; its body goes to a
 * setter, and Stored turns the outcome into a progress count or an error text. Cards take two
 * documents, so the first waits in a LoadState shared by the callbacks of one load. Where a list
 * has an index, the index is rebuilt in the same setter because it holds positions in that list.
 * Awake registers the single instance and hooks it into the shell; OnDestroy undoes both.
 */
#include "masterdata/DataManager.h"

#include "masterdata/LocalizeText.h"
#include "masterdata/MasterReader.h"
#include "platform/App.h"
#include "platform/Http.h"
#include "platform/LocalText.h"
#include "platform/Node.h"
#include "platform/Templates.h"
#include "shell/core/CommonUtils.h"
#include "shell/core/GameManager.h"
#include "shell/core/WebRequest.h"

#include <algorithm>

namespace Tallowmere {

using namespace Platform;

namespace {

// Does not own the store, which belongs to its node. Awake sets it and OnDestroy clears it, so
// code holding no pointer of its own can ask whether a store still exists.
DataManager* g_instance = nullptr;

// Shown on the start screen before any word table exists: in the player's language here.
std::string ConnectionFailed() {
    return Platform::LocalText::Bilingual("サーバーとの接続に失敗しました。",
                                          "Could not connect to the server.")
        .Resolve();
}

// The documents that a full load requests at once, in this order; "Cards" has no setter of its own (it
// waits for "CardWord"), and "CardWord" is requested once "Cards" is in.
struct DocumentStep {
    // Goes into error texts and log lines, while path goes into the address. The two differ for
    // the help documents: "Help(ja)" is fetched as "Help_ja".
    const char* label;
    const char* path;
    // Null marks the document that GetMasterData hands to its own card callback. The lambdas below
    // capture nothing, which is what lets them convert to plain function pointers in a constexpr
    // table.
    Result<size_t> (*store)(DataManager&, std::string_view);
};
// Twelve entries plus "CardWord" make the 13 of totalMasterCount, so a change here has to change
// that constant too. The order is only that of the requests; answers may arrive in another one.
constexpr DocumentStep kFirstDocuments[] = {
    {"Common", "Common", [](DataManager& d, std::string_view t) { return d.SetCommonMasterFromJson(t); }},
    {"News", "News", [](DataManager& d, std::string_view t) { return d.SetNewsMasterFromJson(t); }},
    {"Cards", "Cards", nullptr},
    {"Attacks", "Attacks", [](DataManager& d, std::string_view t) { return d.SetAttacksMasterFromJson(t); }},
    {"Timelines", "Timelines",
     [](DataManager& d, std::string_view t) { return d.SetTimelinesMasterFromJson(t); }},
    {"SourcePos", "SourcePos",
     [](DataManager& d, std::string_view t) { return d.SetSourcePosMasterFromJson(t); }},
    {"Debuff", "Debuff", [](DataManager& d, std::string_view t) { return d.SetDebuffMasterFromJson(t); }},
    {"Character", "Character",
     [](DataManager& d, std::string_view t) { return d.SetCharacterMasterFromJson(t); }},
    {"Object", "Object", [](DataManager& d, std::string_view t) { return d.SetObjectMasterFromJson(t); }},
    {"Help(ja)", "Help_ja",
     [](DataManager& d, std::string_view t) { return d.SetHelpMasterFromJson(t, "ja"); }},
    {"Help(en)", "Help_en",
     [](DataManager& d, std::string_view t) { return d.SetHelpMasterFromJson(t, "en"); }},
    {"Word", "Word", [](DataManager& d, std::string_view t) { return d.SetWordMasterFromJson(t); }},
};
constexpr const char* cCardWordLabel = "CardWord";

// How each list is keyed.
const auto kCardId = [](const CardDetail& c) { return c.CardId; };
const auto kRankId = [](const RankDetail& r) { return r.RankId; };
// The view points into the Word's own Name, so it holds only while that element stays where it is
// and keeps its text.
const auto kWordName = [](const Word& w) { return std::string_view(w.Name); };
// The word index is a different instantiation of the template, yet FindWordData compares its
// result with this constant as well, so both must share the value.
constexpr size_t npos = FirstMatchIndex<int32_t>::npos;

Result<size_t> Failed(std::string why) {
    return Result<size_t>::Fail(std::move(why));
}

// The card join of a read "Cards" with the text of "CardWord".
Result<std::vector<CardDetail>> JoinWithTexts(const std::vector<CardDto>& cards, std::string_view wordJson) {
    // Only the word text is parsed here. The cards are taken by const reference and stay with the
    // caller, whatever the outcome.
    auto words = JsonHelper::FromJson<CardWordDto>(wordJson);
    if (!words) return Result<std::vector<CardDetail>>::Fail(words.Error());
    return JoinCards(cards, std::move(words).Value());
}

// The rank answer: one object whose values are the ranks, in body order.
Result<std::vector<RankDetail>> ReadRanks(const std::string& body) {
    using Fail = Result<std::vector<RankDetail>>;
    // ordered_json keeps the keys in body order, where the plain json type would sort them. The
    // final false turns exceptions off: malformed text gives a discarded value, tested next.
    auto parsed = nlohmann::ordered_json::parse(body, nullptr, false);
    if (parsed.is_discarded()) return Fail::Fail("not JSON");
    if (!parsed.is_object()) return Fail::Fail("expected an object of ranks");
    std::vector<RankDetail> ranks;
    ranks.reserve(parsed.size());
    for (auto& [key, value] : parsed.items()) {
        std::string why;
        // The constructor reports trouble through why, which is fresh for each rank. One bad rank
        // rejects the whole answer, so a partly filled table is not returned.
        RankDetail rank(value, &why);
        if (!why.empty()) return Fail::Fail("rank \"" + key + "\": " + why);
        ranks.push_back(std::move(rank));
    }
    return ranks;
}

} // namespace

// What one call of GetMasterData keeps while its documents arrive.
struct DataManager::LoadState {
    int count = 0;
    ProgressHandler onNext;
    TextHandler onError;
    std::vector<CardDto> cards; // "Cards", read, until "CardWord" arrives
};

// ---- the one instance ----

DataManager* DataManager::Instance() {
    return g_instance;
}

// Only creates the node and the behaviour; g_instance is left to Awake, which also decides what
// happens to a duplicate.
DataManager& DataManager::Ensure() {
    if (g_instance) return *g_instance;
    Node* node = App::Current().Persistent().Create("DataManager");
    return *node->AddBehaviour<DataManager>();
}

void DataManager::Awake() {
    // A duplicate takes its whole node with it. It returns before registered_ is set, so its own
    // OnDestroy later leaves the first store's registration and hooks alone.
    if (g_instance && g_instance != this) {
        CommonUtils::Log("DataManager already exists; the new one removes itself");
        GetNode().Destroy();
        return;
    }
    g_instance = this;
    registered_ = true;
    // Must come before InstallHooks, which skips the word lookup when there is no GameManager.
    GameManager::Ensure();
    InstallHooks();
}

void DataManager::OnDestroy() {
    // Without this test a duplicate being removed would clear the hooks that the registered store
    // still serves.
    if (!registered_ || g_instance != this) return;
    g_instance = nullptr;
    registered_ = false;
    CommonUtils::SetStoreVersionSource({});
    // The manager may already be gone at this point, so it is asked for and tested rather than
    // assumed.
    if (auto* gm = GameManager::Instance()) gm->SetWordLookup({});
}

// The manager's popups take their words from here, and the update check its store version; both go
// through Instance(), so they never reach a store that is gone.
void DataManager::InstallHooks() {
    if (auto* gm = GameManager::Instance()) {
        // Before a word document is stored the answer is nullopt, so the caller can tell "no table
        // yet" from a word. Afterwards a missing key gives an empty text and an error line from
        // GetWordData.
        gm->SetWordLookup([](std::string_view lang, const std::string& key) -> std::optional<std::string> {
            const DataManager* dm = Instance();
            if (!dm || !dm->HasWordData()) return std::nullopt;
            return dm->GetWordData(lang, key);
        });
    }
    // Gives an empty version until the common parameters have been read.
    CommonUtils::SetStoreVersionSource([] {
        const DataManager* dm = Instance();
        return dm && dm->HasCommonParams() ? dm->CommonParams.Version_Android : std::string();
    });
}

// ---- loading ----

std::string DataManager::MasterAddress(std::string_view name) {
    return GameManager::Settings().masterDataURI + "/public/" + std::string(name);
}

std::string DataManager::LoadErrorText(std::string_view label, std::string_view why) {
    return Platform::LocalText::Bilingual("ロードに失敗しました。({0})\n{1}",
                                          "Could not load the data ({0}).\n{1}")
        .Format(std::string(label), std::string(why))
        .Resolve();
}

// The texts and handlers are taken by value because the coroutine keeps them in its frame across
// the co_await; references could dangle once the calling expression has ended. Exactly one of the
// two handlers is due per fetch.
Task<> DataManager::LoadMaster(std::string label, std::string address, TextHandler onError,
                               std::function<void(std::string)> onCompleted) {
    HttpCall call = Http::Get(address);
    HttpResponse answer = co_await call;
    if (answer.error) {
        if (onError) onError(LoadErrorText(label, answer.errorText));
        co_return;
    }
    if (onCompleted) onCompleted(std::move(answer.body));
}

void DataManager::GetMasterVersion(TextHandler onError, std::function<void(bool)> onCompleted) {
    // CheckConnection belongs to the GameManager, so its handlers may run after this store has
    // ended; they test this pointer before touching it. versionArrived can use plain this because
    // it runs inside one of this behaviour's own tasks.
    std::weak_ptr<Behaviour> alive = weak_from_this();
    auto versionArrived = [this, onError, onCompleted](std::string text) {
        auto version = MasterReader::ReadObject<VERSION_PARAMS>(text);
        if (!version) {
            // An unreadable version leaves masterVersion as it was, so the next check still
            // compares with the last good value.
            CommonUtils::LogErrorFormat("Version を読み取れません: {}", version.Error());
            if (onError) onError(LoadErrorText("Version", version.Error()));
            return;
        }
        // Taken at once: a second check reports no change even before the documents are reloaded.
        bool changed = version->UpdateDate != masterVersion;
        // Compared by inequality, not by order: with 7 stored, a document saying 5 reports a
        // change and 5 becomes the stored value. It is set before onCompleted, so the handler
        // already sees the new one.
        masterVersion = version->UpdateDate;
        if (onCompleted) onCompleted(changed);
    };
    GameManager::Ensure().CheckConnection(
        [this, alive, onError, versionArrived] {
            if (alive.expired()) return;
            Tasks().Run(LoadMaster("Version", MasterAddress("Version"), onError, versionArrived));
        },
        [alive, onError](const ResponseData&) {
            if (!alive.expired() && onError) onError(ConnectionFailed());
        });
}

void DataManager::Stored(const std::shared_ptr<LoadState>& state, std::string_view label,
                         const Result<size_t>& result) {
    if (!result) {
        CommonUtils::LogErrorFormat("{} を読み取れません: {}", label, result.Error());
        if (state->onError) state->onError(LoadErrorText(label, result.Error()));
        return;
    }
    // Raised before the handler runs, so the first stored document reports 1, following the 0 that
    // GetMasterData sends at the start.
    ++state->count;
    if (state->onNext) state->onNext(state->count);
}

void DataManager::GetMasterData(ProgressHandler onNext, TextHandler onError) {
    // This function returns long before the documents arrive; the callbacks share ownership, and
    // the state ends with the last of them.
    auto state = std::make_shared<LoadState>();
    state->onNext = std::move(onNext);
    state->onError = std::move(onError);
    if (state->onNext) state->onNext(0);

    // "Cards" counts as soon as it is read, though the card list changes only after the join. If
    // "CardWord" then fails, the load stops at 12 with the old cards in place. If "Cards" itself
    // fails, "CardWord" is not requested, so the load reaches 11 at most with a single error text.
    auto cardsArrived = [this, state](std::string text) {
        auto cards = JsonHelper::FromJson<CardDto>(text);
        if (!cards) return Stored(state, "Cards", Failed(cards.Error()));
        state->cards = std::move(cards).Value();
        Stored(state, "Cards", state->cards.size());
        Tasks().Run(LoadMaster(cCardWordLabel, MasterAddress("CardWord"), state->onError,
                               [this, state](std::string words) {
                                   auto joined = JoinWithTexts(state->cards, words);
                                   // Emptied before the result is tested, so the waiting records
                                   // are released whether or not the join succeeded.
                                   state->cards.clear();
                                   if (!joined) return Stored(state, cCardWordLabel, Failed(joined.Error()));
                                   SetCardDetails(std::move(joined).Value());
                                   Stored(state, cCardWordLabel, _CardDetailData.size());
                               }));
    };
    for (const DocumentStep& step : kFirstDocuments) {
        if (!step.store) {
            Tasks().Run(LoadMaster(step.label, MasterAddress(step.path), state->onError, cardsArrived));
            continue;
        }
        // The callback keeps a pointer to the table entry, which is valid after this function
        // returns because the table has static storage.
        Tasks().Run(LoadMaster(
            step.label, MasterAddress(step.path), state->onError,
            [this, state, s = &step](std::string text) { Stored(state, s->label, s->store(*this, text)); }));
    }
}

void DataManager::GetRankDetailList(std::function<void()> SuccessCallback, ResponseCallback ErrorCallback) {
    // Also empties the index, so GetRankDetail answers "not found" while the request runs. A
    // failed request leaves the table empty instead of bringing the old ranks back.
    SetRanks({});
    std::weak_ptr<Behaviour> alive = weak_from_this();
    Tasks().Run(WebRequest::AuthedRequest(
        "GET", WebRequest::RankList, std::nullopt,
        [this, alive, SuccessCallback, ErrorCallback](const ResponseData& answer) {
            // a replay after a token renewal runs globally and may outlive the store
            if (alive.expired()) return;
            if (answer.Error) {
                if (ErrorCallback) ErrorCallback(answer);
                return;
            }
            auto ranks = ReadRanks(answer.Response);
            if (!ranks) {
                CommonUtils::LogErrorFormat("ランク表を読み取れません: {}", ranks.Error());
                // The request itself succeeded, so the error flag is set here, while the response
                // code is still the one the server gave.
                if (ErrorCallback)
                    ErrorCallback({true, LoadErrorText("Rank", ranks.Error()), answer.ResponseCode});
                return;
            }
            // Stored before the callback, which can therefore read the new ranks straight away.
            SetRanks(std::move(ranks).Value());
            if (SuccessCallback) SuccessCallback();
        }));
}

// ---- setters ----

void DataManager::SetCardDetails(std::vector<CardDetail> cards) {
    // The list has to be in place first: the index is built over the member, and later lookups
    // pass that same list to Find.
    _CardDetailData = std::move(cards);
    cardIndex_.Build(_CardDetailData, kCardId);
}

void DataManager::SetNews(std::vector<NewsDetail> news) {
    _NewsDetailData = std::move(news);
}

void DataManager::SetHelp(std::vector<HelpDetail> help, const std::string& lang) {
    // Creates the entry for a new language, even with an empty list, so GetHelpData then gives an
    // empty list and not nullptr.
    _HelpDataDic[lang] = std::move(help);
}

void DataManager::SetWords(std::vector<Word> words) {
    _WordData = std::move(words);
    wordIndex_.Build(_WordData, kWordName);
    // later entries of a key, chained to its first in list order
    nextSameWord_.assign(_WordData.size(), cNoEntry);
    // Holds, at the position of a key's first entry, the latest entry seen with that key. For
    // names A, B, A, A: entry 2 finds first 0 and sets nextSameWord_[0] = 2; entry 3 finds first
    // 0, whose latest is now 2, and sets nextSameWord_[2] = 3. Lookups of A then walk 0, 2, 3.
    std::vector<uint32_t> lastOfKey(_WordData.size(), cNoEntry);
    for (uint32_t e = 0; e < _WordData.size(); ++e) {
        auto first = static_cast<uint32_t>(wordIndex_.Find(_WordData, kWordName, _WordData[e].Name));
        if (first != e) nextSameWord_[lastOfKey[first]] = e;
        lastOfKey[first] = e;
    }
    // Set even for an empty list: it says that words were stored, not that there are some.
    wordsStored_ = true;
    // Puts the hooks on whichever GameManager exists now; repeating it just replaces the same
    // functions.
    InstallHooks();
}

void DataManager::SetRanks(std::vector<RankDetail> ranks) {
    _RankData = std::move(ranks);
    rankIndex_.Build(_RankData, kRankId);
}

// Both documents must be read and joined before the list is touched. The prefix tells which of the
// two failed, since one Result covers both.
Result<size_t> DataManager::SetCardsMasterFromJson(std::string_view cardJson, std::string_view wordJson) {
    auto cards = JsonHelper::FromJson<CardDto>(cardJson);
    if (!cards) return Failed("Cards: " + cards.Error());
    auto joined = JoinWithTexts(*cards, wordJson);
    if (!joined) return Failed("CardWord: " + joined.Error());
    SetCardDetails(std::move(joined).Value());
    return _CardDetailData.size();
}

Result<size_t> DataManager::SetNewsMasterFromJson(std::string_view json) {
    auto news = JsonHelper::FromJson<NewsDetail>(json);
    if (!news) return Failed(news.Error());
    SetNews(std::move(news).Value());
    return _NewsDetailData.size();
}

Result<size_t> DataManager::SetHelpMasterFromJson(std::string_view json, const std::string& lang) {
    auto help = JsonHelper::FromJson<HelpDetail>(json);
    if (!help) return Failed(help.Error());
    // Taken before the list is moved into the map, as help is no longer usable for it afterwards.
    size_t count = help->size();
    SetHelp(std::move(help).Value(), lang);
    return count;
}

Result<size_t> DataManager::SetWordMasterFromJson(std::string_view json) {
    auto words = JsonHelper::FromJson<Word>(json);
    if (!words) return Failed(words.Error());
    SetWords(std::move(words).Value());
    return _WordData.size();
}

// ---- lookups ----

CardDetail DataManager::GetCardDetailData(int32_t CardId) const {
    if (size_t i = cardIndex_.Find(_CardDetailData, kCardId, CardId); i != npos) return _CardDetailData[i];
    CommonUtils::LogErrorFormat("CardDetailが見つかりません！ {}", CardId);
    CardDetail missing;
    missing.CardId = -1;
    return missing;
}

RankDetail DataManager::GetRankDetail(int32_t RankId) const {
    if (size_t i = rankIndex_.Find(_RankData, kRankId, RankId); i != npos) return _RankData[i];
    return RankDetail{};
}

std::optional<std::string> DataManager::FindWordData(std::string_view Lang, std::string_view Name) const {
    if (size_t first = wordIndex_.Find(_WordData, kWordName, Name); first != npos) {
        // an entry without that language does not end the search: a later one of the key may have it
        for (auto e = static_cast<uint32_t>(first); e != cNoEntry; e = nextSameWord_[e])
            for (const SingleWord& text : _WordData[e].Data)
                if (text.Lang == Lang) return text.Text;
    }
    return std::nullopt;
}

std::string DataManager::GetWordData(std::string_view Lang, std::string_view Name) const {
    if (auto found = FindWordData(Lang, Name)) return std::move(*found);
    CommonUtils::LogErrorFormat("WordDataが見つかりません！ Lang:{} Name:{}", Lang, Name);
    return {};
}

std::string DataManager::GetWordData(std::string_view Name) const {
    return GetWordData(PlayerLanguage(), Name);
}

std::string DataManager::ReplaceAll(std::string text, std::string_view from, std::string_view to) {
    // An empty search text is found at every position, so the loop below would not end.
    if (from.empty()) return text;
    // Resumes behind the inserted text. Replacing "{0}" by "x" in "a{0}b{0}" hits position 1, then
    // searches from 2 and hits 3, giving "axbx"; a value that itself contains "{0}" is stepped
    // over.
    for (size_t pos = text.find(from); pos != std::string::npos; pos = text.find(from, pos + to.size()))
        text.replace(pos, from.size(), to);
    return text;
}

const std::vector<HelpDetail>* DataManager::GetHelpData() const {
    // The pointer leads into the map. Storing another language does not move this list, but
    // storing the same language again replaces its contents under the holder.
    auto it = _HelpDataDic.find(PlayerLanguage());
    return it == _HelpDataDic.end() ? nullptr : &it->second;
}

std::vector<NewsDetail> DataManager::GetNewsDetails() {
    // Reorders the member itself, which is why this method is not const and News() shows the new
    // order afterwards. News has no index of positions that the sort could upset.
    std::stable_sort(_NewsDetailData.begin(), _NewsDetailData.end(),
                     [](const NewsDetail& a, const NewsDetail& b) { return a.Priority > b.Priority; });
    std::string lang = PlayerLanguage();
    std::vector<NewsDetail> listed;
    for (const NewsDetail& n : _NewsDetailData)
        if (n.Lang == lang) listed.push_back(n);
    return listed;
}

int32_t DataManager::GetCharacterLevel(int32_t characterId, int32_t Exp) const {
    const CharacterDetail* c = FindCharacter(characterId);
    // The empty check also protects the back() call at the end, which is undefined on an empty
    // vector.
    if (!c || c->Params.empty()) {
        CommonUtils::LogError("キャラクターのLv参照失敗");
        return 0;
    }
    int32_t exp = Exp < 0 ? 0 : Exp;
    // Relies on entries in ascending Exp order. With Lv 1 at 0, Lv 2 at 100 and Lv 3 at 250, Exp
    // 120 stops at the third entry and gives Lv 2; exactly 100 gives Lv 2 as well, since only a
    // greater value stops the loop; 300 passes them all and gives Lv 3.
    for (size_t i = 0; i < c->Params.size(); ++i)
        if (c->Params[i].Exp > exp) return i == 0 ? 1 : c->Params[i - 1].Lv;
    return c->Params.back().Lv;
}

int32_t DataManager::GetCharacterMaxLevel(int32_t characterId) const {
    const CharacterDetail* c = FindCharacter(characterId);
    if (!c || c->Params.empty()) {
        CommonUtils::LogError("キャラクター参照失敗");
        return 0;
    }
    // Takes the last entry without searching for a maximum, so the entries must be in ascending
    // level order.
    return c->Params.back().Lv;
}

// ---- layouts ----

void RegisterMasterDataBehaviours() {
    RegisterBehaviour<LocalizeText>("LocalizeText");
}

} // namespace Tallowmere
