// The credential file (credentials.json, 0600, where no secret service runs) as the client finds it:
// anything can be left there. Besides not crashing: what it yields survives the client's next write.
#include "FuzzSupport.h"
#include "platform/Storage.h"

#include <cstddef>
#include <cstdint>
#include <fstream>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

using namespace Tallowmere;
using Fuzz::Require;

// Reads each name through one store, has that store write, then compares with what a second store
// finds in the same folder.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::filesystem::path dir = Fuzz::ScratchFolder() / "credentials";
    std::error_code ec;
    // The scratch folder outlasts a single input, so what the previous one left has to go first.
    std::filesystem::remove_all(dir, ec);
    std::filesystem::create_directories(dir);
    {
        std::ofstream out(dir / "credentials.json", std::ios::binary);
        out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
    }
    // These two are looked up even when the input is no JSON object and adds no keys of its own.
    std::vector<std::string> names{"access_token", "refresh_token"};
    auto parsed = nlohmann::json::parse(data, data + size, nullptr, false);
    if (!parsed.is_discarded() && parsed.is_object())
        for (auto& [k, v] : parsed.items())
            names.push_back(k);

    std::vector<std::string> first;
    {
        Platform::FileCredentialStore store(dir);
        for (const std::string& n : names)
            first.push_back(store.Get(n));
        Require(store.Set("device", "fuzz"), "a credential cannot be written");
    }
    Platform::FileCredentialStore again(dir);
    // Set has replaced this name's value, so an input that holds a device key of its own may
    // differ here; the new value is checked below.
    for (size_t n = 0; n < names.size(); ++n)
        if (names[n] != "device")
            Require(again.Get(names[n]) == first[n], "a credential changed across a write", names[n]);
    Require(again.Get("device") == "fuzz", "the written credential is lost");
    return 0;
}
