// The two tabs' hand layout from their controls' preferred sizes, and the
// window's layout around them: the real controls in the real font, checked
// against the sums the layout promises.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include "PrefsWindowFixture.h"
#include "interface/Button.h"
#include "interface/Font.h"

namespace {

using namespace prefswin_test;

struct Size {
    float w, h;
};

Size preferred(BView* view) {
    Size s{0, 0};
    view->GetPreferredSize(&s.w, &s.h);
    return s;
}

std::vector<BView*> children(BView* view) {
    std::vector<BView*> all;
    for (int32 i = 0; i < view->CountChildren(); ++i) {
        all.push_back(view->ChildAt(i));
    }
    return all;
}

TEST(PerfViewLayout, ControlsStackFromTheTopByTheirPreferredHeightsAndFiveApart) {
    PerfView tab;
    std::vector<BView*> controls = children(&tab);
    ASSERT_EQ(controls.size(), 6u);
    EXPECT_EQ(controls[2], tab.lock_box);  // between the fall and responsiveness sliders
    float top = 5;
    float sum = 0;
    for (BView* control : controls) {
        SCOPED_TRACE(control->Name());
        EXPECT_EQ(control->Frame().left, 5);
        EXPECT_EQ(control->Frame().top, top);
        top += preferred(control).h + 5;
        sum += preferred(control).h;
    }
    Size size = preferred(&tab);
    EXPECT_EQ(size.h, 40 + sum);
    // Only the check box widens the tab; the sliders' widths do not count.
    EXPECT_EQ(size.w, preferred(tab.lock_box).w + 20);
}

TEST(PerfViewLayout, ResizeToWidensEveryControlToTheTabLessFiveAndMovesNothing) {
    PerfView tab;
    std::vector<BPoint> before;
    for (BView* control : children(&tab)) {
        before.push_back(control->Frame().LeftTop());
    }
    tab.ResizeTo(300, 250);
    EXPECT_EQ(tab.Bounds().Width(), 300);
    EXPECT_EQ(tab.Bounds().Height(), 250);
    std::vector<BView*> controls = children(&tab);
    for (size_t i = 0; i < controls.size(); ++i) {
        SCOPED_TRACE(controls[i]->Name());
        EXPECT_EQ(controls[i]->Frame().Width(), 295);
        EXPECT_EQ(controls[i]->Frame().Height(), preferred(controls[i]).h);
        EXPECT_EQ(controls[i]->Frame().LeftTop(), before[i]);
    }
    Size size = preferred(&tab);
    EXPECT_EQ(size.w, 300);
    EXPECT_EQ(size.h, 250);
}

TEST(AppearViewLayout, RowsFollowThePlainFontAndTheControlsPreferredSizes) {
    AppearView tab;
    font_height fh;
    be_plain_font->GetHeight(&fh);
    const float h = fh.ascent + fh.descent;
    const float wp = be_plain_font->StringWidth(path_template);
    const float wb = be_plain_font->StringWidth("Background Image:");
    const float wf = be_plain_font->StringWidth("Foreground Image:");

    // Row by row: the first control of each row, and how much the row adds.
    struct Row {
        BView* first;
        float height;
    };
    const Row rows[] = {
        {tab.back_file_label, h},
        {tab.back_file_field, preferred(tab.back_select_button).h},
        {tab.front_file_label, h},
        {tab.front_file_field, preferred(tab.front_select_button).h},
        {tab.color_select_button, preferred(tab.color_select_button).h},
        {tab.default_back_box, preferred(tab.default_back_box).h},
        {tab.default_front_box, preferred(tab.default_front_box).h},
        {tab.white_transparent_box, preferred(tab.white_transparent_box).h},
    };
    float used = 0;
    for (const Row& row : rows) {
        SCOPED_TRACE(row.first->Name());
        EXPECT_EQ(row.first->Frame().top, used + 5);
        EXPECT_EQ(row.first->Frame().left, 5);
        used += row.height + 5;
    }
    EXPECT_EQ(tab.back_file_label->Frame().right, std::trunc(wb) + 0.9f);
    EXPECT_EQ(tab.back_file_field->Frame().right, wp);
    for (BButton* select : {tab.back_select_button, tab.front_select_button}) {
        EXPECT_EQ(select->Frame().left, wp);
    }
    EXPECT_EQ(tab.back_select_button->Frame().top, tab.back_file_field->Frame().top);

    Size size = preferred(&tab);
    EXPECT_FLOAT_EQ(size.h, used + 10);
    float widest = std::max({wb, wf, wp + preferred(tab.back_select_button).w,
                             preferred(tab.default_back_box).w, preferred(tab.default_front_box).w,
                             preferred(tab.white_transparent_box).w});
    EXPECT_FLOAT_EQ(size.w, widest + 10);
    // The colour button is not counted, however wide its label.
    EXPECT_LE(preferred(tab.color_select_button).w, size.w);
}

TEST(AppearViewLayout, ResizeToWidensCaptionsAndBoxesGivesButtonsOneSizeAndMovesNothing) {
    AppearView tab;
    const float fieldWidth = tab.back_file_field->Frame().Width();
    std::vector<BPoint> before;
    for (BView* control : children(&tab)) {
        before.push_back(control->Frame().LeftTop());
    }
    Size start = preferred(&tab);
    const float width = start.w + 60;
    const float height = start.h + 20;
    tab.ResizeTo(width, height);

    for (BView* wide : std::initializer_list<BView*>{tab.back_file_label, tab.front_file_label,
                                                     tab.default_back_box, tab.default_front_box,
                                                     tab.white_transparent_box}) {
        SCOPED_TRACE(wide->Name());
        EXPECT_EQ(wide->Frame().Width(), width);
        EXPECT_EQ(wide->Frame().Height(), preferred(wide).h);
    }
    Size button = preferred(tab.back_select_button);
    for (BButton* b : {tab.back_select_button, tab.front_select_button}) {
        SCOPED_TRACE(b->Name());
        EXPECT_EQ(b->Frame().Width(), button.w);
        EXPECT_EQ(b->Frame().Height(), button.h);
    }
    // The colour button takes that size too, but is never narrower than its
    // own label needs ("Needle Color" is wider than "Select").
    EXPECT_EQ(tab.color_select_button->Frame().Width(),
              std::max(button.w, preferred(tab.color_select_button).w));
    EXPECT_GT(tab.color_select_button->Frame().Width(), button.w);
    EXPECT_EQ(tab.color_select_button->Frame().Height(), button.h);
    EXPECT_EQ(tab.back_file_field->Frame().Width(), fieldWidth);
    EXPECT_EQ(tab.front_file_field->Frame().Width(), fieldWidth);
    std::vector<BView*> controls = children(&tab);
    for (size_t i = 0; i < controls.size(); ++i) {
        EXPECT_EQ(controls[i]->Frame().LeftTop(), before[i]) << controls[i]->Name();
    }
    Size size = preferred(&tab);
    EXPECT_EQ(size.w, width);
    EXPECT_EQ(size.h, height);
}

using WindowLayout = PrefsWindowTest;

TEST_F(WindowLayout, TabsShareOneSizeTheButtonSitsBelowAndMarginsAreFive) {
    Open();
    locked(window, [&] {
        BTabView* tabs = Tabs();
        Size perf = preferred(window->perf_tab);
        Size appear = preferred(window->appear_tab);
        EXPECT_EQ(perf.w, appear.w);
        EXPECT_EQ(perf.h, appear.h);
        EXPECT_EQ(tabs->Frame().LeftTop(), BPoint(5, 5));
        EXPECT_EQ(tabs->Frame().Width(), perf.w);
        EXPECT_EQ(tabs->Frame().Height(), perf.h + tabs->TabHeight());
        BRect button = window->defaults_button->Frame();
        EXPECT_EQ(button.LeftTop(), BPoint(5, tabs->Frame().bottom + 5));
        EXPECT_EQ(window->Bounds().Width(), tabs->Frame().right + 5);
        EXPECT_EQ(window->Bounds().Height(), button.bottom + 5);
        EXPECT_EQ(window->Frame().LeftTop(), BPoint(100, 100));
        EXPECT_STREQ(window->defaults_button->Label(), "Defaults");
        EXPECT_STREQ(tabs->TabAt(0)->Label(), "Performance");
        EXPECT_STREQ(tabs->TabAt(1)->Label(), "Appearance");
        return 0;
    });
}

TEST_F(WindowLayout, SwitchingTabsKeepsTheSizeTheWindowGaveThem) {
    Open();
    Size given = locked(window, [&] { return preferred(window->perf_tab); });
    SelectTab(1);
    SelectTab(0);
    SelectTab(1);
    locked(window, [&] {
        for (BView* tab :
             {static_cast<BView*>(window->perf_tab), static_cast<BView*>(window->appear_tab)}) {
            EXPECT_EQ(tab->Bounds().Width(), given.w) << tab->Name();
            EXPECT_EQ(tab->Bounds().Height(), given.h) << tab->Name();
        }
        // The Select buttons follow the right edge, yet stay where they were
        // built: right of the fields.
        EXPECT_EQ(window->appear_tab->back_select_button->Frame().left,
                  window->appear_tab->back_file_field->Frame().right);
        return 0;
    });
}

}  // namespace
