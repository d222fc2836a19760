#include "prefs/VUPrefs.h"

#include <cstdio>

#include "interface/Rect.h"
#include "prefs/PrefsMessages.h"
#include "prefs/SettingsCodec.h"
#include "prefs/SettingsFile.h"
#include "prefs/VUPrefsWindow.h"
#include "storage/Path.h"
#include "support/Relaxed.h"

namespace {

std::string path_of(const BEntry& entry) {
    BPath path;
    if (entry.InitCheck() != B_OK || entry.GetPath(&path) != B_OK) {
        return std::string();
    }
    return path.Path();
}

}  // namespace

VUPrefs::VUPrefs(BEntry settings) {
    SetDefaults();
    front_entry.SetTo("", false);
    back_entry.SetTo("", false);
    back_changed = false;
    front_changed = false;

    // Read only: a file that can be read but not written (made read-only to
    // keep it as it is, on a read-only volume) is still read. Nothing is
    // created here: the save makes the file. A name that cannot be used (a
    // link loop, a FIFO, a file that cannot be read) keeps the defaults and
    // is never saved over; the storage kit tells the program around the
    // add-on.
    BPath path;
    const char* name = settings.GetPath(&path) == B_OK ? path.Path() : nullptr;
    if (fSettingsFile.Open(name, &settings_file) != StateFile::Found::kFile) {
        return;
    }
    SettingsRecord record = Snapshot();
    MeterSettings meter;
    MeterSettingsLoad block = MeterSettingsLoad::kAbsent;
    SettingsFileSource source(settings_file);
    const SettingsFileShape shape = ReadSettingsFile(source, record, meter, &block);
    if (shape == SettingsFileShape::kEmpty) {
        return;
    }
    if (!IsMeterSettingsFile(shape)) {
        // Not the meter's: the defaults stand, and the save keeps the file
        // under a free name before the record takes its place.
        fSettingsFile.SetAside();
        return;
    }
    Apply(record);
    if (block == MeterSettingsLoad::kDamaged) {
        relaxed_store(meter_settings_damaged, true);
    }
    ApplyMeter(meter);
    // Stored paths are followed through symbolic links; an empty text leaves
    // the entry naming nothing.
    back_entry.SetTo(record.back_path.c_str(), true);
    front_entry.SetTo(record.front_path.c_str(), true);
}

VUPrefs::~VUPrefs() {
    // The preferences window, when one is open, quits with the record; it is
    // not asked, so prefs_left and prefs_top keep their last values. Quit from
    // this thread waits until the window's thread has ended. A window that the
    // user is closing right now has cleared window_showing but holds its lock
    // until it is gone: waiting for that lock (which then fails) keeps the
    // record alive until its thread is done writing the corner into it.
    {
        std::lock_guard<std::mutex> hold(window_lock);
        if (fWindowMessenger.LockTarget()) {
            BLooper* looper = nullptr;
            fWindowMessenger.Target(&looper);
            if (relaxed_load(window_showing)) {
                looper->Quit();  // locked, so alive
            } else {
                looper->Unlock();
            }
        }
        relaxed_store(prefs_window, static_cast<VUPrefsWindow*>(nullptr));
        relaxed_store(window_showing, false);
        fWindowMessenger = BMessenger();
    }
    settings_file.Unset();
}

void VUPrefs::SetDefaults() {
    relaxed_store(window_left, 50.0f);
    relaxed_store(window_top, 50.0f);
    relaxed_store(prefs_left, 100.0f);
    relaxed_store(prefs_top, 100.0f);
    relaxed_store(rise_rate, 0.54f);
    relaxed_store(fall_rate, 0.54f);
    relaxed_store(redraw_interval, 3);
    relaxed_store(damping, 10);
    relaxed_store(gain, 1.0f);
    relaxed_store(lock_rates, true);
    relaxed_store(front_changed, true);
    relaxed_store(back_changed, true);
    relaxed_store(default_front, true);
    relaxed_store(default_back, true);
    relaxed_store(white_transparent, true);
    relaxed_store(needle_red, 0);
    relaxed_store(needle_green, 0);
    relaxed_store(needle_blue, 0);
    ApplyMeter(MeterSettings());
}

MeterSettings VUPrefs::MeterSnapshot() const {
    MeterSettings m;
    m.meter_type = relaxed_load(meter_type);
    m.reference_dbfs = relaxed_load(reference_dbfs);
    m.peak_lamp = relaxed_load(peak_lamp);
    m.peak_sample = relaxed_load(peak_sample);
    m.peak_threshold = relaxed_load(peak_threshold);
    m.hold_until_clicked = relaxed_load(hold_until_clicked);
    m.hold_ms = relaxed_load(hold_ms);
    return m;
}

void VUPrefs::ApplyMeter(const MeterSettings& m) {
    relaxed_store(meter_type, m.meter_type);
    relaxed_store(reference_dbfs, m.reference_dbfs);
    relaxed_store(peak_lamp, m.peak_lamp);
    relaxed_store(peak_sample, m.peak_sample);
    relaxed_store(peak_threshold, m.peak_threshold);
    relaxed_store(hold_until_clicked, m.hold_until_clicked);
    relaxed_store(hold_ms, m.hold_ms);
}

SettingsRecord VUPrefs::Snapshot() const {
    SettingsRecord r;
    r.window_left = relaxed_load(window_left);
    r.window_top = relaxed_load(window_top);
    r.prefs_left = relaxed_load(prefs_left);
    r.prefs_top = relaxed_load(prefs_top);
    r.rise_rate = relaxed_load(rise_rate);
    r.fall_rate = relaxed_load(fall_rate);
    r.redraw_interval = relaxed_load(redraw_interval);
    r.lock_rates = relaxed_load(lock_rates);
    r.default_front = relaxed_load(default_front);
    r.default_back = relaxed_load(default_back);
    r.white_transparent = relaxed_load(white_transparent);
    r.back_path = path_of(BackEntry());
    r.front_path = path_of(FrontEntry());
    r.damping = relaxed_load(damping);
    r.gain = relaxed_load(gain);
    r.needle_red = relaxed_load(needle_red);
    r.needle_green = relaxed_load(needle_green);
    r.needle_blue = relaxed_load(needle_blue);
    return r;
}

void VUPrefs::Apply(const SettingsRecord& r) {
    relaxed_store(window_left, r.window_left);
    relaxed_store(window_top, r.window_top);
    relaxed_store(prefs_left, r.prefs_left);
    relaxed_store(prefs_top, r.prefs_top);
    relaxed_store(rise_rate, r.rise_rate);
    relaxed_store(fall_rate, r.fall_rate);
    relaxed_store(redraw_interval, r.redraw_interval);
    relaxed_store(lock_rates, r.lock_rates);
    relaxed_store(default_front, r.default_front);
    relaxed_store(default_back, r.default_back);
    relaxed_store(white_transparent, r.white_transparent);
    relaxed_store(damping, r.damping);
    relaxed_store(gain, r.gain);
    relaxed_store(needle_red, r.needle_red);
    relaxed_store(needle_green, r.needle_green);
    relaxed_store(needle_blue, r.needle_blue);
}

void VUPrefs::Save() {
    // The whole record replaces the file in one step, so that a full disk, a
    // file-size limit or a crash halfway leaves the old settings whole. The
    // meter says nothing when that fails; the storage kit counts the failure
    // for the program around it to tell its user.
    // The record's bytes as ever, then the extension block, which is left
    // out while it would hold the defaults: a meter set up as before the
    // block existed writes the very file it wrote then.
    std::string bytes = EncodeSettings(Snapshot());
    const MeterSettings meter = MeterSnapshot();
    if (!(meter == MeterSettings())) {
        bytes += EncodeMeterSettings(meter);
    }
    fSettingsFile.Save(bytes.data(), bytes.size());
}

void VUPrefs::SetBackBitmapName(const char* name) {
    BEntry candidate(name, false);
    std::lock_guard<std::mutex> hold(entry_lock);
    if (candidate != back_entry) {
        back_entry.SetTo(name, false);
        relaxed_store(back_changed, true);
    }
}

void VUPrefs::SetFrontBitmapName(const char* name) {
    BEntry candidate(name, false);
    std::lock_guard<std::mutex> hold(entry_lock);
    if (candidate != front_entry) {
        front_entry.SetTo(name, false);
        relaxed_store(front_changed, true);
    }
}

BEntry VUPrefs::BackEntry() const {
    std::lock_guard<std::mutex> hold(entry_lock);
    return back_entry;
}

BEntry VUPrefs::FrontEntry() const {
    std::lock_guard<std::mutex> hold(entry_lock);
    return front_entry;
}

std::atomic<VUPrefs::WindowHook> VUPrefs::show_window_hook{nullptr};
std::atomic<VUPrefs::WindowHook> VUPrefs::refresh_window_hook{nullptr};

void VUPrefs::ShowWindow() {
    if (WindowHook hook = show_window_hook.load(std::memory_order_acquire)) {
        hook(this);
    }
    std::lock_guard<std::mutex> hold(window_lock);
    // Acquire: pairs with the closing window's release, so that its clearing
    // of prefs_window comes before the new pointer stored below.
    if (std::atomic_ref<bool>(window_showing).load(std::memory_order_acquire)) {
        return;
    }
    // The window keeps the left-top corner and computes its own size.
    BRect frame(relaxed_load(prefs_left), relaxed_load(prefs_top), 200, 200);
    auto* window = new VUPrefsWindow(frame, *this);
    fWindowMessenger = BMessenger(window);
    relaxed_store(prefs_window, window);
    // Raised before Show starts the window's thread, so that a close on that
    // thread cannot come before it and leave the flag standing for a window
    // that is gone.
    relaxed_store(window_showing, true);
    window->Show();
}

void VUPrefs::RefreshWindow() {
    if (WindowHook hook = refresh_window_hook.load(std::memory_order_acquire)) {
        hook(this);
    }
    std::lock_guard<std::mutex> hold(window_lock);
    if (!relaxed_load(prefs_window) || !relaxed_load(window_showing)) {
        return;
    }
    // The meter's thread calls this with its own locks held: it waits only a
    // moment for the window, which is busy for as long as an alert of its
    // own is open, and then leaves the refresh to the window's thread.
    constexpr bigtime_t kPatience = 100'000;
    status_t locked = fWindowMessenger.LockTargetWithTimeout(kPatience);
    if (locked == B_TIMED_OUT) {
        fWindowMessenger.SendMessage(PREFS_REFRESH_MSG);
        return;
    }
    BLooper* looper = nullptr;
    if (locked != B_OK) {
        return;  // the window has gone
    }
    if (auto* window = dynamic_cast<VUPrefsWindow*>(fWindowMessenger.Target(&looper))) {
        window->GetPrefs();
    }
    if (looper) {
        looper->Unlock();
    }
}
