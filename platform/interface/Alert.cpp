// BAlert: layout (wrapped text, buttons by width mode), the alert's view
// (stripe, icon, text, beveled buttons, mouse and keys) and Go.
#include "interface/Alert.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <mutex>

#include "app/AppQuit.h"
#include "interface/AlertIcons.h"
#include "interface/View.h"
#include "server/Server.h"

namespace {

constexpr float kMinWidth = 310;
constexpr float kStripeWidth = 30;
constexpr float kIconLeft = 18;
constexpr float kIconTop = 6;
constexpr float kTextLeft = 60;
constexpr float kTextTop = 10;
constexpr float kMargin = 10;
constexpr float kButtonGap = 10;
constexpr float kButtonPadding = 20;  // label to edges, both sides together
constexpr float kUsualButtonWidth = 75;
constexpr float kDefaultRing = 3;  // the default button's outer outline

constexpr rgb_color kStripe = {184, 184, 184, 255};
constexpr rgb_color kButtonFace = {232, 232, 232, 255};
constexpr rgb_color kButtonPressed = {170, 170, 170, 255};
constexpr rgb_color kButtonEdge = {96, 96, 96, 255};
constexpr rgb_color kShade = {152, 152, 152, 255};

// The alerts waiting in Go, for the application's quit to answer. The lock
// also orders an alert's check for the quit before it waits against the
// quit's answering: no alert can start waiting after the quit has answered
// the open ones.
constinit std::mutex gOpenLock;
constinit std::vector<BAlert*> gOpen;
constinit std::once_flag gQuitHookOnce;

font_height plain_height() {
    font_height height;
    be_plain_font->GetHeight(&height);
    return height;
}

// Rounded up to whole pixels, so Draw's baselines and PreferredHeight, which both count in this
// step, agree.
float line_height() {
    font_height h = plain_height();
    return std::ceil(h.ascent + h.descent + h.leading);
}

float button_height() {
    font_height h = plain_height();
    return std::ceil(h.ascent + h.descent) + 10;
}

// Greedy word wrap; runs of spaces inside a line are kept as written.
std::vector<std::string> wrap_text(const std::string& text, float width) {
    std::vector<std::string> lines;
    size_t start = 0;
    // The <= lets an empty text, or one ending in a newline, still give a last empty paragraph, so
    // there is at least one line.
    while (start <= text.size()) {
        size_t end = text.find('\n', start);
        std::string paragraph = text.substr(start, end == std::string::npos ? end : end - start);
        std::string line;
        size_t pos = 0;
        bool first = true;
        while (pos <= paragraph.size()) {
            size_t space = paragraph.find(' ', pos);
            std::string word =
                paragraph.substr(pos, space == std::string::npos ? space : space - pos);
            std::string candidate = first ? word : line + " " + word;
            // A break needs a word already on the line, so a single word wider than the width
            // stays whole and overhangs. An empty word stands for a repeated space and does not
            // break: "a  b" splits into "a", "" and "b" and joins back with both spaces.
            if (!first && !word.empty() && be_plain_font->StringWidth(candidate.c_str()) > width) {
                // Spaces kept before the break would otherwise end the finished line.
                while (!line.empty() && line.back() == ' ') {
                    line.pop_back();
                }
                lines.push_back(line);
                line = word;
            } else {
                line = candidate;
            }
            first = false;
            if (space == std::string::npos) {
                break;
            }
            pos = space + 1;
        }
        lines.push_back(line);
        if (end == std::string::npos) {
            break;
        }
        start = end + 1;
    }
    // Trailing newlines would only make the alert taller. One line stays even when it is empty.
    while (lines.size() > 1 && lines.back().empty()) {
        lines.pop_back();
    }
    return lines;
}

}  // namespace

// ---- the alert's view ----------------------------------------------------

class AlertView final : public BView {
public:
    AlertView(BAlert* alert, BRect frame)
        : BView(frame, "alert", B_FOLLOW_ALL, B_WILL_DRAW), fAlert(alert) {
        SetViewColor(ui_color(B_PANEL_BACKGROUND_COLOR));
    }

    void Layout(float width);
    float PreferredHeight() const;

    void Draw(BRect) override;
    void MouseDown(BPoint where) override;
    void MouseMoved(BPoint where, uint32 transit, const BMessage*) override;
    void MouseUp(BPoint where) override;
    void KeyDown(const char* bytes, int32 numBytes) override;

private:
    int32 ButtonAt(BPoint where) const;
    void DrawButton(int32 index);

    BAlert* fAlert;
    std::vector<std::string> fLines;
    std::vector<BRect> fButtons;  // laid out from the bottom right
    int32 fTracking = -1;         // the button pressed with the mouse
    bool fTrackingInside = false;
};

// Wraps the text first, because PreferredHeight, used below to place the buttons, counts the
// wrapped lines. The width is the view's right edge coordinate, one less than its width in pixels.
void AlertView::Layout(float width) {
    fLines = wrap_text(fAlert->fText, width - kTextLeft - kMargin);
    size_t count = fAlert->fLabels.size();
    std::vector<float> widths(count);
    float widest = 0;
    for (size_t i = 0; i < count; ++i) {
        widths[i] =
            std::ceil(be_plain_font->StringWidth(fAlert->fLabels[i].c_str())) + kButtonPadding;
        widest = std::max(widest, widths[i]);
    }
    for (float& each : widths) {
        if (fAlert->fWidth == B_WIDTH_FROM_WIDEST) {
            each = std::max(widest, kUsualButtonWidth);
        } else if (fAlert->fWidth == B_WIDTH_AS_USUAL) {
            each = std::max(each, kUsualButtonWidth);
        }
    }
    float bottom = PreferredHeight() - kMargin - kDefaultRing;
    float right = width - kMargin - kDefaultRing;
    fButtons.assign(count, BRect());
    // Goes from the last button leftwards. Edges are inclusive: with width 309, right starts at
    // 309 - 10 - 3 = 296 and a button of 75 spans 222 to 296. The next one ends at 296 - 75 - 10 -
    // 3 = 208; the extra 3 keeps the full gap of 10 clear of the default button's ring.
    for (size_t i = count; i-- > 0;) {
        fButtons[i] = BRect(right - widths[i] + 1, bottom - button_height() + 1, right, bottom);
        right -= widths[i] + kButtonGap + (i + 1 == count ? kDefaultRing : 0);
    }
}

float AlertView::PreferredHeight() const {
    float text = kTextTop + float(fLines.size()) * line_height();
    // A short text must still leave room for the icon, which ends at 6 + 32 = 38.
    float top = std::max(text, kIconTop + kAlertIconSize);
    // One margin lies above the button row and one below, and the default ring adds its width on
    // both sides.
    return std::ceil(top + 2 * kMargin + 2 * kDefaultRing + button_height());
}

void AlertView::Draw(BRect) {
    BRect bounds = Bounds();
    if (fAlert->fType != B_EMPTY_ALERT) {
        SetHighColor(kStripe);
        FillRect(BRect(0, 0, kStripeWidth - 1, bounds.bottom));
        // Drawn after the stripe because the icon overlaps it: the stripe ends at 29 and the icon
        // starts at 18.
        draw_alert_icon(this, fAlert->fType, BPoint(kIconLeft, kIconTop));
    }
    float left = fAlert->fType == B_EMPTY_ALERT ? kMargin : kTextLeft;
    SetHighColor(ui_color(B_PANEL_TEXT_COLOR));
    float baseline = kTextTop + std::ceil(plain_height().ascent);
    for (const std::string& line : fLines) {
        DrawString(line.c_str(), BPoint(left, baseline));
        baseline += line_height();
    }
    for (int32 i = 0; i < int32(fButtons.size()); ++i) {
        DrawButton(i);
    }
}

// Paints from the outside in, each fill covering the middle of the one before, so that only thin
// borders of the earlier colours remain: ring, edge, face, bevel, then label.
void AlertView::DrawButton(int32 index) {
    BRect frame = fButtons[size_t(index)];
    bool isDefault = index + 1 == int32(fButtons.size());
    bool pressed = index == fTracking && fTrackingInside;
    if (isDefault) {
        BRect ring = frame.InsetByCopy(-kDefaultRing, -kDefaultRing);
        SetHighColor(kShade);
        FillRoundRect(ring, 4, 4);
        SetHighColor(ui_color(B_PANEL_BACKGROUND_COLOR));
        // Refilling all but the outermost pixel with the panel colour turns the filled ring into
        // an outline with a gap before the button's edge.
        FillRoundRect(ring.InsetByCopy(1, 1), 3, 3);
    }
    SetHighColor(kButtonEdge);
    FillRoundRect(frame, 3, 3);
    BRect face = frame.InsetByCopy(1, 1);
    SetHighColor(pressed ? kButtonPressed : kButtonFace);
    FillRect(face);
    // The bevel: light above and left, shaded below and right (the other way
    // round while pressed).
    SetHighColor(pressed ? kShade : ui_color(B_SHINE_COLOR));
    StrokeLine(face.LeftBottom(), face.LeftTop());
    // With one point, StrokeLine goes on from where the last line ended, here the top left corner.
    StrokeLine(face.RightTop());
    SetHighColor(pressed ? ui_color(B_SHINE_COLOR) : kShade);
    StrokeLine(face.RightTop() + BPoint(0, 1), face.RightBottom());
    StrokeLine(face.LeftBottom() + BPoint(1, 0));

    const std::string& label = fAlert->fLabels[size_t(index)];
    font_height h = plain_height();
    float textWidth = StringWidth(label.c_str());
    // The + 1 makes up for the inclusive right edge. In a frame from 222 to 296 a label 31 wide
    // starts at (222 + 296 + 1 - 31) / 2 = 244, with 22 pixels free on either side.
    float x = std::floor((frame.left + frame.right + 1 - textWidth) / 2);
    // This is the baseline, not the top: adding the ascent and taking off the descent centres the
    // span between the two in the frame.
    float y = std::floor((frame.top + frame.bottom + 1 + h.ascent - h.descent) / 2);
    SetHighColor(ui_color(B_CONTROL_TEXT_COLOR));
    DrawString(label.c_str(), BPoint(x, y));
}

// Returns -1 for a point outside the buttons; the default button's ring does not count as part of
// it.
int32 AlertView::ButtonAt(BPoint where) const {
    for (size_t i = 0; i < fButtons.size(); ++i) {
        if (fButtons[i].Contains(where)) {
            return int32(i);
        }
    }
    return -1;
}

void AlertView::MouseDown(BPoint where) {
    fTracking = ButtonAt(where);
    fTrackingInside = fTracking >= 0;
    if (fTracking >= 0) {
        // Keeps moves and the release coming while the pointer is outside the view; without it a
        // button could stay drawn as pressed.
        SetMouseEventMask(B_POINTER_EVENTS);
        Invalidate(fButtons[size_t(fTracking)].InsetByCopy(-1, -1));
    }
}

void AlertView::MouseMoved(BPoint where, uint32, const BMessage*) {
    if (fTracking < 0) {
        return;
    }
    bool inside = fButtons[size_t(fTracking)].Contains(where);
    // Redraws only when the pointer crosses the button's edge, not at each move.
    if (inside != fTrackingInside) {
        fTrackingInside = inside;
        Invalidate(fButtons[size_t(fTracking)].InsetByCopy(-1, -1));
    }
}

// A click counts only if the release is over the button that was pressed. Tracking is cleared
// first, so the redraw shows the button raised.
void AlertView::MouseUp(BPoint where) {
    int32 pressed = fTracking;
    fTracking = -1;
    fTrackingInside = false;
    if (pressed < 0) {
        return;
    }
    Invalidate(fButtons[size_t(pressed)].InsetByCopy(-1, -1));
    if (fButtons[size_t(pressed)].Contains(where)) {
        fAlert->ButtonPressed(pressed);
    }
}

void AlertView::KeyDown(const char* bytes, int32 numBytes) {
    // Keys that send several bytes, such as characters outside ASCII, can match neither the fixed
    // keys nor a one-byte shortcut.
    if (numBytes != 1) {
        return;
    }
    int32 count = int32(fButtons.size());
    if (bytes[0] == B_ENTER) {
        fAlert->ButtonPressed(count - 1);
    } else if (bytes[0] == B_ESCAPE && count >= 2) {
        fAlert->ButtonPressed(0);
    } else {
        for (int32 i = 0; i < count; ++i) {
            // Zero marks a button without a shortcut. If two buttons share a key, the lower index
            // wins, since ButtonPressed takes only the first press.
            if (fAlert->fShortcuts[size_t(i)] && fAlert->fShortcuts[size_t(i)] == bytes[0]) {
                fAlert->ButtonPressed(i);
            }
        }
    }
}

// ---- BAlert ----------------------------------------------------------------

BAlert::BAlert(const char* title, const char* text, const char* button0, const char* button1,
               const char* button2, button_width width, alert_type type)
    : BWindow(BRect(0, 0, kMinWidth - 1, 99), title, B_MODAL_WINDOW_LOOK, B_MODAL_APP_WINDOW_FEEL,
              B_NOT_RESIZABLE | B_NOT_ZOOMABLE | B_NOT_CLOSABLE | B_NOT_MINIMIZABLE),
      fText(text ? text : ""),
      fWidth(width),
      fType(type) {
    for (const char* label : {button0, button1, button2}) {
        if (!label) {
            break;
        }
        fLabels.emplace_back(label);
    }
    if (fLabels.empty()) {
        fLabels.emplace_back("OK");
    }
    fShortcuts.assign(fLabels.size(), 0);

    // Wide enough for the buttons in one row.
    float buttons = 0;
    for (const std::string& label : fLabels) {
        float each = std::ceil(be_plain_font->StringWidth(label.c_str())) + kButtonPadding;
        buttons += std::max(each, width == B_WIDTH_FROM_LABEL ? 0 : kUsualButtonWidth);
    }
    if (width == B_WIDTH_FROM_WIDEST) {
        float widest = 0;
        for (const std::string& label : fLabels) {
            widest = std::max(widest, be_plain_font->StringWidth(label.c_str()));
        }
        buttons =
            float(fLabels.size()) * std::max(std::ceil(widest) + kButtonPadding, kUsualButtonWidth);
    }
    buttons += float(fLabels.size() - 1) * kButtonGap + 2 * kDefaultRing;
    float windowWidth = std::max(kMinWidth, kTextLeft + buttons + kMargin);

    fView = new AlertView(this, BRect(0, 0, windowWidth - 1, 99));
    fView->Layout(windowWidth - 1);
    float windowHeight = fView->PreferredHeight();
    fView->ResizeTo(windowWidth - 1, windowHeight - 1);
    fView->Layout(windowWidth - 1);
    ResizeTo(windowWidth - 1, windowHeight - 1);
    AddChild(fView);

    // Centred across, a third down, at the size it is drawn at.
    BRect screen = server::Server::Get().ScreenFrame();
    const float scale = Scale();
    MoveTo(std::floor((screen.Width() - windowWidth * scale) / 2),
           std::floor((screen.Height() - windowHeight * scale) / 3));
}

BAlert::~BAlert() = default;

const char* BAlert::ButtonLabel(int32 index) const {
    return index >= 0 && index < CountButtons() ? fLabels[size_t(index)].c_str() : nullptr;
}

void BAlert::SetShortcut(int32 index, char key) {
    if (index >= 0 && index < CountButtons()) {
        fShortcuts[size_t(index)] = key;
    }
}

// Refuses ordinary close requests. Go ends the window by calling Quit directly, which does not ask
// here.
bool BAlert::QuitRequested() {
    return false;
}

void BAlert::ButtonPressed(int32 index) {
    // Only the first press counts: Go takes the window down after it.
    int32 none = -1;
    // The alert's thread and the quitting thread may both get here. The exchange succeeds only
    // while the result is -1, so one answer is stored and the semaphore is released once. Before
    // Go has made the semaphore, a press is dropped and leaves no result behind.
    if (fDone >= 0 && fResult.compare_exchange_strong(none, index)) {
        release_sem(fDone);
    }
}

void BAlert::Print() const {
    const std::string title = Title();
    // The title's separator goes away with an empty title: "PROGRAM: TEXT".
    std::fprintf(stderr, "%s: %s%s%s\n", program_invocation_short_name, title.c_str(),
                 title.empty() ? "" : ": ", fText.c_str());
}

// Holding the lock keeps the listed alerts alive, because Go must take it to remove an alert
// before deleting it. ButtonPressed neither takes this lock nor changes the list, so the loop can
// call it.
void BAlert::AnswerOpenAlerts() {
    std::lock_guard hold(gOpenLock);
    for (BAlert* alert : gOpen) {
        alert->ButtonPressed(alert->DefaultButton());
    }
}

// Registers the quit hook on first use, then either answers at once or joins the open list, shows
// the window and sleeps until ButtonPressed releases the semaphore. Each path ends in Quit, which
// deletes the alert, so whatever is returned must be in a local before that.
int32 BAlert::Go() {
    std::call_once(gQuitHookOnce, [] { run_at_app_quit(AnswerOpenAlerts); });
    fDone = create_sem(0, "alert answer");
    if (fDone < 0) {
        Quit();
        return -1;
    }
    bool answerable = server::Server::Get().Attended();
    {
        std::lock_guard hold(gOpenLock);
        // Checking for the quit and joining the list happen under one hold of the lock. Between
        // two separate holds the quit could answer the list and miss this alert, which would then
        // wait on.
        answerable = answerable && !app_quit_requested();
        if (answerable) {
            gOpen.push_back(this);
        }
    }
    if (!answerable) {
        delete_sem(fDone);
        Print();
        const int32 result = DefaultButton();
        Quit();  // never shown, so never run: deleted at once
        return result;
    }
    // Gives the view the focus before the window appears, so Enter, Escape and shortcuts reach its
    // KeyDown.
    fView->MakeFocus();
    Show();
    // A signal can interrupt the wait without an answer, so it is taken up again.
    while (acquire_sem(fDone) == B_INTERRUPTED) {
    }
    {
        std::lock_guard hold(gOpenLock);
        // Must come before Quit, or AnswerOpenAlerts could call into a deleted alert.
        gOpen.erase(std::find(gOpen.begin(), gOpen.end(), this));
    }
    // A later press finds the result already set and does not touch the deleted semaphore.
    delete_sem(fDone);
    int32 result = fResult.load();
    // Quit has to be called with the window locked.
    Lock();
    Quit();  // from this thread: waits until the alert's thread has ended
    return result;
}
