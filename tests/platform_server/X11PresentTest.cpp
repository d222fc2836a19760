// The x11 driver's Present on a private Xvfb: windows may come and go while
// another thread presents frames, the surface table Present reads without a
// lock being replaced under it. Skipped where Xvfb is missing.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <memory>
#include <thread>
#include <vector>

#include "interface/Region.h"
#include "server/x11/X11Driver.h"
#include "tests/e2e/support/NoDisplayEvents.h"
#include "tests/e2e/support/XSession.h"

namespace {

using server::x11::X11Driver;

constexpr int kWidth = 120;
constexpr int kHeight = 80;
constexpr BRect kWhole(0, 0, kWidth - 1, kHeight - 1);
// About a needle's band: small enough for a plain put.
constexpr BRect kBand(20, 10, 40, 70);

// A frame of one colour, with the band in another.
struct Frame {
    std::vector<uint32> pixels = std::vector<uint32>(size_t(kWidth) * kHeight);

    Frame(uint32 colour, uint32 band) {
        for (int y = 0; y < kHeight; ++y) {
            for (int x = 0; x < kWidth; ++x) {
                const bool inBand = kBand.Contains(BPoint(float(x), float(y)));
                pixels[size_t(y) * kWidth + size_t(x)] = inBand ? band : colour;
            }
        }
    }
    PixelSpan Span() {
        return {reinterpret_cast<uint8*>(pixels.data()), kWidth, kHeight, kWidth * 4};
    }
};

class X11Present : public testing::Test {
protected:
    void SetUp() override {
        std::string why;
        fSession = e2e::XSession::Start({}, &why);
        if (!fSession) {
            GTEST_SKIP() << why;
        }
        setenv("DISPLAY", fSession->DisplayName().c_str(), 1);
        fDriver.reset(X11Driver::Open(&fEvents));
        ASSERT_TRUE(fDriver);
    }
    void TearDown() override {
        fDriver.reset();
        fSession.reset();
    }

    // A borderless window at the screen's left top corner + (x, x).
    void Open(int32 id, int x) {
        server::WindowDescription description;
        description.title = "present";
        description.frame =
            BRect(float(x), float(x), float(x + kWidth - 1), float(x + kHeight - 1));
        description.look = B_NO_BORDER_WINDOW_LOOK;
        fDriver->CreateWindow(id, description);
        fDriver->ShowWindow(id, true);
    }
    void Present(int32 id, Frame& frame, BRect part) {
        BRegion dirty;
        dirty.Set(part);
        fDriver->Present(id, frame.Span(), dirty);
    }
    // What the X screen shows of the window at (x, x), alpha set.
    std::vector<uint32> Shown(int x) {
        server::Image screen;
        if (!fDriver->ReadScreen(&screen)) {
            return {};
        }
        std::vector<uint32> part;
        for (int y = x; y < x + kHeight; ++y) {
            for (int column = x; column < x + kWidth; ++column) {
                part.push_back(screen.At(column, y));
            }
        }
        return part;
    }
    bool Shows(int x, const Frame& frame) {
        return e2e::wait_until([&] { return Shown(x) == frame.pixels; }, 5000);
    }

    e2e::NoDisplayEvents fEvents;
    std::unique_ptr<e2e::XSession> fSession;
    std::unique_ptr<X11Driver> fDriver;
};

// A window destroyed right after a frame was presented to it (and presented
// to once gone), and windows created and destroyed while another window's
// frames keep coming: the frames that follow still reach the screen. Under
// the sanitizers this also catches a table freed while a Present reads it.
TEST_F(X11Present, WindowsComeAndGoWhileFramesArePresented) {
    Open(1, 0);
    Open(2, 200);
    Frame frames[2] = {{0xff102030u, 0xffa0a0a0u}, {0xff102030u, 0xff505050u}};
    Present(1, frames[0], kWhole);
    Present(2, frames[0], kWhole);
    ASSERT_TRUE(Shows(200, frames[0]));

    std::atomic<bool> stop{false};
    // Between its frames the drawing thread also presents to a window that
    // is not there: that Present does little but look the table up, so it
    // is the one most often caught reading a table being replaced.
    std::thread drawing([&] {
        for (int i = 0; !stop.load(); ++i) {
            Present(2, frames[i & 1], kBand);
            for (int miss = 0; miss < 16; ++miss) {
                Present(3, frames[i & 1], kBand);
            }
        }
    });
    for (int round = 0; round < 200; ++round) {
        Present(1, frames[round & 1], kBand);
        fDriver->DestroyWindow(1);
        Present(1, frames[round & 1], kBand);
        Open(1, 0);
        Present(1, frames[round & 1], kWhole);
    }
    stop.store(true);
    drawing.join();

    Frame last(0xff605040u, 0xff0000ffu);
    Present(1, last, kWhole);
    Present(2, last, kWhole);
    EXPECT_TRUE(Shows(0, last));
    EXPECT_TRUE(Shows(200, last));
}

}  // namespace
