#pragma once
// Closed triangle surface of the marked gray range or of a grown region, by a
// dual method: one vertex per boundary cell between voxel centres, one quad
// per boundary voxel face, vertices placed at the averaged sub-voxel
// crossings. Coordinates are millimetres of the volume frame.
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>

#include "base/abbruch.hpp"
#include "base/fortschritt.hpp"
#include "dicom/volumen.hpp"
#include "scan/netz.hpp"
#include "surface/maske.hpp"

namespace kavoskop {

// The largest number of triangles one extraction may produce.
inline constexpr std::size_t maxOberflaeche = 6'000'000;

// Surface of the voxels with lo <= value <= hi and, with `maske` (nx * ny * nz
// bytes), a mask byte other than 0. Triangles face outward. Null when hi < lo
// or no voxel is inside (zuGross stays as it was), and null with zuGross set
// once the surface exceeds `maxDreiecke` triangles (tested after every slice,
// so the abort comes early). `fortschritt` gets values in 0 ... 1. Throws
// Abgebrochen once `abbruch` is set (looked at before every slice).
std::shared_ptr<Netz> oberflaeche(const Volumen& vol, int16_t lo, int16_t hi, const uint8_t* maske,
                                  bool& zuGross, const Fortschritt& fortschritt = {},
                                  std::size_t maxDreiecke = maxOberflaeche, const Abbruch* abbruch = nullptr);

struct AngepasstesNetz {
    std::shared_ptr<Netz> netz;
    int stufe = 1;  // coarsening factor used: 1, 2 or 4
};

// oberflaeche at full resolution; when that is too large, on the grid
// coarsened by 2 and then by 4 (each pass reports progress from 0 again).
// Absent when nothing is inside, or the surface is still too large at factor
// 4 or on a grid that cannot be coarsened further. `maske` must be of the
// volume's grid (std::invalid_argument otherwise). Throws Abgebrochen once
// `abbruch` is set.
std::optional<AngepasstesNetz> oberflaecheAngepasst(const Volumen& vol, int16_t lo, int16_t hi,
                                                    const Maske* maske, const Fortschritt& fortschritt = {},
                                                    std::size_t maxDreiecke = maxOberflaeche,
                                                    const Abbruch* abbruch = nullptr);

}  // namespace kavoskop
