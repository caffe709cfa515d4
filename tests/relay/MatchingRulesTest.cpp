// The matchmaking rules alone: which listed rooms a searcher may join in either phase, the diagnostic
// lines of a search, the properties of a new room, and the waiting time of a wide room.
#include "battleflow/MatchingRules.h"

#include "shell/core/Xorshift.h"

#include <gtest/gtest.h>
#include <set>

namespace Tallowmere {
namespace {

using Platform::RelayProperties;
using Platform::RelayRoomInfo;

// Rank 10 accepts 2 below and 1 above in the first phase, 4 below and 3 above in the wide phase.
RankDetail RankRecord(int32_t id) {
    RankDetail r;
    // Ranks outside 1 to 20 get a default record whose RankId is not set here; the case of rank 40
    // relies on this.
    if (id < 1 || id > 20) return r; // no record
    r.RankId = id;
    r.MatchingLowerRank1 = 2;
    r.MatchingUpperRank1 = 1;
    r.MatchingLowerRank2 = 4;
    r.MatchingUpperRank2 = 3;
    return r;
}

// With both flags left out this is a first-phase room that has not started. It carries the
// properties the rules read, and a case that needs one absent or of another kind builds its own
// list.
RelayProperties Room(int32_t rankId, bool wide = false, bool started = false) {
    return {{"RankId", rankId}, {"WideRange", wide}, {"Started", started}, {"UserId", std::string("u")}};
}

TEST(MatchingRulesTest, ARankTenRoomAcceptsSearchersOfRankEightToElevenInTheFirstPhase) {
    for (int32_t own = 5; own <= 15; ++own) {
        for (bool widePhase : {false, true}) {
            RoomVerdict v = JudgeRoom(Room(10), own, widePhase, RankRecord);
            // The window lies around the room's rank, not the searcher's: 10 - 2 = 8 and 10 + 1 =
            // 11. It stays this narrow in the wide phase too, because the room itself is not a
            // wide one.
            EXPECT_EQ(v.candidate, own >= 8 && own <= 11) << "rank " << own << " wide phase " << widePhase;
            // The bounds are reported for refused ranks as well, so a verdict can be explained
            // either way.
            EXPECT_EQ(v.lowest, 8);
            EXPECT_EQ(v.highest, 11);
        }
    }
}

TEST(MatchingRulesTest, CandidatesByKindOfRoomAndPhase) {
    struct Case {
        const char* what;
        RelayProperties room;
        int32_t own;
        bool firstPhase, widePhase; // candidate in each phase
    };
    // A wide room of rank 10 accepts 10 - 4 = 6 to 10 + 3 = 13, but only searchers in the wide
    // phase; in the first phase it is refused even to rank 10. A first-phase room is open in both
    // phases with its narrow window. A missing, mistyped or unknown rank refuses the room, whereas
    // missing flags count as false.
    const Case cases[] = {
        {"first-phase room, rank inside", Room(10), 9, true, true},
        {"first-phase room, inside only the wide window", Room(10), 13, false, false},
        {"wide room, inside its wide window", Room(10, true), 13, false, true},
        {"wide room, rank 6 is the lowest", Room(10, true), 6, false, true},
        {"wide room, rank 5 is outside", Room(10, true), 5, false, false},
        {"wide room, inside the narrow window too", Room(10, true), 10, false, true},
        {"started room", Room(10, false, true), 10, false, false},
        {"started wide room", Room(10, true, true), 10, false, false},
        {"no RankId", RelayProperties{{"Started", false}, {"WideRange", false}}, 10, false, false},
        {"RankId of the wrong kind", RelayProperties{{"RankId", std::string("10")}}, 10, false, false},
        {"rank without a record", Room(40), 40, false, false},
        {"no Started or WideRange: a first-phase room", RelayProperties{{"RankId", 10}}, 11, true, true},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(JudgeRoom(c.room, c.own, false, RankRecord).candidate, c.firstPhase) << c.what;
        EXPECT_EQ(JudgeRoom(c.room, c.own, true, RankRecord).candidate, c.widePhase) << c.what;
    }
}

TEST(MatchingRulesTest, ASearchListsItsChecksAndKeepsTheListOrder) {
    std::vector<RelayRoomInfo> rooms = {
        {"a", 1, 2, Room(10)},       {"started", 2, 2, Room(10, false, true)},
        {"b", 1, 2, Room(10, true)}, {"norank", 1, 2, RelayProperties{}},
        {"c", 1, 2, Room(9)},
    };
    std::vector<std::string> lines;
    // The first phase drops the wide room b, and the two that remain keep the order of the list.
    EXPECT_EQ(CandidateRooms(rooms, 10, false, RankRecord, &lines), (std::vector<std::string>{"a", "c"}));
    // The started room and the one without a rank leave no line at all. Room b gets its name and
    // the refusal but no range, since a wide room is turned down in the first phase before its
    // window matters.
    EXPECT_EQ(lines, (std::vector<std::string>{
                         "Roomチェック Name:a RankId:10",
                         "入室可能RankId(範囲X) 8~11",
                         "- 参加できます",
                         "Roomチェック Name:b RankId:10",
                         "- 参加できません",
                         "Roomチェック Name:c RankId:9",
                         "入室可能RankId(範囲X) 7~10",
                         "- 参加できます",
                     }));
    lines.clear();
    // Rank 13 is above the windows of a (8 to 11) and c (7 to 10), and is just the upper bound of
    // b.
    EXPECT_EQ(CandidateRooms(rooms, 13, true, RankRecord, &lines), (std::vector<std::string>{"b"}));
    EXPECT_EQ(lines[4], "入室可能RankId(範囲Y) 6~13");
}

TEST(MatchingRulesTest, ANewRoomShowsEverythingButTheFreezeFlagInTheLobby) {
    for (bool wide : {false, true}) {
        Platform::RelayRoomOptions o = NewRoomOptions("user-7", 12, wide);
        EXPECT_TRUE(o.visible);
        EXPECT_TRUE(o.open);
        EXPECT_EQ(o.maxPlayers, 2);
        // The whole map is compared, so a property added to new rooms has to be added here too.
        EXPECT_EQ(o.properties, (RelayProperties{{"Started", false},
                                                 {"Stop", false},
                                                 {"UserId", std::string("user-7")},
                                                 {"RankId", 12},
                                                 {"WideRange", wide}}));
        // Compared as a set because the order of the names does not matter. Stop is the one
        // property of the room left out.
        std::set<std::string> lobby(o.lobbyProperties.begin(), o.lobbyProperties.end());
        EXPECT_EQ(lobby, (std::set<std::string>{"Started", "UserId", "RankId", "WideRange"}));
    }
}

TEST(MatchingRulesTest, AWideRoomWaitsAWholeNumberOfSecondsBetweenTheBounds) {
    struct Case {
        float min, max;
        std::set<int32_t> values;
    };
    // Both bounds can be drawn. They lose their fraction first, so 5.9 to 8.9 becomes 5 to 8 and 8
    // is still possible.
    const Case cases[] = {
        {5.0f, 8.0f, {5, 6, 7, 8}},
        {5.9f, 8.9f, {5, 6, 7, 8}}, // both bounds truncated
        {3.0f, 3.0f, {3}},
        {8.0f, 5.0f, {8}}, // bounds the wrong way round: the minimum
    };
    for (const Case& c : cases) {
        std::set<int32_t> seen;
        // The generator is seeded with the millisecond of the clock: every seed it can get.
        for (int32_t ms = 0; ms < 1000; ++ms) {
            // A new generator for each seed, so only the first draw after seeding counts.
            Xorshift random(ms);
            seen.insert(DrawRetryTime(c.min, c.max, random));
        }
        // Equal sets prove two things: no value falls outside the bounds, and each one inside them
        // comes up for some seed.
        EXPECT_EQ(seen, c.values) << c.min << " to " << c.max;
    }
}

TEST(MatchingRulesTest, TheShuffleMovesEveryNameAndLosesNone) {
    std::vector<std::string> names = {"a", "b", "c", "d", "e"};
    std::set<std::string> firsts;
    for (int seed = 0; seed < 200; ++seed) {
        Platform::BaseRandom random(static_cast<uint32_t>(seed));
        // Each seed starts from the original order, so a result depends on that seed alone and not
        // on earlier shuffles.
        std::vector<std::string> shuffled = names;
        ShuffleInPlace(shuffled, random);
        // Multisets ignore the order but keep the number of copies, so a lost or doubled name
        // would show.
        EXPECT_EQ(std::multiset<std::string>(shuffled.begin(), shuffled.end()),
                  std::multiset<std::string>(names.begin(), names.end()));
        firsts.insert(shuffled.front());
    }
    // Over the 200 seeds each of the five names must have come first at least once.
    EXPECT_EQ(firsts.size(), names.size()) << "every room can be the one joined";
}

} // namespace
} // namespace Tallowmere
