// BBitmap: an image in memory. B_RGB32 pixels are 4 bytes, B, G, R, A in
// memory, rows top to bottom without gaps (BytesPerRow = 4 x width). A bitmap
// made to accept views is a drawing target of its own: views added to it draw
// into its pixels while the bitmap is locked.
#pragma once

#include "interface/GraphicsDefs.h"
#include "interface/Painter.h"
#include "interface/Rect.h"
#include "support/SupportDefs.h"

class BView;

class BBitmap {
public:
    BBitmap(BRect bounds, color_space space, bool acceptsViews = false,
            bool needsContiguous = false);
    virtual ~BBitmap();

    BBitmap(const BBitmap&) = delete;
    BBitmap& operator=(const BBitmap&) = delete;

    status_t InitCheck() const;
    bool IsValid() const { return InitCheck() == B_OK; }

    BRect Bounds() const { return fBounds; }
    color_space ColorSpace() const { return fSpace; }
    void* Bits() const { return fBits; }
    int32 BitsLength() const { return fBitsLength; }
    int32 BytesPerRow() const { return fBytesPerRow; }
    // A number no other bitmap of this process had or will have (unlike the
    // address, which a new bitmap may reuse): a drawing that remembers what
    // it was made of can tell a replaced image from the same one.
    uint64 SerialNumber() const { return fSerial; }

    // Copies length bytes of data into the pixels starting at byte offset.
    // For a B_RGB32 or B_RGBA32 source the data is packed 3-byte pixels in the
    // order red, green, blue (alpha becomes 255); for B_RGB24 it is 3-byte
    // B, G, R; for B_CMAP8 and B_GRAY8 one byte a pixel.
    void SetBits(const void* data, int32 length, int32 offset, color_space space);

    // Views in a bitmap that accepts them.
    void AddChild(BView* view);
    bool RemoveChild(BView* view);
    int32 CountChildren() const;
    BView* ChildAt(int32 index) const;
    BView* FindView(const char* name) const;
    bool Lock();
    void Unlock();
    bool IsLocked() const;

    // The pixels as the painter sees them (B_RGB32 and B_RGBA32 only).
    PixelSpan Span() const;

private:
    struct Private;
    void DeleteViews();  // releases fPrivate; defined with the view support

    BRect fBounds;
    color_space fSpace;
    uint8* fBits = nullptr;
    int32 fBitsLength = 0;
    int32 fBytesPerRow = 0;
    bool fAcceptsViews = false;
    uint64 fSerial;
    Private* fPrivate = nullptr;  // the drawing target of accepted views, made on demand
};
