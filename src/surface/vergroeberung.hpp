#pragma once
// Coarsening a volume (and its region mask) by 2 along every axis, for
// surfaces that would be too large at full resolution.
#include <cstdint>
#include <memory>
#include <optional>

#include "dicom/volumen.hpp"
#include "surface/maske.hpp"

namespace kavoskop {

struct Halbiert {
    std::shared_ptr<Volumen> vol;   // nx/2 x ny/2 x nz/2 voxels of twice the size
    std::shared_ptr<Maske> maske;   // null when no mask was given
};

// New voxel = sum of its 2 x 2 x 2 old voxels divided by 8 (truncated toward
// zero); a last odd layer is dropped. New mask byte = 255 when any of the
// eight old bytes is set. The coarse voxel centres fall on the centres of
// their blocks, so the millimetre frame is unchanged. Absent when a
// dimension is below 8. `maske`, when given, holds nx * ny * nz bytes.
std::optional<Halbiert> halbiere(const Volumen& vol, const uint8_t* maske);

}  // namespace kavoskop
