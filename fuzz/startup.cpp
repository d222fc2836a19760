// Fuzzes the meter's start-up as a player runs it, on the headless screen:
// a settings file and one image file, both from the input, then the add-on
// is created, initialised (its window shown, its images loaded), fed blocks
// until it has drawn, cleaned up (its settings saved) and deleted. Nothing
// may crash or hang, and no thread may outlive a run.
//
// The input is a 2-byte little-endian length, that many bytes of settings
// file, then the image file. A stored image path that reads "skin" is made
// to name the image file (the rest of the settings bytes stay as they are).
#include <dirent.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "fuzz/FuzzCheck.h"
#include "meter/MeterAlert.h"
#include "meter/VUMeter.h"
#include "meter/VUView.h"
#include "plugin/VUPlugin.h"
#include "support/Relaxed.h"

namespace {

// The alerts would wait for a button nobody presses.
void swallow_alert(const char*, const char*, alert_type) {}

struct Scratch {
    std::string dir;
    Scratch() {
        setenv("VU_DRIVER", "headless", 1);
        set_meter_alert_reporter(swallow_alert);
        char pattern[] = "/dev/shm/vu-fuzz-startup-XXXXXX";
        const char* made = mkdtemp(pattern);
        FUZZ_CHECK(made != nullptr);
        dir = made;
    }
    ~Scratch() {
        unlink((dir + "/skin").c_str());
        unlink((dir + "/" + SETTINGS_FILE_NAME).c_str());
        rmdir(dir.c_str());
    }
};

void write_file(const std::string& path, const uint8_t* data, size_t size) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(data), std::streamsize(size));
}

// Replaces the path stored at `offset` (4-byte length, then the bytes) when
// it reads "skin"; returns the offset after it, or 0 when the record ends
// there.
size_t point_at_image(std::vector<uint8_t>& settings, size_t offset, const std::string& image) {
    uint32_t length;
    if (settings.size() < offset + 4) {
        return 0;
    }
    memcpy(&length, &settings[offset], 4);
    if (length > settings.size() - offset - 4) {
        return 0;
    }
    const size_t text = offset + 4;
    if (length == 4 && memcmp(&settings[text], "skin", 4) == 0) {
        const uint32_t replaced = uint32_t(image.size());
        memcpy(&settings[offset], &replaced, 4);
        settings.erase(settings.begin() + ptrdiff_t(text), settings.begin() + ptrdiff_t(text + 4));
        settings.insert(settings.begin() + ptrdiff_t(text), image.begin(), image.end());
        length = replaced;
    }
    return text + length;
}

int thread_count() {
    int count = 0;
    if (DIR* tasks = opendir("/proc/self/task")) {
        while (dirent* entry = readdir(tasks)) {
            count += entry->d_name[0] != '.';
        }
        closedir(tasks);
    }
    return count;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static Scratch scratch;
    static int threads_after_first_run = -1;
    if (size < 2) {
        return 0;
    }
    const size_t settings_size = std::min<size_t>(size - 2, size_t(data[0] | data[1] << 8));
    std::vector<uint8_t> settings(data + 2, data + 2 + settings_size);
    const std::string image = scratch.dir + "/skin";
    const size_t front = point_at_image(settings, 33, image);  // the background path's offset
    if (front != 0) {
        point_at_image(settings, front, image);
    }
    write_file(scratch.dir + "/" + SETTINGS_FILE_NAME, settings.data(), settings.size());
    write_file(image, data + 2 + settings_size, size - 2 - settings_size);

    PluginConstructorStruct info{0, scratch.dir.c_str()};
    auto* plugin = new VUPlugin(&info);
    FUZZ_CHECK(plugin->Init());
    VUMeter* window = plugin->plugin_window;  // no Render runs yet: a plain read is safe
    // Blocks go to the needles once the window is on the screen; then feed
    // them until a frame has been drawn (a frame skipped while the window's
    // thread is busy is tried again with the next block).
    int16 samples[2 * RENDER_BLOCK_FRAMES];
    for (size_t i = 0; i < 2 * RENDER_BLOCK_FRAMES; ++i) {
        samples[i] = int16(data[i % size] << 8);
    }
    VisAudioInfoStruct block{sizeof(VisAudioInfoStruct), 2, 44100, 1024, 0, 0, samples};
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    const int64 frames_before = window->meter_view->frames_shown.load();
    while (window->meter_view->frames_shown.load() == frames_before) {
        FUZZ_CHECK(std::chrono::steady_clock::now() < deadline);
        FUZZ_CHECK(plugin->Render(&block));
        if (!relaxed_load(window->meter_visible)) {
            std::this_thread::yield();
        }
    }
    plugin->Cleanup();
    delete plugin;

    // A joined thread has left the program but may still be listed for a
    // moment, until the kernel has reaped it (a loaded machine makes that
    // moment long): a thread that stays is one that outlived the run.
    int threads = thread_count();
    if (threads_after_first_run < 0) {
        threads_after_first_run = threads;
    }
    const auto reaped_by = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (threads > threads_after_first_run && std::chrono::steady_clock::now() < reaped_by) {
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
        threads = thread_count();
    }
    FUZZ_CHECK(threads <= threads_after_first_run);
    return 0;
}
