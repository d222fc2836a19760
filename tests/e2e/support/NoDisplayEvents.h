// For tests and benchmarks that drive a display driver directly: the driver
// reports nothing anyone needs there.
#pragma once

#include "server/Driver.h"

namespace e2e {

class NoDisplayEvents final : public server::DisplayEvents {
public:
    void PointerMoved(BPoint, uint32, int32) override {}
    void PointerButtons(BPoint, uint32, int32) override {}
    void Key(bool, const char*, int32, int32, uint32, int32) override {}
    void ModifiersChanged(uint32) override {}
    void WindowMoved(int32, BPoint) override {}
    void WindowResized(int32, float, float) override {}
    void WindowCloseRequested(int32) override {}
    void WindowActivated(int32) override {}
    void WindowWorkspacesChanged(int32, uint32) override {}
    void WorkspaceSwitched(int32) override {}
    void PointerWheel(BPoint, float, float, int32) override {}
};

}  // namespace e2e
