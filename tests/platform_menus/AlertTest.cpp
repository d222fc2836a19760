// Alerts as a user meets them: Go blocks its caller until a button is
// clicked or Enter/Escape pressed, from a plain thread or from a locked
// window's own thread; the title, the layout and the icons on screen. And
// alerts nobody answers: on the headless screen without a robot, and once
// the application is asked to quit.
#include <gtest/gtest.h>

#include <ostream>

#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <thread>

#include "app/AppDefs.h"
#include "app/AppQuit.h"
#include "app/Message.h"
#include "interface/Alert.h"
#include "tests/platform_interface/TestWindows.h"
#include "tests/support/Robot.h"

namespace {

using namespace testing_windows;
using robot::WaitFor;

// A file in the build's test-output folder, for pictures to look at.
std::string picture_path(const char* file) {
    std::filesystem::create_directories(VU_TEST_OUTPUT_DIR);
    return std::string(VU_TEST_OUTPUT_DIR) + "/" + file;
}

// Where the robot clicks button `index` of `count` usual-width buttons: the
// last one sits 13 pixels (margin and default ring) from the bottom right,
// the others 75 + 10 pixels apart to its left, the default ring between.
BPoint button_point(BRect frame, int32 index, int32 count) {
    float right = frame.right - 13;
    for (int32 i = count - 1; i > index; --i) {
        right -= 75 + 10 + (i == count - 1 ? 3 : 0);
    }
    return BPoint(right - 37, frame.bottom - 13 - 12);
}

// Makes an alert and runs Go on a thread of its own (a window belongs to the
// thread that makes it until it runs), and keeps the answer.
class AlertThread {
public:
    explicit AlertThread(std::function<BAlert*()> make)
        : fThread([this, make] { fAnswer.store(make()->Go()); }) {}
    ~AlertThread() { fThread.join(); }
    int32 Answer() const { return fAnswer.load(); }
    bool Answered() const { return fAnswer.load() != kWaiting; }

private:
    static constexpr int32 kWaiting = -100;
    std::atomic<int32> fAnswer = kWaiting;
    std::thread fThread;
};

struct AnswerCase {
    const char* name;
    std::vector<const char*> buttons;
    enum { kClick, kEnter, kEscape } action;
    int32 clicked;  // the button clicked
    int32 expected;
    friend void PrintTo(const AnswerCase& c, std::ostream* os) { *os << c.name; }
};

class AlertAnswerTest : public testing::TestWithParam<AnswerCase> {};

TEST_P(AlertAnswerTest, GoWaitsForTheUserAndReturnsThePressedButton) {
    const AnswerCase& c = GetParam();
    robot::Robot robot;
    std::vector<const char*> b = c.buttons;
    b.resize(3, nullptr);
    std::string title = std::string("Alert ") + c.name;
    AlertThread go(
        [&] { return new BAlert(title.c_str(), "Something happened.", b[0], b[1], b[2]); });
    auto shown = robot.WaitForWindow(title);
    ASSERT_TRUE(shown);
    EXPECT_EQ(shown->look, B_MODAL_WINDOW_LOOK);
    EXPECT_EQ(shown->feel, B_MODAL_APP_WINDOW_FEEL);
    EXPECT_TRUE(shown->flags & B_NOT_RESIZABLE);
    ASSERT_TRUE(WaitFor([&] { return robot.FindWindow(title)->active; }));
    EXPECT_FALSE(go.Answered());

    int32 count = int32(c.buttons.size());
    switch (c.action) {
        case AnswerCase::kClick:
            robot.Click(button_point(shown->frame, c.clicked, count));
            break;
        case AnswerCase::kEnter:
            robot.TypeKey(char(B_ENTER));
            break;
        case AnswerCase::kEscape:
            robot.TypeKey(char(B_ESCAPE));
            break;
    }
    ASSERT_TRUE(WaitFor([&] { return go.Answered(); }));
    EXPECT_EQ(go.Answer(), c.expected);
    EXPECT_FALSE(robot.FindWindow(title));  // gone once Go returned
}

INSTANTIATE_TEST_SUITE_P(
    Cases, AlertAnswerTest,
    testing::Values(AnswerCase{"ClickOK", {"OK"}, AnswerCase::kClick, 0, 0},
                    AnswerCase{"EnterOK", {"OK"}, AnswerCase::kEnter, 0, 0},
                    AnswerCase{"ClickFirstOfTwo", {"Cancel", "OK"}, AnswerCase::kClick, 0, 0},
                    AnswerCase{"ClickSecondOfTwo", {"Cancel", "OK"}, AnswerCase::kClick, 1, 1},
                    AnswerCase{"ClickMiddleOfThree", {"A", "B", "C"}, AnswerCase::kClick, 1, 1},
                    AnswerCase{"EnterIsTheLast", {"A", "B", "C"}, AnswerCase::kEnter, 0, 2},
                    AnswerCase{"EscapeIsTheFirst", {"Cancel", "OK"}, AnswerCase::kEscape, 0, 0}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(AlertTest, EscapeDoesNothingWithOneButtonAndAPressDraggedOffDoesNotCount) {
    robot::Robot robot;
    AlertThread go([&] { return new BAlert("Lonely", "Only one way out.", "OK"); });
    auto shown = robot.WaitForWindow("Lonely");
    ASSERT_TRUE(shown);
    ASSERT_TRUE(WaitFor([&] { return robot.FindWindow("Lonely")->active; }));
    robot.TypeKey(char(B_ESCAPE));
    BPoint ok = button_point(shown->frame, 0, 1);
    robot.Press(ok);
    robot.MoveTo(ok + BPoint(0, -60));  // off the button before the release
    robot.Release();
    // The alert is still there: a real answer now ends it, and is the first.
    robot.Click(ok);
    ASSERT_TRUE(WaitFor([&] { return go.Answered(); }));
    EXPECT_EQ(go.Answer(), 0);
}

// A window that shows an alert from its own thread, with its lock held, as
// the meter's hooks do.
class AlertingWindow : public BWindow {
public:
    static constexpr uint32 kShowAlert = four_cc("salr");
    static constexpr uint32 kPing = four_cc("ping");
    AlertingWindow(Log* log)
        : BWindow(BRect(100, 100, 199, 149), "Caller", B_TITLED_WINDOW_LOOK, B_NORMAL_WINDOW_FEEL,
                  0),
          fLog(log) {}
    void MessageReceived(BMessage* message) override {
        if (message->what == kShowAlert) {
            int32 answer = (new BAlert("From a window", "Blocking its caller.", "OK"))->Go();
            fLog->Add("answer " + std::to_string(answer) + (IsLocked() ? " locked" : ""));
        } else if (message->what == kPing) {
            fLog->Add("ping");
        } else {
            BWindow::MessageReceived(message);
        }
    }

private:
    Log* fLog;
};

TEST(AlertTest, AWindowThatShowsAnAlertWaitsForItBeforeItsNextMessage) {
    robot::Robot robot;
    Log log;
    auto* window = new AlertingWindow(&log);
    window->Show();
    ASSERT_TRUE(robot.WaitForWindow("Caller"));
    window->PostMessage(AlertingWindow::kShowAlert);
    auto alert = robot.WaitForWindow("From a window");
    ASSERT_TRUE(alert);
    window->PostMessage(AlertingWindow::kPing);
    ASSERT_TRUE(WaitFor([&] { return robot.FindWindow("From a window")->active; }));
    EXPECT_FALSE(log.Has("ping"));
    robot.TypeKey(char(B_ENTER));
    ASSERT_TRUE(WaitFor([&] { return log.Has("ping"); }));
    EXPECT_EQ(log.Events(), (std::vector<std::string>{"answer 0 locked", "ping"}));
    quit(window);
}

bool is_color(const robot::Image& image, int32 x, int32 y, rgb_color want, int32 tolerance = 24) {
    rgb_color got = image.ColorAt(x, y);
    return std::abs(got.red - want.red) <= tolerance &&
           std::abs(got.green - want.green) <= tolerance &&
           std::abs(got.blue - want.blue) <= tolerance;
}

int32 count_dark(const robot::Image& image, BRect area) {
    int32 dark = 0;
    for (int32 y = int32(area.top); y <= int32(area.bottom); ++y) {
        for (int32 x = int32(area.left); x <= int32(area.right); ++x) {
            rgb_color c = image.ColorAt(x, y);
            dark += c.red + c.green + c.blue < 200;
        }
    }
    return dark;
}

struct PictureCase {
    alert_type type;
    const char* title;
    const char* file;
    rgb_color iconColor;  // at the icon's centre row, a few pixels in
    BPoint iconProbe;
    friend void PrintTo(const PictureCase& c, std::ostream* os) { *os << c.title; }
};

class AlertPictureTest : public testing::TestWithParam<PictureCase> {};

TEST_P(AlertPictureTest, ShowsStripeIconWrappedTextAndDefaultButton) {
    const PictureCase& c = GetParam();
    robot::Robot robot;
    const char* text =
        "The VU Meter was unable to allocate the memory it needed, and will not be able to "
        "continue.";
    AlertThread go([&] {
        return new BAlert(c.title, text, "Cancel", "OK", nullptr, B_WIDTH_AS_USUAL, c.type);
    });
    auto shown = robot.WaitForWindow(c.title);
    ASSERT_TRUE(shown);
    robot::Image pixels;
    ASSERT_TRUE(WaitFor([&] {
        pixels = robot.WindowPixels(c.title);
        return pixels.width > 0 && count_dark(pixels, BRect(60, 8, pixels.width - 11, 24)) > 0;
    }));
    robot::Robot::Save(robot.Screen(), picture_path(c.file));

    EXPECT_GE(pixels.width, 310);
    EXPECT_TRUE(is_color(pixels, 5, pixels.height - 5, make_color(184, 184, 184), 2));
    EXPECT_TRUE(is_color(pixels, 100, pixels.height - 5, make_color(216, 216, 216), 2));
    EXPECT_TRUE(is_color(pixels, int32(c.iconProbe.x), int32(c.iconProbe.y), c.iconColor));
    // The text wraps to more than one line: ink on the first and second.
    EXPECT_GT(count_dark(pixels, BRect(60, 10, pixels.width - 11, 24)), 20);
    EXPECT_GT(count_dark(pixels, BRect(60, 25, pixels.width - 11, 39)), 20);
    // The default button's outer ring, below the OK button, is not the panel.
    BRect ok(pixels.width - 13 - 74, pixels.height - 13 - 23, pixels.width - 13,
             pixels.height - 13);
    EXPECT_FALSE(
        is_color(pixels, int32(ok.left + 20), int32(ok.bottom + 3), make_color(216, 216, 216), 2));
    EXPECT_TRUE(is_color(pixels, int32(ok.left - 85 + 20), int32(ok.bottom + 3),
                         make_color(216, 216, 216), 2));  // Cancel has no ring
    robot.TypeKey(char(B_ENTER));
    ASSERT_TRUE(WaitFor([&] { return go.Answered(); }));
    EXPECT_EQ(go.Answer(), 1);
}

INSTANTIATE_TEST_SUITE_P(
    Types, AlertPictureTest,
    testing::Values(
        PictureCase{B_INFO_ALERT, "Info", "alert_info.png", make_color(30, 90, 200), {26, 22}},
        PictureCase{B_STOP_ALERT, "ERROR", "alert_stop.png", make_color(210, 20, 20), {34, 12}}),
    [](const auto& info) { return std::string(info.param.title); });

TEST(AlertTest, ButtonWidthsFollowTheirMode) {
    // FROM_LABEL narrows short labels below the usual width; FROM_WIDEST
    // widens every button to the widest.
    struct Case {
        button_width width;
        const char* title;
    };
    for (Case c : {Case{B_WIDTH_FROM_LABEL, "Labels"}, Case{B_WIDTH_FROM_WIDEST, "Widest"}}) {
        robot::Robot robot;
        AlertThread go([&] {
            return new BAlert(c.title, "Widths.", "A", "A much longer label", nullptr, c.width);
        });
        robot::Image pixels;
        ASSERT_TRUE(WaitFor([&] {
            pixels = robot.WindowPixels(c.title);
            return pixels.width > 0 && count_dark(pixels, BRect(60, 8, 200, 24)) > 0;
        }));
        // The first button's dark edge: scan the button row from the left.
        int32 y = pixels.height - 13 - 12;
        int32 left = -1;
        for (int32 x = 31; x < pixels.width && left < 0; ++x) {
            if (is_color(pixels, x, y, make_color(96, 96, 96), 4)) {
                left = x;
            }
        }
        int32 right = left;
        while (right + 1 < pixels.width &&
               !is_color(pixels, right + 1, y, make_color(96, 96, 96), 4)) {
            ++right;
        }
        int32 width = right - left + 2;
        if (c.width == B_WIDTH_FROM_LABEL) {
            EXPECT_LT(width, 60) << c.title;
        } else {
            EXPECT_GT(width, 120) << c.title;
        }
        robot.TypeKey(char(B_ENTER));
        ASSERT_TRUE(WaitFor([&] { return go.Answered(); }));
    }
}

// ---- alerts nobody answers ----------------------------------------------

TEST(AlertTest, OnAnUnattendedScreenItIsPrintedAndAnsweredWithItsDefaultButtonAtOnce) {
    struct Case {
        const char* title;
        std::vector<const char*> buttons;
        int32 answer;
        std::string line;  // after "PROGRAM: "
    };
    const Case cases[] = {
        {"Unseen", {"OK"}, 0, "Unseen: Nobody is there.\n"},
        {"Choice", {"Stop", "Wait", "Go on"}, 2, "Choice: Nobody is there.\n"},
        {"", {"OK"}, 0, "Nobody is there.\n"},
    };
    ASSERT_FALSE(server::Server::Get().Attended()) << "no robot at the headless screen";
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        std::vector<const char*> b = c.buttons;
        b.resize(3, nullptr);
        testing::internal::CaptureStderr();
        const int32 answer = (new BAlert(c.title, "Nobody is there.", b[0], b[1], b[2]))->Go();
        EXPECT_EQ(testing::internal::GetCapturedStderr(),
                  std::string(program_invocation_short_name) + ": " + c.line);
        EXPECT_EQ(answer, c.answer);
        EXPECT_TRUE(server::Server::Get().Windows().empty()) << "the alert left a window";
    }
}

// Runs in a child of its own (the quit stays asked for the rest of the
// process); the exit code names the first step that failed, taken at once
// (an alert left waiting would hold up the unwinding). A robot attends the
// screen, so the alerts wait until the quit answers them.
int answer_alerts_at_quit() {
    robot::Robot robot;
    Log log;
    auto* window = new AlertingWindow(&log);
    window->Show();
    window->PostMessage(AlertingWindow::kShowAlert);
    AlertThread plain([] { return new BAlert("Plain", "Waiting.", "Stop", "Go on"); });
    if (!robot.WaitForWindow("Plain") || !robot.WaitForWindow("From a window")) {
        _exit(10);
    }
    request_app_quit();
    if (!WaitFor([&] { return plain.Answered(); }) || plain.Answer() != 1) {
        _exit(11);
    }
    // The window answered from its own thread with its lock held, then took
    // its next message, so another thread can lock it.
    if (!WaitFor([&] { return log.Has("answer 0 locked"); })) {
        _exit(12);
    }
    if (window->LockWithTimeout(1'000'000) != B_OK) {
        _exit(13);
    }
    window->Quit();
    // A robot is still there, but nothing waits any more.
    if ((new BAlert("Later", "Shown after the quit.", "Stop", "Go on"))->Go() != 1) {
        return 14;
    }
    return robot.FindWindow("Plain") || robot.FindWindow("Later") ? 15 : 0;
}

TEST(AlertTest, AtTheApplicationsQuitOpenAlertsTakeTheirDefaultButtonsAndLaterOnesAnswerAtOnce) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(std::exit(answer_alerts_at_quit()), testing::ExitedWithCode(0),
                ": Later: Shown after the quit\\.");
}

}  // namespace
