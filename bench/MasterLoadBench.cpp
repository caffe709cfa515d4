// The full master-data load from text against simdjson parsing the same bytes alone (the yardstick;
// budget: at most 3 times as long), on the sample documents of data/master and on the generated set of
// about 4 MB (tm-mastergen at scale 1):
// - SimdjsonParse/<set>: every document parsed into simdjson's DOM, from padded copies made beforehand;
// - FullLoad/<set>: the start-up load: every setter of a new store (the card join and the indexes
//   included) from the document texts, and the version read;
// - Reload/<set>: the same into a store that already holds the set, so the old lists are freed too;
// - LoadVsParse/<set>: the two measured back to back in every iteration; "ratio" is the median of the
//   per-iteration quotients, and "ratio_fastest" that of the fastest of each, both steadier than two
//   separate runs on a busy machine;
// - ByDocument/<set>: the same quotient for each document alone (the card texts together with the cards).
// Report medians: --benchmark_repetitions=N --benchmark_report_aggregates_only=true.
#include "MasterGen.h"
#include "masterdata/DataManager.h"
#include "masterdata/MasterReader.h"

#include <algorithm>
#include <benchmark/benchmark.h>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <simdjson.h>
#include <sstream>

using namespace Tallowmere;

namespace {

using Documents = std::map<std::string, std::string>;
using Clock = std::chrono::steady_clock;

Documents SampleSet() {
    Documents docs;
    for (const char* name : {"Version", "Common", "News", "Cards", "CardWord", "Attacks", "Timelines",
                             "SourcePos", "Debuff", "Character", "Object", "Help_ja", "Help_en", "Word"}) {
        std::ifstream in(std::filesystem::path(TM_MASTER_DIR) / name, std::ios::binary);
        std::ostringstream text;
        text << in.rdbuf();
        if (!in) {
            std::fprintf(stderr, "cannot read the sample document %s\n", name);
            std::exit(1);
        }
        docs[name] = text.str();
    }
    return docs;
}

Documents GeneratedSet() {
    Documents docs;
    for (auto& [name, text] : MasterGen::Generate(MasterGen::Counts{}))
        docs[name] = std::move(text);
    return docs;
}

const Documents& Set(int64_t which) {
    if (which == 0) {
        static const Documents sample = SampleSet();
        return sample;
    }
    static const Documents generated = GeneratedSet();
    return generated;
}

size_t Bytes(const Documents& docs) {
    size_t total = 0;
    for (auto& [name, text] : docs)
        total += text.size();
    return total;
}

// Every setter, as a full load of the game calls them; false when a document was not stored. (Kept out
// of line, like the parse, so a profile shows the two side by side.)
[[gnu::noinline]] bool LoadAll(DataManager& store, const Documents& docs) {
    auto at = [&](const char* name) -> const std::string& { return docs.at(name); };
    return store.SetCommonMasterFromJson(at("Common")).Ok() && store.SetNewsMasterFromJson(at("News")).Ok() &&
           store.SetAttacksMasterFromJson(at("Attacks")).Ok() &&
           store.SetTimelinesMasterFromJson(at("Timelines")).Ok() &&
           store.SetSourcePosMasterFromJson(at("SourcePos")).Ok() &&
           store.SetDebuffMasterFromJson(at("Debuff")).Ok() &&
           store.SetCharacterMasterFromJson(at("Character")).Ok() &&
           store.SetObjectMasterFromJson(at("Object")).Ok() &&
           store.SetHelpMasterFromJson(at("Help_ja"), "ja").Ok() &&
           store.SetHelpMasterFromJson(at("Help_en"), "en").Ok() &&
           store.SetWordMasterFromJson(at("Word")).Ok() &&
           store.SetCardsMasterFromJson(at("Cards"), at("CardWord")).Ok() &&
           MasterReader::ReadObject<VERSION_PARAMS>(at("Version")).Ok();
}

class Parse {
public:
    explicit Parse(const Documents& docs) {
        for (auto& [name, text] : docs)
            padded_.emplace_back(text);
    }
    [[gnu::noinline]] bool All() {
        for (auto& p : padded_) {
            simdjson::dom::element root;
            if (parser_.parse(p).get(root) != simdjson::SUCCESS) return false;
            benchmark::DoNotOptimize(root);
        }
        return true;
    }

private:
    std::vector<simdjson::padded_string> padded_;
    simdjson::dom::parser parser_;
};

// Each document's load against simdjson parsing that document alone: the counters are the ratios, so
// the document that holds the whole load back shows at once.
void ByDocument(benchmark::State& state) {
    const Documents& docs = Set(state.range(0));
    auto at = [&](const char* name) -> const std::string& { return docs.at(name); };
    using Step = std::pair<std::vector<const char*>, std::function<void(DataManager&)>>;
    const std::vector<Step> steps = {
        {{"Common"}, [&](DataManager& d) { d.SetCommonMasterFromJson(at("Common")); }},
        {{"News"}, [&](DataManager& d) { d.SetNewsMasterFromJson(at("News")); }},
        {{"Attacks"}, [&](DataManager& d) { d.SetAttacksMasterFromJson(at("Attacks")); }},
        {{"Timelines"}, [&](DataManager& d) { d.SetTimelinesMasterFromJson(at("Timelines")); }},
        {{"SourcePos"}, [&](DataManager& d) { d.SetSourcePosMasterFromJson(at("SourcePos")); }},
        {{"Debuff"}, [&](DataManager& d) { d.SetDebuffMasterFromJson(at("Debuff")); }},
        {{"Character"}, [&](DataManager& d) { d.SetCharacterMasterFromJson(at("Character")); }},
        {{"Object"}, [&](DataManager& d) { d.SetObjectMasterFromJson(at("Object")); }},
        {{"Help_ja"}, [&](DataManager& d) { d.SetHelpMasterFromJson(at("Help_ja"), "ja"); }},
        {{"Help_en"}, [&](DataManager& d) { d.SetHelpMasterFromJson(at("Help_en"), "en"); }},
        {{"Word"}, [&](DataManager& d) { d.SetWordMasterFromJson(at("Word")); }},
        {{"Cards", "CardWord"},
         [&](DataManager& d) { d.SetCardsMasterFromJson(at("Cards"), at("CardWord")); }},
    };
    std::vector<double> loadUs(steps.size(), 0), parseUs(steps.size(), 0);
    std::vector<simdjson::padded_string> padded;
    for (const auto& step : steps)
        for (const char* name : step.first)
            padded.emplace_back(at(name));
    simdjson::dom::parser parser;
    for (auto _ : state) {
        auto store = std::make_unique<DataManager>();
        size_t p = 0;
        for (size_t k = 0; k < steps.size(); ++k) {
            auto t0 = Clock::now();
            steps[k].second(*store);
            auto t1 = Clock::now();
            for (size_t n = 0; n < steps[k].first.size(); ++n) {
                simdjson::dom::element root;
                if (parser.parse(padded[p++]).get(root) != simdjson::SUCCESS) state.SkipWithError("not JSON");
            }
            auto t2 = Clock::now();
            loadUs[k] += std::chrono::duration<double, std::micro>(t1 - t0).count();
            parseUs[k] += std::chrono::duration<double, std::micro>(t2 - t1).count();
        }
        state.PauseTiming();
        store.reset();
        state.ResumeTiming();
    }
    for (size_t k = 0; k < steps.size(); ++k)
        if (parseUs[k] > 0) state.counters[steps[k].first[0]] = loadUs[k] / parseUs[k];
}

void SimdjsonParse(benchmark::State& state) {
    const Documents& docs = Set(state.range(0));
    Parse parse(docs);
    for (auto _ : state)
        if (!parse.All()) state.SkipWithError("not JSON");
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * Bytes(docs)));
}

void FullLoad(benchmark::State& state) {
    const Documents& docs = Set(state.range(0));
    for (auto _ : state) {
        auto store = std::make_unique<DataManager>();
        if (!LoadAll(*store, docs)) state.SkipWithError("a document was not stored");
        state.PauseTiming();
        store.reset();
        state.ResumeTiming();
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * Bytes(docs)));
}

void Reload(benchmark::State& state) {
    const Documents& docs = Set(state.range(0));
    DataManager store;
    LoadAll(store, docs);
    for (auto _ : state)
        if (!LoadAll(store, docs)) state.SkipWithError("a document was not stored");
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * Bytes(docs)));
}

void LoadVsParse(benchmark::State& state) {
    const Documents& docs = Set(state.range(0));
    Parse parse(docs);
    std::vector<double> parseUs, loadUs, ratios;
    for (auto _ : state) {
        auto t0 = Clock::now();
        if (!parse.All()) state.SkipWithError("not JSON");
        auto t1 = Clock::now();
        auto store = std::make_unique<DataManager>();
        if (!LoadAll(*store, docs)) state.SkipWithError("a document was not stored");
        auto t2 = Clock::now();
        store.reset();
        double p = std::chrono::duration<double, std::micro>(t1 - t0).count();
        double l = std::chrono::duration<double, std::micro>(t2 - t1).count();
        parseUs.push_back(p);
        loadUs.push_back(l);
        ratios.push_back(l / p);
        state.SetIterationTime((l + p) / 1e6);
    }
    auto median = [](std::vector<double>& v) {
        if (v.empty()) return 0.0;
        std::nth_element(v.begin(), v.begin() + static_cast<long>(v.size() / 2), v.end());
        return v[v.size() / 2];
    };
    // the fastest of each: what the machine gives when nothing else runs (noise only ever adds time)
    double fastestParse = parseUs.empty() ? 0 : *std::min_element(parseUs.begin(), parseUs.end());
    double fastestLoad = loadUs.empty() ? 0 : *std::min_element(loadUs.begin(), loadUs.end());
    state.counters["parse_us"] = median(parseUs);
    state.counters["load_us"] = median(loadUs);
    state.counters["ratio"] = median(ratios);
    state.counters["ratio_fastest"] = fastestParse > 0 ? fastestLoad / fastestParse : 0;
}

} // namespace

BENCHMARK(SimdjsonParse)->Arg(0)->Name("SimdjsonParse/sample")->Unit(benchmark::kMicrosecond);
BENCHMARK(FullLoad)->Arg(0)->Name("FullLoad/sample")->Unit(benchmark::kMicrosecond);
BENCHMARK(Reload)->Arg(0)->Name("Reload/sample")->Unit(benchmark::kMicrosecond);
BENCHMARK(LoadVsParse)->Arg(0)->Name("LoadVsParse/sample")->UseManualTime()->Unit(benchmark::kMicrosecond);
BENCHMARK(SimdjsonParse)->Arg(1)->Name("SimdjsonParse/generated")->Unit(benchmark::kMillisecond);
BENCHMARK(FullLoad)->Arg(1)->Name("FullLoad/generated")->Unit(benchmark::kMillisecond);
BENCHMARK(Reload)->Arg(1)->Name("Reload/generated")->Unit(benchmark::kMillisecond);
BENCHMARK(LoadVsParse)->Arg(1)->Name("LoadVsParse/generated")->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(ByDocument)->Arg(0)->Name("ByDocument/sample")->Unit(benchmark::kMicrosecond);
BENCHMARK(ByDocument)->Arg(1)->Name("ByDocument/generated")->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
