// Private to the translation kit: PNG decoding through libpng, reading only
// the chunks a picture needs (the header, palette, transparency and image
// data). Text, profiles and every other ancillary chunk are skipped unread,
// so a small file cannot make the decoder hold megabytes of inflated text;
// libpng's messages go nowhere.
#pragma once

#include <cstdio>

class BBitmap;

// Decodes the PNG file into `bitmap`, a valid B_RGB32 bitmap of the size the
// file's header declares, from the file's current position: palette, grey
// and 16-bit images come out as 8-bit B, G, R, A, a transparent colour as
// alpha 0, images without alpha opaque. False when the file is not a PNG of
// that size or is damaged.
bool DecodePng(FILE* file, BBitmap* bitmap);
