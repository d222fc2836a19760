// The wayland driver on a private weston (headless): xdg-shell alone, no
// layer shell. Every kind of window the kits make takes its role there and
// shows its frames (a compositor kills a client that breaks the protocol,
// which would be the end of every window), frames keep coming while windows
// come and go, and a hidden window shows again. Skipped where weston is
// missing.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <memory>
#include <thread>
#include <vector>

#include "interface/Region.h"
#include "server/wayland/WaylandDriver.h"
#include "tests/e2e/support/NoDisplayEvents.h"
#include "tests/e2e/support/WaylandSession.h"

namespace {

using server::wayland::WaylandDriver;

constexpr int kWidth = 120;
constexpr int kHeight = 80;

struct Frame {
    std::vector<uint32> pixels = std::vector<uint32>(size_t(kWidth) * kHeight);

    explicit Frame(uint32 colour) { pixels.assign(pixels.size(), colour); }
    PixelSpan Span() {
        return {reinterpret_cast<uint8*>(pixels.data()), kWidth, kHeight, kWidth * 4};
    }
};

class WaylandDriverTest : public testing::Test {
protected:
    static void SetUpTestSuite() {
        std::string why;
        sSession = e2e::WaylandSession::Start(e2e::WaylandSession::kWeston, &why).release();
        if (!sSession) {
            sWhyNot = new std::string(why);
        }
    }
    static void TearDownTestSuite() {
        delete sSession;
        sSession = nullptr;
    }
    void SetUp() override {
        if (!sSession) {
            GTEST_SKIP() << *sWhyNot;
        }
        for (const auto& [name, value] : sSession->Env()) {
            setenv(name.c_str(), value.c_str(), 1);
        }
        fDriver.reset(WaylandDriver::Open(&fEvents));
        ASSERT_TRUE(fDriver) << "the driver did not connect";
    }

    void Open(int32 id, window_look look, uint32 flags = 0, int32 parent = -1) {
        server::WindowDescription description;
        description.title = "window " + std::to_string(id);
        description.frame = BRect(100, 100, 100 + kWidth - 1, 100 + kHeight - 1);
        description.look = look;
        description.flags = flags;
        description.popup = (flags & server::kPopupWindowFlag) != 0;
        description.parent = parent;
        fDriver->CreateWindow(id, description);
        fDriver->ShowWindow(id, true);
    }
    void Present(int32 id, Frame& frame) {
        BRegion dirty;
        dirty.Set(BRect(0, 0, kWidth - 1, kHeight - 1));
        fDriver->Present(id, frame.Span(), dirty);
    }
    // The compositor took the window and its frame.
    bool Shows(int32 id, const Frame& frame) {
        return e2e::wait_until([&] {
            server::Image image;
            return fDriver->ReadWindow(id, &image) && image.pixels == frame.pixels;
        });
    }

    static e2e::WaylandSession* sSession;
    static std::string* sWhyNot;
    e2e::NoDisplayEvents fEvents;
    std::unique_ptr<WaylandDriver> fDriver;
};

e2e::WaylandSession* WaylandDriverTest::sSession = nullptr;
std::string* WaylandDriverTest::sWhyNot = nullptr;

TEST_F(WaylandDriverTest, EveryKindOfWindowShowsWithoutTheLayerShell) {
    EXPECT_FALSE(fDriver->HasLayerShell());
    EXPECT_TRUE(fDriver->ScreenFrame().IsValid());
    Frame grey(0xff808080u);
    Open(1, B_NO_BORDER_WINDOW_LOOK, B_NOT_RESIZABLE);              // the meter
    Open(2, B_TITLED_WINDOW_LOOK, 0, 1);                            // its dialog
    Open(3, B_FLOATING_WINDOW_LOOK, B_NOT_RESIZABLE, 2);            // the colour window
    Open(4, B_BORDERED_WINDOW_LOOK, server::kPopupWindowFlag, -1);  // a menu
    for (int32 id = 1; id <= 4; ++id) {
        Present(id, grey);
    }
    for (int32 id = 1; id <= 4; ++id) {
        EXPECT_TRUE(Shows(id, grey)) << "window " << id << " never showed";
    }
    EXPECT_TRUE(fDriver->Seen()) << "the compositor ended the connection";

    // Hidden and shown again: a new role, the frame shown anew.
    fDriver->ShowWindow(2, false);
    fDriver->ShowWindow(2, true);
    Frame white(0xffffffffu);
    Present(2, white);
    EXPECT_TRUE(Shows(2, white));
}

// Frames from a drawing thread while windows come and go: the table Present
// reads without a lock is replaced under it (the sanitizers catch a table
// freed while read), and the frames that follow still show.
TEST_F(WaylandDriverTest, FramesKeepComingWhileWindowsComeAndGo) {
    Open(1, B_NO_BORDER_WINDOW_LOOK);
    Frame frames[2] = {Frame(0xff102030u), Frame(0xff506070u)};
    std::atomic<bool> stop{false};
    std::thread drawing([&] {
        for (int i = 0; !stop.load(); ++i) {
            Present(1, frames[i & 1]);
            Present(2, frames[i & 1]);
        }
    });
    for (int round = 0; round < 100; ++round) {
        Open(2, B_TITLED_WINDOW_LOOK);
        fDriver->DestroyWindow(2);
    }
    stop.store(true);
    drawing.join();
    Frame last(0xff0000ffu);
    Present(1, last);
    EXPECT_TRUE(Shows(1, last));
    EXPECT_TRUE(fDriver->Seen());
}

}  // namespace
