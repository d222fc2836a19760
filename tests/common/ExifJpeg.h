// A JPEG's EXIF orientation for a test: an APP1 "Exif" segment holding only
// the Orientation tag, as cameras and phones write it, put right after the
// file's start marker.
#pragma once

#include <cstdint>
#include <vector>

inline std::vector<uint8_t> with_exif_orientation(std::vector<uint8_t> jpeg, uint16_t orientation,
                                                  bool big_endian) {
    const uint8_t high = uint8_t(orientation >> 8), low = uint8_t(orientation);
    // TIFF header, one IFD entry (tag 0x0112, type SHORT, count 1), no next IFD.
    const std::vector<uint8_t> tiff =
        big_endian ? std::vector<uint8_t>{'M', 'M', 0, 42, 0, 0,    0,   8, 0, 1, 0x01, 0x12, 0,
                                          3,   0,   0, 0,  1, high, low, 0, 0, 0, 0,    0,    0}
                   : std::vector<uint8_t>{'I', 'I', 42, 0, 8, 0,   0,    0, 1, 0, 0x12, 0x01, 3,
                                          0,   1,   0,  0, 0, low, high, 0, 0, 0, 0,    0,    0};
    std::vector<uint8_t> segment = {0xFF, 0xE1, 0, 0, 'E', 'x', 'i', 'f', 0, 0};
    segment.insert(segment.end(), tiff.begin(), tiff.end());
    const size_t length = segment.size() - 2;
    segment[2] = uint8_t(length >> 8);
    segment[3] = uint8_t(length);
    jpeg.insert(jpeg.begin() + 2, segment.begin(), segment.end());
    return jpeg;
}
