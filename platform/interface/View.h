// BView: a rectangle of a window (or of a bitmap that accepts views) that
// draws itself and receives the mouse and keyboard. Views form a tree; a
// child's frame is in its parent's coordinates, its bounds start at (0, 0).
//
// Threads: every call is made with the owner locked (the window's lock, or
// the bitmap's for views in a bitmap). Hooks run on the window's thread with
// its lock held; AttachedToWindow runs on whatever thread adds the view.
// Drawing goes straight into the owner's pixels; Flush and Sync show it.
#pragma once

#include <memory>
#include <vector>

#include "app/Handler.h"
#include "interface/Font.h"
#include "interface/GraphicsDefs.h"
#include "interface/InterfaceDefs.h"
#include "interface/Rect.h"
#include "support/SupportDefs.h"

class BBitmap;
class BMessage;
class BRegion;
class BWindow;
class ViewRoot;

// Which colour a shape is filled with.
struct pattern {
    uint8 data[8];
};
constexpr pattern B_SOLID_HIGH = {{0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff}};
constexpr pattern B_SOLID_LOW = {{0, 0, 0, 0, 0, 0, 0, 0}};
constexpr pattern B_MIXED_COLORS = {{0xaa, 0x55, 0xaa, 0x55, 0xaa, 0x55, 0xaa, 0x55}};

// Which parts of a font SetFont takes.
enum : uint32 {
    B_FONT_FAMILY_AND_STYLE = 0x0001,
    B_FONT_SIZE = 0x0002,
    B_FONT_ALL = 0x01ff,
};

class BView : public BHandler {
public:
    BView(BRect frame, const char* name, uint32 resizingMode, uint32 flags);
    // Deletes the children; a view still in a tree is removed from it first.
    ~BView() override;

    // ---- hooks ----
    virtual void AttachedToWindow();  // this view, then its children
    virtual void AllAttached();       // children first, then this view
    virtual void DetachedFromWindow();
    virtual void AllDetached();
    // updateRect: the part to redraw, in this view's coordinates. The view
    // colour has been filled in first unless it is B_TRANSPARENT_COLOR.
    virtual void Draw(BRect updateRect);
    virtual void MouseDown(BPoint where);
    virtual void MouseUp(BPoint where);
    virtual void MouseMoved(BPoint where, uint32 transit, const BMessage* dragMessage);
    // The default moves the focus on Tab (BWindow::NavigateFocus).
    virtual void KeyDown(const char* bytes, int32 numBytes);
    virtual void KeyUp(const char* bytes, int32 numBytes);
    virtual void Pulse();                         // at the window's pulse rate, with B_PULSE_NEEDED
    virtual void FrameMoved(BPoint newPosition);  // with B_FRAME_EVENTS
    virtual void FrameResized(float newWidth, float newHeight);
    // Also the call that moves the keyboard focus; overrides call this one.
    virtual void MakeFocus(bool focus = true);
    virtual void WindowActivated(bool active);
    // B_MOUSE_WHEEL_CHANGED comes here (to the view under the pointer); left
    // unhandled, it goes on to the parent view, and from the top to the window.
    void MessageReceived(BMessage* message) override;

    virtual void GetPreferredSize(float* width, float* height);
    virtual void ResizeToPreferred();
    virtual void Show();
    virtual void Hide();
    virtual void SetFlags(uint32 flags);

    // ---- the tree ----
    void AddChild(BView* child, BView* before = nullptr);
    bool RemoveChild(BView* child);
    bool RemoveSelf();
    int32 CountChildren() const { return int32(fChildren.size()); }
    BView* ChildAt(int32 index) const;
    BView* NextSibling() const;
    BView* PreviousSibling() const;
    // Searches this view's descendants (not the view itself) by name.
    BView* FindView(const char* name) const;
    // Null for a view added directly to a window or a bitmap.
    BView* Parent() const;
    // Null for views in a bitmap and views not attached.
    BWindow* Window() const;

    // ---- geometry ----
    BRect Bounds() const;
    BRect Frame() const { return fFrame; }
    BPoint ConvertToScreen(BPoint point) const;
    void ConvertToScreen(BPoint* point) const { *point = ConvertToScreen(*point); }
    BRect ConvertToScreen(BRect rect) const;
    void ConvertToScreen(BRect* rect) const { *rect = ConvertToScreen(*rect); }
    BPoint ConvertFromScreen(BPoint point) const;
    void ConvertFromScreen(BPoint* point) const { *point = ConvertFromScreen(*point); }
    BRect ConvertFromScreen(BRect rect) const;
    void ConvertFromScreen(BRect* rect) const { *rect = ConvertFromScreen(*rect); }
    BPoint ConvertToParent(BPoint point) const { return point + fFrame.LeftTop(); }
    void ConvertToParent(BPoint* point) const { *point = ConvertToParent(*point); }
    BRect ConvertToParent(BRect rect) const { return rect.OffsetByCopy(fFrame.left, fFrame.top); }
    void ConvertToParent(BRect* rect) const { *rect = ConvertToParent(*rect); }
    BPoint ConvertFromParent(BPoint point) const { return point - fFrame.LeftTop(); }
    void ConvertFromParent(BPoint* point) const { *point = ConvertFromParent(*point); }
    BRect ConvertFromParent(BRect rect) const;
    void ConvertFromParent(BRect* rect) const { *rect = ConvertFromParent(*rect); }

    // Not virtual, as the kits have it: subclasses may hide them with their own.
    // Children follow their resizing modes; B_FRAME_EVENTS views hear of it.
    void MoveTo(BPoint where);
    void MoveTo(float x, float y) { MoveTo(BPoint(x, y)); }
    void MoveBy(float dx, float dy);
    void ResizeTo(float width, float height);
    void ResizeBy(float dw, float dh);

    uint32 ResizingMode() const { return fResizingMode; }
    void SetResizingMode(uint32 mode) { fResizingMode = mode; }
    uint32 Flags() const { return fFlags; }
    // Hidden itself or through an ancestor.
    bool IsHidden() const;

    // ---- drawing at a scale ----
    // Pixels a unit: the window's scale (Window::Scale), 1 in a bitmap and
    // while not attached.
    float Scale() const;
    // A view that draws the window's pixels themselves: its drawing
    // coordinates and clipping region are pixels from its own top-left
    // corner, whatever the window's scale (its frame, bounds and the mouse
    // stay in units). For a view that composes its picture at that scale.
    void SetDrawsInPixels(bool inPixels) { fDrawsInPixels = inPixels; }
    bool DrawsInPixels() const { return fDrawsInPixels; }

    // ---- drawing state ----
    void SetViewColor(rgb_color color) { fViewColor = color; }
    void SetViewColor(uint8 r, uint8 g, uint8 b, uint8 a = 255) { fViewColor = {r, g, b, a}; }
    rgb_color ViewColor() const { return fViewColor; }
    void SetHighColor(rgb_color color) { fHighColor = color; }
    void SetHighColor(uint8 r, uint8 g, uint8 b, uint8 a = 255) { fHighColor = {r, g, b, a}; }
    rgb_color HighColor() const { return fHighColor; }
    void SetLowColor(rgb_color color) { fLowColor = color; }
    void SetLowColor(uint8 r, uint8 g, uint8 b, uint8 a = 255) { fLowColor = {r, g, b, a}; }
    rgb_color LowColor() const { return fLowColor; }
    void SetDrawingMode(drawing_mode mode) { fDrawingMode = mode; }
    drawing_mode DrawingMode() const { return fDrawingMode; }
    void SetBlendingMode(source_alpha source, alpha_function function);
    void GetBlendingMode(source_alpha* source, alpha_function* function) const;
    void SetPenSize(float size) { fPenSize = size; }
    float PenSize() const { return fPenSize; }
    void SetFont(const BFont* font, uint32 mask = B_FONT_ALL);
    void GetFont(BFont* font) const { *font = fFont; }
    void SetFontSize(float size) { fFont.SetSize(size); }
    void GetFontHeight(font_height* height) const { fFont.GetHeight(height); }
    void MovePenTo(BPoint where) { fPenLocation = where; }
    void MovePenTo(float x, float y) { fPenLocation = BPoint(x, y); }
    void MovePenBy(float dx, float dy) { fPenLocation += BPoint(dx, dy); }
    BPoint PenLocation() const { return fPenLocation; }

    // ---- drawing, in this view's coordinates ----
    // At a point (the bitmap's left-top), or scaled into a rectangle.
    // DrawBitmap and DrawBitmapAsync both draw at once; Sync shows the result.
    void DrawBitmap(const BBitmap* bitmap);
    void DrawBitmap(const BBitmap* bitmap, BPoint where);
    void DrawBitmap(const BBitmap* bitmap, BRect destination);
    void DrawBitmap(const BBitmap* bitmap, BRect source, BRect destination);
    void DrawBitmapAsync(const BBitmap* bitmap) { DrawBitmap(bitmap); }
    void DrawBitmapAsync(const BBitmap* bitmap, BPoint where) { DrawBitmap(bitmap, where); }
    void DrawBitmapAsync(const BBitmap* bitmap, BRect destination) {
        DrawBitmap(bitmap, destination);
    }
    void DrawBitmapAsync(const BBitmap* bitmap, BRect source, BRect destination) {
        DrawBitmap(bitmap, source, destination);
    }
    void FillRect(BRect rect, pattern fill = B_SOLID_HIGH);
    void StrokeRect(BRect rect, pattern fill = B_SOLID_HIGH);
    void StrokeLine(BPoint start, BPoint end, pattern fill = B_SOLID_HIGH);
    void StrokeLine(BPoint end, pattern fill = B_SOLID_HIGH);  // from the pen
    void FillTriangle(BPoint a, BPoint b, BPoint c, pattern fill = B_SOLID_HIGH);
    void StrokeTriangle(BPoint a, BPoint b, BPoint c, pattern fill = B_SOLID_HIGH);
    void FillEllipse(BRect rect, pattern fill = B_SOLID_HIGH);
    void FillEllipse(BPoint center, float rx, float ry, pattern fill = B_SOLID_HIGH);
    void StrokeEllipse(BRect rect, pattern fill = B_SOLID_HIGH);
    void StrokeEllipse(BPoint center, float rx, float ry, pattern fill = B_SOLID_HIGH);
    void FillRoundRect(BRect rect, float xRadius, float yRadius, pattern fill = B_SOLID_HIGH);
    void StrokeRoundRect(BRect rect, float xRadius, float yRadius, pattern fill = B_SOLID_HIGH);
    // The baseline starts at the point (or the pen); the pen ends after the text.
    void DrawString(const char* text, BPoint where);
    void DrawString(const char* text);
    void DrawString(const char* text, int32 length, BPoint where);
    float StringWidth(const char* text) const { return fFont.StringWidth(text); }
    float StringWidth(const char* text, int32 length) const {
        return fFont.StringWidth(text, length);
    }

    // Limits this view's drawing to the region (view coordinates), on top of
    // its bounds and any update in progress; null lifts the limit. The region
    // is copied. Drawing then touches, and reports as changed, only pixels of
    // the region, each once.
    void ConstrainClippingRegion(BRegion* region);

    // Hands what was drawn to the display: when either returns, the display
    // has its own copy of the pixels and shows it without further calls, so
    // the view may draw the next frame at once. Neither waits for the
    // display to show it (an X server may take its time).
    // In a bitmap, drawing is done when the call returns: both do nothing.
    void Flush() const;
    void Sync() const;
    // Asks for Draw on the window's thread; several requests make one update.
    void Invalidate();
    void Invalidate(BRect rect);

    // ---- input ----
    bool IsFocus() const;
    // During a mouse hook: the position and buttons of that event; otherwise
    // the pointer as it is now. In this view's coordinates.
    void GetMouse(BPoint* location, uint32* buttons, bool checkMessageQueue = true);
    // A mask that lasts until every mouse button is up. With B_POINTER_EVENTS
    // the view captures the pointer: it receives every B_MOUSE_MOVED and the
    // B_MOUSE_UP, wherever the pointer is, even outside every window.
    // B_NO_POINTER_HISTORY is accepted (moves arrive one by one either way).
    status_t SetMouseEventMask(uint32 mask, uint32 options = 0);
    // A lasting mask: with B_POINTER_EVENTS the view sees every move over the
    // window, not only those over itself.
    status_t SetEventMask(uint32 mask, uint32 options = 0);
    // The mask in force: the lasting one, plus the mouse mask during a press.
    uint32 EventMask() const;

private:
    friend class BWindow;
    friend class BBitmap;

    void SetRoot(ViewRoot* root);
    void CallAttached();
    void CallAllAttached();
    void CallDetached();
    void CallAllDetached();
    void ParentResized(float dw, float dh);
    // This view's (0, 0) in root coordinates, and the part of the root it may
    // draw on (its bounds cut by every ancestor), in root coordinates.
    BPoint RootOffset() const;
    BRect RootClip() const;
    struct Canvas;
    bool PrepareCanvas(Canvas* canvas, pattern fill) const;
    // Runs paint once for each part of the canvas's clip (one part unless a
    // clipping region is set), with the state's clip set to that part.
    template <typename Paint>
    void PaintClipped(Canvas& canvas, Paint paint) const;
    void FinishCanvas(const Canvas& canvas, BRect drawnInView) const;
    BView* ViewAt(BPoint pointInThis);

    BRect fFrame;
    uint32 fResizingMode;
    uint32 fFlags;
    BView* fParent = nullptr;
    std::vector<BView*> fChildren;
    ViewRoot* fRoot = nullptr;
    bool fTopLevel = false;  // the hidden top view of a window or bitmap
    bool fDrawsInPixels = false;
    int32 fHideLevel = 0;

    rgb_color fViewColor;
    rgb_color fHighColor = {0, 0, 0, 255};
    rgb_color fLowColor;
    drawing_mode fDrawingMode = B_OP_COPY;
    source_alpha fAlphaSource = B_PIXEL_ALPHA;
    alpha_function fAlphaFunction = B_ALPHA_OVERLAY;
    float fPenSize = 1;
    BPoint fPenLocation;
    BFont fFont;

    std::unique_ptr<BRegion> fClipRegion;  // view coordinates; used while fClipping
    bool fClipping = false;

    uint32 fEventMask = 0;
    uint32 fEventOptions = 0;
    uint32 fMouseEventMask = 0;  // until the buttons are released
    uint32 fMouseEventOptions = 0;
};
