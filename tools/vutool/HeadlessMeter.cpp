#include "tools/vutool/HeadlessMeter.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "interface/Bitmap.h"
#include "meter/MeterAlert.h"
#include "meter/VUMeter.h"
#include "meter/VUView.h"
#include "prefs/VUPrefs.h"
#include "server/Server.h"
#include "support/Relaxed.h"
#include "translation/TranslationUtils.h"

namespace {

// The meter's alerts, which would otherwise wait for a click on a window
// nobody sees. Told on the thread that loads the images.
std::atomic<int> alerts_reported{0};
// The user's images, for saying the size of one refused for its size
// (building thread).
std::string back_path, front_path;

// "dial.jpg is 100 by 300 pixels (300 by 100 as stored, turned upright by
// its EXIF orientation)": what the width and height alerts leave out.
void say_size(const std::string& path) {
    ImageFileSize size;
    if (path.empty() || !image_file_size(path.c_str(), &size)) {
        return;
    }
    std::string text = path + " is " + std::to_string(size.width) + " by " +
                       std::to_string(size.height) + " pixels";
    if (size.orientation != 1) {
        text += " as it is shown (" + std::to_string(size.stored_width) + " by " +
                std::to_string(size.stored_height) +
                " as stored, turned upright by its EXIF orientation)";
    }
    std::fprintf(stderr, "vutool: %s\n", text.c_str());
}

// "dial.png: No such file or directory": why the meter could not read an
// image, which its alert ("It doesn't contain a readable bitmap.") leaves
// out for a file that is not there or cannot be opened.
void say_why_unreadable(const std::string& path) {
    if (path.empty()) {
        return;
    }
    struct stat st {};
    std::string why;
    if (stat(path.c_str(), &st) != 0) {
        why = std::strerror(errno);
    } else if (S_ISDIR(st.st_mode)) {
        why = "it is a directory";
    } else if (!S_ISREG(st.st_mode)) {
        why = "it is not a regular file";
    } else if (const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK); fd < 0) {
        why = std::strerror(errno);
    } else {
        close(fd);
        why = "not an image the meter reads (PNG, JPEG, BMP, GIF, TGA, TIFF, WebP, PNM)";
    }
    std::fprintf(stderr, "vutool: %s: %s\n", path.c_str(), why.c_str());
}

void report_alert(const char* title, const char* text, alert_type) {
    alerts_reported.fetch_add(1, std::memory_order_relaxed);
    std::fprintf(stderr, "vutool: %s: %s\n", title, text);
    const std::string said = text;
    if (said.find("bitmap width is wrong") != std::string::npos ||
        said.find("bitmap height is wrong") != std::string::npos) {
        say_size(said.rfind("The background", 0) == 0 ? back_path : front_path);
    } else if (said.find("readable bitmap") != std::string::npos) {
        say_why_unreadable(said.find("background file") != std::string::npos ? back_path
                                                                             : front_path);
    }
}

}  // namespace

std::unique_ptr<HeadlessMeter> HeadlessMeter::Build(const SettingsRecord& settings,
                                                    std::string* error, float scale) {
    return Build(settings, MeterSettings(), error, scale);
}

std::unique_ptr<HeadlessMeter> HeadlessMeter::Build(const SettingsRecord& settings,
                                                    const MeterSettings& meter_settings,
                                                    std::string* error, float scale) {
    // The platform reads the driver's name when it starts, below.
    setenv("VU_DRIVER", "headless", 1);
    set_meter_alert_reporter(report_alert);
    alerts_reported.store(0, std::memory_order_relaxed);
    back_path = settings.default_back ? std::string() : settings.back_path;
    front_path = settings.default_front ? std::string() : settings.front_path;

    std::unique_ptr<HeadlessMeter> meter(new HeadlessMeter);
    // A record with no settings file: nothing is read, nothing can be saved.
    meter->fPrefs = std::make_unique<VUPrefs>(BEntry());
    VUPrefs& prefs = *meter->fPrefs;
    // The window's first image setup is silent about unreadable files by
    // design, so it gets the built-in images; the user's files are loaded by
    // the second setup below, which reports every problem.
    relaxed_store(prefs.default_back, true);
    relaxed_store(prefs.default_front, true);
    // The meter's window is borderless: it is made at this scale, and its
    // view composes its frames at it.
    server::Server::Get().SetBorderlessScale(scale);
    meter->fWindow = new VUMeter(BPoint(0, 0), nullptr, &prefs);
    VUView* view = meter->View();
    if (!view || !view->offscreen) {
        *error = "the meter could not build its window";
        return nullptr;
    }

    relaxed_store(prefs.rise_rate, settings.rise_rate);
    relaxed_store(prefs.fall_rate, settings.fall_rate);
    relaxed_store(prefs.redraw_interval, settings.redraw_interval);
    relaxed_store(prefs.damping, settings.damping);
    relaxed_store(prefs.gain, settings.gain);
    relaxed_store(prefs.lock_rates, settings.lock_rates);
    // An image that is not the built-in one but names no file is no image.
    const bool user_back = !settings.default_back && !settings.back_path.empty();
    const bool user_front = !settings.default_front && !settings.front_path.empty();
    relaxed_store(prefs.default_back, !user_back);
    relaxed_store(prefs.default_front, !user_front);
    if (user_back) {
        prefs.SetBackBitmapName(settings.back_path.c_str());
    }
    if (user_front) {
        prefs.SetFrontBitmapName(settings.front_path.c_str());
    }
    relaxed_store(prefs.white_transparent, settings.white_transparent);
    relaxed_store(prefs.needle_red, settings.needle_red);
    relaxed_store(prefs.needle_green, settings.needle_green);
    relaxed_store(prefs.needle_blue, settings.needle_blue);
    prefs.ApplyMeter(meter_settings);
    // Both images, as a reload from the preferences window would: the
    // built-in cover is thereby always used with white as transparent.
    view->SetUpBitmaps(true, true);
    return meter;
}

HeadlessMeter::~HeadlessMeter() {
    if (fWindow) {
        fWindow->Quit();  // never run: deleted at once, with its view and images
    }
}

VUView* HeadlessMeter::View() const {
    return fWindow ? fWindow->meter_view : nullptr;
}

int HeadlessMeter::AlertsReported() const {
    return alerts_reported.load(std::memory_order_relaxed);
}

bool HeadlessMeter::Compose(float left, float right, BBitmap* background) {
    VUView* view = View();
    relaxed_store(view->left_pos, left);
    relaxed_store(view->right_pos, right);
    const int64 before = view->frames_shown.load();
    // Nothing else draws meanwhile: this thread is the meter's only one.
    view->SetBackgroundOverride(background);
    view->DrawVU();
    view->SetBackgroundOverride(nullptr);
    return view->frames_shown.load() != before;
}

const BBitmap* HeadlessMeter::Background() const {
    return View()->back_bitmap;
}

bool HeadlessMeter::BuiltInBackground() const {
    return View()->back_is_builtin;
}

const BBitmap& HeadlessMeter::Frame() const {
    return *View()->offscreen;
}
