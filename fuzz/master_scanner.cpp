// The master reader's own text scanner against simdjson: a list document of records that hold every kind
// of value the scanner reads (integers of two widths, floats, doubles, true and false, enumerations, texts,
// lists of them, nested records, rows of true and false), read
// - from its text, as a load reads it (the scanner, handing what it does not take to simdjson), and
// - through simdjson's reader alone.
// Both accept with equal records or both refuse with the same message; and neither accepts a text that is
// not one JSON document.
#include "FuzzSupport.h"
#include "masterdata/MasterReader.h"
#include "net/Json.h"

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <nlohmann/json.hpp>
#include <string>
#include <string_view>
#include <vector>

using namespace Tallowmere;
using Fuzz::Require;

namespace {

enum class Shade : int32_t { Dark = 0, Light = 3 };

struct st_Row {
    std::vector<bool> x;
    TM_FIELDS(st_Row, x)
};
struct st_Step {
    std::vector<st_Row> Rows;
    float Speed = 0;
    int32_t Count = 0;
    TM_FIELDS(st_Step, Rows, Speed, Count)
};
struct st_Thing {
    int32_t Id = 0;
    int64_t Big = 0;
    float Speed = 0;
    double Exact = 0;
    bool Flag = false;
    Shade Type = Shade::Dark;
    std::string Name;
    std::vector<int32_t> Ids;
    std::vector<std::string> Names;
    std::vector<st_Row> Rows;
    std::vector<st_Step> Steps;
    st_Row Single;
    TM_FIELDS(st_Thing, Id, Big, Speed, Exact, Flag, Type, Name, Ids, Names, Rows, Steps, Single)
};

// Whether the text is one JSON document, by the grammar (simdjson's own parser refuses integers beyond 64
// bits, which JSON allows and the reader reads into a float field).
bool IsJson(std::string_view text) {
    return nlohmann::json::accept(text);
}

// Records compared bit for bit (a float is compared by its bits: -0 and 0 differ).
std::string Canonical(const std::vector<st_Thing>& things) {
    return Platform::Json::ToJson(things).dump();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::string_view text(reinterpret_cast<const char*>(data), size);
    auto loaded = MasterReader::ReadList<st_Thing>(text);
    auto parsed = MasterReader::detail::ReadListThroughParser<st_Thing>(text);
    Require(loaded.Ok() == parsed.Ok(), "the scanner and simdjson disagree on whether the document reads",
            loaded ? parsed.Error() : loaded.Error());
    if (!loaded) {
        Require(loaded.Error() == parsed.Error(), "the two readings refuse with different messages",
                loaded.Error() + " / " + parsed.Error());
        return 0;
    }
    Require(IsJson(text), "a document that is not JSON was read");
    Require(Canonical(*loaded) == Canonical(*parsed), "the two readings give different records",
            Canonical(*loaded) + "\n" + Canonical(*parsed));
    // floats by their bits, which the JSON form rounds
    for (size_t i = 0; i < loaded->size(); ++i) {
        const st_Thing &a = (*loaded)[i], &b = (*parsed)[i];
        Require(std::memcmp(&a.Speed, &b.Speed, sizeof a.Speed) == 0 &&
                    std::memcmp(&a.Exact, &b.Exact, sizeof a.Exact) == 0,
                "the two readings give different numbers");
    }
    // the object form too
    if (!text.empty()) {
        auto one = MasterReader::ReadObject<st_Thing>(text);
        if (one) Require(IsJson(text), "an object document that is not JSON was read");
    }
    return 0;
}
