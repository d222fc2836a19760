#include "tools/dialgen/ArrayWriter.h"

#include <cstdio>

namespace dialgen {

std::string ArraySource(const std::string& name, const std::vector<uint8_t>& bytes,
                        const std::string& origin) {
    constexpr int kPerLine = 24;
    std::string out;
    out += "// " + name + ": made by the build from " + origin + "; do not edit.\n";
    out += "// 300 x 100 pixels, top row first, 3 bytes a pixel (red, green, blue).\n";
    out += "// clang-format off\n";
    out += "#include \"drawing/DialImages.h\"\n\n";
    out += "const unsigned char " + name + "[" + std::to_string(bytes.size()) + "] = {\n";
    for (size_t i = 0; i < bytes.size(); ++i) {
        char hex[8];
        std::snprintf(hex, sizeof hex, "0x%02x,", bytes[i]);
        out += hex;
        out += (i % kPerLine == kPerLine - 1 || i + 1 == bytes.size()) ? "\n" : "";
    }
    out += "};\n";
    return out;
}

}  // namespace dialgen
