// Writes a test image as a PNG with alpha: pixel(x, y) gives each pixel as a
// 0xAARRGGBB word (B, G, R, A in memory order, as B_RGB32 holds it). Tests that
// use it link SDL2_image.
#pragma once

#include <SDL2/SDL.h>
#include <SDL2/SDL_image.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

inline void write_png(const std::string& path, int width, int height,
                      const std::function<uint32_t(int, int)>& pixel) {
    std::vector<uint32_t> words(size_t(width) * size_t(height));
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            words[size_t(y) * size_t(width) + size_t(x)] = pixel(x, y);
        }
    }
    // 0xAARRGGBB words: SDL's ARGB8888 on a little-endian machine.
    SDL_Surface* surface = SDL_CreateRGBSurfaceWithFormatFrom(words.data(), width, height, 32,
                                                              width * 4, SDL_PIXELFORMAT_ARGB8888);
    ASSERT_NE(surface, nullptr);
    EXPECT_EQ(IMG_SavePNG(surface, path.c_str()), 0);
    SDL_FreeSurface(surface);
}
