// Where the meter's needles and windows are, in frame pixels. The dial face and the
// cover are drawn from these numbers so that both needles sweep inside their windows and
// end on their scale. Continuous coordinates: pixel (x, y) covers [x, x + 1) x [y, y + 1).
#pragma once

namespace dial_art {

inline constexpr int kWidth = 300;
inline constexpr int kHeight = 100;
inline constexpr int kBytes = kWidth * kHeight * 3;

// The right half of the meter is the left half moved this far to the right.
inline constexpr int kHalfShift = 150;

// The left needle's pivot as the needle drawer lays it: the two-pixel line straight up
// covers columns 73 and 74, so its axis is x = 74.0; row 95's centre is 95.5.
inline constexpr double kPivotX = 74.0;
inline constexpr double kPivotY = 95.5;

// The scale, in radii from the pivot and angles in degrees counter-clockwise from the
// rightward direction. The needle tip ends 80 pixels out, inside the stroke.
inline constexpr double kStrokeInner = 75.0;
inline constexpr double kStrokeOuter = 82.0;
inline constexpr double kLeftEnd = 136.0;
inline constexpr double kRightEnd = 42.0;
inline constexpr double kRedFrom = 76.0;  // the overload zone runs from here to the right end
inline constexpr double kCapInner = 70.5;
inline constexpr double kCapOuter = 85.0;
inline constexpr double kCapWidth = 2.2;
inline constexpr double kTickInner = 71.0;
inline constexpr double kTickOuter = 85.5;
inline constexpr double kTickWidth = 1.2;
inline constexpr double kTicks[] = {120.0, 105.0, 94.0, 84.0, 74.0, 64.0, 55.0};

// The cover's left window (pixels x 8..145, y 7..83) with rounded corners.
inline constexpr double kWindowLeft = 8.0;
inline constexpr double kWindowTop = 7.0;
inline constexpr double kWindowRight = 146.0;
inline constexpr double kWindowBottom = 84.0;
inline constexpr double kWindowRadius = 10.0;
// The right window is 150 pixels further right but one pixel narrower: x 158..293.
inline constexpr double kRightWindowLeft = 158.0;
inline constexpr double kRightWindowRight = 294.0;

// The hump that hides the pivot end of the left needle: the upper half of an ellipse
// whose top touches row 70 and which spans x 47..109 in row 83 and x 71..86 in row 70.
inline constexpr double kHumpCentreX = 78.5;
inline constexpr double kHumpTop = 70.0;
inline constexpr double kHumpHalfWidth = 31.8;
inline constexpr double kHumpHalfHeight = 15.5;
// The right hump is centred 147 pixels further right (x 194..256 in row 83).
inline constexpr double kRightHumpShift = 147.0;

}  // namespace dial_art
