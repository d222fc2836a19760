// Signatures and header fields of the decodable formats. Every read is
// bounds-checked against the data's size; a file is read through one window
// of 64 KB, whatever its size.
#include "translation/ImageHeader.h"

#include <unistd.h>
#include <zlib.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <memory>

namespace image_header {
namespace {

// Random access to the image's bytes, either all in memory or in an open
// file read a window at a time, so that a large file is inspected without
// being held whole. An access past the end, or a read that fails (the file
// shrank under us), reads as zero bytes and marks the reader failed.
class Reader {
public:
    Reader(const uint8* data, size_t size) : fSize(size), fWindow(data), fWindowLength(size) {}
    Reader(int fd, size_t size) : fFd(fd), fSize(size), fBuffer(new uint8[kWindowBytes]) {}

    bool Has(size_t offset, size_t n) const { return offset <= fSize && n <= fSize - offset; }
    uint32 U8(size_t o) const { return Has(o, 1) ? *At(o, 1) : 0; }
    uint32 LE16(size_t o) const { return Has(o, 2) ? U8(o) | U8(o + 1) << 8 : 0; }
    uint32 BE16(size_t o) const { return Has(o, 2) ? U8(o) << 8 | U8(o + 1) : 0; }
    uint32 LE24(size_t o) const { return Has(o, 3) ? LE16(o) | U8(o + 2) << 16 : 0; }
    uint32 LE32(size_t o) const { return Has(o, 4) ? LE16(o) | LE16(o + 2) << 16 : 0; }
    uint32 BE32(size_t o) const { return Has(o, 4) ? BE16(o) << 16 | BE16(o + 2) : 0; }
    template <size_t N>  // N counts the literal's terminating zero
    bool Equals(size_t o, const char (&s)[N]) const {
        static_assert(N - 1 <= kWindowBytes);
        return Has(o, N - 1) && memcmp(At(o, N - 1), s, N - 1) == 0;
    }
    // The CRC-32 of n bytes from offset o, which must all be there.
    uint32 Crc(size_t o, size_t n) const {
        uLong crc = crc32(0, nullptr, 0);
        while (n > 0) {
            size_t step = fFd < 0 ? n : std::min(n, kWindowBytes);
            crc = crc32(crc, At(o, step), uInt(step));
            o += step;
            n -= step;
        }
        return uint32(crc);
    }
    size_t Size() const { return fSize; }
    bool Failed() const { return fFailed; }

private:
    static constexpr size_t kWindowBytes = 64 * 1024;
    static constexpr uint8 kZeros[kWindowBytes] = {};

    // n bytes at o, which Has(o, n) has vouched for; n is at most a window
    // unless the bytes are in memory.
    const uint8* At(size_t o, size_t n) const {
        if (o >= fWindowStart && n <= fWindowLength && o - fWindowStart <= fWindowLength - n)
            return fWindow + (o - fWindowStart);
        if (fFd < 0 || !Fill(o))
            return kZeros;
        return fWindow;
    }
    bool Fill(size_t o) const {
        size_t want = std::min(kWindowBytes, fSize - o), got = 0;
        while (got < want) {
            ssize_t n = pread(fFd, fBuffer.get() + got, want - got, off_t(o + got));
            if (n < 0 && errno == EINTR)
                continue;
            if (n <= 0) {
                fFailed = true;
                fWindowLength = 0;
                return false;
            }
            got += size_t(n);
        }
        fWindow = fBuffer.get();
        fWindowStart = o;
        fWindowLength = want;
        return true;
    }

    int fFd = -1;
    size_t fSize;
    std::unique_ptr<uint8[]> fBuffer;
    mutable const uint8* fWindow = nullptr;
    mutable size_t fWindowStart = 0;
    mutable size_t fWindowLength = 0;
    mutable bool fFailed = false;
};

Info Sized(Format format, int64 width, int64 height) {
    if (width <= 0 || height <= 0 || width > kMaxSide || height > kMaxSide ||
        width * height > kMaxPixels)
        return {};
    return {format, width, height, false};
}

// Every chunk must be whole with a good checksum, up to IEND: SDL2_image's
// PNG reader loops for ever on some damaged chunks instead of failing.
Info InspectPNG(const Reader& r) {
    if (!r.Equals(12, "IHDR"))
        return {};
    size_t p = 8;
    for (;;) {
        if (!r.Has(p, 12))
            return {};
        size_t length = r.BE32(p);
        if (length > 0x7FFFFFFF || !r.Has(p + 8, length + 4))
            return {};
        for (size_t i = 4; i < 8; i++) {
            uint32 c = r.U8(p + i) | 0x20;  // chunk types are ASCII letters
            if (c < 'a' || c > 'z')
                return {};
        }
        if (r.Crc(p + 4, length + 4) != r.BE32(p + 8 + length))
            return {};
        if (r.Equals(p + 4, "IEND"))
            break;
        p += 12 + length;
    }
    return Sized(Format::kPNG, r.BE32(16), r.BE32(20));
}

// The Orientation tag (0x0112) of an APP1 "Exif" segment of `length` bytes
// at p (its marker's), or 1. Only IFD0 is read, every offset checked
// against the segment.
int ExifOrientation(const Reader& r, size_t p, size_t length) {
    const size_t start = p + 4;  // after the marker and the length
    const size_t end = p + 2 + length;
    if (length < 8 + 8 || !r.Equals(start, "Exif") || r.U8(start + 4) != 0 || r.U8(start + 5) != 0)
        return 1;
    const size_t tiff = start + 6;
    const bool little = r.Equals(tiff, "II");
    if (!little && !r.Equals(tiff, "MM"))
        return 1;
    auto u16 = [&](size_t o) { return o + 2 <= end ? (little ? r.LE16(o) : r.BE16(o)) : 0u; };
    auto u32 = [&](size_t o) { return o + 4 <= end ? (little ? r.LE32(o) : r.BE32(o)) : 0u; };
    if (u16(tiff + 2) != 42)
        return 1;
    const size_t ifd = tiff + size_t(u32(tiff + 4));
    if (ifd + 2 > end || ifd < tiff + 8)
        return 1;
    const uint32 entries = u16(ifd);
    for (uint32 i = 0; i < entries; i++) {
        const size_t entry = ifd + 2 + size_t(i) * 12;
        if (entry + 12 > end)
            return 1;
        if (u16(entry) == 0x0112 && u16(entry + 2) == 3 && u32(entry + 4) == 1) {
            const uint32 value = u16(entry + 8);
            return value >= 1 && value <= 8 ? int(value) : 1;
        }
    }
    return 1;
}

Info InspectJPEG(const Reader& r) {
    size_t p = 2;
    int orientation = 1;
    while (r.Has(p, 4)) {
        if (r.U8(p) != 0xFF)
            return {};
        uint32 marker = r.U8(p + 1);
        if (marker == 0xFF) {  // fill byte
            p++;
            continue;
        }
        if (marker == 0x01 || (marker >= 0xD0 && marker <= 0xD8)) {
            p += 2;
            continue;
        }
        if (marker == 0xD9 || marker == 0xDA)
            return {};  // no frame header before the data
        uint32 length = r.BE16(p + 2);
        if (length < 2)
            return {};
        bool frame =
            marker >= 0xC0 && marker <= 0xCF && marker != 0xC4 && marker != 0xC8 && marker != 0xCC;
        if (marker == 0xE1 && orientation == 1)
            orientation = ExifOrientation(r, p, length);
        if (frame) {
            if (!r.Has(p + 4, 6))
                return {};
            const bool turned = orientation >= 5;
            const uint32 width = r.BE16(p + 7), height = r.BE16(p + 5);
            Info info = Sized(Format::kJPEG, turned ? height : width, turned ? width : height);
            info.cmyk = r.U8(p + 9) == 4;
            info.orientation = orientation;
            return info;
        }
        p += 2 + length;
    }
    return {};
}

Info InspectBMP(const Reader& r) {
    uint32 headerSize = r.LE32(14);
    int64 width, height, bits, compression = 0;
    if (headerSize == 12) {
        width = r.LE16(18);
        height = r.LE16(20);
        bits = r.LE16(24);
    } else if (headerSize >= 40 && headerSize <= 124) {
        width = int32(r.LE32(18));
        height = int32(r.LE32(22));
        bits = r.LE16(28);
        compression = r.LE32(30);
    } else {
        return {};
    }
    if (height < 0)
        height = -height;
    if (!r.Has(14, headerSize))
        return {};
    if (bits != 1 && bits != 4 && bits != 8 && bits != 16 && bits != 24 && bits != 32)
        return {};
    Info info = Sized(Format::kBMP, width, height);
    if (info.format == Format::kUnknown)
        return {};
    if (compression == 0 || compression == 3) {  // uncompressed: all rows must be there
        int64 rowBytes = (width * bits + 31) / 32 * 4;
        if (int64(r.Size()) < int64(r.LE32(10)) + rowBytes * height)
            return {};
    }
    return info;
}

// The decoder gives the first frame alone, at that frame's own size, which
// may differ from the logical screen's: the frame's is the image's size.
Info InspectGIF(const Reader& r) {
    if (Sized(Format::kGIF, r.LE16(6), r.LE16(8)).format == Format::kUnknown)
        return {};
    Info info;
    size_t p = 13;
    if (r.U8(10) & 0x80)
        p += 3u << ((r.U8(10) & 7) + 1);
    while (r.Has(p, 1)) {
        uint32 block = r.U8(p);
        if (block == 0x21) {  // extension: label, then sub-blocks up to an empty one
            p += 2;
            while (r.Has(p, 1) && r.U8(p) != 0)
                p += 1 + r.U8(p);
            p++;
        } else if (block == 0x2C) {
            info = Sized(Format::kGIF, r.LE16(p + 5), r.LE16(p + 7));
            if (info.format == Format::kUnknown)
                return {};
            break;
        } else {
            return {};
        }
    }
    if (!r.Has(p, 1))
        return {};
    if (r.Size() == 0 || r.U8(r.Size() - 1) != 0x3B)
        return {};  // cut short
    return info;
}

// What a file may make its decoder hold beyond the pixels (profiles, text,
// thumbnails): 16 bytes a pixel and 4 MB more. For the decoders that hold it
// all in memory: libwebp's whole file, and libtiff's every tag of the first
// directory.
bool HoldsTooMuch(const Info& info, int64 held) {
    return held > 16 * info.width * info.height + (int64(4) << 20);
}

Info InspectTIFF(const Reader& r) {
    bool little = r.U8(0) == 'I';
    auto u16 = [&](size_t o) { return little ? r.LE16(o) : r.BE16(o); };
    auto u32 = [&](size_t o) { return little ? r.LE32(o) : r.BE32(o); };
    size_t ifd = u32(4);
    uint32 entries = u16(ifd);
    if (!r.Has(ifd + 2, size_t(entries) * 12))
        return {};
    int64 width = 0, height = 0, tag_bytes = 0;
    for (uint32 i = 0; i < entries; i++) {
        size_t e = ifd + 2 + size_t(i) * 12;
        uint32 tag = u16(e), type = u16(e + 2);
        int64 value = type == 3 ? u16(e + 8) : type == 4 ? u32(e + 8) : 0;
        if (tag == 256)
            width = value;
        if (tag == 257)
            height = value;
        // Bytes a value of each type takes; 8 for the 64-bit and unknown ones.
        static constexpr int64 kTypeBytes[] = {8, 1, 1, 2, 4, 8, 1, 1, 2, 4, 8, 4, 8, 4};
        tag_bytes += int64(u32(e + 4)) * (type < std::size(kTypeBytes) ? kTypeBytes[type] : 8);
    }
    Info info = Sized(Format::kTIFF, width, height);
    if (info.format == Format::kUnknown || HoldsTooMuch(info, tag_bytes))
        return {};
    return info;
}

Info InspectWebPFrame(const Reader& r) {
    if (r.Equals(12, "VP8 ")) {
        if (r.U8(23) != 0x9D || r.U8(24) != 0x01 || r.U8(25) != 0x2A)
            return {};
        return Sized(Format::kWebP, r.LE16(26) & 0x3FFF, r.LE16(28) & 0x3FFF);
    }
    if (r.Equals(12, "VP8L")) {
        if (r.U8(20) != 0x2F)
            return {};
        uint32 bits = r.LE32(21);
        return Sized(Format::kWebP, (bits & 0x3FFF) + 1, ((bits >> 14) & 0x3FFF) + 1);
    }
    if (r.Equals(12, "VP8X"))
        return Sized(Format::kWebP, r.LE24(24) + 1, r.LE24(27) + 1);
    return {};
}

Info InspectWebP(const Reader& r) {
    Info info = InspectWebPFrame(r);
    if (info.format == Format::kUnknown || HoldsTooMuch(info, int64(r.Size())))
        return {};
    return info;
}

Info InspectPNM(const Reader& r) {
    uint32 kind = r.U8(1) - '0';
    size_t p = 2;
    int count = kind == 1 || kind == 4 ? 2 : 3;
    int64 fields[3] = {0, 0, 0};
    if (count == 2)
        fields[2] = 1;  // bitmaps have no maximum value
    for (int f = 0; f < count; f++) {
        for (;;) {  // whitespace and comments
            uint32 c = r.U8(p);
            if (!r.Has(p, 1))
                return {};
            if (c == '#') {
                while (r.Has(p, 1) && r.U8(p) != '\n')
                    p++;
            } else if (c == ' ' || c == '\t' || c == '\r' || c == '\n') {
                p++;
            } else {
                break;
            }
        }
        if (r.U8(p) < '0' || r.U8(p) > '9')
            return {};
        while (r.Has(p, 1) && r.U8(p) >= '0' && r.U8(p) <= '9') {
            fields[f] = fields[f] * 10 + (r.U8(p++) - '0');
            if (fields[f] > 1 << 20)
                return {};
        }
        // SDL2_image ends a number on the byte after it and drops that byte, so
        // "191#111" is 191 and then 111 here but 191 and a later number there: a
        // number must end in whitespace, or the decoder sees other sizes.
        uint32 end = r.U8(p);
        if (!r.Has(p, 1) || !(end == ' ' || end == '\t' || end == '\r' || end == '\n'))
            return {};
    }
    if (fields[2] < 1 || fields[2] > 65535)
        return {};
    Info info = Sized(Format::kPNM, fields[0], fields[1]);
    if (info.format == Format::kUnknown || kind < 4)
        return info;
    // Binary rows follow one whitespace byte: they must all be there.
    int64 sample = fields[2] > 255 ? 2 : 1;
    int64 rowBytes = kind == 4 ? (info.width + 7) / 8 : info.width * sample * (kind == 6 ? 3 : 1);
    if (int64(r.Size()) < int64(p) + 1 + rowBytes * info.height)
        return {};
    return info;
}

// TGA has no signature: accept only a header whose every field is one the
// format allows, and uncompressed files that hold all their pixels.
Info InspectTGA(const Reader& r) {
    if (!r.Has(0, 18))
        return {};
    uint32 idLength = r.U8(0), mapType = r.U8(1), type = r.U8(2);
    uint32 mapLength = r.LE16(5), mapBits = r.U8(7), depth = r.U8(16), descriptor = r.U8(17);
    bool mapped = type == 1 || type == 9, grey = type == 3 || type == 11;
    bool truecolour = type == 2 || type == 10;
    if (!mapped && !grey && !truecolour)
        return {};
    if (mapped != (mapType == 1) || mapType > 1)
        return {};
    if (mapped &&
        (mapLength == 0 || (mapBits != 15 && mapBits != 16 && mapBits != 24 && mapBits != 32)))
        return {};
    if (!mapped && (r.LE16(3) != 0 || mapLength != 0 || mapBits != 0))
        return {};
    if (mapped && depth != 8)
        return {};
    if (grey && depth != 8)
        return {};
    if (truecolour && depth != 15 && depth != 16 && depth != 24 && depth != 32)
        return {};
    if ((descriptor & 0xC0) != 0 || (descriptor & 0x0F) > 8)
        return {};
    Info info = Sized(Format::kTGA, r.LE16(12), r.LE16(14));
    if (info.format == Format::kUnknown)
        return {};
    int64 data = 18 + int64(idLength) + int64(mapLength) * ((mapBits + 7) / 8);
    if (int64(r.Size()) < data + (type < 9 ? info.width * info.height * ((depth + 7) / 8) : 1))
        return {};
    return info;
}

Info InspectAny(const Reader& r) {
    if (r.Equals(0, "\x89PNG\r\n\x1a\n"))
        return InspectPNG(r);
    if (r.Equals(0, "\xFF\xD8\xFF"))
        return InspectJPEG(r);
    if (r.Equals(0, "GIF87a") || r.Equals(0, "GIF89a"))
        return InspectGIF(r);
    if (r.Equals(0, "BM"))
        return InspectBMP(r);
    if (r.Equals(0, "II*\0") || r.Equals(0, "MM\0*"))
        return InspectTIFF(r);
    if (r.Equals(0, "RIFF") && r.Equals(8, "WEBP"))
        return InspectWebP(r);
    if (r.U8(0) == 'P' && r.U8(1) >= '1' && r.U8(1) <= '6')
        return InspectPNM(r);
    return InspectTGA(r);
}

Info Checked(const Reader& r, Info info) {
    return r.Failed() ? Info{} : info;
}

}  // namespace

Info Inspect(const uint8* data, size_t size) {
    Reader r(data, size);
    return Checked(r, InspectAny(r));
}

Info Inspect(int fd, size_t size) {
    Reader r(fd, size);
    return Checked(r, InspectAny(r));
}

}  // namespace image_header
