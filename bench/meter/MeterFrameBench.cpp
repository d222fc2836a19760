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
// and the meter drawn larger, at S = 2 and 1.5 (a 600x200 frame of 480000
// bytes, a 450x150 one), against a memcpy of a frame of that size:
//   DrawVUFrame@<S>x/<cover>/<frame>   composed at that size (dial and cover
//                                      painted at it, needles at S times
//                                      their geometry)
//   CairoFrame@<S>x/<cover>/<frame>    Cairo's frame at that size, needles
//                                      1.5 S wide
//   UpscaledFrame@2x/builtin/moving    the way a larger meter was shown
//                                      before: the 1x frame composed, then
//                                      the needles' boxes, old and new,
//                                      enlarged by the windows' filter
// The Cairo frames are left out where pkg-config finds no Cairo.
// Each benchmark's x_memcpy counter is its time over the memcpy of a frame
// of its size, measured once at start in the same process.
#include <benchmark/benchmark.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <initializer_list>
#include <map>
#include <string>
#include <vector>

#include "drawing/DialArt.h"
#include "drawing/DialImages.h"
#include "drawing/NeedleGeometry.h"
#include "interface/Bitmap.h"
#include "interface/Upscale.h"
#include "meter/VUMeter.h"
#include "meter/VUView.h"
#include "prefs/VUPrefs.h"
#include "server/Server.h"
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

// The reference, in seconds a copy of `bytes`: the best of a few runs of
// many copies.
double memcpy_seconds(size_t bytes = kFrameBytes) {
    static std::map<size_t, double> measured;
    auto found = measured.find(bytes);
    if (found != measured.end()) {
        return found->second;
    }
    std::vector<unsigned char> from(bytes, 0xff), to(bytes);
    double best = 1;
    for (int run = 0; run < 20; ++run) {
        const int copies = int(2000 * kFrameBytes / bytes);
        const double start = seconds_now();
        for (int i = 0; i < copies; ++i) {
            benchmark::DoNotOptimize(from.data());
            std::memcpy(to.data(), from.data(), bytes);
            benchmark::ClobberMemory();
        }
        best = std::min(best, (seconds_now() - start) / copies);
    }
    measured[bytes] = best;
    return best;
}

void report(benchmark::State& state, double seconds, float scale = 1) {
    const size_t bytes = size_t(kWidth * scale) * size_t(kHeight * scale) * 4;
    state.counters["x_memcpy"] =
        benchmark::Counter(seconds / memcpy_seconds(bytes) / double(state.iterations()));
}

// A user cover laid by its alpha: the built-in cover with its windows
// see-through (alpha 0), the near-white rims half so (128), the plate
// opaque. B_RGBA32 words, B, G, R, A, of the frame's size at `scale`.
std::vector<uint32> alpha_cover(float scale = 1) {
    const int width = int(kWidth * scale), height = int(kHeight * scale);
    const dial_art::RgbImage painted = scale == 1 ? dial_art::RgbImage() : dial_art::PaintCover(scale);
    const unsigned char* bytes = scale == 1 ? CoverBits : painted.bytes().data();
    std::vector<uint32> pixels(size_t(width) * height);
    for (int i = 0; i < width * height; ++i) {
        const unsigned char* rgb = bytes + 3 * i;
        const int sum = rgb[0] + rgb[1] + rgb[2];
        const uint32 alpha = sum == 765 ? 0 : sum > 690 ? 128 : 255;
        pixels[size_t(i)] = alpha << 24 | uint32(rgb[0]) << 16 | uint32(rgb[1]) << 8 | rgb[2];
    }
    return pixels;
}

// With `upscaled`, a meter at scale 1 whose needles' boxes are then enlarged
// twice by the windows' filter, as the display did before the meter drew
// at its scale.
void DrawVUFrameAt(benchmark::State& state, Cover cover, Frame frame, float scale,
                   bool upscaled) {
    setenv("VU_DRIVER", "headless", 0);
    const std::filesystem::path dir =
        std::filesystem::temp_directory_path() / ("vu-bench-" + std::to_string(getpid()));
    std::filesystem::create_directories(dir);
    server::Server::Get().SetBorderlessScale(scale);
    {
        BDirectory directory(dir.c_str());
        VUPrefs prefs(BEntry(&directory, "vis_VU Meter Preferences", false));
        auto* window = new VUMeter(BPoint(50, 50), nullptr, &prefs);
        window->Show();
        VUView* view = window->meter_view;
        if (cover == kAlpha && window->Lock()) {
            auto* front = new BBitmap(
                BRect(0, 0, float(view->frame_width - 1), float(view->frame_height - 1)),
                B_RGBA32);
            const std::vector<uint32> pixels = alpha_cover(scale);
            std::memcpy(front->Bits(), pixels.data(), pixels.size() * 4);
            delete view->front_bitmap;
            view->front_bitmap = front;
            relaxed_store(prefs.white_transparent, false);
            window->Unlock();
        }
        constexpr int kFactor = 2;
        painter::Upscaler upscaler(kFactor, kWidth);
        std::vector<uint32> enlarged(size_t(kFrameBytes / 4) * kFactor * kFactor);
        const PixelSpan target{reinterpret_cast<uint8*>(enlarged.data()), kWidth * kFactor,
                               kHeight * kFactor, kWidth * kFactor * 4};
        NeedleTip was[2] = {left_needle_tip(720), right_needle_tip(720)};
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
            if (upscaled) {
                const NeedleTip now[2] = {left_needle_tip(needle_index(position)),
                                          right_needle_tip(needle_index(1.0f - position))};
                const int pivots[2] = {LEFT_PIVOT_X, RIGHT_PIVOT_X};
                for (int needle = 0; needle < 2; ++needle) {
                    const clipping_rect box = {
                        std::min({pivots[needle], was[needle].x, now[needle].x}) - 2,
                        std::min(was[needle].y, now[needle].y) - 1,
                        std::max({pivots[needle], was[needle].x, now[needle].x}) + 2, PIVOT_Y};
                    upscaler.Scale(view->offscreen->Span(),
                                   painter::upscale_affected(box, kWidth, kHeight), target);
                    was[needle] = now[needle];
                }
                benchmark::DoNotOptimize(enlarged.data());
            }
        }
        report(state, seconds_now() - start, upscaled ? float(kFactor) : scale);
        state.counters["frames_shown"] = double(view->frames_shown.load());
        if (window->Lock()) {
            window->Quit();
        }
    }
    server::Server::Get().SetBorderlessScale(1);
    std::filesystem::remove_all(dir);
}

void DrawVUFrame(benchmark::State& state, Cover cover, Frame frame) {
    DrawVUFrameAt(state, cover, frame, 1, false);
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

const bool draw_vu_scaled = [] {
    for (float scale : {2.0f, 1.5f}) {
        for (Cover cover : {kBuiltIn, kAlpha}) {
            for (Frame frame : {kMoving, kWhole, kStill}) {
                char name[96];
                std::snprintf(name, sizeof name, "DrawVUFrame@%gx/%s/%s", double(scale),
                              COVER_NAMES[cover], FRAME_NAMES[frame]);
                benchmark::RegisterBenchmark(name, DrawVUFrameAt, cover, frame, scale, false);
            }
        }
    }
    benchmark::RegisterBenchmark("UpscaledFrame@2x/builtin/moving", DrawVUFrameAt, kBuiltIn,
                                 kMoving, 1.0f, true);
    return true;
}();

// ---- the same frame with Cairo ----------------------------------------
#if VU_BENCH_CAIRO

struct CairoMeter {
    int width, height;
    double scale;
    std::vector<uint32> dialPixels, coverPixels, framePixels, windowPixels;
    cairo_surface_t* dial = nullptr;
    cairo_surface_t* cover = nullptr;
    cairo_surface_t* frame = nullptr;
    cairo_surface_t* window = nullptr;
    cairo_t* onFrame = nullptr;
    cairo_t* onWindow = nullptr;

    cairo_surface_t* Wrap(std::vector<uint32>& pixels, cairo_format_t format) {
        return cairo_image_surface_create_for_data(reinterpret_cast<unsigned char*>(pixels.data()),
                                                   format, width, height, width * 4);
    }

    // At `scale`, the dial and cover painted at that size and the needles
    // 1.5 scale wide.
    CairoMeter(Cover kind, float frameScale)
        : width(int(kWidth * frameScale)),
          height(int(kHeight * frameScale)),
          scale(frameScale),
          dialPixels(size_t(width) * height),
          coverPixels(size_t(width) * height),
          framePixels(size_t(width) * height),
          windowPixels(size_t(width) * height) {
        // Cairo's RGB24 and ARGB32 are our B, G, R, A words; ARGB32 is
        // premultiplied.
        const std::vector<uint32> alpha = alpha_cover(frameScale);
        const dial_art::RgbImage painted =
            frameScale == 1 ? dial_art::RgbImage() : dial_art::PaintScale(frameScale);
        const unsigned char* face = frameScale == 1 ? ScaleBits : painted.bytes().data();
        for (int i = 0; i < width * height; ++i) {
            const unsigned char* rgb = face + 3 * i;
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
        cairo_set_line_width(onFrame, 1.5 * scale);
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
            cairo_rectangle(cr, scale * clip[i], scale * clip[i + 1], scale * clip[i + 2],
                            scale * clip[i + 3]);
        }
        if (!clip.empty()) {
            cairo_clip(cr);
        }
        cairo_set_operator(cr, CAIRO_OPERATOR_SOURCE);
        cairo_set_source_surface(cr, dial, 0, 0);
        cairo_paint(cr);
        cairo_set_operator(cr, CAIRO_OPERATOR_OVER);
        cairo_set_source_rgb(cr, 0, 0, 0);
        cairo_move_to(cr, scale * (LEFT_PIVOT_X + 0.5), scale * (PIVOT_Y + 0.5));
        cairo_line_to(cr, scale * (left.x + 0.5), scale * (left.y + 0.5));
        cairo_move_to(cr, scale * (RIGHT_PIVOT_X + 0.5), scale * (PIVOT_Y + 0.5));
        cairo_line_to(cr, scale * (right.x + 0.5), scale * (right.y + 0.5));
        cairo_stroke(cr);
        cairo_set_source_surface(cr, cover, 0, 0);
        cairo_paint(cr);
        cairo_restore(cr);
        cairo_surface_flush(frame);

        cairo_save(onWindow);
        for (size_t i = 0; i + 3 < clip.size(); i += 4) {
            cairo_rectangle(onWindow, scale * clip[i], scale * clip[i + 1], scale * clip[i + 2],
                            scale * clip[i + 3]);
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

void CairoFrameAt(benchmark::State& state, Cover cover, Frame frame, float scale) {
    fill_needle_tables();
    CairoMeter meter(cover, scale);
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
    report(state, seconds_now() - start, scale);
}
void CairoFrame(benchmark::State& state, Cover cover, Frame frame) {
    CairoFrameAt(state, cover, frame, 1);
}
const bool cairo_frames = [] {
    register_frames("CairoFrame", CairoFrame, {kMoving, kWhole});
    for (float scale : {2.0f, 1.5f}) {
        for (Cover cover : {kBuiltIn, kAlpha}) {
            for (Frame frame : {kMoving, kWhole}) {
                char name[96];
                std::snprintf(name, sizeof name, "CairoFrame@%gx/%s/%s", double(scale),
                              COVER_NAMES[cover], FRAME_NAMES[frame]);
                benchmark::RegisterBenchmark(name, CairoFrameAt, cover, frame, scale);
            }
        }
    }
    return true;
}();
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
