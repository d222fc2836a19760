// The player's interface for visualisation add-ons. The player loads the add-on
// with dlopen, finds the factory `NewPlugin` by name, and calls the plug-in's
// operations on its own threads; `Render` runs on the player's audio feeder
// thread, once for every block of 1024 frames of 16-bit interleaved stereo.
#pragma once

#include <cstddef>

#include "support/SupportDefs.h"

class BHandler;

// What the player hands the factory.
struct PluginConstructorStruct {
    int32 version;                   // the factory stores 1 here
    const char* settings_directory;  // where the plug-in keeps its settings
};

// One block of audio. The add-on reads only `samples`, at byte offset 28:
// signed 16-bit, interleaved stereo, left first, 1024 frames.
#pragma pack(push, 4)
struct VisAudioInfoStruct {
    uint32 struct_size;
    int32 channel_count;
    int32 frame_rate;
    int32 frame_count;
    int64 position_usecs;  // where the block lies in the song
    int32 block_index;
    const int16* samples;
};
#pragma pack(pop)
static_assert(offsetof(VisAudioInfoStruct, samples) == 28,
              "the sample pointer lies at byte offset 28");

// What the player knows of the song; not read by the add-on.
struct SongInfoStruct {
    const char* title;
    const char* path;
    bigtime_t length_usecs;
};

// A drawing surface the player may offer; not used by the add-on.
struct VisGUIInfoStruct {
    void* bits;
    int32 width;
    int32 height;
    int32 bytes_per_row;
};

// The close request: an add-on asks the player to clean it up. `what` is
// CLOSE_REQUEST_MSG and the pointer field "Object" holds the plug-in.
enum : uint32 { CLOSE_REQUEST_MSG = 904 };
constexpr const char* CLOSE_REQUEST_OBJECT = "Object";

class VisualizationPlugin {
public:
    VisualizationPlugin() = default;
    virtual ~VisualizationPlugin() {}

    VisualizationPlugin(const VisualizationPlugin&) = delete;
    VisualizationPlugin& operator=(const VisualizationPlugin&) = delete;

    virtual bool Init() = 0;
    virtual void Cleanup() = 0;
    virtual bool About(bool quiet) = 0;
    virtual bool Prefs(bool quiet) = 0;
    virtual uint32 GetFlags() = 0;
    virtual void SongInfo(const SongInfoStruct* info) = 0;
    virtual bool Render(const VisAudioInfoStruct* info) = 0;
    virtual bool Draw(VisGUIInfoStruct*) { return false; }

    const char* name = nullptr;
    const char* description = nullptr;
    BHandler* host_handler = nullptr;  // set by the player; receives the close request
    bool host_flag = false;            // the player's own; unused by add-ons
};

using NewPluginFunc = VisualizationPlugin* (*)(PluginConstructorStruct*);

#define VU_EXPORT __attribute__((visibility("default")))

extern "C" VU_EXPORT VisualizationPlugin* NewPlugin(PluginConstructorStruct* info);
