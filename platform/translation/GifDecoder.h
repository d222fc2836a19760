// Private to the translation kit: GIF decoding through giflib, first frame
// only, at that frame's own size. (SDL2_image's GIF loader crashes on some
// damaged files.)
#pragma once

#include <cstdio>

class BBitmap;

// Decodes the first frame of the GIF file into `bitmap`, a valid B_RGB32
// bitmap of that frame's size, from the file's current position: the
// transparent colour of its graphic control block, if any, gets alpha 0,
// every other pixel is opaque. False when the file has no such frame or its
// data is damaged or cut short.
bool DecodeGif(FILE* file, BBitmap* bitmap);
