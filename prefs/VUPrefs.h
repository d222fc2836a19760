// VUPrefs: the add-on's one preferences record. Its fields are public: the
// level detector and the needle ballistics read them on the player's audio
// thread, the meter drawing on the meter window's thread, and the preferences
// window writes them on its own thread, all without a lock. Cross-thread
// accesses of the plain fields go through relaxed_load/relaxed_store
// (support/Relaxed.h); the two image entries are guarded by entry_lock.
#pragma once

#include <atomic>
#include <mutex>

#include "app/Messenger.h"
#include "storage/Entry.h"
#include "storage/File.h"
#include "storage/StateFile.h"
#include "support/SupportDefs.h"

class VUPrefsWindow;
struct SettingsRecord;
struct MeterSettings;

class VUPrefs {
public:
    // Opens the settings file at the entry for reading and loads it over the
    // defaults when it is the meter's own (see StateFile.h for what is not).
    // The file stays open for the record's life; nothing is created before
    // the save.
    explicit VUPrefs(BEntry settings);
    ~VUPrefs();

    VUPrefs(const VUPrefs&) = delete;
    VUPrefs& operator=(const VUPrefs&) = delete;

    void SetDefaults();
    // Replaces the file's contents with the record, all at once, first
    // keeping a file that was not the meter's under a free name; silent on
    // failure, when the file keeps what it held.
    void Save();
    void SetBackBitmapName(const char* name);
    void SetFrontBitmapName(const char* name);
    // Opens the preferences window unless it is open. Reached from the
    // player's thread (Prefs) and the meter window's thread (menu, Ctrl+P).
    void ShowWindow();
    void RefreshWindow();

    // Tests watch ShowWindow and RefreshWindow through these: when set, each
    // call is reported to the hook (on the calling thread) before it does
    // its work.
    using WindowHook = void (*)(VUPrefs* prefs);
    static std::atomic<WindowHook> show_window_hook;
    static std::atomic<WindowHook> refresh_window_hook;

    // Copies of the image entries, taken under entry_lock, for the image
    // loading on the meter window's thread.
    BEntry BackEntry() const;
    BEntry FrontEntry() const;

    BFile settings_file;
    VUPrefsWindow* prefs_window = nullptr;
    bool window_showing = false;
    float window_left;
    float window_top;
    float prefs_left;
    float prefs_top;
    float rise_rate;
    float fall_rate;
    int32 redraw_interval;
    int32 damping;
    float gain;
    bool lock_rates;
    bool front_changed;
    bool back_changed;
    bool default_front;
    bool default_back;
    bool white_transparent;
    uint8 needle_red;
    uint8 needle_green;
    uint8 needle_blue;
    BEntry front_entry;
    BEntry back_entry;

    // The meter's type, reference level and peak lamp, stored in the
    // extension block after the record (prefs/SettingsCodec.h has the codes
    // and ranges). Read by the audio thread once a block and by the meter's
    // drawing; written by the preferences window's Meter tab.
    uint8 meter_type;
    int32 reference_dbfs;
    uint8 peak_lamp;
    bool peak_sample;
    float peak_threshold;
    bool hold_until_clicked;
    int32 hold_ms;
    // The file held a damaged extension block: its settings are the
    // defaults. Set by the constructor; the meter tells the user once and
    // clears it (meter window's thread).
    bool meter_settings_damaged = false;

    // The extension block's fields as one value, and the reverse.
    MeterSettings MeterSnapshot() const;
    void ApplyMeter(const MeterSettings& settings);

    // Guards front_entry and back_entry, which the preferences window's thread
    // changes while the meter window's thread reads them.
    mutable std::mutex entry_lock;
    // Serialises ShowWindow, which the player's thread and the meter window's
    // thread can both reach, with RefreshWindow and the destructor. Lock
    // order: window_lock, then the preferences window's lock.
    std::mutex window_lock;

private:
    // Where the settings live, links followed: Save replaces the file there,
    // which settings_file then no longer is.
    StateFile fSettingsFile;
    // The open preferences window, under window_lock. The window may quit on
    // its own thread at any moment; the messenger then fails to lock it,
    // where prefs_window would dangle.
    BMessenger fWindowMessenger;

    SettingsRecord Snapshot() const;
    void Apply(const SettingsRecord& record);
};
