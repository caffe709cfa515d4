// The card list with a collection of 500 cards (budget: a frame under 16 ms in the window), as the card
// screen builds it: six-card rows of tiles with counts, "new" marks and press detection, eight rows in
// the frame that asks for them and eight more in each following frame.
// - BuildFirstFrame: the frame in which the list arrives (AddContents in its network phase, as the screen
//   does on the server's answer) and shows its first rows.
// - ColdFirstFrameWindow: the same the first time in a session, with no card art decoded yet: the
//   longest frame from asking for the list to its first rows (the art is decoded on worker threads and
//   the first rows' glyphs rendered ahead while the screen's loading popup shows; framesToList counts
//   those frames).
// - FillFrame: one of the following frames (eight more rows).
// - BuildAll: all 84 rows at once in one frame (the list without "rowsPerFrame"), for comparison.
// - ScrollFrame: one frame of scrolling the complete list.
// - EmptyListFrameWindow: a frame of the screen with its list empty, the floor of the window's frames.
// Each runs headless (scene graph, behaviours, animators, layout; no drawing) and, where a display is
// available (xvfb-run), in the SDL window with its drawing.
#include "masterdata/DataManager.h"
#include "platform/App.h"
#include "platform/Scenes.h"
#include "platform/Templates.h"
#include "platform/Widgets.h"
#include "screens/widgets/BaseListView.h"
#include "screens/widgets/CardThumb.h"
#include "screens/widgets/ClickEvent.h"
#include "screens/widgets/SharedWidgets.h"
#include "shell/core/PopupBehaviours.h"

#ifdef TM_WITH_SDL
#include "platform/sdl/SdlBackend.h"
#endif

#include <algorithm>
#include <benchmark/benchmark.h>
#include <chrono>
#include <cstdlib>
#include <fstream>
#include <sstream>

using namespace Tallowmere;
using namespace Tallowmere::Platform;

namespace {

constexpr int kCards = 500;

std::string ReadMaster(const std::string& name) {
    std::ifstream in(std::filesystem::path(TM_MASTER_DIR) / name, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// An App with the master cards, the card screen's list and the card views registered.
struct ListWorld {
    std::unique_ptr<App> app;
    BaseListView* list = nullptr;
#ifdef TM_WITH_SDL
    Sdl::SdlBackend* sdlWindow = nullptr;
#endif
    std::vector<int32_t> cardIds;
    std::string error;

    explicit ListWorld(bool window) {
        std::unique_ptr<PlatformBackend> backend;
#ifdef TM_WITH_SDL
        if (window) {
            if (!std::getenv("DISPLAY")) {
                error = "no display (run under xvfb-run)";
                return;
            }
            Sdl::SdlOptions options;
            options.audio = false;
            auto sdl = std::make_unique<Sdl::SdlBackend>(options);
            if (!sdl->Ok()) {
                error = sdl->Error();
                return;
            }
            sdlWindow = sdl.get();
            backend = std::move(sdl);
        }
#else
        if (window) {
            error = "this build has no window backend";
            return;
        }
#endif
        AppConfig config;
        config.secretService = false;
        config.dataDir = std::filesystem::temp_directory_path() / "tm-bench-card-list";
        app = std::make_unique<App>(config, std::move(backend));
        app->Time().targetFrameRate = 0;
        RegisterPopupBehaviours();
        RegisterSharedWidgetBehaviours();
        DataManager& data = DataManager::Ensure();
        if (!data.SetCardsMasterFromJson(ReadMaster("Cards"), ReadMaster("CardWord"))) error = "no cards";
        for (const CardDetail& c : data.CardDetails())
            cardIds.push_back(c.CardId);
        Templates::Add("CardListBenchScreen", nlohmann::json::parse(R"({"kind": "Image", "anchor": "stretch",
            "picture": "Images/Backgrounds/bg_collection", "children": [
              {"name": "List", "kind": "ScrollView", "anchor": "top_left", "position": [38, -120],
               "size": [822, 576], "vertical": true, "horizontal": false, "behaviours": ["BaseListView"]}]})"));
        Node* screen = Scenes::Load("CardListBenchScreen", LoadMode::Single);
        list = screen ? screen->FindDeep("List")->GetBehaviour<BaseListView>() : nullptr;
        if (!list) error = "no list";
        app->Step(1.0 / 60);
    }

    // The card screen builds its list when the card list arrives from the server, in the network phase
    // of a frame: Request makes the next frame do it there.
    void Request(int rowsPerFrame) {
        if (service < 0)
            service = app->AddNetworkService([this] {
                if (requested < 0) return;
                // The art of the cards is decoded on worker threads first, and the glyphs of the first
                // rows rendered; the list is built in the frame that finds the art done.
                if (!prefetched) {
                    std::vector<std::string> art;
                    for (int i = 0; i < kCards; ++i)
                        art.push_back(CardThumb::ThumbPicture(CardOf(i)));
                    app->Pictures().Prefetch(art);
                    std::vector<std::pair<int32_t, int32_t>> first;
                    const int rows = requested > 0 ? requested : kCards;
                    for (int i = 0; i < 6 * rows && i < kCards; ++i)
                        first.emplace_back(CardOf(i), 1 + i % 4);
                    CardThumb::PrepareTextsOf(first);
                    prefetched = true;
                }
                if (!app->Pictures().PrefetchDone()) return;
                Build(requested);
                requested = -1;
                prefetched = false;
            });
        requested = rowsPerFrame;
    }
    // Whether the list is still waiting (for its art).
    bool Waiting() const {
        return requested >= 0;
    }
    int32_t CardOf(int index) const {
        return cardIds[static_cast<size_t>(index) % cardIds.size()];
    }
    int service = -1, requested = -1;
    bool prefetched = false;

    // What the card screen does for one list.
    void Build(int rowsPerFrame) {
        list->rowsPerFrame = rowsPerFrame;
        list->AddContents("CardListContent6", kCards, 196, 6, [this](int index, Node* cell) {
            auto* tile = cell->GetBehaviour<CardThumb>();
            tile->SetCard(CardOf(index), 1 + index % 4);
            tile->SetNew(index % 7 == 0);
            cell->GetBehaviour<ClickEvent>()->m_shortPress.Add([] {});
        });
    }
};

enum class Measure { EmptyFrame, BuildFirstFrame, ColdFirstFrame, FillFrame, BuildAll, ScrollFrame };

void Run(benchmark::State& state, bool window, Measure what) {
    ListWorld world(window);
    if (!world.error.empty()) {
        state.SkipWithError(world.error.c_str());
        return;
    }
    App& app = *world.app;
    constexpr double dt = 1.0 / 60;
    double drawCalls = 0, rowsSeen = 0, its = 0;
    // What the window draws in the frame just measured: draw calls, and the pixels covered (counted once
    // per draw) in window areas, of them those sampled unfiltered and those written unblended (the window
    // opens at 0.9 of the logical screen on a 1280 x 720 desktop: pictures are scaled then, glyphs not).
    double areas = 0, nearestAreas = 0, unblendedAreas = 0;
    auto countDrawCalls = [&] {
#ifdef TM_WITH_SDL
        if (const auto* scene = world.sdlWindow ? world.sdlWindow->Scene() : nullptr) {
            drawCalls = static_cast<double>(scene->LastFrameDrawCalls());
            const auto& px = scene->LastFramePixels();
            const Sdl::Viewport v = world.sdlWindow->CurrentViewport();
            const double output = static_cast<double>(v.outputW) * static_cast<double>(v.outputH);
            areas = px.drawn / output;
            nearestAreas = px.nearest / output;
            unblendedAreas = px.unblended / output;
        }
#endif
    };
    // Frames not drawn because they would show what the window shows (the measured ones and the others).
    auto skippedFrames = [&]() -> double {
#ifdef TM_WITH_SDL
        if (const auto* scene = world.sdlWindow ? world.sdlWindow->Scene() : nullptr)
            return static_cast<double>(scene->SkippedFrames());
#endif
        return 0;
    };
    const double skippedBefore = skippedFrames();
    auto clear = [&] {
        world.list->ClearAllContent();
        app.Step(dt);
    };
    switch (what) {
    case Measure::EmptyFrame:
        for (auto _ : state)
            app.Step(dt);
        countDrawCalls();
        break;
    case Measure::ColdFirstFrame: {
        // From asking for the list to its first rows, the first time in a session: the frames that wait
        // for the art (the screen's loading popup) and the frame that builds. The time is that of the
        // longest of them, what the player would see as a hitch.
        double frames = 0, iterations = 0;
        for (auto _ : state) {
            world.Request(8);
            double longest = 0;
            do {
                auto start = std::chrono::steady_clock::now();
                app.Step(dt);
                longest = std::max(
                    longest, std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
                ++frames;
            } while (world.Waiting());
            state.SetIterationTime(longest);
            ++iterations;
            state.PauseTiming();
            countDrawCalls();
            clear();
            // The card art is new to the session; the screen's background has shown while loading.
            app.Pictures().DropDecoded("Images/Cards/");
#ifdef TM_WITH_SDL
            // As in a session's first visit, the window's atlas holds only what showed before (the art of
            // the earlier rounds would fill it and start it afresh in the middle of a round).
            if (world.sdlWindow && world.sdlWindow->Scene()) {
                world.sdlWindow->Scene()->StartAtlasAfresh();
                app.Step(dt);
            }
#endif
            state.ResumeTiming();
        }
        state.counters["framesToList"] = iterations > 0 ? frames / iterations : 0;
        break;
    }
    case Measure::BuildFirstFrame:
    case Measure::BuildAll:
        for (auto _ : state) {
            world.Request(what == Measure::BuildAll ? 0 : 8);
            // One frame once the art is decoded (the first iteration waits for it).
            do
                app.Step(dt);
            while (world.Waiting());
            state.PauseTiming();
            countDrawCalls();
            rowsSeen += static_cast<double>(world.list->Rows().size());
            ++its;
            clear();
            state.ResumeTiming();
        }
        break;
    case Measure::FillFrame:
        for (auto _ : state) {
            if (world.list->PendingRows() == 0) {
                state.PauseTiming();
                clear();
                world.Request(8);
                do // the first frame, measured by BuildFirstFrame
                    app.Step(dt);
                while (world.Waiting());
                state.ResumeTiming();
            }
            app.Step(dt);
        }
        countDrawCalls();
        break;
    case Measure::ScrollFrame: {
        world.Build(0);
        app.Step(dt);
        float position = 1;
        for (auto _ : state) {
            position -= 0.01f;
            if (position < 0) position = 1;
            world.list->View()->SetVerticalNormalizedPosition(position);
            app.Step(dt);
        }
        countDrawCalls();
        break;
    }
    }
    state.counters["cards"] = kCards;
    state.counters["rows"] = its > 0 ? rowsSeen / its : 0;
    if (window) {
        state.counters["drawCalls"] = drawCalls;
        state.counters["areas"] = areas;
        state.counters["nearestAreas"] = nearestAreas;
        state.counters["unblendedAreas"] = unblendedAreas;
        state.counters["skipped"] = state.iterations() > 0 ? (skippedFrames() - skippedBefore) /
                                                                 static_cast<double>(state.iterations())
                                                           : 0;
    }
}

void BM_CardListBuildFirstFrame(benchmark::State& s) {
    Run(s, false, Measure::BuildFirstFrame);
}
void BM_CardListFillFrame(benchmark::State& s) {
    Run(s, false, Measure::FillFrame);
}
void BM_CardListBuildAll(benchmark::State& s) {
    Run(s, false, Measure::BuildAll);
}
void BM_CardListScrollFrame(benchmark::State& s) {
    Run(s, false, Measure::ScrollFrame);
}
void BM_EmptyListFrameWindow(benchmark::State& s) {
    Run(s, true, Measure::EmptyFrame);
}
void BM_CardListBuildFirstFrameWindow(benchmark::State& s) {
    Run(s, true, Measure::BuildFirstFrame);
}
void BM_CardListColdFirstFrameWindow(benchmark::State& s) {
    Run(s, true, Measure::ColdFirstFrame);
}
void BM_CardListFillFrameWindow(benchmark::State& s) {
    Run(s, true, Measure::FillFrame);
}
void BM_CardListBuildAllWindow(benchmark::State& s) {
    Run(s, true, Measure::BuildAll);
}
void BM_CardListScrollFrameWindow(benchmark::State& s) {
    Run(s, true, Measure::ScrollFrame);
}

} // namespace

BENCHMARK(BM_CardListBuildFirstFrame)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CardListFillFrame)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CardListBuildAll)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CardListScrollFrame)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_EmptyListFrameWindow)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CardListBuildFirstFrameWindow)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CardListColdFirstFrameWindow)->Unit(benchmark::kMillisecond)->UseManualTime();
BENCHMARK(BM_CardListFillFrameWindow)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CardListBuildAllWindow)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CardListScrollFrameWindow)->Unit(benchmark::kMillisecond);
BENCHMARK_MAIN();
