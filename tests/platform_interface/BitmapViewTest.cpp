// Views in a bitmap that accepts them draw into its pixels, with no window.
#include <gtest/gtest.h>

#include <cstring>

#include "interface/Bitmap.h"
#include "interface/View.h"

namespace {

constexpr uint32 kBlue = 0xff0000ffu;  // B, G, R, A in memory
constexpr uint32 kRed = 0xffff0000u;

struct AttachWatcher : BView {
    AttachWatcher() : BView(BRect(0, 0, 9, 9), "BackView", B_FOLLOW_ALL, B_WILL_DRAW) {}
    void AttachedToWindow() override { attached = true; }
    bool attached = false;
};

uint32 pixel(const BBitmap& bitmap, int32 x, int32 y) {
    return static_cast<const uint32*>(bitmap.Bits())[y * (bitmap.BytesPerRow() / 4) + x];
}

void fill(BBitmap& bitmap, uint32 value) {
    auto* bits = static_cast<uint32*>(bitmap.Bits());
    for (int32 i = 0; i < bitmap.BitsLength() / 4; ++i) {
        bits[i] = value;
    }
}

TEST(BitmapViewTest, OverLeavesOutTheTransparentMarker) {
    BBitmap frame(BRect(0, 0, 9, 9), B_RGB32, true);
    BBitmap front(BRect(0, 0, 9, 9), B_RGB32);
    fill(frame, kBlue);
    fill(front, kRed);
    static_cast<uint32*>(front.Bits())[3 * 10 + 4] = B_TRANSPARENT_MAGIC_RGBA32;

    auto* view = new AttachWatcher;
    view->SetViewColor(B_TRANSPARENT_COLOR);
    frame.AddChild(view);
    EXPECT_FALSE(view->attached);
    EXPECT_EQ(view->Window(), nullptr);
    EXPECT_EQ(frame.FindView("BackView"), view);

    ASSERT_TRUE(frame.Lock());
    EXPECT_TRUE(frame.IsLocked());
    view->SetDrawingMode(B_OP_OVER);
    view->DrawBitmapAsync(&front, BPoint(0, 0));
    view->Sync();
    frame.Unlock();
    EXPECT_FALSE(frame.IsLocked());

    EXPECT_EQ(pixel(frame, 4, 3), kBlue);  // the marker let the frame through
    EXPECT_EQ(pixel(frame, 5, 3) & 0xffffff, kRed & 0xffffff);
    EXPECT_EQ(pixel(frame, 0, 0) & 0xffffff, kRed & 0xffffff);
}

TEST(BitmapViewTest, DrawingIsClippedToTheViewAndOffsetByItsFrame) {
    BBitmap target(BRect(0, 0, 19, 19), B_RGB32, true);
    fill(target, kBlue);
    auto* view = new BView(BRect(5, 5, 9, 9), "child", B_FOLLOW_NONE, B_WILL_DRAW);
    target.AddChild(view);
    ASSERT_TRUE(target.Lock());
    view->SetHighColor(255, 0, 0);
    view->FillRect(BRect(-100, -100, 100, 100));  // far larger than the view
    target.Unlock();
    for (int32 y = 0; y < 20; ++y) {
        for (int32 x = 0; x < 20; ++x) {
            bool inside = x >= 5 && x <= 9 && y >= 5 && y <= 9;
            EXPECT_EQ(pixel(target, x, y) & 0xffffff, (inside ? kRed : kBlue) & 0xffffff)
                << x << "," << y;
        }
    }
}

TEST(BitmapViewTest, BitmapWithoutViewsRefusesThem) {
    BBitmap plain(BRect(0, 0, 9, 9), B_RGB32);
    auto* view = new BView(BRect(0, 0, 9, 9), "v", B_FOLLOW_ALL, 0);
    plain.AddChild(view);
    EXPECT_EQ(plain.CountChildren(), 0);
    EXPECT_FALSE(plain.Lock());
    delete view;
}

}  // namespace
