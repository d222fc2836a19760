// AppearView: the "Appearance" tab of the preferences window. Captions,
// file-name fields and Select buttons for the background and foreground
// images, the "Needle Color" button and three check boxes, laid out in rows
// from the plain font's measurements and the controls' preferred sizes. The
// tab only builds and lays out its controls; they report to the preferences
// window (their default target), which reads them back through the public
// members below.
//
// Threads: constructed on the thread that creates the preferences window,
// before that window runs; everything else on the window's thread, or with
// the window locked.
#pragma once

#include "interface/View.h"

class BButton;
class BCheckBox;
class BStringView;
class BTextControl;

// A path of the platform's user settings directory and three blanks: the
// file-name fields end where this text would, so such a path fits in them.
inline constexpr const char* path_template = "/boot/home/config/settings   ";

class AppearView : public BView {
public:
    AppearView();
    ~AppearView() override;

    // Re-applies the size last given to ResizeTo, since the tab view attaches
    // the tab anew each time "Appearance" is selected.
    void AttachedToWindow() override;
    void GetPreferredSize(float* width, float* height) override;
    // Hides BView::ResizeTo: resizes the tab; captions and check boxes become
    // as wide as the tab, the three buttons take the background Select
    // button's preferred size, the fields keep theirs, nothing moves, and the
    // size is remembered as the preferred one.
    void ResizeTo(float width, float height);

    float preferred_width = 0;
    float preferred_height = 0;
    BStringView* back_file_label = nullptr;
    BStringView* front_file_label = nullptr;
    BTextControl* back_file_field = nullptr;
    BTextControl* front_file_field = nullptr;
    BButton* back_select_button = nullptr;
    BButton* front_select_button = nullptr;
    BButton* color_select_button = nullptr;
    BCheckBox* default_back_box = nullptr;
    BCheckBox* default_front_box = nullptr;
    BCheckBox* white_transparent_box = nullptr;
};
