// Resizing a picture of 4-byte pixels to another size, for a user's skin
// shown at a scale it was not drawn for: its companion drawn larger brought
// down to the frame's size, or its 300 by 100 image brought up where no
// companion is large enough.
//
// The filter is a tent (bilinear) between pixel centres, widened by the
// ratio where the picture shrinks so that every source pixel counts (a
// reduction averages, it does not skip); separable, each of the four bytes
// (B, G, R, A) filtered alike, past the edges the border pixel repeats.
// Plain computation on caller-owned memory: any thread; it allocates its
// scratch rows.
#pragma once

#include <cstdint>
#include <vector>

// `source` of width by height pixels (rows without gaps) at to_width by
// to_height.
std::vector<uint32_t> resample_image(const uint32_t* source, int32_t width, int32_t height,
                                     int32_t to_width, int32_t to_height);
