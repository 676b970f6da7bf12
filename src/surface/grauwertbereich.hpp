#pragma once
// The marked gray range as integers, the form region growing, surface export
// and the render snapshot all use.
#include <cstdint>

namespace kavoskop {

// Both ends inclusive: a voxel is in range when lo <= value <= hi.
struct GrauBereich {
    int16_t lo;
    int16_t hi;
    bool enthaelt(int16_t wert) const { return lo <= wert && wert <= hi; }
    bool operator==(const GrauBereich&) const = default;
};

// lo = min(segLo, segHi), hi = max(segLo, segHi), each rounded to the nearest
// integer (halves away from zero) and clamped to -32768 ... 32767. An end that
// is not a number gives the empty range (lo = 32767, hi = -32768).
GrauBereich grauBereich(double segLo, double segHi);

}  // namespace kavoskop
