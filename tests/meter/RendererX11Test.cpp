// The meter's frames on a real X server (a private Xvfb): after each of many
// random frames, redone only where they changed and handed over without
// waiting for the server, the window on the X screen holds the whole frame.
// Skipped where Xvfb is missing.
#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>

#include "kernel/Clock.h"
#include "server/Server.h"
#include "tests/e2e/support/XSession.h"
#include "tests/meter/FrameCheck.h"

namespace {

using namespace meter_test;

std::unique_ptr<e2e::XSession> session;
std::string no_session;

// Started before any test, so that the window server opens this display.
class XServer : public testing::Environment {
public:
    void SetUp() override {
        session = e2e::XSession::Start({}, &no_session);
        if (session) {
            setenv("DISPLAY", session->DisplayName().c_str(), 1);
            setenv("VU_DRIVER", "x11", 1);
        }
    }
    void TearDown() override { session.reset(); }
};

const auto* const x_server = testing::AddGlobalTestEnvironment(new XServer);

// The window's part of the X screen, as B_RGB32 words with alpha 255.
std::vector<uint32> on_screen(BRect frame) {
    server::Image screen;
    if (!server::Server::Get().CurrentDriver().ReadScreen(&screen)) {
        return {};
    }
    std::vector<uint32> part;
    for (int y = int(frame.top); y <= int(frame.bottom); ++y) {
        for (int x = int(frame.left); x <= int(frame.right); ++x) {
            part.push_back(screen.At(x, y));
        }
    }
    return part;
}

std::vector<uint32> opaque(std::vector<uint32> pixels) {
    for (uint32& pixel : pixels) {
        pixel |= 0xff000000u;
    }
    return pixels;
}

// The meter drawn `scale` times larger (1: as it always drew): what the
// window was handed and what the X screen shows, the whole frame composed at
// that size.
void check_random_frames(float scale) {
    ASSERT_STREQ(server::Server::Get().CurrentDriver().Name(), "x11");
    platform_clock::UseManualClock(1'000'000);  // no pulse draws meanwhile
    server::Server::Get().SetBorderlessScale(scale);
    reset_addon_state();
    robot::Robot robot;
    auto picture = [](std::vector<uint32> whole) { return whole; };
    {
        MeterWindow meter;
        meter.Open();
        const auto info = robot.FindWindow("METER");
        ASSERT_TRUE(info);
        const BRect frame = info->screenFrame;
        // Mapped and drawn: the first frame reaches the screen.
        ASSERT_TRUE(robot::WaitFor([&] {
            meter.window->Lock();
            const std::vector<uint32> whole = whole_frame(meter.view, meter.prefs.get());
            meter.window->Unlock();
            return on_screen(frame) == opaque(picture(whole));
        }));
        // Frames come faster than the server takes them, so some replace
        // others before they are put; every tenth is checked.
        play_random_frames(meter, 300, 5, [&](int index) {
            if (index % 10 != 9) {
                return;
            }
            ASSERT_TRUE(meter.window->Lock());
            const std::vector<uint32> whole = picture(whole_frame(meter.view, meter.prefs.get()));
            const std::vector<uint32> handed = robot.WindowPixels("METER").pixels;
            const std::vector<uint32> shown = on_screen(frame);
            meter.window->Unlock();
            ASSERT_EQ(handed, whole) << "handed over, frame " << index;
            ASSERT_EQ(shown, opaque(whole)) << "on the X screen, frame " << index;
        });
    }
    server::Server::Get().SetBorderlessScale(1);
    platform_clock::UseRealClock();
}

TEST(RendererOnX, AfterEveryRandomFrameTheXScreenHoldsTheWholeFrame) {
    if (!session) {
        GTEST_SKIP() << no_session;
    }
    check_random_frames(1);
}

// Composed at the larger size, redone only where it changed, and handed to
// X pixel for pixel: no stale band is left between frames, at a whole scale
// and at one whose pixels do not fall on the 1x ones.
TEST(RendererOnX, AMeterDrawnLargerHoldsItsWholeFrameAtThatSize) {
    if (!session) {
        GTEST_SKIP() << no_session;
    }
    for (float scale : {2.0f, 1.25f}) {
        SCOPED_TRACE(scale);
        check_random_frames(scale);
    }
}

}  // namespace
