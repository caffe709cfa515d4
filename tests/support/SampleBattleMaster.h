#pragma once
// The battle documents of data/master loaded into a battle-record store, for suites that play battles;
// a document that does not load fails the test that asked for it. (Header-only: the shared test support
// sits below the master-data library.)
#include "masterdata/BattleMasterData.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

namespace Tallowmere::Testing {

inline void LoadSampleMaster(BattleMasterData& master) {
    auto check = [](const char* name, Platform::Result<size_t> r) {
        ASSERT_TRUE(r) << name << ": " << r.Error();
    };
    check("Attacks", master.SetAttacksMasterFromJson(ReadMaster("Attacks")));
    check("Timelines", master.SetTimelinesMasterFromJson(ReadMaster("Timelines")));
    check("SourcePos", master.SetSourcePosMasterFromJson(ReadMaster("SourcePos")));
    check("Debuff", master.SetDebuffMasterFromJson(ReadMaster("Debuff")));
    check("Object", master.SetObjectMasterFromJson(ReadMaster("Object")));
    check("Character", master.SetCharacterMasterFromJson(ReadMaster("Character")));
    check("Common", master.SetCommonMasterFromJson(ReadMaster("Common")));
}

} // namespace Tallowmere::Testing
