// One DrawVU frame on the headless screen, called as the audio thread calls
// it, beside two references measured in the same run: a memcpy of one
// 120000-byte frame, and the same frame drawn with Cairo (the dial painted,
// two 1.5-pixel anti-aliased needles stroked, the cover painted over them,
// the frame copied out to the window's image), as a careful Cairo user
// would draw it: surfaces made once, one path for both needles.
//
//   DrawVUFrame/<cover>/<frame>  cover: builtin (the built-in cover, white as
//                                transparent) or alpha (a user cover laid by
//                                its alpha); frame: moving (both needles move
//                                1 % of the scale a frame, the case the
//                                goals are set for), whole (composed whole
//                                every frame, as after an image change) or
//                                still (nothing moves: nothing is composed)
//   CairoFrame/<cover>/<frame>   whole: the frame as above; moving: the same
//                                clipped to the two needles' boxes, old and
//                                new, as a Cairo user who tracks damage would
//   CopyOfOneFrame
// The Cairo frames are left out where pkg-config finds no Cairo.
// Each benchmark's x_memcpy counter is its time over the memcpy's, measured
// once at start in the same process.
#include <benchmark/benchmark.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <initializer_list>
#include <string>
#include <vector>

#include "drawing/DialImages.h"
#include "drawing/NeedleGeometry.h"
#include "interface/Bitmap.h"
#include "meter/VUMeter.h"
#include "meter/VUView.h"
#include "prefs/VUPrefs.h"
#include "storage/Directory.h"
#include "support/Relaxed.h"

#if VU_BENCH_CAIRO
#include <cairo.h>
#endif

namespace {

constexpr int kWidth = 300;
constexpr int kHeight = 100;
constexpr size_t kFrameBytes = size_t(kWidth) * kHeight * 4;

enum Cover : int64_t { kBuiltIn, kAlpha };
enum Frame : int64_t { kMoving, kWhole, kStill };

double seconds_now() {
    timespec now = {};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return double(now.tv_sec) + double(now.tv_nsec) * 1e-9;
}

// The reference, in seconds a copy: the best of a few runs of many copies.
double memcpy_seconds() {
    static const double seconds = [] {
        std::vector<unsigned char> from(kFrameBytes, 0xff), to(kFrameBytes);
        double best = 1;
        for (int run = 0; run < 20; ++run) {
            constexpr int kCopies = 2000;
            const double start = seconds_now();
            for (int i = 0; i < kCopies; ++i) {
                benchmark::DoNotOptimize(from.data());
                std::memcpy(to.data(), from.data(), kFrameBytes);
                benchmark::ClobberMemory();
            }
            best = std::min(best, (seconds_now() - start) / kCopies);
        }
        return best;
    }();
    return seconds;
}

void report(benchmark::State& state, double seconds) {
    state.counters["x_memcpy"] =
        benchmark::Counter(seconds / memcpy_seconds() / double(state.iterations()));
}

// A user cover laid by its alpha: the built-in cover with its windows
// see-through (alpha 0), the near-white rims half so (128), the plate
// opaque. B_RGBA32 words, B, G, R, A.
std::vector<uint32> alpha_cover() {
    std::vector<uint32> pixels(size_t(kWidth) * kHeight);
    for (int i = 0; i < kWidth * kHeight; ++i) {
        const unsigned char* rgb = CoverBits + 3 * i;
        const int sum = rgb[0] + rgb[1] + rgb[2];
        const uint32 alpha = sum == 765 ? 0 : sum > 690 ? 128 : 255;
        pixels[size_t(i)] = alpha << 24 | uint32(rgb[0]) << 16 | uint32(rgb[1]) << 8 | rgb[2];
    }
    return pixels;
}

void DrawVUFrame(benchmark::State& state, Cover cover, Frame frame) {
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
        if (cover == kAlpha && window->Lock()) {
            auto* front = new BBitmap(BRect(0, 0, kWidth - 1, kHeight - 1), B_RGBA32);
            const std::vector<uint32> pixels = alpha_cover();
            std::memcpy(front->Bits(), pixels.data(), kFrameBytes);
            delete view->front_bitmap;
            view->front_bitmap = front;
            relaxed_store(prefs.white_transparent, false);
            window->Unlock();
        }
        float position = 0.5f;
        const double start = seconds_now();
        for (auto _ : state) {
            if (frame != kStill) {
                position = position >= 1.0f ? 0.0f : position + 0.01f;
            }
            relaxed_store(view->left_pos, position);
            relaxed_store(view->right_pos, 1.0f - position);
            if (frame == kWhole && window->Lock()) {
                view->Draw(view->Bounds());  // as after an expose: all of it
                window->Unlock();
            } else {
                view->DrawVU();  // on this thread, as the audio thread calls it
            }
        }
        report(state, seconds_now() - start);
        state.counters["frames_shown"] = double(view->frames_shown.load());
        if (window->Lock()) {
            window->Quit();
        }
    }
    std::filesystem::remove_all(dir);
}
const char* const COVER_NAMES[] = {"builtin", "alpha"};
const char* const FRAME_NAMES[] = {"moving", "whole", "still"};

// Registered by name: DrawVUFrame/<cover>/<frame>, as listed above.
template <typename Function>
bool register_frames(const char* name, Function function, std::initializer_list<Frame> frames) {
    for (Cover cover : {kBuiltIn, kAlpha}) {
        for (Frame frame : frames) {
            const std::string full =
                std::string(name) + "/" + COVER_NAMES[cover] + "/" + FRAME_NAMES[frame];
            benchmark::RegisterBenchmark(full.c_str(), function, cover, frame);
        }
    }
    return true;
}

const bool draw_vu_frames = register_frames("DrawVUFrame", DrawVUFrame, {kMoving, kWhole, kStill});

// ---- the same frame with Cairo ----------------------------------------
#if VU_BENCH_CAIRO

struct CairoMeter {
    std::vector<uint32> dialPixels, coverPixels, framePixels, windowPixels;
    cairo_surface_t* dial = nullptr;
    cairo_surface_t* cover = nullptr;
    cairo_surface_t* frame = nullptr;
    cairo_surface_t* window = nullptr;
    cairo_t* onFrame = nullptr;
    cairo_t* onWindow = nullptr;

    cairo_surface_t* Wrap(std::vector<uint32>& pixels, cairo_format_t format) {
        return cairo_image_surface_create_for_data(reinterpret_cast<unsigned char*>(pixels.data()),
                                                   format, kWidth, kHeight, kWidth * 4);
    }

    explicit CairoMeter(Cover kind)
        : dialPixels(size_t(kWidth) * kHeight),
          coverPixels(size_t(kWidth) * kHeight),
          framePixels(size_t(kWidth) * kHeight),
          windowPixels(size_t(kWidth) * kHeight) {
        // Cairo's RGB24 and ARGB32 are our B, G, R, A words; ARGB32 is
        // premultiplied.
        const std::vector<uint32> alpha = alpha_cover();
        for (int i = 0; i < kWidth * kHeight; ++i) {
            const unsigned char* rgb = ScaleBits + 3 * i;
            dialPixels[size_t(i)] =
                0xff000000u | uint32(rgb[0]) << 16 | uint32(rgb[1]) << 8 | rgb[2];
            uint32 p = alpha[size_t(i)];
            uint32 a = p >> 24;
            if (kind == kBuiltIn) {
                a = a == 0 ? 0 : 255;  // white as transparent: see-through or opaque
            }
            auto premultiplied = [a](uint32 c) { return (c * a + 127) / 255; };
            coverPixels[size_t(i)] = a << 24 | premultiplied((p >> 16) & 0xff) << 16 |
                                     premultiplied((p >> 8) & 0xff) << 8 | premultiplied(p & 0xff);
        }
        dial = Wrap(dialPixels, CAIRO_FORMAT_RGB24);
        cover = Wrap(coverPixels, CAIRO_FORMAT_ARGB32);
        frame = Wrap(framePixels, CAIRO_FORMAT_RGB24);
        window = Wrap(windowPixels, CAIRO_FORMAT_RGB24);
        onFrame = cairo_create(frame);
        onWindow = cairo_create(window);
        cairo_set_line_width(onFrame, 1.5);
        cairo_set_source_surface(onWindow, frame, 0, 0);
        cairo_set_operator(onWindow, CAIRO_OPERATOR_SOURCE);
    }
    ~CairoMeter() {
        cairo_destroy(onFrame);
        cairo_destroy(onWindow);
        for (cairo_surface_t* surface : {dial, cover, frame, window}) {
            cairo_surface_destroy(surface);
        }
    }

    // One frame; with clip, only inside the rectangles (x, y, w, h).
    void Draw(NeedleTip left, NeedleTip right, const std::vector<double>& clip) {
        cairo_t* cr = onFrame;
        cairo_save(cr);
        for (size_t i = 0; i + 3 < clip.size(); i += 4) {
            cairo_rectangle(cr, clip[i], clip[i + 1], clip[i + 2], clip[i + 3]);
        }
        if (!clip.empty()) {
            cairo_clip(cr);
        }
        cairo_set_operator(cr, CAIRO_OPERATOR_SOURCE);
        cairo_set_source_surface(cr, dial, 0, 0);
        cairo_paint(cr);
        cairo_set_operator(cr, CAIRO_OPERATOR_OVER);
        cairo_set_source_rgb(cr, 0, 0, 0);
        cairo_move_to(cr, LEFT_PIVOT_X + 0.5, PIVOT_Y + 0.5);
        cairo_line_to(cr, left.x + 0.5, left.y + 0.5);
        cairo_move_to(cr, RIGHT_PIVOT_X + 0.5, PIVOT_Y + 0.5);
        cairo_line_to(cr, right.x + 0.5, right.y + 0.5);
        cairo_stroke(cr);
        cairo_set_source_surface(cr, cover, 0, 0);
        cairo_paint(cr);
        cairo_restore(cr);
        cairo_surface_flush(frame);

        cairo_save(onWindow);
        for (size_t i = 0; i + 3 < clip.size(); i += 4) {
            cairo_rectangle(onWindow, clip[i], clip[i + 1], clip[i + 2], clip[i + 3]);
        }
        if (!clip.empty()) {
            cairo_clip(onWindow);
        }
        cairo_paint(onWindow);
        cairo_restore(onWindow);
        cairo_surface_flush(window);
    }
};

// The box of a needle from its pivot to either tip, with the stroke's width.
void add_box(std::vector<double>& clip, int pivot, NeedleTip a, NeedleTip b) {
    const int left = std::min({pivot, a.x, b.x}) - 2;
    const int right = std::max({pivot, a.x, b.x}) + 2;
    const int top = std::min(a.y, b.y) - 2;
    clip.insert(clip.end(),
                {double(left), double(top), double(right - left + 1), double(PIVOT_Y + 3 - top)});
}

void CairoFrame(benchmark::State& state, Cover cover, Frame frame) {
    fill_needle_tables();
    CairoMeter meter(cover);
    const bool clipped = frame == kMoving;
    float position = 0.5f;
    NeedleTip was[2] = {left_needle_tip(720), right_needle_tip(720)};
    std::vector<double> clip;
    const double start = seconds_now();
    for (auto _ : state) {
        position = position >= 1.0f ? 0.0f : position + 0.01f;
        const NeedleTip left = left_needle_tip(needle_index(position));
        const NeedleTip right = right_needle_tip(needle_index(1.0f - position));
        clip.clear();
        if (clipped) {
            add_box(clip, LEFT_PIVOT_X, was[0], left);
            add_box(clip, RIGHT_PIVOT_X, was[1], right);
        }
        meter.Draw(left, right, clip);
        was[0] = left;
        was[1] = right;
    }
    report(state, seconds_now() - start);
}
const bool cairo_frames = register_frames("CairoFrame", CairoFrame, {kMoving, kWhole});
#endif  // VU_BENCH_CAIRO

void CopyOfOneFrame(benchmark::State& state) {
    std::vector<unsigned char> background(kFrameBytes, 0xff), frame(kFrameBytes);
    const double start = seconds_now();
    for (auto _ : state) {
        benchmark::DoNotOptimize(background.data());
        std::memcpy(frame.data(), background.data(), kFrameBytes);
        benchmark::ClobberMemory();
    }
    report(state, seconds_now() - start);
}
BENCHMARK(CopyOfOneFrame);

}  // namespace
