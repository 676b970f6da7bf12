#pragma once
// Small volumes for the render and GPU tests, filled by a function of the
// voxel index.
#include <cstdint>
#include <memory>

#include "dicom/volumen.hpp"

namespace kavoskop::test {

template <class F>
std::shared_ptr<Volumen> volumen(int64_t nx, int64_t ny, int64_t nz, double dx, double dy, double dz,
                                 F wert) {
    auto vol = std::make_shared<Volumen>(nx, ny, nz, dx, dy, dz);
    for (int64_t z = 0; z < nz; ++z)
        for (int64_t y = 0; y < ny; ++y)
            for (int64_t x = 0; x < nx; ++x) vol->v[x + nx * (y + ny * z)] = wert(x, y, z);
    return vol;
}

// Geometry only: the voxels stay untouched (and unallocated by the kernel).
inline std::shared_ptr<Volumen> leer(int64_t nx, int64_t ny, int64_t nz, double dx, double dy, double dz) {
    return std::make_shared<Volumen>(nx, ny, nz, dx, dy, dz);
}

}  // namespace kavoskop::test
