#pragma once
// Block maxima for empty-space skipping in the ray caster: the volume (or
// the region mask) cut into blocks of 8 x 8 x 8 voxels, each block holding
// the largest value within its voxels widened by `rand` voxels on every side
// (clamped to the volume). A linear sample taken anywhere inside a block
// reads only voxels of its widened range, so it cannot exceed the block's
// value: a ray may pass the block without sampling it when that value rules
// out a hit (below the threshold, or not above the ray's maximum so far).
#include <array>
#include <cstdint>
#include <vector>

namespace kavoskop {

constexpr int64_t blockKante = 8;

template <class T>
struct Blockgitter {
    int64_t bx = 0, by = 0, bz = 0;  // blocks along x, y, z: ceil(n / 8)
    std::vector<T> max;              // bx * by * bz values, x fastest
};

// `werte` holds nx * ny * nz values, x fastest. Empty grid when a side is
// below 1. One parallel iteration per slice.
template <class T>
Blockgitter<T> blockMaxima(const T* werte, int64_t nx, int64_t ny, int64_t nz, int64_t rand);

extern template Blockgitter<int16_t> blockMaxima(const int16_t*, int64_t, int64_t, int64_t, int64_t);
extern template Blockgitter<uint8_t> blockMaxima(const uint8_t*, int64_t, int64_t, int64_t, int64_t);

// The smallest box of blocks holding every block whose value is at least
// `grenze`: block indices von .. bis - 1 along x, y, z. A ray finds nothing
// outside it, so it starts and ends its march at the box. Empty (von = bis
// = 0) when no block reaches `grenze`.
struct Blockkasten {
    std::array<int64_t, 3> von{}, bis{};
    bool leer() const { return von[0] >= bis[0]; }
};

template <class T>
Blockkasten kastenAb(const Blockgitter<T>& g, T grenze);

extern template Blockkasten kastenAb(const Blockgitter<int16_t>&, int16_t);
extern template Blockkasten kastenAb(const Blockgitter<uint8_t>&, uint8_t);

}  // namespace kavoskop
