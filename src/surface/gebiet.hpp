#pragma once
// Region growing from a seed voxel and the query whether a point lies in the
// grown region.
#include <cstdint>
#include <optional>

#include "base/abbruch.hpp"
#include "base/grosser_puffer.hpp"
#include "base/punkt.hpp"
#include "dicom/volumen.hpp"
#include "surface/maske.hpp"

namespace kavoskop {

struct Wachstum {
    GrosserPuffer<uint8_t> maske;  // nx * ny * nz bytes, 255 inside, 0 outside
    int64_t anzahl = 0;            // voxels set
};

// The 6-connected component (voxels sharing a face) of voxels with
// lo <= value <= hi that contains `saat`, by a scan-line flood fill. Absent
// when hi < lo, the seed lies outside the grid or its value is out of range.
// Reads only its inputs; may run on any thread. Throws std::length_error for
// a grid of more than 2^31 - 1 voxels (the loader never builds one), and
// Abgebrochen once `abbruch` is set (looked at for every run filled).
std::optional<Wachstum> wachse(const Volumen& vol, Punkt saat, int16_t lo, int16_t hi,
                               const Abbruch* abbruch = nullptr);

// True when the voxel containing `p` (mm, volume frame) is set in `maske`.
// False outside the grid, for a coordinate that is not a number, and for a
// mask of another grid size.
bool imGebiet(const Volumen& vol, const Maske& maske, PunktMM p);

}  // namespace kavoskop
