/*
 * Paints the alert icons from filled ellipses, rectangles and triangles, with no image data.
 * draw_alert_icon turns the corner point into a box and passes it to one painter per alert type,
 * which places its shapes relative to that box. The painters layer colours, larger dark shapes
 * first and smaller ones on top, so the order of the fills makes the outlines.
 */
#include "interface/AlertIcons.h"

#include "interface/View.h"

namespace {

constexpr rgb_color kOutline = {40, 40, 40, 255};
constexpr rgb_color kWhite = {255, 255, 255, 255};

void draw_info(BView* view, BRect box) {
    view->SetHighColor(kOutline);
    view->FillEllipse(box);
    view->SetHighColor(kWhite);
    view->FillEllipse(box.InsetByCopy(1, 1));
    view->SetHighColor(make_color(30, 90, 200));
    view->FillEllipse(box.InsetByCopy(3, 3));
    view->SetHighColor(kWhite);
    // Horizontal middle of the box, at its top edge; the letter's parts are placed from here.
    BPoint c((box.left + box.right) / 2, box.top);
    view->FillEllipse(BRect(c.x - 2.5f, box.top + 6, c.x + 2.5f, box.top + 11));
    view->FillRect(BRect(c.x - 2, box.top + 13, c.x + 2, box.top + 24));
    // A short serif to the left of the stem's top, then a foot on both sides of its base.
    view->FillRect(BRect(c.x - 4, box.top + 13, c.x - 1, box.top + 14));
    view->FillRect(BRect(c.x - 4, box.top + 24, c.x + 4, box.top + 25));
}

void draw_idea(BView* view, BRect box) {
    BPoint c((box.left + box.right) / 2, box.top);
    BRect bulb(box.left + 5, box.top, box.right - 5, box.top + 22);
    view->SetHighColor(kOutline);
    view->FillEllipse(bulb);
    view->SetHighColor(make_color(255, 230, 60));
    view->FillEllipse(bulb.InsetByCopy(1.5f, 1.5f));
    view->SetHighColor(make_color(255, 250, 200));
    // A pale highlight towards the upper left of the glass.
    view->FillEllipse(BRect(bulb.left + 5, bulb.top + 4, bulb.left + 11, bulb.top + 10));
    view->SetHighColor(make_color(130, 130, 130));
    view->FillRect(BRect(c.x - 6, box.top + 22, c.x + 6, box.top + 28));
    view->SetHighColor(kOutline);
    view->StrokeRect(BRect(c.x - 6, box.top + 22, c.x + 6, box.top + 28));
    // One line across the socket suggests its thread; the smaller block below is the contact.
    view->StrokeLine(BPoint(c.x - 6, box.top + 25), BPoint(c.x + 6, box.top + 25));
    view->FillRect(BRect(c.x - 3, box.top + 29, c.x + 3, box.top + 31));
}

void draw_warning(BView* view, BRect box) {
    BPoint top((box.left + box.right) / 2, box.top + 1);
    BPoint left(box.left, box.bottom - 1);
    BPoint right(box.right, box.bottom - 1);
    view->SetHighColor(kOutline);
    view->FillTriangle(top, left, right);
    view->SetHighColor(make_color(255, 210, 0));
    // Moving the tip down by 3 and the lower corners in by 2.5 and up by 1.5 leaves a dark border
    // on all three sides.
    view->FillTriangle(top + BPoint(0, 3), left + BPoint(2.5f, -1.5f),
                       right + BPoint(-2.5f, -1.5f));
    view->SetHighColor(kOutline);
    view->FillRect(BRect(top.x - 1.5f, box.top + 10, top.x + 1.5f, box.top + 22));
    view->FillRect(BRect(top.x - 1.5f, box.top + 25, top.x + 1.5f, box.top + 28));
}

// An octagon from a cross of two rectangles and four corner triangles.
void fill_octagon(BView* view, BRect box, float cut) {
    // The two rectangles cover everything but four corner squares of side cut; each triangle fills
    // the inner half of one square.
    view->FillRect(BRect(box.left + cut, box.top, box.right - cut, box.bottom));
    view->FillRect(BRect(box.left, box.top + cut, box.right, box.bottom - cut));
    view->FillTriangle(BPoint(box.left + cut, box.top), BPoint(box.left, box.top + cut),
                       BPoint(box.left + cut, box.top + cut));
    view->FillTriangle(BPoint(box.right - cut, box.top), BPoint(box.right, box.top + cut),
                       BPoint(box.right - cut, box.top + cut));
    view->FillTriangle(BPoint(box.left, box.bottom - cut), BPoint(box.left + cut, box.bottom),
                       BPoint(box.left + cut, box.bottom - cut));
    view->FillTriangle(BPoint(box.right, box.bottom - cut), BPoint(box.right - cut, box.bottom),
                       BPoint(box.right - cut, box.bottom - cut));
}

void draw_stop(BView* view, BRect box) {
    view->SetHighColor(kOutline);
    fill_octagon(view, box, 9);
    view->SetHighColor(kWhite);
    // The cut shrinks with the inset to keep the slanted bands about as wide as the straight ones.
    // This slanted edge lies (1 + 1 + 8.5 - 9) / 1.414, about 1.06, inside the outer one; with the
    // cut left at 9 it would be 1.41.
    fill_octagon(view, box.InsetByCopy(1, 1), 8.5f);
    view->SetHighColor(make_color(210, 20, 20));
    fill_octagon(view, box.InsetByCopy(3, 3), 7.7f);
    view->SetHighColor(kWhite);
    float mid = (box.top + box.bottom) / 2;
    view->FillRect(BRect(box.left + 7, mid - 3, box.right - 7, mid + 3));
}

}  // namespace

void draw_alert_icon(BView* view, alert_type type, BPoint leftTop) {
    // Edges are inclusive, hence the - 1: from (18, 6) the box reaches (49, 37), which is 32
    // pixels each way.
    BRect box(leftTop.x, leftTop.y, leftTop.x + kAlertIconSize - 1, leftTop.y + kAlertIconSize - 1);
    switch (type) {
        case B_INFO_ALERT:
            draw_info(view, box);
            break;
        case B_IDEA_ALERT:
            draw_idea(view, box);
            break;
        case B_WARNING_ALERT:
            draw_warning(view, box);
            break;
        case B_STOP_ALERT:
            draw_stop(view, box);
            break;
        case B_EMPTY_ALERT:
            break;
    }
}
