#pragma once
// The store of the battle documents ("Attacks", "Timelines", "SourcePos", "Debuff", "Object", "Character",
// "Common") and the lookups the battle code uses.
//
// Contract:
// - Lists keep document order; each setter replaces its whole list and builds an index at once, so a
//   lookup answers in O(1) on average and, like a scan in list order, finds the first record with its key.
// - Lookups hand out copies and never fail: a missing key gives the not-found record of its kind and an
//   error line in the log (the diagnostic channel; nothing reaches the player).
// - The document loaders (Set...MasterFromJson) read with the master-document reader; a document that
//   cannot be read leaves the stored list as it was and comes back as a failed Result naming the field.
// - A timeline with rows of unequal length is not stored (an error line names it); the rest of its
//   document is.
// - Stored timelines keep their frames as the document carries them (PositionsJson); the Positions grid
//   of every frame is built on the copy that GetTimeline and GetSourcePos hand out. A lookup copies the
//   frames anyway, so building there costs what copying the grids would, and a load allocates half as
//   much (the grids are most of the master data by count).
//
// DataManager derives from this store and adds the catalogue documents and the downloads; tests fill one
// from strings and hand it to the battle through the scene.
#include "masterdata/BattleRecords.h"
#include "masterdata/FirstMatchIndex.h"
#include "net/Json.h"

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace Tallowmere {

class BattleMasterData {
public:
    BattleMasterData() = default;
    virtual ~BattleMasterData() = default;

    // ---- setters (records) ----
    void SetAttacks(std::vector<AttackDetail> attacks);
    // Timelines whose rows differ in length are left out (see above).
    void SetTimelines(std::vector<st_Timeline> timelines);
    void SetSourcePos(std::vector<st_Timeline> timelines);
    void SetDebuffs(std::vector<DebuffDetail> debuffs);
    void SetObjects(std::vector<ObjectDetail> objects);
    void SetCharacters(std::vector<CharacterDetail> characters);
    void SetCommonParams(COMMON_PARAMS params);

    // ---- loaders (document text); the value is the number of records stored ----
    Platform::Result<size_t> SetAttacksMasterFromJson(std::string_view json);
    Platform::Result<size_t> SetTimelinesMasterFromJson(std::string_view json);
    Platform::Result<size_t> SetSourcePosMasterFromJson(std::string_view json);
    Platform::Result<size_t> SetDebuffMasterFromJson(std::string_view json);
    Platform::Result<size_t> SetObjectMasterFromJson(std::string_view json);
    Platform::Result<size_t> SetCharacterMasterFromJson(std::string_view json);
    Platform::Result<size_t> SetCommonMasterFromJson(std::string_view json);

    // ---- lookups ----
    // Not found: AttackId -1, everything else zero or empty.
    AttackDetail GetAttackData(int32_t attackId) const;
    // Not found, or "none": one frame holding a 1 x 1 grid of 0 with Speed 0 (logged except for "none").
    st_Timeline GetTimeline(std::string_view timelineName) const;
    // Not found: an all-zero timeline without frames.
    st_Timeline GetSourcePos(std::string_view timelineName) const;
    // Not found: an all-zero record (DebuffId 0, DEBUFF_NONE).
    DebuffDetail GetDebuff(int32_t debuffId) const;
    // Not found: ObjectId -1, everything else zero or empty.
    ObjectDetail GetObjectData(int32_t objectId) const;
    // Not found: an all-zero record without level entries.
    CharacterDetail GetCharacterData(int32_t characterId) const;
    // The first level entry whose Lv equals Lv (1 for Lv below 1), else the last entry; an all-zero entry
    // when the character is missing or has no entries.
    st_LevelData GetCharacterParams(int32_t characterId, int32_t Lv) const;
    int32_t GetCharacterDataCount() const { return static_cast<int32_t>(_CharacterData.size()); }

    // The timeline that stands for "no pattern".
    static st_Timeline EmptyTimeline();

    // The "Common" document; zero values until it is stored.
    COMMON_PARAMS CommonParams;
    bool HasCommonParams() const { return hasCommonParams_; }

    const std::vector<AttackDetail>& Attacks() const { return _AttackData; }
    // As stored: frames without their Positions grids.
    const std::vector<st_Timeline>& Timelines() const { return _TimelineData; }
    const std::vector<st_Timeline>& SourcePositions() const { return _SourcePosData; }
    const std::vector<DebuffDetail>& Debuffs() const { return _DebuffData; }
    const std::vector<ObjectDetail>& Objects() const { return _ObjectData; }
    const std::vector<CharacterDetail>& Characters() const { return _CharacterData; }

protected:
    std::vector<AttackDetail> _AttackData;
    std::vector<st_Timeline> _TimelineData;
    std::vector<st_Timeline> _SourcePosData;
    std::vector<DebuffDetail> _DebuffData;
    std::vector<ObjectDetail> _ObjectData;
    std::vector<CharacterDetail> _CharacterData;

    // The first character with that id, or nullptr.
    const CharacterDetail* FindCharacter(int32_t characterId) const;

private:
    static std::vector<st_Timeline> PrepareTimelines(std::vector<st_Timeline> timelines,
                                                     const char* document);

    FirstMatchIndex<int32_t> attackIndex_, debuffIndex_, objectIndex_, characterIndex_;
    FirstMatchIndex<std::string_view> timelineIndex_, sourcePosIndex_;
    bool hasCommonParams_ = false;
};

} // namespace Tallowmere
