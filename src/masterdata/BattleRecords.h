#pragma once
// The records that drive a battle: attacks, hit and launch-point patterns, status effects, field objects,
// characters with their level tables and the common tuning parameters. Field names are the keys of the
// master documents; enumerations travel as integers. Every record is a plain value: lookups hand out
// copies, and battle code may change its copy freely.
#include "masterdata/FlagRow.h"
#include "net/Json.h"

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace Tallowmere {

enum class ATTACK_TYPE : int32_t {
    ATTACK = 0,
    RECOVER = 1,
    AREA_STEAL = 2,
    AREA_STEAL_REVERSE = 3,
    AREA_BREAK = 4,
    AREA_CRACK = 5,
    OBJECT = 6,
    POWERUP = 7,
    AREA_STEAL_FRONT_REVERSE = 8,
    OTHER = 9999,
};

// NONE is nine: a document value of 0 is no attribute of the list and is treated like NONE.
enum class CARD_ATTRIBUTE : int32_t { RED = 1, BLUE = 2, GREEN = 3, WHITE = 4, BLACK = 5, NONE = 9 };

enum class FIELD_FILTER : int32_t { ALL = 0, ONLY_ME = 1, ONLY_ENEMY = 2 };

enum class DEBUFF_TYPE : int32_t {
    DEBUFF_NONE = 0,
    DEBUFF_BURN = 1,
    DEBUFF_PALALYSIS = 2,
    DEBUFF_FREEZE = 3,
    DEBUFF_CONFUSION = 4,
    BUFF_SHIELD = 5,
    BUFF_CARDATTACK_UP = 6,
};
// Number of kinds; a fighter has one status icon per kind.
inline constexpr int kDebuffTypeCount = 7;

// A panel of the field: x the column from the local player's left edge, y the row from the top.
struct PanelPos {
    int32_t x = 0;
    int32_t y = 0;
    constexpr bool operator==(const PanelPos&) const = default;
};

struct AttackDetail {
    int32_t AttackId = 0;
    int32_t TurnLimit = 0;
    std::string Timeline;
    std::string SourcePos;
    float Freeze = 0;
    int32_t Damage = 0;
    int32_t FreezeDamage = 0;
    int32_t AddDamageByAreaCount = 0;
    ATTACK_TYPE Type = ATTACK_TYPE::ATTACK;
    bool Cutin = false;
    bool Penetration = false;
    bool Ground = false;
    std::string AnimationName;
    std::string Effect;
    std::string EffectAnimation;
    int32_t DebuffId = 0;
    float DebuffPercent = 0;
    int32_t ObjectId = 0;
    bool Break = false;
    bool Blow = false;
    int32_t AddCard = 0;
    int32_t NeedEnemyAreaX = 0;
    TM_FIELDS(AttackDetail, AttackId, TurnLimit, Timeline, SourcePos, Freeze, Damage, FreezeDamage,
              AddDamageByAreaCount, Type, Cutin, Penetration, Ground, AnimationName, Effect, EffectAnimation,
              DebuffId, DebuffPercent, ObjectId, Break, Blow, AddCard, NeedEnemyAreaX)
};

// One row of a pattern as the documents carry it: the cells from column 0 upward, true for a set cell.
struct wrapper_pos {
    FlagRow x;
    TM_FIELDS(wrapper_pos, x)
};

// A pattern grid [row][column]; a cell is set when it holds 1.
using PositionGrid = std::vector<std::vector<int32_t>>;

struct st_Frame {
    // Built from PositionsJson when the document is stored; a "Positions" key in a document is ignored.
    PositionGrid Positions;
    std::vector<wrapper_pos> PositionsJson;
    float Speed = 0;
    TM_FIELDS(st_Frame, PositionsJson, Speed)
};

struct st_Timeline {
    std::string Name;
    int32_t AnchorX = 0;
    int32_t AnchorY = 0;
    std::vector<st_Frame> Frames;
    bool Absolute = false;
    bool Random = false;
    FIELD_FILTER FieldFilter = FIELD_FILTER::ALL;
    bool LeftmostEnemyField = false;
    TM_FIELDS(st_Timeline, Name, AnchorX, AnchorY, Frames, Absolute, Random, FieldFilter, LeftmostEnemyField)
};

struct WrapperTimelines {
    std::vector<st_Timeline> Timelines;
    TM_FIELDS(WrapperTimelines, Timelines)
};

struct DebuffDetail {
    int32_t DebuffId = 0;
    bool Myself = false;
    DEBUFF_TYPE Type = DEBUFF_TYPE::DEBUFF_NONE;
    float Time = 0;
    bool RecoverCard = false;
    float RecoverPercent = 0;
    int32_t RecoverDamage = 0;
    float DamageInterval = 0;
    int32_t Damage = 0;
    float DebuffAttackPercent = 0;
    int32_t DebuffCardAttackPoint = 0;
    float CancelPercent = 0;
    TM_FIELDS(DebuffDetail, DebuffId, Myself, Type, Time, RecoverCard, RecoverPercent, RecoverDamage,
              DamageInterval, Damage, DebuffAttackPercent, DebuffCardAttackPoint, CancelPercent)
};

struct ObjectDetail {
    int32_t ObjectId = 0;
    std::string ObjectName;
    int32_t HP = 0;
    bool HitAttack = false;
    bool HitEnemyAttack = false;
    bool Ride = false;
    bool RideBreak = false;
    bool DamageRefrection = false;
    int32_t LifeTime = 0;
    int32_t AttackId = 0;
    std::string Resource;
    TM_FIELDS(ObjectDetail, ObjectId, ObjectName, HP, HitAttack, HitEnemyAttack, Ride, RideBreak,
              DamageRefrection, LifeTime, AttackId, Resource)
};

struct st_LevelData {
    int32_t Lv = 0;
    int32_t Exp = 0;
    int32_t Hp = 0;
    int32_t Atc = 0;
    int32_t AtcCharge = 0;
    float AtcSpd = 0;
    float AtcBlaze = 0;
    TM_FIELDS(st_LevelData, Lv, Exp, Hp, Atc, AtcCharge, AtcSpd, AtcBlaze)
};

struct CharacterDetail {
    int32_t CharaId = 0;
    std::string CharaName;
    CARD_ATTRIBUTE Attribute = static_cast<CARD_ATTRIBUTE>(0);
    int32_t ResourceId = 0;
    std::string Description;
    std::vector<st_LevelData> Params;
    TM_FIELDS(CharacterDetail, CharaId, CharaName, Attribute, ResourceId, Description, Params)
};

struct WrapperCharacters {
    std::vector<CharacterDetail> Characters;
    TM_FIELDS(WrapperCharacters, Characters)
};

struct COMMON_PARAMS {
    float MoveSpeed = 0;
    float MoveInterval = 0;
    float AttackMoveFreezeTime = 0;
    float TurnTime = 0;
    int32_t MaxTurnCount = 0;
    float FieldResetTime_Crack = 0;
    float FieldResetTime_Break = 0;
    float FieldResetTime_Steal = 0;
    float CardSelectTime = 0;
    float ChargeTime = 0;
    int32_t NormalAttackId = 0;
    int32_t ChargeAttackId = 0;
    int32_t MaxObjectCount = 0;
    int32_t DebuffBlinkTime = 0;
    float WarningFPS = 0;
    float WarningSec = 0;
    std::vector<int32_t> Recommends;
    std::vector<int32_t> GachaGold;
    float ScrollSpdMac = 0;
    float ScrollSpdWin = 0;
    float ScrollSpdOther = 0;
    std::string MaintenanceStr;
    bool ProjectUpdated = false;
    int32_t CardTotalCost = 0;
    int32_t DeckCardMax = 0;
    int32_t DeckLegendMax = 0;
    int32_t DeckRareMaxBronze = 0;
    int32_t DeckRareMaxSilver = 0;
    int32_t DeckRareMaxGold = 0;
    int32_t DeckRareMaxPlatinum = 0;
    int32_t DeckRareMaxLegend = 0;
    float WaitingTime = 0;
    float WaitingRetryTimeMin = 0;
    float WaitingRetryTimeMax = 0;
    bool HomeBannerEnabled = false;
    std::string HomeBannerUrl;
    std::string HomeBannerImgUrl;
    std::string DiscordUrl;
    std::string TermsUrl;
    std::string PolicyUrl;
    std::string CompanyUrl;
    std::string AboutRankBattleUrl;
    std::string LawUrl;
    std::string AuctionRuleUrl;
    float AuctionUpdate = 0;
    std::string NoteText;
    std::string Version_Web;
    std::string Version_iOS;
    std::string Version_Android;
    std::string Store_iOS;
    std::string Store_Android;
    TM_FIELDS(COMMON_PARAMS, MoveSpeed, MoveInterval, AttackMoveFreezeTime, TurnTime, MaxTurnCount,
              FieldResetTime_Crack, FieldResetTime_Break, FieldResetTime_Steal, CardSelectTime, ChargeTime,
              NormalAttackId, ChargeAttackId, MaxObjectCount, DebuffBlinkTime, WarningFPS, WarningSec,
              Recommends, GachaGold, ScrollSpdMac, ScrollSpdWin, ScrollSpdOther, MaintenanceStr,
              ProjectUpdated, CardTotalCost, DeckCardMax, DeckLegendMax, DeckRareMaxBronze, DeckRareMaxSilver,
              DeckRareMaxGold, DeckRareMaxPlatinum, DeckRareMaxLegend, WaitingTime, WaitingRetryTimeMin,
              WaitingRetryTimeMax, HomeBannerEnabled, HomeBannerUrl, HomeBannerImgUrl, DiscordUrl, TermsUrl,
              PolicyUrl, CompanyUrl, AboutRankBattleUrl, LawUrl, AuctionRuleUrl, AuctionUpdate, NoteText,
              Version_Web, Version_iOS, Version_Android, Store_iOS, Store_Android)
};

// ---- pattern grids ----

// Builds a frame's Positions from its PositionsJson: one row per entry, as many columns as the first
// entry has values, 1 where a value is true. Fails (leaving Positions empty) when a row's length differs
// from the first's.
bool BuildPositions(st_Frame& frame, std::string* error = nullptr);
// BuildPositions for every frame of the timeline; the error names the frame.
bool BuildPositions(st_Timeline& timeline, std::string* error = nullptr);

// ---- pattern mappings ----
//
// A pattern cell is [row i, column j]: i counts the PositionsJson entries, j the values within one.

// The field as the patterns see it: x is half the column count, y the row count (6 x 3 by default).
struct FieldExtent {
    int32_t x = 3;
    int32_t y = 3;
    constexpr bool Contains(PanelPos p) const { return p.x >= 0 && p.x < 2 * x && p.y >= 0 && p.y < y; }
    // The same column seen from the other client (a column from the other client may be anything: one
    // far off the field mirrors to one far off the field, never around the integer range).
    constexpr int32_t MirrorX(int32_t column) const { return ClampedPosition(2 * int64_t{x} - 1 - column); }
    static constexpr int32_t ClampedPosition(int64_t v) {
        return static_cast<int32_t>(v < INT32_MIN ? INT32_MIN : v > INT32_MAX ? INT32_MAX : v);
    }
};

// Hit mapping of one cell. Relative: (start.x + j - anchor.x, start.y + anchor.y - i), so rows count
// upward from the anchor row; absolute: (j, i). reverse mirrors the column (an attack of the opponent,
// whose start panel is in the opponent's view).
PanelPos MapHitCell(int32_t i, int32_t j, PanelPos start, PanelPos anchor, bool absolute, bool reverse,
                    FieldExtent field);

// Visits the cells holding exactly 1 in row order (columns from 0 within a row) and calls
// fn(j, i, target) for each target that lies on the field.
template <class Fn>
void ForEachHitTarget(const PositionGrid& positions, PanelPos start, PanelPos anchor, bool absolute,
                      bool reverse, FieldExtent field, Fn&& fn) {
    for (size_t i = 0; i < positions.size(); ++i) {
        const auto& row = positions[i];
        for (size_t j = 0; j < row.size(); ++j) {
            if (row[j] != 1) continue;
            PanelPos target = MapHitCell(static_cast<int32_t>(i), static_cast<int32_t>(j), start, anchor,
                                         absolute, reverse, field);
            if (field.Contains(target)) fn(static_cast<int32_t>(j), static_cast<int32_t>(i), target);
        }
    }
}

// The same with the timeline's own anchor and Absolute flag.
template <class Fn>
void ForEachHitTarget(const st_Timeline& timeline, const PositionGrid& positions, PanelPos start,
                      bool reverse, FieldExtent field, Fn&& fn) {
    ForEachHitTarget(positions, start, {timeline.AnchorX, timeline.AnchorY}, timeline.Absolute, reverse,
                     field, std::forward<Fn>(fn));
}

// Launch-point mapping of one cell. Relative: (fighter.x + j - anchor.x, fighter.y + i - anchor.y), rows
// counting downward as on the field; absolute: (j, i).
PanelPos MapLaunchCell(int32_t i, int32_t j, PanelPos fighter, PanelPos anchor, bool absolute);

// The launch panels of one frame of a launch-point timeline, for every cell above 0 in row order. With
// LeftmostEnemyField the column of every launch point becomes replacementColumn (the caller's leftmost
// opponent column, or its rightmost own column for an AREA_STEAL_REVERSE attack). Launch points are not
// limited to the field. An index outside the frames gives none.
std::vector<PanelPos> LaunchPoints(const st_Timeline& timeline, size_t frame, PanelPos fighter,
                                   int32_t replacementColumn);

// The hit timeline of one attack object with its random frames fixed. For a Random timeline every frame
// from index 1 on becomes a grid of the same size holding 1 only at the k-th eligible cell, k =
// drawIndex(count), where the eligible cells are the set cells whose target lies on the field and passes
// `eligible`, taken in row order then column order; all 0 when none is eligible (drawIndex is still called,
// once per frame). Frame 0 and timelines that are not Random stay as they are.
st_Timeline FixRandomFrames(const st_Timeline& timeline, PanelPos start, bool reverse, FieldExtent field,
                            const std::function<bool(PanelPos)>& eligible,
                            const std::function<int32_t(int32_t count)>& drawIndex);

// A frame from rows written as text, '1' for a set cell ("01", "11"): for tests and tools. PositionsJson
// and Positions are both filled.
st_Frame MakeFrame(const std::vector<std::string>& rows, float speed);

} // namespace Tallowmere
