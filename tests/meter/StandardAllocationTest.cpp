// The standard meter types allocate nothing on the thread that calls
// Render: every type, the lamps on, a change of rate and of type on the way
// (the detectors configured afresh on that thread). Its own program, since
// it counts that thread's allocations.
#include <gtest/gtest.h>

#include <cmath>
#include <thread>
#include <vector>

#include "ThreadAllocations.h"
#include "prefs/SettingsCodec.h"
#include "tests/meter/MeterFixture.h"

namespace {

using namespace meter_test;

TEST(StandardAllocation, TheRenderThreadAllocatesNothingForAnyType) {
    reset_addon_state();
    MeterWindow meter;
    relaxed_store(meter.prefs->peak_lamp, PEAK_LAMP_ON);
    meter.Open(false);
    std::vector<int16> loud(2048);
    for (int i = 0; i < 1024; ++i) {
        loud[2 * i] = loud[2 * i + 1] = int16(32000 * std::sin(0.3 * i));
    }
    std::thread render([&] {
        thread_allocations::CountThisThread();
        for (int type = 0; type < METER_TYPE_CODES; ++type) {
            relaxed_store(meter.prefs->meter_type, uint8(type));
            for (int32 rate : {44100, 48000, 96000}) {
                for (int block = 0; block < 20; ++block) {
                    meter.window->NewData(loud.data(), 1024, rate);
                }
            }
        }
        thread_allocations::StopCounting();
    });
    render.join();
    EXPECT_EQ(thread_allocations::Allocations(), 0);
    meter.Close();
}

}  // namespace
