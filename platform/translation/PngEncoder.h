// Writing a picture as a PNG file's bytes, in memory: the caller puts them
// where they belong (see storage/OutputFile.h), so that a file is written
// whole or not at all.
#pragma once

#include <string>

#include "support/SupportDefs.h"

// `height` rows of `width` B_RGB32 pixels (bytes B, G, R, A; the A byte is
// not kept), `bytesPerRow` apart, as an 8-bit RGB PNG. False when libpng
// fails (out of memory).
bool encode_rgb_png(const uint8* pixels, int32 width, int32 height, int32 bytesPerRow,
                    std::string* png);

// Whether `path` names a PNG file by its extension, ".png" in any case: the
// name an output given as a PNG must have.
bool is_png_name(const std::string& path);
