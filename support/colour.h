/*
 * Packs red, green and blue into one Windows colour number, and reads each part back as its own
 * byte.
 */
#pragma once

#include <cstdint>

namespace dyx {

/// A Windows colour number: red + 256 * green + 65536 * blue.
using Colour = std::uint32_t;

// Each part keeps only its low byte, so NRGB(300, 0, 1) gives 44 + 65536 = 65580.
constexpr Colour NRGB(int r, int g, int b) {
    return static_cast<Colour>(r & 0xFF) | (static_cast<Colour>(g & 0xFF) << 8) |
           (static_cast<Colour>(b & 0xFF) << 16);
}
constexpr int redOf(Colour c) {
    return static_cast<int>(c & 0xFF);
}
constexpr int greenOf(Colour c) {
    return static_cast<int>((c >> 8) & 0xFF);
}
constexpr int blueOf(Colour c) {
    return static_cast<int>((c >> 16) & 0xFF);
}

} // namespace dyx
