// Reading what a program under test wrote: a whole file as text, and how
// often a piece of text stands in it.
#pragma once

#include <cstddef>
#include <fstream>
#include <iterator>
#include <string>

// The whole file, or "" when it cannot be read.
inline std::string read_text(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// How many times `part` starts in `text`, overlaps included.
inline size_t count_of(const std::string& text, const std::string& part) {
    size_t count = 0;
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) {
        ++count;
    }
    return count;
}
