#pragma once
// Plane geometry of a volume and the field layouts: the 2x2 window grid and
// the row of three planes used by exported images and plane films. Pure
// arithmetic on the volume's size; no Qt.
#include <array>
#include <cstdint>
#include <vector>

#include "base/punkt.hpp"
#include "dicom/volumen.hpp"
#include "render/zustand.hpp"

namespace kavoskop {

// Pixel and millimetre size of a plane image:
//   axial    nx x ny pixels, gx x gy mm   (row r, column c: x = c, y = r)
//   koronal  nx x nz pixels, gx x gz mm   (x = c, z = nz - 1 - r)
//   sagittal ny x nz pixels, gy x gz mm   (y = c, z = nz - 1 - r)
// The first image row is at the top: anterior in axial, superior in the others.
struct Ebenenmasse {
    int64_t w = 0, h = 0;
    double mmW = 0, mmH = 0;
    bool operator==(const Ebenenmasse&) const = default;
};
Ebenenmasse masse(const Volumen& vol, Ebene ebene);

// Crosshair position in the plane image as fractions 0..1 of its width and
// height from the top-left corner: the centre of the selected voxel. The
// point is used as given (not clamped).
struct Lage {
    double u = 0, v = 0;
    bool operator==(const Lage&) const = default;
};
Lage lage(const Volumen& vol, Ebene ebene, Punkt punkt);

// Three planes in one row (axial, koronal, sagittal, gaps `abstand` between
// them), centred in `in`, all at one scale. `rechte` is indexed by the
// plane's raw value; `massstab` is in pixels per mm.
struct Anordnung {
    std::array<Rechteck, 3> rechte;
    double massstab = 0;
};
Anordnung anordnung(const Volumen& vol, const Rechteck& in, double abstand);

// Size of an exported three-plane row image of about `breite` pixels:
// gap = breite / 80 (integer division); w = breite rounded up to even; h just
// tall enough for the taller plane at the row's scale, rounded up to even
// (the film encoder needs even sizes). 0 when nothing fits.
struct Bildgroesse {
    int64_t w = 0, h = 0;
    double abstand = 0;
};
Bildgroesse bildgroesse(const Volumen& vol, int64_t breite);

// Window layout in rectangle `in` with gap `abstand`: four fields, all at one
// scale, in the order axial (top left), 3-D (modus 3, top right, square),
// koronal (bottom left), sagittal (bottom right). A rectangle smaller than
// the gap gives a non-positive scale and fields without area.
std::vector<Feld> felderRaster(const Volumen& vol, const Rechteck& in, double abstand);

// Export row: image size from `bildgroesse` and the three plane fields of
// `anordnung` in (0, 0, w, h), in the order axial, koronal, sagittal.
struct FelderReihe {
    int64_t w = 0, h = 0;
    std::vector<Feld> felder;
};
FelderReihe felderReihe(const Volumen& vol, int64_t breite);

}  // namespace kavoskop
