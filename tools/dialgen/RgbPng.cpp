#include "tools/dialgen/RgbPng.h"

#include <png.h>

namespace dialgen {

namespace {

// libpng's simplified interface: it reports errors in the image's message instead of
// jumping out of the caller.
struct ImageHandle {
    png_image image{};
    ImageHandle() { image.version = PNG_IMAGE_VERSION; }
    ~ImageHandle() { png_image_free(&image); }
};

}  // namespace

bool WriteRgbPng(const RgbPixels& pixels, const std::string& path, std::string* error) {
    if (pixels.width <= 0 || pixels.height <= 0 ||
        pixels.bytes.size() != size_t(pixels.width) * size_t(pixels.height) * 3) {
        *error = "the pixels do not make a " + std::to_string(pixels.width) + " x " +
                 std::to_string(pixels.height) + " image";
        return false;
    }
    ImageHandle handle;
    handle.image.width = png_uint_32(pixels.width);
    handle.image.height = png_uint_32(pixels.height);
    handle.image.format = PNG_FORMAT_RGB;
    if (!png_image_write_to_file(&handle.image, path.c_str(), 0, pixels.bytes.data(),
                                 pixels.width * 3, nullptr)) {
        *error = "cannot write " + path + ": " + handle.image.message;
        return false;
    }
    return true;
}

bool ReadRgbPng(const std::string& path, RgbPixels* pixels, std::string* error) {
    ImageHandle handle;
    if (!png_image_begin_read_from_file(&handle.image, path.c_str())) {
        *error = "cannot read " + path + ": " + handle.image.message;
        return false;
    }
    // The file's own format: colour, no alpha, no palette, 8 bits a channel.
    if (handle.image.format != PNG_FORMAT_RGB) {
        *error = path + " is not an 8-bit RGB PNG without alpha";
        return false;
    }
    RgbPixels read;
    read.width = int(handle.image.width);
    read.height = int(handle.image.height);
    read.bytes.resize(PNG_IMAGE_SIZE(handle.image));
    if (!png_image_finish_read(&handle.image, nullptr, read.bytes.data(), 0, nullptr)) {
        *error = "cannot decode " + path + ": " + handle.image.message;
        return false;
    }
    *pixels = std::move(read);
    return true;
}

}  // namespace dialgen
