#pragma once
// Coarsening a volume (and its region mask) by 2 along every axis, for
// surfaces that would be too large at full resolution.
#include <cstdint>
#include <memory>
#include <optional>

#include "dicom/volumen.hpp"
#include "surface/maske.hpp"

namespace kavoskop {

// The loop of both coarsenings (STL export and the renderer's smoothed
// level): each value of `neu`, (nx/2) x (ny/2) x (nz/2) of them, is the sum of
// its 2 x 2 x 2 voxels of `vol` divided by 8, truncated toward zero; a last
// odd layer is dropped. With `maske` (nx * ny * nz bytes) each byte of
// `neueMaske` is 255 when any of its eight bytes is set, else 0. One parallel
// iteration per output slice.
void halbiereWerte(const Volumen& vol, int16_t* neu, const uint8_t* maske, uint8_t* neueMaske);

struct Halbiert {
    std::shared_ptr<Volumen> vol;   // nx/2 x ny/2 x nz/2 voxels of twice the size
    std::shared_ptr<Maske> maske;   // null when no mask was given
};

// The volume (and mask) halved by `halbiereWerte`. The coarse voxel centres fall on the centres of
// their blocks, so the millimetre frame is unchanged. Absent when a
// dimension is below 8. `maske`, when given, holds nx * ny * nz bytes.
std::optional<Halbiert> halbiere(const Volumen& vol, const uint8_t* maske);

}  // namespace kavoskop
