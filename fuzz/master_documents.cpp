// Every kind of master document, through the setter the download hands it to: the first byte picks the
// kind, the rest is the document. A document that is stored is then looked up the way the game does (every
// record by its key, the timelines' grids built, the card texts joined), so what a stored document holds
// meets the code that trusts it. The corpus holds the documents of data/master and short cuts of them.
#include "FuzzSupport.h"
#include "masterdata/DataManager.h"
#include "masterdata/MasterReader.h"
#include "platform/App.h"

#include <cstddef>
#include <cstdint>
#include <fstream>
#include <sstream>
#include <string>
#include <string_view>

using namespace Tallowmere;

namespace {

std::string SampleDocument(const char* name) {
    std::ifstream in(std::string(TM_MASTER_DIR) + "/" + name, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

DataManager& Store() {
    static DataManager& store = [&]() -> DataManager& {
        Fuzz::HeadlessApp();
        return DataManager::Ensure();
    }();
    return store;
}

void LookUpBattleRecords(DataManager& store) {
    for (const AttackDetail& a : store.Attacks()) {
        (void)store.GetAttackData(a.AttackId);
        (void)store.GetTimeline(a.Timeline);
        (void)store.GetSourcePos(a.SourcePos);
    }
    for (const st_Timeline& t : store.Timelines())
        (void)store.GetTimeline(t.Name);
    for (const st_Timeline& t : store.SourcePositions())
        (void)store.GetSourcePos(t.Name);
    for (const DebuffDetail& d : store.Debuffs())
        (void)store.GetDebuff(d.DebuffId);
    for (const ObjectDetail& o : store.Objects())
        (void)store.GetObjectData(o.ObjectId);
    for (const CharacterDetail& c : store.Characters()) {
        (void)store.GetCharacterParams(c.CharaId, 1);
        (void)store.GetCharacterLevel(c.CharaId, 1000);
        (void)store.GetCharacterMaxLevel(c.CharaId);
    }
}

void LookUpCatalogue(DataManager& store) {
    for (const CardDetail& c : store.CardDetails()) {
        CardDetail found = store.GetCardDetailData(c.CardId);
        (void)found.Name();
        (void)found.Description();
    }
    for (const Word& w : store.Words())
        (void)store.GetWordDataWithValue(w.Name, 3, "x");
    (void)store.GetNewsDetails();
    (void)store.GetHelpData();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0) return 0;
    DataManager& store = Store();
    std::string_view doc(reinterpret_cast<const char*>(data) + 1, size - 1);
    // The other document of the card join is the sample one.
    static const std::string sampleCards = SampleDocument("Cards"), sampleWords = SampleDocument("CardWord");
    Platform::Result<size_t> stored = Platform::Result<size_t>::Fail("no such kind");
    switch (data[0] % 14) {
    case 0:
        stored = store.SetCommonMasterFromJson(doc);
        break;
    case 1:
        stored = store.SetNewsMasterFromJson(doc);
        break;
    case 2:
        stored = store.SetCardsMasterFromJson(doc, sampleWords);
        break;
    case 3:
        stored = store.SetCardsMasterFromJson(sampleCards, doc);
        break;
    case 4:
        stored = store.SetAttacksMasterFromJson(doc);
        break;
    case 5:
        stored = store.SetTimelinesMasterFromJson(doc);
        break;
    case 6:
        stored = store.SetSourcePosMasterFromJson(doc);
        break;
    case 7:
        stored = store.SetDebuffMasterFromJson(doc);
        break;
    case 8:
        stored = store.SetCharacterMasterFromJson(doc);
        break;
    case 9:
        stored = store.SetObjectMasterFromJson(doc);
        break;
    case 10:
        stored = store.SetHelpMasterFromJson(doc, "ja");
        break;
    case 11:
        stored = store.SetHelpMasterFromJson(doc, "en");
        break;
    case 12:
        stored = store.SetWordMasterFromJson(doc);
        break;
    case 13: {
        auto version = MasterReader::ReadObject<VERSION_PARAMS>(doc);
        if (version) stored = size_t{1};
        break;
    }
    }
    if (!stored) {
        Fuzz::Require(!stored.Error().empty(), "a refused document without a reason");
        return 0;
    }
    LookUpBattleRecords(store);
    LookUpCatalogue(store);
    return 0;
}
