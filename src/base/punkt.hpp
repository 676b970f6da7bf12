#pragma once
#include <array>
#include <cstdint>

namespace kavoskop {

// An integer voxel position: column, row, slice. It may lie outside the volume;
// each consumer clamps as it needs.
struct Punkt {
    int64_t x = 0;
    int64_t y = 0;
    int64_t z = 0;
    bool operator==(const Punkt&) const = default;
};

// A point in millimetres of the volume frame: origin at the outer corner of
// voxel (0, 0, 0), voxel centres at ((i + 0.5) dx, (j + 0.5) dy, (k + 0.5) dz).
using PunktMM = std::array<float, 3>;

}  // namespace kavoskop
