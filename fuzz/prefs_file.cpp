// The preferences file (prefs.json in the data folder) as the client finds it at start: anything a crash,
// a full disk or a hand edit can leave there. Besides not crashing: what a file yields survives the
// client's own save and the next start unchanged.
#include "FuzzSupport.h"
#include "platform/Storage.h"

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <fstream>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

using namespace Tallowmere;
using Fuzz::Require;

namespace {

struct Seen {
    std::string key;
    int i;
    float f;
    std::string s;
};

std::vector<Seen> Read(const Platform::Prefs& prefs, const std::vector<std::string>& keys) {
    std::vector<Seen> out;
    for (const std::string& k : keys)
        out.push_back({k, prefs.GetInt(k, -12345), prefs.GetFloat(k, -0.5f), prefs.GetString(k, "none")});
    return out;
}

bool Same(float a, float b) {
    return std::memcmp(&a, &b, sizeof a) == 0 || (std::isnan(a) && std::isnan(b));
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::filesystem::path dir = Fuzz::ScratchFolder() / "prefs";
    std::error_code ec;
    std::filesystem::remove_all(dir, ec);
    std::filesystem::create_directories(dir);
    {
        std::ofstream out(dir / "prefs.json", std::ios::binary);
        out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
    }
    // the keys the file names, read as the store reads them
    std::vector<std::string> keys{"UserId", "Volume"};
    auto parsed = nlohmann::json::parse(data, data + size, nullptr, false);
    if (!parsed.is_discarded() && parsed.is_object())
        for (auto& [k, v] : parsed.items())
            keys.push_back(k);

    std::vector<Seen> first;
    {
        Platform::Prefs prefs(dir);
        first = Read(prefs, keys);
        prefs.SetInt("Launches", prefs.GetInt("Launches") + 1);
        Require(prefs.Save(), "the preferences cannot be saved");
    }
    Platform::Prefs again(dir);
    std::vector<Seen> second = Read(again, keys);
    for (size_t n = 0; n < first.size(); ++n) {
        const Seen &a = first[n], &b = second[n];
        if (a.key == "Launches") continue;
        Require(a.i == b.i && Same(a.f, b.f) && a.s == b.s, "a preference changed across a save", a.key);
    }
    return 0;
}
