#include "tests/meter/FrameCheck.h"

#include <cstring>
#include <random>

#include "drawing/NeedleGeometry.h"
#include "drawing/ScaledNeedle.h"
#include "drawing/SmoothLine.h"
#include "interface/View.h"

namespace meter_test {

std::vector<uint32> whole_frame(VUView* view, VUPrefs* prefs) {
    const int32 width = view->frame_width;
    const int32 height = view->frame_height;
    const size_t count = size_t(width) * size_t(height);
    const BRect bounds(0, 0, float(width - 1), float(height - 1));
    BBitmap frame(bounds, B_RGB32, true);
    auto* painter = new BView(bounds, "whole", B_FOLLOW_ALL, B_WILL_DRAW);
    frame.AddChild(painter);
    auto* pixels = static_cast<uint32*>(frame.Bits());
    std::memcpy(pixels, view->back_bitmap->Bits(), count * 4);
    uint8 needle_rgb[3] = {relaxed_load(prefs->needle_red), relaxed_load(prefs->needle_green),
                           relaxed_load(prefs->needle_blue)};
    const int32 left_index = needle_index(relaxed_load(view->left_pos));
    const int32 right_index = needle_index(relaxed_load(view->right_pos));
    if (view->frame_scale == 1) {
        const rgb_color needle = {needle_rgb[0], needle_rgb[1], needle_rgb[2], 255};
        const NeedleTip left = left_needle_tip(left_index);
        const NeedleTip right = right_needle_tip(right_index);
        smooth_line(pixels, LEFT_PIVOT_X, PIVOT_Y, left.x, left.y, needle);
        smooth_line(pixels, RIGHT_PIVOT_X, PIVOT_Y, right.x, right.y, needle);
    } else {
        scaled_needle(pixels, width, height, view->frame_scale, LEFT_PIVOT_X, left_index,
                      needle_rgb);
        scaled_needle(pixels, width, height, view->frame_scale, RIGHT_PIVOT_X, right_index,
                      needle_rgb);
    }
    frame.Lock();
    if (relaxed_load(prefs->white_transparent)) {
        painter->SetDrawingMode(B_OP_OVER);
    } else {
        painter->SetDrawingMode(B_OP_ALPHA);
        painter->SetBlendingMode(B_PIXEL_ALPHA, B_ALPHA_OVERLAY);
    }
    painter->DrawBitmap(view->front_bitmap, B_ORIGIN);
    frame.Unlock();
    return std::vector<uint32>(pixels, pixels + count);
}

namespace {

// Images of the view's frame size (300 S by 100 S).
BBitmap* textured_background(std::mt19937& random, int32 width, int32 height) {
    auto* bitmap = new BBitmap(BRect(0, 0, float(width - 1), float(height - 1)), B_RGB32);
    auto* pixels = static_cast<uint32*>(bitmap->Bits());
    const uint32 salt = random();
    for (uint32 i = 0; i < uint32(width * height); ++i) {
        pixels[i] = 0xff000000u | ((i * 2654435761u) ^ salt) >> 8;
    }
    return bitmap;
}

BBitmap* patched_foreground(std::mt19937& random, int32 width, int32 height) {
    auto* bitmap = new BBitmap(BRect(0, 0, float(width - 1), float(height - 1)), B_RGBA32);
    auto* pixels = static_cast<uint32*>(bitmap->Bits());
    const uint32 kinds[] = {B_TRANSPARENT_MAGIC_RGBA32, 0x00406080u, 0x80c02040u, 0xff30a0f0u,
                            B_TRANSPARENT_MAGIC_RGBA32};
    for (int y = 0; y < height; ++y) {
        uint32 kind = kinds[random() % 5];
        for (int x = 0; x < width; ++x) {
            if (random() % 17 == 0) {
                kind = kinds[random() % 5];
            }
            pixels[y * width + x] = kind;
        }
    }
    return bitmap;
}

}  // namespace

void play_random_frames(MeterWindow& meter, int frames, unsigned seed,
                        const std::function<void(int)>& check) {
    std::mt19937 random(seed);
    std::uniform_real_distribution<float> anywhere(0.0f, 1.0f);
    std::uniform_real_distribution<float> nudge(-0.03f, 0.03f);
    VUView* view = meter.view;
    VUPrefs* prefs = meter.prefs.get();
    float positions[2] = {0.3f, 0.7f};
    for (int frame = 0; frame < frames; ++frame) {
        ASSERT_TRUE(meter.window->Lock());
        const unsigned roll = random() % 100;
        if (roll < 4) {
            relaxed_store(prefs->needle_red, uint8(random()));
            relaxed_store(prefs->needle_blue, uint8(random()));
        } else if (roll < 8) {
            relaxed_store(prefs->white_transparent, !relaxed_load(prefs->white_transparent));
        } else if (roll < 10) {
            delete view->back_bitmap;
            view->back_bitmap = textured_background(random, view->frame_width, view->frame_height);
        } else if (roll < 12) {
            delete view->front_bitmap;
            view->front_bitmap = patched_foreground(random, view->frame_width, view->frame_height);
        }
        for (float& position : positions) {
            const unsigned how = random() % 10;
            if (how == 0) {
                position = anywhere(random);  // a jump
            } else if (how < 8) {
                position = std::clamp(position + nudge(random), 0.0f, 1.0f);
            }  // else: stays
        }
        relaxed_store(view->left_pos, positions[0]);
        relaxed_store(view->right_pos, positions[1]);
        meter.window->Unlock();
        ASSERT_TRUE(draw_frame(view)) << "frame " << frame;
        check(frame);
    }
}

}  // namespace meter_test
