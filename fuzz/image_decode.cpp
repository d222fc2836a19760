// Fuzzes image decoding behind the header check, through the translation
// kit as the meter calls it: the bytes become a file, and whatever the header
// reader accepts goes to the decoder of its format. Any bytes must decode or
// fail without a crash; a bitmap that comes back has exactly the size the
// header declared, in B_RGB32, every pixel readable; a file asked for at
// another size is never decoded. PNG chunk checksums are put right first, so
// that mutations reach libpng rather than stopping at the checksum test.
#include <sys/mman.h>
#include <unistd.h>
#include <zlib.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "fuzz/FuzzCheck.h"
#include "interface/Bitmap.h"
#include "translation/ImageHeader.h"
#include "translation/TranslationUtils.h"

namespace {

uint32_t BE32(const uint8_t* p) {
    return uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | p[3];
}

// Rewrites the checksum of every whole chunk of a PNG.
void FixPngChecksums(std::vector<uint8_t>& png) {
    static const uint8_t kSignature[] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'};
    if (png.size() < 8 || memcmp(png.data(), kSignature, 8) != 0) {
        return;
    }
    for (size_t p = 8; p + 12 <= png.size();) {
        const size_t length = BE32(&png[p]);
        if (length > png.size() - p - 12) {
            return;
        }
        const uint32_t crc = uint32_t(crc32(0, &png[p + 4], uInt(length + 4)));
        for (int i = 0; i < 4; ++i) {
            png[p + 8 + length + size_t(i)] = uint8_t(crc >> (24 - 8 * i));
        }
        p += 12 + length;
    }
}

// One file for the whole run, rewritten for every input, named by a path
// the kit opens like any other.
struct ScratchFile {
    int fd = memfd_create("fuzz-image", 0);
    std::string path = "/proc/self/fd/" + std::to_string(fd);
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static ScratchFile file;
    FUZZ_CHECK(file.fd >= 0);
    std::vector<uint8_t> bytes(data, data + size);
    FixPngChecksums(bytes);
    FUZZ_CHECK(ftruncate(file.fd, 0) == 0);
    FUZZ_CHECK(pwrite(file.fd, bytes.data(), bytes.size(), 0) == ssize_t(bytes.size()));

    const image_header::Info info = image_header::Inspect(bytes.data(), bytes.size());
    std::unique_ptr<BBitmap> bitmap(BTranslationUtils::GetBitmap(file.path.c_str()));
    if (info.format == image_header::Format::kUnknown) {
        FUZZ_CHECK(bitmap == nullptr);
        return 0;
    }
    const BRect declared(0, 0, float(info.width - 1), float(info.height - 1));
    if (bitmap) {
        FUZZ_CHECK(bitmap->IsValid() && bitmap->ColorSpace() == B_RGB32);
        FUZZ_CHECK(bitmap->Bounds() == declared);
        // Every pixel is read, so that the sanitizers see any that is not
        // there; JPEG has no alpha, so each of its pixels is opaque.
        const auto* pixels = static_cast<const uint32_t*>(bitmap->Bits());
        uint32_t alpha = 0xFF;
        for (int32 i = 0; i < bitmap->BitsLength() / 4; ++i) {
            alpha &= pixels[i] >> 24;
        }
        FUZZ_CHECK(info.format != image_header::Format::kJPEG || alpha == 0xFF);
    }
    const BRect other(0, 0, declared.right + 1, declared.bottom);
    std::unique_ptr<BBitmap> sized(BTranslationUtils::GetBitmap(file.path.c_str(), other));
    FUZZ_CHECK(sized != nullptr && !sized->IsValid() && sized->Bounds() == declared);
    return 0;
}
