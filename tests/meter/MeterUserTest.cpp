// The meter as a user and the player meet it, on the headless screen: the
// plug-in opens the window, the robot drags it, opens its menu, types its
// shortcuts and switches workspaces; the player renders and cleans up.
#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <thread>

#include "app/AppQuit.h"
#include "app/Handler.h"
#include "app/Looper.h"
#include "app/Message.h"
#include "interface/Bitmap.h"
#include "interface/MenuItem.h"
#include "interface/PopUpMenu.h"
#include "kernel/Clock.h"
#include "plugin/VUPlugin.h"
#include "server/Server.h"
#include "tests/meter/MeterFixture.h"

namespace {

using namespace meter_test;
using robot::WaitFor;

// The player's side: a looper whose handler receives the close requests.
class HostHandler : public BHandler {
public:
    void MessageReceived(BMessage* message) override {
        if (message->what != CLOSE_REQUEST_MSG) {
            return BHandler::MessageReceived(message);
        }
        void* object = nullptr;
        message->FindPointer(CLOSE_REQUEST_OBJECT, &object);
        last_object.store(object);
        requests.fetch_add(1);
    }
    std::atomic<int> requests{0};
    std::atomic<void*> last_object{nullptr};
};

std::atomic<int> show_window_calls{0};
void count_show_window(VUPrefs*) {
    show_window_calls.fetch_add(1);
}

class MeterAsUser : public testing::Test {
protected:
    void SetUp() override {
        reset_addon_state();
        show_window_calls.store(0);
        VUPrefs::show_window_hook.store(count_show_window);
        host_looper = new BLooper("host");
        host_looper->AddHandler(&host);
        host_looper->Run();
        plugin = std::make_unique<VUPlugin>(&info);
        plugin->host_handler = &host;
    }
    void TearDown() override {
        plugin.reset();
        if (host_looper->Lock()) {
            host_looper->RemoveHandler(&host);
            host_looper->Quit();
        }
        VUPrefs::show_window_hook.store(nullptr);
        platform_clock::UseRealClock();
    }
    std::optional<robot::WindowInfo> OpenMeter() {
        EXPECT_TRUE(plugin->Init());
        return robot.WaitForWindow("METER");
    }
    VUView* View() const { return plugin->plugin_window->meter_view; }
    bool Render(int16 amplitude = 8192) {
        std::vector<int16> samples(2048, amplitude);
        VisAudioInfoStruct block{sizeof(VisAudioInfoStruct), 2, 44100, 1024, 0, 0, samples.data()};
        return plugin->Render(&block);
    }
    std::optional<robot::WindowInfo> OpenMenuAt(BPoint screen) {
        robot.Click(screen, B_SECONDARY_MOUSE_BUTTON);
        return robot.WaitForWindow("VUMenu");
    }
    void Choose(const robot::WindowInfo& menu, int32 index) {
        BRect item = View()->popup_menu->ItemAt(index)->Frame();
        robot.Click(menu.frame.LeftTop() + BPoint(item.left + 20, (item.top + item.bottom) / 2));
        ASSERT_TRUE(WaitFor([&] { return !robot.FindWindow("VUMenu"); }));
    }

    robot::Robot robot;
    TempDir dir;
    PluginConstructorStruct info{0, dir.path().c_str()};
    BLooper* host_looper = nullptr;
    HostHandler host;
    std::unique_ptr<VUPlugin> plugin;
};

TEST_F(MeterAsUser, InitOpensTheMeterWhereItWasLeftAndADragMovesItExactly) {
    auto meter = OpenMeter();
    ASSERT_TRUE(meter);
    EXPECT_EQ(meter->frame, BRect(50, 50, 349, 149));
    EXPECT_EQ(meter->look, B_NO_BORDER_WINDOW_LOOK);
    EXPECT_TRUE(plugin->Init()) << "a second Init keeps the open window";
    EXPECT_EQ(robot.Windows().size(), 1u);

    robot.Press(BPoint(100, 100));
    robot.MoveTo(BPoint(700, 500));  // the drag follows outside the window
    robot.MoveTo(BPoint(110, 95));
    robot.Release();
    EXPECT_TRUE(
        WaitFor([&] { return robot.FindWindow("METER")->frame.LeftTop() == BPoint(60, 45); }));
    // The window hears of the move through its own hook, on its thread.
    VUMeter* window = plugin->plugin_window;
    ASSERT_TRUE(WaitFor([&] {
        window->Lock();
        const bool moved = window->meter_origin == BPoint(60, 45) && !View()->dragging;
        window->Unlock();
        return moved;
    }));
    ASSERT_TRUE(window->Lock());
    EXPECT_EQ(View()->EventMask(), 0u) << "the mask before the drag is back";
    window->Unlock();

    plugin->Cleanup();
    EXPECT_FALSE(robot.FindWindow("METER"));
    EXPECT_FALSE(Render()) << "after Cleanup nothing is rendered";
    plugin.reset();
    VUPlugin again(&info);  // reads the settings file Cleanup wrote
    EXPECT_EQ(relaxed_load(again.plugin_prefs->window_left), 60.0f);
    EXPECT_EQ(relaxed_load(again.plugin_prefs->window_top), 45.0f);
    ASSERT_TRUE(again.Init());
    auto reopened = robot.WaitForWindow("METER");
    ASSERT_TRUE(reopened);
    EXPECT_EQ(reopened->frame, BRect(60, 45, 359, 144));
    again.Cleanup();
}

// Saved on a monitor that is gone: the meter opens in the screen's corner, and
// the saved place stays until the user drags the meter.
TEST_F(MeterAsUser, AMeterSavedOffTheScreenOpensOnItAndKeepsItsPlaceUntilDragged) {
    const BRect screen = server::Server::Get().ScreenFrame();
    const BPoint corner(screen.right - 299, screen.bottom - 99);
    relaxed_store(plugin->plugin_prefs->window_left, 5000.0f);
    relaxed_store(plugin->plugin_prefs->window_top, 3000.0f);
    auto meter = OpenMeter();
    ASSERT_TRUE(meter);
    EXPECT_EQ(meter->frame.LeftTop(), corner);
    plugin->Cleanup();
    plugin.reset();

    VUPlugin again(&info);
    EXPECT_EQ(relaxed_load(again.plugin_prefs->window_left), 5000.0f);
    EXPECT_EQ(relaxed_load(again.plugin_prefs->window_top), 3000.0f);
    ASSERT_TRUE(again.Init());
    ASSERT_TRUE(robot.WaitForWindow("METER"));
    robot.Press(corner + BPoint(50, 50));
    robot.MoveTo(corner + BPoint(40, 45));
    robot.Release();
    VUMeter* window = again.plugin_window;
    ASSERT_TRUE(WaitFor([&] {
        window->Lock();
        const bool moved = window->meter_origin == corner + BPoint(-10, -5);
        window->Unlock();
        return moved;
    }));
    again.Cleanup();
    EXPECT_EQ(relaxed_load(again.plugin_prefs->window_left), corner.x - 10);
    EXPECT_EQ(relaxed_load(again.plugin_prefs->window_top), corner.y - 5);
}

TEST_F(MeterAsUser, TheMenuOpensAtThePointerAndItsItemsReachTheWindow) {
    ASSERT_TRUE(OpenMeter());
    auto menu = OpenMenuAt(BPoint(150, 90));
    ASSERT_TRUE(menu);
    EXPECT_EQ(menu->frame.LeftTop(), BPoint(150, 90));
    BPopUpMenu* popup = View()->popup_menu;
    ASSERT_EQ(popup->CountItems(), 2);
    EXPECT_STREQ(popup->ItemAt(0)->Label(), "Preferences");
    EXPECT_EQ(popup->ItemAt(0)->ShortcutText(), "Ctrl+P");
    EXPECT_STREQ(popup->ItemAt(1)->Label(), "Close");
    EXPECT_EQ(popup->ItemAt(1)->ShortcutText(), "Ctrl+X");

    Choose(*menu, 0);
    ASSERT_TRUE(WaitFor([&] { return show_window_calls.load() == 1; }));

    menu = OpenMenuAt(BPoint(120, 70));
    ASSERT_TRUE(menu);
    Choose(*menu, 1);
    ASSERT_TRUE(WaitFor([&] { return host.requests.load() == 1; }));
    EXPECT_EQ(host.last_object.load(), plugin.get());
    EXPECT_TRUE(robot.FindWindow("METER")) << "open until the player cleans up";
    plugin->Cleanup();
    EXPECT_FALSE(robot.FindWindow("METER"));
}

TEST_F(MeterAsUser, CtrlPOpensThePreferencesAndCtrlXAsksThePlayerToClose) {
    ASSERT_TRUE(OpenMeter());
    ASSERT_TRUE(WaitFor([&] { return robot.FindWindow("METER")->active; }));
    robot.TypeKey('p', B_COMMAND_KEY);
    ASSERT_TRUE(WaitFor([&] { return show_window_calls.load() == 1; }));
    ASSERT_TRUE(robot.WaitForWindow("Meter Preferences")) << "the preferences window opens";
    // It opens at (100, 100) over the meter and takes the keyboard; a click
    // on the meter gives the keyboard back.
    auto meter = robot.FindWindow("METER");
    robot.Click(meter->frame.LeftTop() + BPoint(10, 10));  // clear of the preferences
    ASSERT_TRUE(WaitFor([&] { return robot.FindWindow("METER")->active; }));
    robot.TypeKey('x', B_COMMAND_KEY);
    ASSERT_TRUE(WaitFor([&] { return host.requests.load() == 1; }));
    EXPECT_FALSE(robot.FindWindow("VUMenu")) << "no menu opened for the keys";
    EXPECT_TRUE(robot.FindWindow("METER"));

    // No handler: nothing is sent. (CloseRequested reads it on the window's
    // thread with the window locked.)
    ASSERT_TRUE(plugin->plugin_window->Lock());
    plugin->host_handler = nullptr;
    plugin->plugin_window->Unlock();
    robot.TypeKey('x', B_COMMAND_KEY);
    robot.TypeKey('p', B_COMMAND_KEY);
    ASSERT_TRUE(WaitFor([&] { return show_window_calls.load() == 2; }));
    EXPECT_EQ(host.requests.load(), 1);
    EXPECT_TRUE(robot.FindWindow("METER"));
}

TEST_F(MeterAsUser, ATertiaryPressDoesNothing) {
    auto meter = OpenMeter();
    ASSERT_TRUE(meter);
    robot.Press(BPoint(100, 100), B_TERTIARY_MOUSE_BUTTON);
    robot.MoveTo(BPoint(130, 120));
    robot.Release(B_TERTIARY_MOUSE_BUTTON);
    ASSERT_TRUE(WaitFor([&] { return robot.FindWindow("METER")->active; }));
    // The window handles its messages in order: once the shortcut typed
    // after the release is seen, the press and release were handled too.
    robot.TypeKey('p', B_COMMAND_KEY);
    ASSERT_TRUE(WaitFor([&] { return show_window_calls.load() == 1; }));
    ASSERT_TRUE(plugin->plugin_window->Lock());
    EXPECT_FALSE(View()->dragging);
    plugin->plugin_window->Unlock();
    EXPECT_EQ(robot.FindWindow("METER")->frame, meter->frame);
    EXPECT_FALSE(robot.FindWindow("VUMenu"));
}

TEST_F(MeterAsUser, AnotherWorkspaceStopsDrawingOnTheAudioPathAndComingBackResumesIt) {
    platform_clock::UseManualClock(5'000'000'000);  // no pulses draw meanwhile
    ASSERT_TRUE(OpenMeter());
    ASSERT_TRUE(WaitFor([&] { return View()->frames_shown.load() > 0; }));
    VUMeter* window = plugin->plugin_window;
    relaxed_store(plugin->plugin_prefs->redraw_interval, 3);
    auto frames_for_six_blocks = [&] {
        // Held so that a busy window thread cannot make a frame skip, and
        // counted before it is let go, so that none of its frames counts.
        window->Lock();
        const int64 before = View()->frames_shown.load();
        for (int block = 0; block < 6; ++block) {
            EXPECT_TRUE(Render());
        }
        const int64 drawn = View()->frames_shown.load() - before;
        window->Unlock();
        return drawn;
    };
    ballistics().redraw_count.store(0);
    EXPECT_EQ(frames_for_six_blocks(), 2);

    robot.SwitchWorkspace(1);
    ASSERT_TRUE(WaitFor([&] { return !relaxed_load(window->meter_visible); }));
    EXPECT_EQ(frames_for_six_blocks(), 0);
    robot.SwitchWorkspace(0);
    ASSERT_TRUE(WaitFor([&] { return relaxed_load(window->meter_visible); }));
    EXPECT_EQ(frames_for_six_blocks(), 2);

    // Taking the active workspace out of the window's set hides it as well.
    ASSERT_TRUE(robot.SetWindowWorkspaces("METER", 1u << 2));
    ASSERT_TRUE(WaitFor([&] { return !relaxed_load(window->meter_visible); }));
    EXPECT_EQ(frames_for_six_blocks(), 0);
    plugin->Cleanup();
    platform_clock::UseRealClock();
}

TEST_F(MeterAsUser, RenderRacingCleanupIsSafe) {
    for (int round = 0; round < 25; ++round) {
        ASSERT_TRUE(plugin->Init());
        std::atomic<bool> stop{false};
        std::atomic<int> rendered{0};
        std::thread player([&] {
            std::vector<int16> samples(2048, 12000);
            VisAudioInfoStruct block{
                sizeof(VisAudioInfoStruct), 2, 44100, 1024, 0, 0, samples.data()};
            while (!stop.load()) {
                if (plugin->Render(&block)) {
                    rendered.fetch_add(1);
                }
            }
        });
        ASSERT_TRUE(WaitFor([&] { return rendered.load() > round % 5; }));
        plugin->Cleanup();
        stop.store(true);
        player.join();
        EXPECT_EQ(plugin->plugin_window, nullptr);
    }
}

TEST_F(MeterAsUser, DestroyingThePluginWithoutCleanupClosesTheWindowFirst) {
    ASSERT_TRUE(OpenMeter());
    plugin.reset();
    EXPECT_FALSE(robot.FindWindow("METER"));
    EXPECT_GT(std::filesystem::file_size(dir / SETTINGS_FILE_NAME), 0u);
}

// Runs in a child of its own (the quit stays asked for the rest of the
// process); the exit code names the first step that failed, taken at once
// (a thread left waiting would hold up the unwinding). With the robot at the
// screen, a reload on the pulse finds a background of the wrong size and
// waits in its alert with the meter window locked, so Cleanup could not lock
// it; the application's quit answers the alert and Cleanup goes through.
int CleanupWithTheMetersAlertOpen(VUPlugin* plugin, PluginConstructorStruct* info,
                                  robot::Robot& robot, const TempDir& dir) {
    const std::string wide = dir / "wide.png";
    write_png(wide, 301, 100, [](int, int) { return 0xff102030u; });
    VUPrefs* prefs = plugin->plugin_prefs;
    prefs->SetBackBitmapName(wide.c_str());
    relaxed_store(prefs->default_back, false);
    relaxed_store(prefs->back_changed, true);
    if (!robot.WaitForWindow("ERR")) {
        _exit(10);
    }
    if (plugin->plugin_window->LockWithTimeout(100'000) == B_OK) {
        _exit(11);  // the alert does not hold the window
    }
    request_app_quit();
    std::atomic<bool> cleanedUp{false};
    std::thread player([&] {
        plugin->Cleanup();
        cleanedUp.store(true);
    });
    if (!WaitFor([&] { return cleanedUp.load(); }, 1'000'000)) {
        _exit(12);
    }
    player.join();
    if (robot.FindWindow("METER") || robot.FindWindow("ERR")) {
        _exit(13);
    }
    // Saved, with the user's choice kept for the next start.
    VUPlugin again(info);
    return relaxed_load(again.plugin_prefs->default_back) ? 14 : 0;
}

TEST_F(MeterAsUser, AtTheApplicationsQuitTheMetersOpenAlertIsAnsweredAndCleanupGoesThrough) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            ASSERT_TRUE(OpenMeter());
            std::exit(CleanupWithTheMetersAlertOpen(plugin.get(), &info, robot, dir));
        },
        testing::ExitedWithCode(0), "");
}

TEST_F(MeterAsUser, AboutAndTheMemoryAlertShowTheirTexts) {
    watch_alerts();
    std::thread player([&] { EXPECT_TRUE(plugin->About(false)); });
    EXPECT_TRUE(answer_alert(robot, "About"));
    player.join();
    ASSERT_EQ(seen_alerts().size(), 1u);
    EXPECT_EQ(seen_alerts()[0].type, B_INFO_ALERT);
    EXPECT_NE(seen_alerts()[0].text.find("VU Meter"), std::string::npos);

    // Without a record Init tells the user and opens nothing.
    VUPrefs* prefs = plugin->plugin_prefs;
    plugin->plugin_prefs = nullptr;
    std::thread init([&] { EXPECT_FALSE(plugin->Init()); });
    EXPECT_TRUE(answer_alert(robot, ""));
    init.join();
    plugin->plugin_prefs = prefs;
    ASSERT_EQ(seen_alerts().size(), 2u);
    EXPECT_EQ(seen_alerts()[1],
              (SeenAlert{"",
                         "The VU Meter was unable to allocate the memory it needed, and will not "
                         "be able to continue.",
                         B_STOP_ALERT}));
    EXPECT_EQ(plugin->plugin_window, nullptr);
    set_meter_alert_observer(nullptr);
}

TEST_F(MeterAsUser, TheComposedMeterIsSavedAsAPicture) {
    platform_clock::UseManualClock(5'000'000'000);  // no idle pulse lets the needles fall
    ASSERT_TRUE(OpenMeter());
    const float positions[][2] = {{0.3f, 0.8f}, {0.05f, 1.0f}};
    int shot = 0;
    for (const auto& p : positions) {
        relaxed_store(View()->left_pos, p[0]);
        relaxed_store(View()->right_pos, p[1]);
        ASSERT_TRUE(draw_frame(View()));
        server::Image screen = robot.Screen();
        BRect frame = robot.FindWindow("METER")->frame;
        server::Image meter;
        meter.width = 300;
        meter.height = 100;
        for (int y = 0; y < 100; ++y) {
            for (int x = 0; x < 300; ++x) {
                meter.pixels.push_back(screen.At(int(frame.left) + x, int(frame.top) + y));
            }
        }
        EXPECT_EQ(meter.pixels, robot.WindowPixels("METER").pixels);
        const std::string path =
            std::string(VU_TEST_OUTPUT_DIR) + "/meter-frame-" + std::to_string(++shot) + ".png";
        std::filesystem::create_directories(VU_TEST_OUTPUT_DIR);
        EXPECT_FALSE(robot::Robot::Save(meter, path).empty());
    }
    plugin->Cleanup();
    platform_clock::UseRealClock();
}

// Drawn twice as large (vuplay --scale 2): the picture is the frame composed
// at that size, a drag moves the window as far as the pointer went, the menu
// opens at the pointer at its own size, and the place saved is the window's
// top-left corner.
TEST_F(MeterAsUser, AMeterDrawnTwiceAsLargeShowsItsFrameAtThatSizeAndTakesInputOnItsPicture) {
    auto small = OpenMeter();
    ASSERT_TRUE(small);
    server::Image frame;
    ASSERT_TRUE(WaitFor([&] {
        frame = robot.WindowPixels("METER");
        // Drawn: the grey surround, not the white of a new window.
        return frame.width == 300 && frame.height == 100 && (frame.At(2, 2) & 0xffffff) != 0xffffff;
    }));
    plugin->Cleanup();

    server::Server::Get().SetBorderlessScale(2);
    struct ScaleBack {
        ~ScaleBack() { server::Server::Get().SetBorderlessScale(1); }
    } scaleBack;
    auto meter = OpenMeter();
    ASSERT_TRUE(meter);
    EXPECT_EQ(meter->frame, BRect(50, 50, 349, 149)) << "the window keeps its own size";
    EXPECT_EQ(meter->scale, 2);
    EXPECT_EQ(meter->screenFrame, BRect(50, 50, 649, 249));
    // Composed at twice the size, not enlarged: the frame handed over is
    // the view's own 600 by 200 pixels.
    server::Image shown;
    std::vector<uint32> composed;
    EXPECT_TRUE(WaitFor([&] {
        shown = robot.WindowPixels("METER");
        VUMeter* window = std::atomic_ref(plugin->plugin_window).load();
        if (!window || !window->Lock()) {
            return false;
        }
        const BBitmap* offscreen = window->meter_view->offscreen;
        const auto* bits = static_cast<const uint32*>(offscreen->Bits());
        composed.assign(bits, bits + offscreen->BitsLength() / 4);
        window->Unlock();
        return shown.width == 600 && shown.height == 200 && shown.pixels == composed;
    })) << "see "
        << robot::Robot::Save(shown, "scaled-meter");

    // Grabbed on the right half of the picture, which only a scaled window has.
    robot.Press(BPoint(500, 200));
    robot.MoveTo(BPoint(510, 195));
    robot.Release();
    EXPECT_TRUE(
        WaitFor([&] { return robot.FindWindow("METER")->frame.LeftTop() == BPoint(60, 45); }));

    auto menu = OpenMenuAt(BPoint(550, 230));
    ASSERT_TRUE(menu);
    EXPECT_EQ(menu->frame.LeftTop(), BPoint(550, 230));
    EXPECT_EQ(menu->scale, 1);
    robot.Click(BPoint(5, 5));  // outside: the menu closes
    ASSERT_TRUE(WaitFor([&] { return !robot.FindWindow("VUMenu"); }));

    plugin->Cleanup();
    EXPECT_EQ(relaxed_load(plugin->plugin_prefs->window_left), 60.0f);
    EXPECT_EQ(relaxed_load(plugin->plugin_prefs->window_top), 45.0f);
}

}  // namespace
