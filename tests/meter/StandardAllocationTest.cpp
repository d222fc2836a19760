// The standard meter types allocate nothing on the thread that calls
// Render: every type, the lamps on, a change of rate and of type on the way
// (the detectors configured afresh on that thread). Its own program, since
// it replaces the global operator new to count that thread's allocations.
#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <cstdlib>
#include <new>
#include <thread>
#include <vector>

#include "prefs/SettingsCodec.h"
#include "tests/meter/MeterFixture.h"

namespace {

std::atomic<std::thread::id> gCounted{};
std::atomic<int> gAllocations{0};

void* counted_alloc(std::size_t size) {
    if (gCounted.load(std::memory_order_relaxed) == std::this_thread::get_id()) {
        gAllocations.fetch_add(1, std::memory_order_relaxed);
    }
    if (void* p = std::malloc(size ? size : 1)) {
        return p;
    }
    throw std::bad_alloc();
}

}  // namespace

void* operator new(std::size_t size) {
    return counted_alloc(size);
}
void* operator new[](std::size_t size) {
    return counted_alloc(size);
}
// The meter builds its bitmaps with new (std::nothrow): those come here too,
// so that every block is freed the way it was taken.
void* operator new(std::size_t size, const std::nothrow_t&) noexcept {
    try {
        return counted_alloc(size);
    } catch (...) {
        return nullptr;
    }
}
void* operator new[](std::size_t size, const std::nothrow_t&) noexcept {
    try {
        return counted_alloc(size);
    } catch (...) {
        return nullptr;
    }
}
void operator delete(void* p, const std::nothrow_t&) noexcept {
    std::free(p);
}
void operator delete[](void* p, const std::nothrow_t&) noexcept {
    std::free(p);
}
void operator delete(void* p) noexcept {
    std::free(p);
}
void operator delete[](void* p) noexcept {
    std::free(p);
}
void operator delete(void* p, std::size_t) noexcept {
    std::free(p);
}
void operator delete[](void* p, std::size_t) noexcept {
    std::free(p);
}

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
        gCounted.store(std::this_thread::get_id());
        for (int type = 0; type < METER_TYPE_CODES; ++type) {
            relaxed_store(meter.prefs->meter_type, uint8(type));
            for (int32 rate : {44100, 48000, 96000}) {
                for (int block = 0; block < 20; ++block) {
                    meter.window->NewData(loud.data(), 1024, rate);
                }
            }
        }
        gCounted.store(std::thread::id());
    });
    render.join();
    EXPECT_EQ(gAllocations.load(), 0);
    meter.Close();
}

}  // namespace
