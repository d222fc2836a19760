// Views inside bitmaps. A bitmap made to accept views is a drawing target of
// its own: its child views draw straight into its pixels, synchronously, on
// the thread that calls them, while that thread holds the bitmap's lock (a
// recursive lock of the bitmap alone). Views in a bitmap have no window:
// AttachedToWindow is not called, Window() is null, Invalidate does nothing
// and Sync returns at once, since the drawing is already done.
#include <atomic>
#include <mutex>
#include <thread>

#include "interface/Bitmap.h"
#include "interface/View.h"
#include "interface/ViewRoot.h"

struct BBitmap::Private final : ViewRoot {
    explicit Private(BBitmap* bitmap) : fBitmap(bitmap) {
        BRect bounds = bitmap->Bounds();
        fTopView = new BView(BRect(0, 0, bounds.Width(), bounds.Height()), "bitmap top view",
                             B_FOLLOW_ALL, 0);
        fTopView->fTopLevel = true;
        fTopView->SetRoot(this);
    }
    ~Private() override {
        while (fTopView->CountChildren() > 0) {
            BView* child = fTopView->ChildAt(fTopView->CountChildren() - 1);
            fTopView->RemoveChild(child);
            delete child;
        }
        delete fTopView;
    }

    // Made on first use; two threads may race to make it.
    static Private* Of(const BBitmap* bitmap) {
        std::atomic_ref<Private*> slot(const_cast<BBitmap*>(bitmap)->fPrivate);
        Private* existing = slot.load(std::memory_order_acquire);
        if (existing) {
            return existing;
        }
        auto* fresh = new Private(const_cast<BBitmap*>(bitmap));
        if (slot.compare_exchange_strong(existing, fresh, std::memory_order_acq_rel)) {
            return fresh;
        }
        delete fresh;
        return existing;
    }

    BWindow* Window() override { return nullptr; }
    PixelSpan Span() override { return fBitmap->Span(); }
    BRect UpdateClip() override { return BRect(); }
    void Invalidate(BRect) override {}
    void Drawn(BRect) override {}
    void Drawn(const BRegion&) override {}
    void Flush() override {}
    BPoint ScreenOrigin() override { return BPoint(); }

    BBitmap* fBitmap;
    BView* fTopView;
    std::recursive_mutex fLock;
    std::atomic<std::thread::id> fOwner{};
    int32 fLockCount = 0;  // guarded by fLock
};

void BBitmap::DeleteViews() {
    delete fPrivate;
    fPrivate = nullptr;
}

void BBitmap::AddChild(BView* view) {
    if (fAcceptsViews && fBits && view) {
        Private::Of(this)->fTopView->AddChild(view);
    }
}

bool BBitmap::RemoveChild(BView* view) {
    return fAcceptsViews && Private::Of(this)->fTopView->RemoveChild(view);
}

int32 BBitmap::CountChildren() const {
    return fAcceptsViews ? Private::Of(this)->fTopView->CountChildren() : 0;
}

BView* BBitmap::ChildAt(int32 index) const {
    return fAcceptsViews ? Private::Of(this)->fTopView->ChildAt(index) : nullptr;
}

BView* BBitmap::FindView(const char* name) const {
    return fAcceptsViews ? Private::Of(this)->fTopView->FindView(name) : nullptr;
}

bool BBitmap::Lock() {
    if (!fAcceptsViews || !fBits) {
        return false;
    }
    Private* views = Private::Of(this);
    views->fLock.lock();
    views->fOwner.store(std::this_thread::get_id(), std::memory_order_relaxed);
    ++views->fLockCount;
    return true;
}

void BBitmap::Unlock() {
    if (!fAcceptsViews || !fBits) {
        return;
    }
    Private* views = Private::Of(this);
    if (views->fOwner.load(std::memory_order_relaxed) != std::this_thread::get_id()) {
        return;
    }
    if (--views->fLockCount == 0) {
        views->fOwner.store(std::thread::id(), std::memory_order_relaxed);
    }
    views->fLock.unlock();
}

bool BBitmap::IsLocked() const {
    return fAcceptsViews && fBits &&
           Private::Of(this)->fOwner.load(std::memory_order_relaxed) == std::this_thread::get_id();
}
