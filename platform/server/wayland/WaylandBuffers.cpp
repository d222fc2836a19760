#include "server/wayland/WaylandBuffers.h"

#include <sys/mman.h>
#include <unistd.h>

#include <cstring>

#include <wayland-client.h>

namespace server::wayland {

// ---- FrameMailbox ----------------------------------------------------------

bool FrameMailbox::Submit(const PixelSpan& pixels) {
    Frame& frame = fFrames[fBack];
    const size_t count = size_t(pixels.width) * size_t(pixels.height);
    if (frame.width != pixels.width || frame.height != pixels.height) {
        frame.width = pixels.width;
        frame.height = pixels.height;
        frame.pixels.resize(count);  // only when the window's size changed
    }
    for (int32 y = 0; y < pixels.height; ++y) {
        std::memcpy(frame.pixels.data() + size_t(y) * size_t(pixels.width),
                    pixels.bits + size_t(y) * size_t(pixels.bytes_per_row),
                    size_t(pixels.width) * 4);
    }
    // Release: the frame's bytes before its index; acquire: the frame given
    // back is one the display thread has let go of.
    const uint32 old = fMiddle.exchange(uint32(fBack) | kNew, std::memory_order_acq_rel);
    fBack = int(old & 3);
    return !(old & kNew);
}

const FrameMailbox::Frame* FrameMailbox::Take() {
    if (!(fMiddle.load(std::memory_order_relaxed) & kNew)) {
        return nullptr;
    }
    const uint32 old = fMiddle.exchange(uint32(fFront), std::memory_order_acq_rel);
    fFront = int(old & 3);
    fTaken = true;
    return &fFrames[fFront];
}

const FrameMailbox::Frame* FrameMailbox::Current() const {
    return fTaken ? &fFrames[fFront] : nullptr;
}

// ---- ShmBuffer -------------------------------------------------------------

namespace {

void on_release(void* data, wl_buffer*) {
    static_cast<ShmBuffer*>(data)->busy = false;
}

const wl_buffer_listener kBufferListener = {on_release};

}  // namespace

ShmBuffer::~ShmBuffer() {
    Destroy();
}

bool ShmBuffer::Create(wl_shm* shm, int32 width, int32 height, bool alpha) {
    Destroy();
    const size_t stride = size_t(width) * 4;
    const size_t bytes = stride * size_t(height);
    int fd = memfd_create("vu-frame", MFD_CLOEXEC);
    if (fd < 0) {
        return false;
    }
    if (ftruncate(fd, off_t(bytes)) != 0) {
        close(fd);
        return false;
    }
    void* memory = mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
    if (memory == MAP_FAILED) {
        close(fd);
        return false;
    }
    wl_shm_pool* pool = wl_shm_create_pool(shm, fd, int32_t(bytes));
    fBuffer =
        wl_shm_pool_create_buffer(pool, 0, width, height, int32_t(stride), alpha ? WL_SHM_FORMAT_ARGB8888 : WL_SHM_FORMAT_XRGB8888);
    wl_shm_pool_destroy(pool);
    close(fd);  // the compositor has its own descriptor; the mapping stays
    wl_buffer_add_listener(fBuffer, &kBufferListener, this);
    fMemory = memory;
    fBytes = bytes;
    fWidth = width;
    fHeight = height;
    fAlpha = alpha;
    busy = false;
    return true;
}

void ShmBuffer::Destroy() {
    if (fBuffer) {
        wl_buffer_destroy(fBuffer);
        fBuffer = nullptr;
    }
    if (fMemory) {
        munmap(fMemory, fBytes);
        fMemory = nullptr;
    }
    fWidth = fHeight = 0;
    busy = false;
}

PixelSpan ShmBuffer::Span() {
    PixelSpan span;
    span.bits = static_cast<uint8*>(fMemory);
    span.width = fWidth;
    span.height = fHeight;
    span.bytes_per_row = fWidth * 4;
    return span;
}

}  // namespace server::wayland
