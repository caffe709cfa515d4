/*
 * Keeps the battle's master records in memory and finds them by id or name. A loader parses JSON
 * through MasterReader and passes the result to a setter, which replaces the whole list and
 * rebuilds the index that the lookups search. A failed read returns its error before the setter
 * runs, so the former data stays. Timelines are checked on the way in and stored without their
 * position grids, which are built in the copy a lookup returns. A Get lookup that finds nothing
 * logs an error, except for the timeline name "none", and returns a default record.
 */
#include "masterdata/BattleMasterData.h"

#include "masterdata/MasterReader.h"
#include "net/Log.h"

#include <fmt/format.h>

namespace Tallowmere {

using Platform::Log::Error;
using Platform::Log::Errorf;

namespace {
// How each list is keyed.
const auto kAttackId = [](const AttackDetail& a) { return a.AttackId; };
// The key function given to an index's Build must also be given to its Find, together with the
// same list.
const auto kDebuffId = [](const DebuffDetail& d) { return d.DebuffId; };
const auto kObjectId = [](const ObjectDetail& o) { return o.ObjectId; };
const auto kCharaId = [](const CharacterDetail& c) { return c.CharaId; };
// The view points into the stored record's own Name, so it is good only while that record stays in
// place.
const auto kName = [](const st_Timeline& t) { return std::string_view(t.Name); };
} // namespace

namespace {
// Whether every frame's rows are as long as its first; why names the first that is not.
bool RowsAreEven(const st_Timeline& timeline, std::string& why) {
    // Rows of 3, 3 and 2 cells in the first frame give "frame 0: row 2 has 2 cells where the first
    // row has 3". Counting starts at row 1, so a frame with no rows or a single one passes and
    // front() is never read on an empty list.
    for (size_t f = 0; f < timeline.Frames.size(); ++f) {
        const auto& rows = timeline.Frames[f].PositionsJson;
        for (size_t k = 1; k < rows.size(); ++k) {
            if (rows[k].x.size() != rows.front().x.size()) {
                why = fmt::format("frame {}: row {} has {} cells where the first row has {}", f, k,
                                  rows[k].x.size(), rows.front().x.size());
                return false;
            }
        }
    }
    return true;
}

// The copy a lookup hands out, with its grids.
st_Timeline WithPositions(const st_Timeline& stored) {
    // The grids go into the copy, so the stored timeline stays without them and the caller may
    // change what it gets.
    st_Timeline t = stored;
    BuildPositions(t); // cannot fail: the rows were checked when the timeline was stored
    return t;
}
} // namespace

std::vector<st_Timeline> BattleMasterData::PrepareTimelines(std::vector<st_Timeline> timelines,
                                                            const char* document) {
    // filtered in place: the kept timelines move up, nothing is copied
    auto kept = timelines.begin();
    // With A, B and C where B is uneven, A stays, C moves into B's place and the erase below cuts
    // off the third slot. The order of the kept timelines does not change.
    for (auto& t : timelines) {
        std::string why;
        if (!RowsAreEven(t, why)) {
            Errorf("{}: timeline '{}' is not stored: {}", document, t.Name, why);
            continue;
        }
        // Swapping with a temporary hands it the old grid, which is destroyed with it at the end
        // of the statement.
        for (auto& frame : t.Frames)
            PositionGrid().swap(frame.Positions); // built again by each lookup
        // Until a timeline has been dropped, kept and t are the same element, and moving it onto
        // itself could lose its contents.
        if (&*kept != &t) *kept = std::move(t);
        ++kept;
    }
    timelines.erase(kept, timelines.end());
    return timelines;
}

// ---- setters ----

void BattleMasterData::SetAttacks(std::vector<AttackDetail> attacks) {
    _AttackData = std::move(attacks);
    // The index answers with positions in the list, so it has to be rebuilt after every
    // replacement, and only once the new list is in place.
    attackIndex_.Build(_AttackData, kAttackId);
}

void BattleMasterData::SetTimelines(std::vector<st_Timeline> timelines) {
    _TimelineData = PrepareTimelines(std::move(timelines), "Timelines");
    // Built from the filtered list: dropping entry 1 moves entry 2 to position 1, so positions
    // from the input would be wrong.
    timelineIndex_.Build(_TimelineData, kName);
}

void BattleMasterData::SetSourcePos(std::vector<st_Timeline> timelines) {
    _SourcePosData = PrepareTimelines(std::move(timelines), "SourcePos");
    sourcePosIndex_.Build(_SourcePosData, kName);
}

void BattleMasterData::SetDebuffs(std::vector<DebuffDetail> debuffs) {
    _DebuffData = std::move(debuffs);
    debuffIndex_.Build(_DebuffData, kDebuffId);
}

void BattleMasterData::SetObjects(std::vector<ObjectDetail> objects) {
    _ObjectData = std::move(objects);
    objectIndex_.Build(_ObjectData, kObjectId);
}

void BattleMasterData::SetCharacters(std::vector<CharacterDetail> characters) {
    _CharacterData = std::move(characters);
    characterIndex_.Build(_CharacterData, kCharaId);
}

// A single record needs no index; the flag notes that one has been set.
void BattleMasterData::SetCommonParams(COMMON_PARAMS params) {
    CommonParams = std::move(params);
    hasCommonParams_ = true;
}

// ---- loaders ----

namespace {
// Shared by the loaders whose JSON is a plain list. The count is taken before the rows are moved
// out to the setter, and a failed read never calls store.
template <class T, class Store>
Platform::Result<size_t> StoreList(Platform::Result<std::vector<T>> read, Store store) {
    if (!read) return Platform::Result<size_t>::Fail(read.Error());
    size_t count = read->size();
    store(std::move(read).Value());
    return count;
}
} // namespace

Platform::Result<size_t> BattleMasterData::SetAttacksMasterFromJson(std::string_view json) {
    return StoreList(MasterReader::ReadList<AttackDetail>(json),
                     [this](std::vector<AttackDetail> v) { SetAttacks(std::move(v)); });
}

Platform::Result<size_t> BattleMasterData::SetTimelinesMasterFromJson(std::string_view json) {
    auto read = MasterReader::ReadObject<WrapperTimelines>(json);
    if (!read) return Platform::Result<size_t>::Fail(read.Error());
    SetTimelines(std::move(read->Timelines));
    // Counts what was stored, not what was read: 10 timelines with one uneven give 9.
    return _TimelineData.size();
}

Platform::Result<size_t> BattleMasterData::SetSourcePosMasterFromJson(std::string_view json) {
    auto read = MasterReader::ReadObject<WrapperTimelines>(json);
    if (!read) return Platform::Result<size_t>::Fail(read.Error());
    SetSourcePos(std::move(read->Timelines));
    return _SourcePosData.size();
}

Platform::Result<size_t> BattleMasterData::SetDebuffMasterFromJson(std::string_view json) {
    return StoreList(MasterReader::ReadList<DebuffDetail>(json),
                     [this](std::vector<DebuffDetail> v) { SetDebuffs(std::move(v)); });
}

Platform::Result<size_t> BattleMasterData::SetObjectMasterFromJson(std::string_view json) {
    return StoreList(MasterReader::ReadList<ObjectDetail>(json),
                     [this](std::vector<ObjectDetail> v) { SetObjects(std::move(v)); });
}

Platform::Result<size_t> BattleMasterData::SetCharacterMasterFromJson(std::string_view json) {
    auto read = MasterReader::ReadObject<WrapperCharacters>(json);
    if (!read) return Platform::Result<size_t>::Fail(read.Error());
    SetCharacters(std::move(read->Characters));
    return _CharacterData.size();
}

Platform::Result<size_t> BattleMasterData::SetCommonMasterFromJson(std::string_view json) {
    auto read = MasterReader::ReadObject<COMMON_PARAMS>(json);
    if (!read) return Platform::Result<size_t>::Fail(read.Error());
    SetCommonParams(std::move(read).Value());
    // There is one parameter record, so success reports 1.
    return size_t{1};
}

// ---- lookups ----

st_Timeline BattleMasterData::EmptyTimeline() {
    // One frame whose grid is filled in directly, so a caller that takes the first frame finds one
    // even after a miss.
    st_Timeline t;
    st_Frame frame;
    frame.Positions = {{0}};
    t.Frames.push_back(std::move(frame));
    return t;
}

AttackDetail BattleMasterData::GetAttackData(int32_t attackId) const {
    if (size_t i = attackIndex_.Find(_AttackData, kAttackId, attackId); i != FirstMatchIndex<int32_t>::npos)
        return _AttackData[i];
    Errorf("AttackDataが見つかりません！ {}", attackId);
    // An AttackId of -1 lets the caller tell a miss from a found record.
    AttackDetail missing;
    missing.AttackId = -1;
    return missing;
}

st_Timeline BattleMasterData::GetTimeline(std::string_view timelineName) const {
    if (size_t i = timelineIndex_.Find(_TimelineData, kName, timelineName);
        i != FirstMatchIndex<int32_t>::npos)
        return WithPositions(_TimelineData[i]);
    // "none" is accepted as a way to ask for no timeline, so it gets the one-frame result without
    // an error in the log.
    if (timelineName != "none") Error("Timelineが見つかりません！");
    return EmptyTimeline();
}

st_Timeline BattleMasterData::GetSourcePos(std::string_view timelineName) const {
    if (size_t i = sourcePosIndex_.Find(_SourcePosData, kName, timelineName);
        i != FirstMatchIndex<int32_t>::npos)
        return WithPositions(_SourcePosData[i]);
    Error("SourcePosが見つかりません！");
    // Unlike GetTimeline, a miss here has no frames at all, so check Frames before taking the
    // first.
    return st_Timeline{};
}

DebuffDetail BattleMasterData::GetDebuff(int32_t debuffId) const {
    if (size_t i = debuffIndex_.Find(_DebuffData, kDebuffId, debuffId); i != FirstMatchIndex<int32_t>::npos)
        return _DebuffData[i];
    Error("Debuffが見つかりません！");
    // No id of -1 is put in here, unlike the attack and object lookups; the log entry reports the
    // miss.
    return DebuffDetail{};
}

ObjectDetail BattleMasterData::GetObjectData(int32_t objectId) const {
    if (size_t i = objectIndex_.Find(_ObjectData, kObjectId, objectId); i != FirstMatchIndex<int32_t>::npos)
        return _ObjectData[i];
    Errorf("ObjectDataが見つかりません！ {}", objectId);
    // Marked in the same way as a missing attack, with -1 as its id.
    ObjectDetail missing;
    missing.ObjectId = -1;
    return missing;
}

// Points into the stored list, so the result must not be kept across a SetCharacters call. It logs
// nothing and leaves that to its callers.
const CharacterDetail* BattleMasterData::FindCharacter(int32_t characterId) const {
    size_t i = characterIndex_.Find(_CharacterData, kCharaId, characterId);
    return i == FirstMatchIndex<int32_t>::npos ? nullptr : &_CharacterData[i];
}

CharacterDetail BattleMasterData::GetCharacterData(int32_t characterId) const {
    if (const CharacterDetail* c = FindCharacter(characterId)) return *c;
    Error("Characterが見つかりません！");
    return CharacterDetail{};
}

st_LevelData BattleMasterData::GetCharacterParams(int32_t characterId, int32_t Lv) const {
    const CharacterDetail* c = FindCharacter(characterId);
    // An unknown character and one without parameter rows end the same way, which also keeps
    // back() below from running on an empty list.
    if (!c || c->Params.empty()) {
        Error("CharacterParamが見つかりません！");
        return st_LevelData{};
    }
    // Levels below 1 count as 1. With rows for levels 1, 2 and 5, a request for 0 gives the row of
    // level 1, while 3 and 9 match nothing and give the row of level 5.
    int32_t level = Lv < 1 ? 1 : Lv;
    for (const auto& entry : c->Params)
        if (entry.Lv == level) return entry;
    // This is the last row in stored order, which is the highest level only if the data lists
    // levels in ascending order.
    return c->Params.back();
}

} // namespace Tallowmere
