#include "plugin/VUPlugin.h"

extern "C" VU_EXPORT VisualizationPlugin* NewPlugin(PluginConstructorStruct* info) {
    if (!info) {
        return nullptr;
    }
    info->version = 1;
    return new VUPlugin(info);
}
