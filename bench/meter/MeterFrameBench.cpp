// One DrawVU frame end to end on the headless screen (background copy, two
// needles, the cover laid in B_OP_OVER, the frame drawn into the window and
// presented), beside the 120000-byte background copy that every frame makes,
// measured in the same run, so the figure reads as a ratio:
//   DrawVUFrame / CopyOfOneFrame
#include <benchmark/benchmark.h>

#include <unistd.h>
#include <cstdlib>

#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "drawing/VUView.h"
#include "engine/VUMeter.h"
#include "prefs/VUPrefs.h"
#include "storage/Directory.h"
#include "support/Relaxed.h"

namespace {

constexpr size_t FRAME_BYTES = 300 * 100 * 4;

void DrawVUFrame(benchmark::State& state) {
    setenv("VU_DRIVER", "headless", 0);
    const std::filesystem::path dir =
        std::filesystem::temp_directory_path() / ("vu-bench-" + std::to_string(getpid()));
    std::filesystem::create_directories(dir);
    {
        BDirectory directory(dir.c_str());
        VUPrefs prefs(BEntry(&directory, "vis_VU Meter Preferences", false));
        auto* window = new VUMeter(BPoint(50, 50), nullptr, &prefs);
        window->Show();
        VUView* view = window->meter_view;
        float position = 0;
        for (auto _ : state) {
            position = position >= 1.0f ? 0.0f : position + 0.01f;
            relaxed_store(view->left_pos, position);
            relaxed_store(view->right_pos, 1.0f - position);
            view->DrawVU();  // on this thread, as the audio thread calls it
        }
        state.counters["frames_shown"] = double(view->frames_shown.load());
        if (window->Lock()) {
            window->Quit();
        }
    }
    std::filesystem::remove_all(dir);
}
BENCHMARK(DrawVUFrame);

void CopyOfOneFrame(benchmark::State& state) {
    std::vector<unsigned char> background(FRAME_BYTES, 0xff), frame(FRAME_BYTES);
    for (auto _ : state) {
        benchmark::DoNotOptimize(background.data());
        std::memcpy(frame.data(), background.data(), FRAME_BYTES);
        benchmark::ClobberMemory();
    }
}
BENCHMARK(CopyOfOneFrame);

}  // namespace
