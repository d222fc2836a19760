// Private to the translation kit: JPEG decoding through libjpeg, for every
// colour model a JPEG file carries: grey, YCbCr and RGB, and the four-channel
// CMYK and YCCK files that image editors write for print.
#pragma once

#include <cstdio>

class BBitmap;

// Decodes the JPEG file into `bitmap`, a valid B_RGB32 bitmap of the size the
// file's frame header declares turned by its EXIF `orientation` (1 to 8, see
// ImageHeader.h), from the file's current position: the picture upright, as
// viewers show it. False when the file is not a JPEG of that size or is
// damaged beyond what libjpeg recovers from (a file cut short still gives
// its upper rows, the rest grey).
bool DecodeJpeg(FILE* file, BBitmap* bitmap, int orientation = 1);
