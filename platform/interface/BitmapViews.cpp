// Views inside bitmaps. Placeholder until the view classes exist: a bitmap
// accepts no views yet.
#include "interface/Bitmap.h"

struct BBitmap::Private {};

void BBitmap::DeleteViews() {
    delete fPrivate;
    fPrivate = nullptr;
}

void BBitmap::AddChild(BView*) {}
bool BBitmap::RemoveChild(BView*) {
    return false;
}
int32 BBitmap::CountChildren() const {
    return 0;
}
BView* BBitmap::ChildAt(int32) const {
    return nullptr;
}
BView* BBitmap::FindView(const char*) const {
    return nullptr;
}
bool BBitmap::Lock() {
    return fBits != nullptr;
}
void BBitmap::Unlock() {}
bool BBitmap::IsLocked() const {
    return false;
}
