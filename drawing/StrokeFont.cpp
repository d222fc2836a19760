#include "drawing/StrokeFont.h"

namespace {

using P = StrokePoint;
using Line = std::span<const P>;

// Digits are 4 units wide; signs 2.6.
constexpr P k0[] = {{1, 0}, {3, 0}, {4, 1}, {4, 5}, {3, 6}, {1, 6}, {0, 5}, {0, 1}, {1, 0}};
constexpr P k1a[] = {{1, 1.2f}, {2.4f, 0}, {2.4f, 6}};
constexpr P k2[] = {{0, 1}, {1, 0}, {3, 0}, {4, 1}, {4, 2.2f}, {0, 6}, {4, 6}};
constexpr P k3[] = {{0, 0}, {4, 0}, {2, 2.6f}, {3, 2.6f}, {4, 3.6f},
                    {4, 5}, {3, 6}, {1, 6},    {0, 5}};
constexpr P k4[] = {{3, 6}, {3, 0}, {0, 4.2f}, {4, 4.2f}};
constexpr P k5[] = {{4, 0}, {0.4f, 0}, {0, 2.7f}, {3, 2.7f}, {4, 3.7f}, {4, 5}, {3, 6}, {0, 6}};
constexpr P k6[] = {{3.5f, 0}, {1.5f, 0}, {0, 1.5f}, {0, 5}, {1, 6}, {3, 6},
                    {4, 5},    {4, 3.6f}, {3, 2.7f}, {0, 2.7f}};
constexpr P k7[] = {{0, 0}, {4, 0}, {1.4f, 6}};
constexpr P k8a[] = {{1, 0}, {3, 0}, {4, 0.9f}, {4, 2}, {3, 2.8f}, {1, 2.8f}, {0, 2}, {0, 0.9f}, {1, 0}};
constexpr P k8b[] = {{1, 2.8f}, {0, 3.8f}, {0, 5}, {1, 6}, {3, 6}, {4, 5}, {4, 3.8f}, {3, 2.8f}};
constexpr P k9[] = {{4, 3.3f}, {1, 3.3f}, {0, 2.4f}, {0, 1}, {1, 0}, {3, 0},
                    {4, 1},    {4, 4.5f}, {2.5f, 6}, {0.5f, 6}};
constexpr P kPlusA[] = {{0, 3}, {2.6f, 3}};
constexpr P kPlusB[] = {{1.3f, 1.7f}, {1.3f, 4.3f}};
constexpr P kMinus[] = {{0, 3}, {2.6f, 3}};
constexpr P kPercentA[] = {{0, 6}, {4, 0}};
constexpr P kPercentB[] = {{0.2f, 0.3f}, {1.2f, 0.3f}, {1.2f, 1.3f}, {0.2f, 1.3f}, {0.2f, 0.3f}};
constexpr P kPercentC[] = {{2.8f, 4.7f}, {3.8f, 4.7f}, {3.8f, 5.7f}, {2.8f, 5.7f}, {2.8f, 4.7f}};

constexpr P kA[] = {{0, 6}, {2, 0}, {4, 6}};
constexpr P kA2[] = {{0.7f, 4}, {3.3f, 4}};
constexpr P kB1[] = {{0, 0}, {0, 6}, {3, 6}, {4, 5}, {4, 3.9f}, {3, 2.9f}, {0, 2.9f}};
constexpr P kB2[] = {{0, 0}, {2.8f, 0}, {3.8f, 0.9f}, {3.8f, 2}, {2.9f, 2.9f}};
constexpr P kC[] = {{4, 1}, {3, 0}, {1, 0}, {0, 1}, {0, 5}, {1, 6}, {3, 6}, {4, 5}};
constexpr P kD[] = {{0, 0}, {0, 6}, {2.4f, 6}, {4, 4.4f}, {4, 1.6f}, {2.4f, 0}, {0, 0}};
constexpr P kE1[] = {{4, 0}, {0, 0}, {0, 6}, {4, 6}};
constexpr P kE2[] = {{0, 2.9f}, {3, 2.9f}};
constexpr P kI1[] = {{1.5f, 0}, {1.5f, 6}};
constexpr P kI2[] = {{0.3f, 0}, {2.7f, 0}};
constexpr P kI3[] = {{0.3f, 6}, {2.7f, 6}};
constexpr P kK1[] = {{0, 0}, {0, 6}};
constexpr P kK2[] = {{4, 0}, {0, 4}};
constexpr P kK3[] = {{1.4f, 2.6f}, {4, 6}};
constexpr P kL[] = {{0, 0}, {0, 6}, {4, 6}};
constexpr P kM[] = {{0, 6}, {0, 0}, {2.5f, 3.5f}, {5, 0}, {5, 6}};
constexpr P kN[] = {{0, 6}, {0, 0}, {4, 6}, {4, 0}};
constexpr P kP[] = {{0, 6}, {0, 0}, {3, 0}, {4, 1}, {4, 2}, {3, 3}, {0, 3}};
constexpr P kR1[] = {{0, 6}, {0, 0}, {3, 0}, {4, 1}, {4, 2}, {3, 3}, {0, 3}};
constexpr P kR2[] = {{2, 3}, {4, 6}};
constexpr P kS[] = {{4, 1}, {3, 0}, {1, 0}, {0, 1}, {0, 2}, {1, 2.9f},
                    {3, 2.9f}, {4, 3.9f}, {4, 5}, {3, 6}, {1, 6}, {0, 5}};
constexpr P kT1[] = {{0, 0}, {4, 0}};
constexpr P kT2[] = {{2, 0}, {2, 6}};
constexpr P kU[] = {{0, 0}, {0, 5}, {1, 6}, {3, 6}, {4, 5}, {4, 0}};
constexpr P kV[] = {{0, 0}, {2, 6}, {4, 0}};

constexpr Line g0[] = {k0};
constexpr Line g1[] = {k1a};
constexpr Line g2[] = {k2};
constexpr Line g3[] = {k3};
constexpr Line g4[] = {k4};
constexpr Line g5[] = {k5};
constexpr Line g6[] = {k6};
constexpr Line g7[] = {k7};
constexpr Line g8[] = {k8a, k8b};
constexpr Line g9[] = {k9};
constexpr Line gPlus[] = {kPlusA, kPlusB};
constexpr Line gMinus[] = {kMinus};
constexpr Line gPercent[] = {kPercentA, kPercentB, kPercentC};
constexpr Line gA[] = {kA, kA2};
constexpr Line gB[] = {kB1, kB2};
constexpr Line gC[] = {kC};
constexpr Line gD[] = {kD};
constexpr Line gE[] = {kE1, kE2};
constexpr Line gI[] = {kI1, kI2, kI3};
constexpr Line gK[] = {kK1, kK2, kK3};
constexpr Line gL[] = {kL};
constexpr Line gM[] = {kM};
constexpr Line gN[] = {kN};
constexpr Line gP[] = {kP};
constexpr Line gR[] = {kR1, kR2};
constexpr Line gS[] = {kS};
constexpr Line gT[] = {kT1, kT2};
constexpr Line gU[] = {kU};
constexpr Line gV[] = {kV};

struct Entry {
    char c;
    StrokeGlyph glyph;
};

const Entry kGlyphs[] = {
    {'0', {4, g0}},   {'1', {3.4f, g1}}, {'2', {4, g2}},      {'3', {4, g3}},
    {'4', {4, g4}},   {'5', {4, g5}},    {'6', {4, g6}},      {'7', {4, g7}},
    {'8', {4, g8}},   {'9', {4, g9}},    {'+', {2.6f, gPlus}}, {'-', {2.6f, gMinus}},
    {'%', {4, gPercent}}, {'A', {4, gA}}, {'B', {4, gB}},     {'C', {4, gC}},
    {'D', {4, gD}},   {'E', {4, gE}},    {'I', {3, gI}},      {'K', {4, gK}},
    {'L', {4, gL}},   {'M', {5, gM}},    {'N', {4, gN}},      {'O', {4, g0}},
    {'P', {4, gP}},   {'R', {4, gR}},    {'S', {4, gS}},      {'T', {4, gT}},
    {'U', {4, gU}},   {'V', {4, gV}},
};

}  // namespace

const StrokeGlyph* stroke_glyph(char c) {
    for (const Entry& e : kGlyphs) {
        if (e.c == c) {
            return &e.glyph;
        }
    }
    return nullptr;
}

float stroke_text_width(const char* text) {
    float width = 0;
    int glyphs = 0;
    for (const char* p = text; *p; ++p) {
        if (*p == ' ') {
            width += 2.5f;
            continue;
        }
        if (const StrokeGlyph* g = stroke_glyph(*p)) {
            width += g->width;
            ++glyphs;
        }
    }
    return glyphs > 1 ? width + STROKE_FONT_GAP * float(glyphs - 1) : width;
}
