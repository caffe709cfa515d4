#pragma once
// What the start screen leaves behind for the screens that follow, against a sandbox server at url: the
// client's settings pointed at it, its clock at the server's start (no clock warning), no fade and no
// player yet, and the master data downloaded as the start screen does (the version check, then every
// document). runUntil is the test's bounded wait.
#include "masterdata/DataManager.h"
#include "platform/Clock.h"
#include "shell/core/FadeManager.h"
#include "shell/core/GameManager.h"

#include <functional>
#include <gtest/gtest.h>
#include <string>

namespace Tallowmere::Testing {

inline ::testing::AssertionResult
PrepareClientAfterStart(const std::string& url, int64_t unixStart,
                        const std::function<bool(const std::function<bool()>&, double)>& runUntil) {
    Platform::Clock::SetFixedUnixMillis(unixStart * 1000);
    GameManager::Settings() = ClientSettings{};
    GameManager::Settings().baseURI = url;
    GameManager::Settings().masterDataURI = url;
    FadeManager::Reset();
    GameManager::Ensure().MyUserData = UserData{};
    DataManager& data = DataManager::Ensure();
    bool checked = false;
    std::string failure;
    auto fail = [&failure](const std::string& e) { failure = e; };
    data.GetMasterVersion(fail, [&](bool) { checked = true; });
    if (!runUntil([&] { return checked || !failure.empty(); }, 30) || !failure.empty())
        return ::testing::AssertionFailure() << "the version check failed: " << failure;
    int stored = 0;
    data.GetMasterData([&](int n) { stored = n; }, fail);
    if (!runUntil([&] { return stored == DataManager::totalMasterCount || !failure.empty(); }, 30) ||
        !failure.empty())
        return ::testing::AssertionFailure() << "the master data did not load: " << failure;
    return ::testing::AssertionSuccess();
}

} // namespace Tallowmere::Testing
